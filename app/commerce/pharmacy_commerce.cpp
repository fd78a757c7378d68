#include "commerce/pharmacy_commerce.h"

#include "common/api_failure.h"
#include "common/json_fields.h"
#include "dialogs/stock_editor.h"
#include "platform/services.h"
#include "rules/commerce_rules.h"
#include "rules/order_format.h"
#include "ui/builders.h"
#include "ui/business_dialog.h"
#include "ui/empty_panel.h"
#include "ui/icons.h"
#include "ui/record_rows.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvaro::commerce {

using namespace Qt::Literals::StringLiterals;
namespace icons = ui::icons;

namespace {

// Approval of one stock decision: "رجوع" answers false, "اعتماد" true.
class DecisionDialog : public ui::BusinessDialog
{
public:
    DecisionDialog(const QString &title, const QString &text, QWidget *parent)
        : ui::BusinessDialog(parent)
    {
        setObjectName(u"decisionDialog"_s);
        setWindowTitle(title);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 20);
        column->setSpacing(14);
        auto *heading = ui::makeLabel(title, u"title"_s, this);
        heading->setObjectName(u"decisionTitle"_s);
        column->addWidget(heading);
        auto *message = ui::makeLabel(text, {}, this);
        message->setObjectName(u"decisionMessage"_s);
        message->setWordWrap(true);
        message->setMaximumWidth(460);
        column->addWidget(message);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *back = ui::makeButton(u"رجوع"_s, u"text"_s, u"decisionBack"_s, this);
        auto *approve = ui::makeButton(u"اعتماد"_s, u"filled"_s, u"decisionApprove"_s, this);
        row->addWidget(back);
        row->addWidget(approve);
        column->addLayout(row);
        connect(back, &QPushButton::clicked, this, [this] { finish(false); });
        connect(approve, &QPushButton::clicked, this, [this] { finish(true); });
    }
};

} // namespace

