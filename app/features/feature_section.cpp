#include "features/feature_section.h"

#include "common/api_failure.h"
#include "common/json_fields.h"
#include "platform/services.h"
#include "ui/builders.h"
#include "ui/empty_panel.h"
#include "ui/floating_message.h"
#include "ui/record_rows.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvaro::features {

using namespace Qt::Literals::StringLiterals;
namespace icons = ui::icons;

QList<QJsonObject> rowsOf(const QJsonObject &answer)
{
    QList<QJsonObject> rows;
    for (const QJsonValue &v : answer.value("rows"_L1).toArray()) {
        if (v.isObject())
            rows << v.toObject();
    }
    return rows;
}

QString cursorOf(const QJsonObject &answer)
{
    return stringOf(answer, u"nextCursor"_s);
}

FeatureSection::FeatureSection(workspace::PharmacyWorkspace &workspace,
                               const platform::Services &services, QString name, QString source,
                               QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_services(services)
    , m_name(std::move(name))
    , m_source(std::move(source))
{}

FeatureSection::~FeatureSection()
{
    ++m_generation;
}

void FeatureSection::_start()
{
    m_pharmacyId = m_workspace.pharmacyId();
    m_storedRevision = m_revision;
    // The data revision moves with the stock, the orders and the finance; whether to reload is
    // decided once per notification (changed() comes last, after the narrow signals), so one
    // refresh that replaces all three loads once, and a change that arrived while an action was
    // being sent is taken up by the notification that ends the sending.
    for (auto signal : {&workspace::PharmacyWorkspace::inventoryChanged,
                        &workspace::PharmacyWorkspace::ordersChanged,
                        &workspace::PharmacyWorkspace::financeChanged}) {
        connect(&m_workspace, signal, this, [this] { ++m_revision; });
    }
    connect(&m_workspace, &workspace::PharmacyWorkspace::changed, this,
            &FeatureSection::workspaceChanged);
    connect(&m_workspace, &workspace::PharmacyWorkspace::actionsChanged, this,
            &FeatureSection::_renderControls);
    QTimer::singleShot(0, this, [this] {
        if (_online())
            _reload();
    });
    _render();
}

bool FeatureSection::_online() const
{
    return m_workspace.phase() == workspace::ConnectionPhase::online;
}

void FeatureSection::workspaceChanged()
{
    const QString pharmacy = m_workspace.pharmacyId();
    if (!_followsData() && pharmacy == m_pharmacyId)
        return;
    if (!_online() || m_workspace.sending())
        return;
    if (m_revision == m_storedRevision && pharmacy == m_pharmacyId)
        return;
    m_storedRevision = m_revision;
    if (pharmacy != m_pharmacyId)
        _pharmacyChanged();
    m_pharmacyId = pharmacy;
    QPointer<FeatureSection> self(this);
    QTimer::singleShot(0, this, [this, self] {
        if (self && _online())
            _reload();
    });
}

QToolButton *FeatureSection::_iconButton(icons::Glyph glyph, const QString &tip,
                                         const QString &name)
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setProperty("kind", u"icon"_s);
    button->setIcon(icons::icon(glyph, ui::currentTheme().primary));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

QComboBox *FeatureSection::_sourceMenu(const QString &accessibleName,
                                       const QList<inventory::Choice> &choices, int minimumWidth)
{
    m_sourceBox = new QComboBox(this);
    m_sourceBox->setObjectName(m_name + u"Source"_s);
    m_sourceBox->setAccessibleName(accessibleName);
    for (const inventory::Choice &c : choices)
        m_sourceBox->addItem(c.label, c.value);
    connect(m_sourceBox, &QComboBox::activated, this,
            [this](int index) { setSource(m_sourceBox->itemData(index).toString()); });
    m_sourceBox->setMinimumWidth(minimumWidth);
    return m_sourceBox;
}

void FeatureSection::setSource(const QString &source)
{
    m_source = source;
    _render();
    _reload();
}

QLineEdit *FeatureSection::_glyphField(QHBoxLayout *row, icons::Glyph glyph, const QString &name,
                                       const QString &hint, const QString &accessibleName)
{
    auto *sign = new QLabel(this);
    sign->setObjectName(name + u"Icon"_s);
    icons::setGlyph(sign, glyph, 22, ui::currentTheme().onSurfaceVariant);
    row->addWidget(sign);
    auto *field = new QLineEdit(this);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    field->setAccessibleName(accessibleName);
    row->addWidget(field, 1);
    return field;
}

QToolButton *FeatureSection::_refreshButton()
{
    m_refresh = _iconButton(icons::refresh, u"تحديث من الخادم"_s, m_name + u"Refresh"_s);
    connect(m_refresh, &QToolButton::clicked, this, [this] { _reload(); });
    return m_refresh;
}

void FeatureSection::_buildStatus(QVBoxLayout *column)
{
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(m_name + u"Progress"_s);
    m_progress->setAccessibleName(u"جارٍ التحميل"_s);
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(3);
    column->addWidget(m_progress);
    m_errorLabel = ui::makeLabel({}, u"error"_s, this);
    m_errorLabel->setObjectName(m_name + u"Error"_s);
    m_errorLabel->setWordWrap(true);
    column->addWidget(m_errorLabel);
}

void FeatureSection::_buildList(QVBoxLayout *column, const QString &listName)
{
    m_model = new ui::RowViewModel(this);
    m_list = ui::makeRowList(m_model, m_name + u"List"_s, listName, this);
    m_list->setMinimumHeight(180);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &FeatureSection::_renderControls);
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_list);
    m_stack->addWidget(new ui::EmptyPanel(u"جارٍ تحميل البيانات…"_s, icons::inbox, this));
    m_stack->addWidget(new ui::EmptyPanel(u"لا توجد سجلات مطابقة"_s, icons::inbox, this));
    m_listFrame = ui::panel(m_stack, this);
    column->addWidget(m_listFrame, 1);
}

