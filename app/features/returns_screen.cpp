#include "features/returns_screen.h"

#include "api/request_paths.h"
#include "common/api_failure.h"
#include "common/json_fields.h"
#include "dialogs/return_dialog.h"
#include "rules/order_action_rules.h"
#include "rules/report_rules.h"
#include "ui/builders.h"
#include "workspace/pharmacy_workspace.h"

#include <QPushButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvaro::features {

using namespace Qt::Literals::StringLiterals;
using namespace selvaro::inventory;
namespace icons = ui::icons;

ReturnsScreen::ReturnsScreen(workspace::PharmacyWorkspace &workspace,
                             const platform::Services &services, QWidget *parent)
    : RecordSection(workspace, services, u"returns"_s, u"requests"_s, parent)
{
    setObjectName(u"returnsScreen"_s);
    _build();
    _start();
}

void ReturnsScreen::_build()
{
    // The content keeps at least 550 pixels of height and scrolls in a lower window.
    QVBoxLayout *column = ui::scrollingColumn(this, 550);
    auto *controls = new QHBoxLayout;
    controls->addWidget(_sourceMenu(u"مصدر المرتجعات"_s, returnSources(), 280));
    controls->addStretch(1);
    controls->addWidget(_exportButton());
    controls->addWidget(_refreshButton());
    column->addLayout(controls);

    auto *orderRow = new QHBoxLayout;
    m_orderField = _glyphField(orderRow, icons::assignmentReturn, u"returnsOrder"_s,
                               u"رقم طلب مكتمل لتسجيل مرتجع"_s, u"رقم طلب مكتمل لتسجيل مرتجع"_s);
    connect(m_orderField, &QLineEdit::returnPressed, this,
            [this] { openReturnOrder(m_orderField->text()); });
    m_orderGo = _iconButton(icons::arrowForward, u"فتح الطلب"_s, u"returnsOpenOrder"_s);
    connect(m_orderGo, &QToolButton::clicked, this,
            [this] { openReturnOrder(m_orderField->text()); });
    orderRow->addWidget(m_orderGo);
    column->addLayout(orderRow);

    m_legacyNote = ui::makeLabel(legacyReturnsNote(), u"muted"_s, this);
    m_legacyNote->setObjectName(u"returnsLegacyNote"_s);
    m_legacyNote->setWordWrap(true);
    column->addWidget(m_legacyNote);

    _buildStatus(column);
    _buildList(column, u"المرتجعات"_s);
    m_reviewReturn = _iconButton(icons::assignmentReturn, u"مراجعة المرتجع والكمية المتبقية"_s,
                                 u"returnsReview"_s);
    connect(m_reviewReturn, &QToolButton::clicked, this, [this] {
        if (const auto row = _currentRow())
            openReturnOrder(textOf(*row, u"orderId"_s));
    });
    _buildTail(column, m_reviewReturn);
    _finishFrame();
}

QString ReturnsScreen::endpoint() const
{
    return returnsEndpoint(m_source);
}

ui::RowView ReturnsScreen::_rowView(const QJsonObject &row) const
{
    ui::RowView v;
    v.title = returnRowTitle(row);
    v.lines = returnRowLines(row, m_source);
    return v;
}

QString ReturnsScreen::_rowTitle(const QJsonObject &row) const
{
    return returnRowTitle(row);
}

void ReturnsScreen::_renderSectionControls()
{
    const bool canAct = m_workspace.canAct();
    m_orderGo->setEnabled(canAct && !m_loading);
    m_orderGo->setToolTip(canAct ? u"فتح الطلب"_s : u"فتح الطلب — "_s + offlineTip());
    m_legacyNote->setVisible(m_source == "legacy"_L1);
}

void ReturnsScreen::_renderRowAction(const QJsonObject &row)
{
    const bool canAct = m_workspace.canAct();
    const bool hasOrder = !textOf(row, u"orderId"_s).isEmpty();
    const QString tip = u"مراجعة المرتجع والكمية المتبقية"_s;
    m_reviewReturn->setVisible(hasOrder);
    m_reviewReturn->setEnabled(hasOrder && canAct);
    m_reviewReturn->setToolTip(canAct ? tip : tip + u" — "_s + offlineTip());
}

commerce::CsvTable ReturnsScreen::_csvTable() const
{
    return commerce::returnsTable(m_source);
}

QString ReturnsScreen::_exportKind() const
{
    return u"returns-"_s + m_source;
}

QCoro::Task<> ReturnsScreen::openReturnOrder(QString orderId)
{
    const QString id = orderId.trimmed();
    if (id.isEmpty())
        co_return;
    // The workspace outlives the screen; the screen may be gone when the answer comes.
    workspace::PharmacyWorkspace &ws = m_workspace;
    const QString pharmacy = ws.pharmacyId();
    QPointer<ReturnsScreen> self(this);
    QJsonObject order;
    std::optional<api::ApiFailure> failed;
    try {
        order = co_await ws.gateway().get(api::orderPath(id), pharmacy);
    } catch (const api::ApiFailure &failure) {
        failed = failure;
    }
    if (failed) {
        if (failed->locksWorkspace()) {
            ws.lock(failed->message());
        } else if (self) {
            m_error = failed->message();
            _renderControls();
        }
        co_return;
    }
    if (!self || !_online() || m_workspace.pharmacyId() != pharmacy)
        co_return;
    if (!acceptsReturn(order)) {
        m_error = returnPolicyMessage();
        _renderControls();
        co_return;
    }
    m_error.clear();
    _renderControls();
    co_await desk::returnDialog(this, m_workspace, order);
    if (self && _online())
        co_await load();
}

} // namespace selvaro::features