PharmacyCommerce::PharmacyCommerce(workspace::PharmacyWorkspace &workspace,
                                   const platform::Services &services, CommerceSection section,
                                   QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_services(services), m_section(section)
{
    setObjectName(u"pharmacyCommerce"_s);
    _build();
    m_storedRevision = m_revision;
    for (auto signal : {&workspace::PharmacyWorkspace::inventoryChanged,
                        &workspace::PharmacyWorkspace::ordersChanged}) {
        connect(&m_workspace, signal, this, [this] {
            ++m_revision;
            changed();
        });
    }
    connect(&m_workspace, &workspace::PharmacyWorkspace::actionsChanged, this,
            &PharmacyCommerce::_renderControls);
    connect(&m_workspace, &workspace::PharmacyWorkspace::phaseChanged, this,
            &PharmacyCommerce::changed);
    QTimer::singleShot(0, this, [this] {
        if (_online())
            load();
    });
    _render();
}

PharmacyCommerce::~PharmacyCommerce()
{
    ++m_generation;
}

bool PharmacyCommerce::_online() const
{
    return m_workspace.phase() == workspace::ConnectionPhase::online;
}

QList<QJsonObject> PharmacyCommerce::shownRows() const
{
    return rowsShown(m_section, m_filter, m_rows);
}

void PharmacyCommerce::_build()
{
    const auto &theme = ui::currentTheme();
    // The content keeps at least 550 pixels of height and scrolls in a lower window.
    QVBoxLayout *column = ui::scrollingColumn(this, 550);

    auto *top = new QHBoxLayout;
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(u"commerceRefresh"_s);
    m_refresh->setProperty("kind", u"icon"_s);
    m_refresh->setIcon(icons::icon(icons::refresh, theme.primary));
    m_refresh->setToolTip(u"تحديث من الخادم"_s);
    m_refresh->setAccessibleName(m_refresh->toolTip());
    connect(m_refresh, &QToolButton::clicked, this, [this] { load(); });
    top->addWidget(m_refresh);
    if (m_section == CommerceSection::demand) {
        m_periodBox = new QComboBox(this);
        m_periodBox->setObjectName(u"commercePeriod"_s);
        m_periodBox->setAccessibleName(u"فترة الطلب"_s);
        for (int days : demandPeriods())
            m_periodBox->addItem(periodLabel(days), days);
        m_periodBox->setCurrentIndex(m_periodBox->findData(m_period));
        connect(m_periodBox, &QComboBox::activated, this,
                [this](int index) { setPeriod(m_periodBox->itemData(index).toInt()); });
        top->addWidget(m_periodBox);
    }
    // Each "add" button opens the stock editor with its own prefill.
    QList<std::pair<QPushButton *, QJsonObject>> adds;
    if (m_section == CommerceSection::products) {
        adds.append(
            {ui::makeButton(u"إضافة كوزماتيك"_s, u"tonal"_s, u"commerceAddCosmetics"_s, this),
             cosmeticsSeed()});
        adds.append(
            {ui::makeButton(u"إضافة للأم والطفل"_s, u"tonal"_s, u"commerceAddMotherBaby"_s, this),
             motherBabySeed()});
    } else if (m_section == CommerceSection::offers) {
        adds.append({ui::makeButton(u"إضافة صنف بعرض"_s, u"tonal"_s, u"commerceAddOffer"_s, this),
                     offerSeed()});
    }
    for (const auto &[b, seed] : adds) {
        b->setIcon(icons::icon(icons::addCircle, theme.onSecondaryContainer, 18));
        connect(b, &QPushButton::clicked, this, [this, seed] {
            if (m_workspace.canAct())
                inventory::inventoryDialog(this, m_workspace, m_services, std::nullopt, seed);
        });
        m_addButtons << b;
        top->addWidget(b);
    }
    top->addStretch(1);
    column->addLayout(top);

    const QList<Choice> &chips = filterChips(m_section);
    if (!chips.isEmpty()) {
        auto *row = new QHBoxLayout;
        m_chips = new QButtonGroup(this);
        m_chips->setExclusive(true);
        int id = 0;
        for (const Choice &c : chips) {
            auto *chip = ui::makeButton(c.label, u"outlined"_s, u"commerceFilter"_s, this);
            chip->setCheckable(true);
            chip->setProperty("filter", c.value);
            m_chips->addButton(chip, id++);
            row->addWidget(chip);
        }
        row->addStretch(1);
        connect(m_chips, &QButtonGroup::idClicked, this,
                [this](int id) { setFilter(m_chips->button(id)->property("filter").toString()); });
        column->addLayout(row);
    }

    m_note = ui::makeLabel({}, u"muted"_s, this);
    m_note->setObjectName(u"commerceNote"_s);
    m_note->setWordWrap(true);
    column->addWidget(m_note);
    m_errorLabel = ui::makeLabel({}, u"error"_s, this);
    m_errorLabel->setObjectName(u"commerceError"_s);
    m_errorLabel->setWordWrap(true);
    column->addWidget(m_errorLabel);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(u"commerceProgress"_s);
    m_progress->setAccessibleName(u"جارٍ التحميل"_s);
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(3);
    column->addWidget(m_progress);

    m_model = new ui::RowViewModel(this);
    m_list = ui::makeRowList(m_model, u"commerceList"_s, u"الأصناف"_s, this);
    m_list->setMinimumHeight(180);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &PharmacyCommerce::_renderControls);
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_list);
    m_stack->addWidget(
        new ui::EmptyPanel(u"لا توجد أصناف مطابقة في الصفحات المحملة"_s, icons::inbox, this));
    column->addWidget(ui::panel(m_stack, this), 1);

    // The chosen line's actions.
    auto *actions = new QHBoxLayout;
    m_currentName = ui::makeLabel({}, u"strong"_s, this);
    m_currentName->setObjectName(u"commerceCurrent"_s);
    actions->addWidget(m_currentName, 1);
    if (m_section == CommerceSection::demand) {
        m_availability = ui::makeButton(availabilityButtonText(false), u"tonal"_s,
                                        u"commerceAvailability"_s, this);
        connect(m_availability, &QPushButton::clicked, this, [this] {
            if (auto row = _currentRow())
                toggleAvailability(*row);
        });
        actions->addWidget(m_availability);
    } else {
        m_edit = ui::makeButton(u"تعديل الصنف والعرض"_s, u"outlined"_s, u"commerceEdit"_s, this);
        connect(m_edit, &QPushButton::clicked, this, [this] {
            if (auto row = _currentRow(); row && m_workspace.canAct())
                inventory::inventoryDialog(this, m_workspace, m_services, *row);
        });
        actions->addWidget(m_edit);
        for (int i = 0; i < 2; ++i) {
            auto *b = ui::makeButton({}, i == 0 ? u"outlined"_s : u"filled"_s,
                                     u"commerceDecision"_s, this);
            connect(b, &QPushButton::clicked, this, [this, b] {
                if (auto row = _currentRow())
                    decision(*row, b->property("decision").toString());
            });
            m_decisionButtons << b;
            actions->addWidget(b);
        }
    }
    column->addLayout(actions);

    m_more = ui::makeButton(u"تحميل المزيد من المخزون"_s, u"outlined"_s, u"commerceMore"_s, this);
    connect(m_more, &QPushButton::clicked, this, [this] { load(true); });
    column->addWidget(m_more, 0, Qt::AlignHCenter);
}