void FeatureSection::_finishFrame()
{
    m_message = new ui::FloatingMessage(this);
}

void FeatureSection::_showListOrPanel(bool hasRows)
{
    if (hasRows)
        m_stack->setCurrentIndex(0);
    else
        m_stack->setCurrentIndex(m_loading ? 1 : 2);
}

void FeatureSection::_renderControls()
{
    if (m_sourceBox) {
        m_sourceBox->setEnabled(!m_loading);
        const int sourceIndex = m_sourceBox->findData(m_source);
        if (sourceIndex >= 0)
            m_sourceBox->setCurrentIndex(sourceIndex);
    }
    m_refresh->setEnabled(!m_loading);
    m_progress->setVisible(m_loading);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
}

void FeatureSection::_showMessage(const QString &text)
{
    m_message->showMessage(text, m_services.timings.messageDisplay);
}

qint64 FeatureSection::_beginLoad()
{
    m_loading = true;
    m_error.clear();
    return ++m_generation;
}

bool FeatureSection::_current(qint64 generation, const QString &pharmacy) const
{
    return m_generation == generation && _online() && m_workspace.pharmacyId() == pharmacy;
}

QCoro::Task<std::optional<QJsonObject>> FeatureSection::_fetch(QString path, QString pharmacy,
                                                               api::Query query,
                                                               qint64 generation)
{
    QPointer<FeatureSection> self(this);
    // The workspace outlives the screen; the screen may be gone when the answer comes.
    workspace::PharmacyWorkspace &ws = m_workspace;
    std::optional<api::ApiFailure> failed;
    QJsonObject answer;
    try {
        answer = co_await ws.gateway().get(path, pharmacy, query);
    } catch (const api::ApiFailure &failure) {
        failed = failure;
    }
    if (!self || m_generation != generation)
        co_return std::nullopt;
    if (failed) {
        if (failed->locksWorkspace()) {
            ws.lock(failed->message());
            co_return std::nullopt;
        }
        m_error = failed->message();
        m_loading = false;
        _render();
        Q_EMIT loadFinished();
        co_return std::nullopt;
    }
    if (!_current(generation, pharmacy))
        co_return std::nullopt;
    co_return answer;
}

void FeatureSection::_finishLoad()
{
    m_loading = false;
    _render();
    Q_EMIT rowsShown();
    Q_EMIT loadFinished();
}

} // namespace selvaro::features