std::optional<QJsonObject> PharmacyCommerce::_currentRow() const
{
    const QModelIndex current = m_list->currentIndex();
    const QList<QJsonObject> shown = shownRows();
    if (!current.isValid() || current.row() >= shown.size())
        return std::nullopt;
    return shown.at(current.row());
}

QCoro::Task<> PharmacyCommerce::load(bool more)
{
    if (!_online() || (more && m_loading))
        co_return;
    const qint64 g = ++m_generation;
    const QString pharmacy = m_workspace.pharmacyId();
    m_loading = true;
    m_error.clear();
    if (!more) {
        m_rows.clear();
        m_cursor.clear();
    }
    _render();
    api::Query query{{u"days"_s, m_period}};
    if (more && !m_cursor.isEmpty())
        query.append({u"cursor"_s, m_cursor});
    QPointer<PharmacyCommerce> self(this);
    const QString path = resourceFor(m_section);
    try {
        const QJsonObject answer = co_await m_workspace.gateway().get(path, pharmacy, query);
        if (self && m_generation == g && _online() && m_workspace.pharmacyId() == pharmacy) {
            QList<QJsonObject> rows = more ? m_rows : QList<QJsonObject>();
            for (const QJsonValue &v : answer.value("rows"_L1).toArray()) {
                if (v.isObject())
                    rows << v.toObject();
            }
            m_rows = rows;
            m_cursor = stringOf(answer, u"nextCursor"_s);
            m_unavailable.clear();
            for (const QJsonValue &v : answer.value("unavailable"_L1).toArray())
                m_unavailable << textOf(v);
            m_truncated = isTrue(answer, u"truncated"_s);
        }
    } catch (const api::ApiFailure &failure) {
        if (self && m_generation == g) {
            if (failure.locksWorkspace()) {
                m_workspace.lock(failure.message());
            } else {
                m_error = failure.message();
            }
        }
    }
    if (!self || m_generation != g)
        co_return;
    m_loading = false;
    _render();
    Q_EMIT loadFinished();
}

QCoro::Task<> PharmacyCommerce::decision(QJsonObject row, QString decision)
{
    QPointer<PharmacyCommerce> self(this);
    auto *dialog =
        new DecisionDialog(decisionTitle(decision), decisionText(decision, row), window());
    const std::optional<QVariant> answer = co_await ui::businessDialog(this, dialog);
    if (!self || !answer || !answer->toBool() || !m_workspace.canAct())
        co_return;
    const QJsonObject body = decisionBody(row, decision);
    const workspace::Action action = workspace::Action::inventoryDecision;
    co_await m_workspace.mutate(action, body);
    if (self && _online())
        load();
}

QCoro::Task<> PharmacyCommerce::toggleAvailability(QJsonObject row)
{
    if (!m_workspace.canAct())
        co_return;
    const bool reported = isReportedUnavailable(row, m_unavailable);
    const QJsonObject body{{u"name"_s, row.value("name"_L1)}, {u"available"_s, reported}};
    QPointer<PharmacyCommerce> self(this);
    const workspace::Action action = workspace::Action::availability;
    co_await m_workspace.mutate(action, body);
    if (self && _online())
        load();
}

void PharmacyCommerce::changed()
{
    if (!_online() || m_workspace.sending() || m_revision == m_storedRevision)
        return;
    m_storedRevision = m_revision;
    QPointer<PharmacyCommerce> self(this);
    QTimer::singleShot(0, this, [this, self] {
        if (self && _online())
            load();
    });
}

void PharmacyCommerce::setFilter(const QString &filter)
{
    m_filter = filter;
    _render();
}

void PharmacyCommerce::setPeriod(int days)
{
    m_period = days;
    load();
}

void PharmacyCommerce::_render()
{
    const QList<QJsonObject> shown = shownRows();
    QList<ui::RowView> views;
    views.reserve(shown.size());
    int position = 0;
    for (const QJsonObject &row : shown) {
        ui::RowView v;
        if (m_section == CommerceSection::demand) {
            const bool reported = isReportedUnavailable(row, m_unavailable);
            // The name is isolated, so a Latin name keeps its place after the rank in a right to
            // left line.
            QJsonObject isolated = row;
            isolated.insert(u"name"_s,
                            desk::isolated(textOf(row.value("name"_L1))));
            v.title = demandTitle(++position, isolated);
            v.lines << demandLine(row, reported);
            if (reported)
                v.chips << u"غير متوفر اليوم"_s;
        } else {
            v.title = insightTitle(row);
            v.lines << insightStockLine(row);
            const QString offer = insightOfferLine(row);
            if (!offer.isEmpty())
                v.lines << offer;
            const QJsonValue description = row.value("description"_L1);
            if (description.isString() && !description.toString().isEmpty())
                v.lines << description.toString();
            if (m_section == CommerceSection::clearance) {
                v.lines << insightDuvoLine(row);
                const QString bundle = insightBundleLine(row);
                if (!bundle.isEmpty())
                    v.lines << bundle;
            }
        }
        views << v;
    }
    m_model->setRows(views);
    m_stack->setCurrentIndex(shown.isEmpty() ? 1 : 0);
    _renderControls();
}

void PharmacyCommerce::_renderControls()
{
    const bool canAct = m_workspace.canAct();
    m_refresh->setEnabled(!m_loading);
    for (QPushButton *b : m_addButtons)
        b->setEnabled(canAct);
    if (m_periodBox)
        m_periodBox->setCurrentIndex(m_periodBox->findData(m_period));
    if (m_chips) {
        for (QAbstractButton *chip : m_chips->buttons()) {
            ui::setChosen(chip, chip->property("filter").toString() == m_filter);
        }
    }
    m_note->setText(noteLine(m_section, m_truncated));
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_progress->setVisible(m_loading);
    m_more->setVisible(!m_cursor.isEmpty());
    m_more->setEnabled(!m_loading);

    const std::optional<QJsonObject> row = _currentRow();
    m_currentName->setText(
        row ? (m_section == CommerceSection::demand ? textOf(row->value("name"_L1)) : insightTitle(*row))
            : QString());
    if (m_availability) {
        const bool reported = row && isReportedUnavailable(*row, m_unavailable);
        m_availability->setText(availabilityButtonText(reported));
        m_availability->setEnabled(row && canAct);
        m_availability->setVisible(row.has_value());
    }
    const QList<DecisionButton> buttons =
        row ? decisionButtons(m_section, *row) : QList<DecisionButton>();
    for (int i = 0; i < m_decisionButtons.size(); ++i) {
        QPushButton *b = m_decisionButtons.at(i);
        const bool used = i < buttons.size();
        b->setVisible(used);
        if (used) {
            b->setText(buttons.at(i).label);
            b->setProperty("decision", buttons.at(i).decision);
        }
        b->setEnabled(used && canAct);
    }
    if (m_edit) {
        m_edit->setVisible(row.has_value());
        m_edit->setEnabled(row && canAct);
    }
}

} // namespace selvaro::commerce
