#include "commerce/finance_screen.h"

#include "commerce/finance_lines.h"
#include "rules/csv_export.h"
#include "rules/finance_rules.h"
#include "rules/order_format.h"
#include "ui/builders.h"
#include "ui/empty_panel.h"
#include "workspace/pharmacy_workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace selvaro::commerce {

using namespace Qt::Literals::StringLiterals;

namespace {

QLabel *sized(QLabel *label, int pixels, bool bold)
{
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(u"font-size: %1px; font-weight: %2;"_s.arg(pixels).arg(bold ? 700 : 400));
    return label;
}

} // namespace

FinanceScreen::FinanceScreen(workspace::PharmacyWorkspace &workspace, const Clock &clock,
                             QWidget *parent, dialogs::SavePathChooser chooser)
    : QWidget(parent), m_workspace(workspace), m_clock(clock), m_chooser(std::move(chooser))
{
    setObjectName(u"financeScreen"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = ui::makeScrollArea(u"pageScroll"_s, this);
    outer->addWidget(scroll);
    auto *body = new QWidget(scroll);
    body->setObjectName(u"pageScrollBody"_s);
    scroll->setWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    // 1. What is due.
    auto *summary = new QWidget;
    auto *summaryColumn = new QVBoxLayout(summary);
    summaryColumn->setContentsMargins(24, 24, 24, 24);
    summaryColumn->setSpacing(8);
    summaryColumn->addWidget(
        sized(ui::makeLabel(u"العمولة المستحقة للمنصة"_s, {}, summary), 18, false));
    m_due = sized(ui::makeLabel({}, {}, summary), 36, true);
    m_due->setObjectName(u"commissionDue"_s);
    m_due->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summaryColumn->addWidget(m_due);
    // The opening percentage as a run of its own: at the start of the line its sign would
    // otherwise stand before the number.
    auto *policy = ui::makeLabel(desk::leftToRight(u"3%"_s) +
                                     u" عند الاستلام المؤكد: 2% للمنصة و1% مكافأة للمريض."_s,
                                 u"subtitle"_s, summary);
    policy->setWordWrap(true);
    summaryColumn->addWidget(policy);
    m_legacy = ui::makeLabel({}, {}, summary);
    m_legacy->setObjectName(u"legacyBalance"_s);
    summaryColumn->addWidget(m_legacy);
    auto *outside = ui::makeLabel(u"لا تُعدّل الأرصدة من التطبيق؛ تُوثّق التسويات لدى الإدارة."_s,
                                  u"muted"_s, summary);
    outside->setWordWrap(true);
    summaryColumn->addWidget(outside);
    column->addWidget(ui::panel(summary, body));

    const auto heading = [&](const QString &text, QPushButton *exportButton) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 12, 0, 0);
        row->addWidget(sized(ui::makeLabel(text, {}, body), 22, true), 1);
        row->addWidget(exportButton);
        column->addLayout(row);
    };

    // 2–4. The settlements log.
    heading(u"سجل الاستلام والتسويات"_s, _exportButton(u"exportSettlements"_s, u"سجل التسويات"_s));
    m_settlements =
        new FinanceLinesView(true, u"settlementsList"_s, u"سجل الاستلام والتسويات"_s, body);
    column->addWidget(m_settlements);
    m_settlementsEmpty = new ui::EmptyPanel(u"لا توجد تسويات مسجلة"_s, ui::icons::inbox, body);
    m_settlementsEmpty->setFixedHeight(140);
    column->addWidget(m_settlementsEmpty);
    m_moreNote =
        ui::makeLabel(u"يعرض أحدث 50 تسوية. السجل الكامل متاح في الموقع."_s, u"muted"_s, body);
    m_moreNote->setObjectName(u"settlementsMoreNote"_s);
    column->addWidget(m_moreNote);

    // 5. Cash returns.
    heading(u"المرتجعات النقدية"_s, _exportButton(u"exportCashReturns"_s, u"المرتجعات النقدية"_s));
    m_returns = new FinanceLinesView(false, u"cashReturnsList"_s, u"المرتجعات النقدية"_s, body);
    column->addWidget(m_returns);

    // 6. Commission receipts.
    heading(u"إيصالات تسوية العمولة"_s, _exportButton(u"exportPayments"_s, u"إيصالات العمولة"_s));
    m_payments = new FinanceLinesView(false, u"paymentsList"_s, u"إيصالات تسوية العمولة"_s, body);
    column->addWidget(m_payments);
    column->addStretch(1);

    connect(&m_workspace, &workspace::PharmacyWorkspace::financeChanged, this,
            &FinanceScreen::sync);
    connect(&m_workspace, &workspace::PharmacyWorkspace::phaseChanged, this,
            &FinanceScreen::_syncExports);
    sync();
}

QPushButton *FinanceScreen::_exportButton(const QString &objectName, const QString &what)
{
    auto *button = ui::makeButton(u"تصدير CSV"_s, u"outlined"_s, objectName, this);
    button->setAccessibleName(u"تصدير "_s + what + u" إلى ملف CSV"_s);
    const int table = int(m_exports.size());
    connect(button, &QPushButton::clicked, this, [this, table] { _export(table); });
    m_exports.append(button);
    return button;
}

void FinanceScreen::_syncExports()
{
    const bool online = m_workspace.phase() == workspace::ConnectionPhase::online &&
                        !m_workspace.pharmacyId().isEmpty();
    for (QPushButton *button : std::as_const(m_exports)) {
        button->setEnabled(online && !m_exporting);
        button->setToolTip(online ? QString() : dialogs::exportUnavailableText());
    }
}

void FinanceScreen::sync()
{
    const QJsonObject &finance = m_workspace.finance();
    m_due->setText(commissionDueText(finance));
    m_legacy->setText(u"الرصيد السابق منفصل: "_s + legacyBalanceText(finance));

    QList<FinanceLine> settlements;
    for (const QJsonObject &row : financeRows(finance, u"settlements"))
        settlements.append(settlementLine(row));
    m_settlements->setVisible(!settlements.isEmpty());
    m_settlementsEmpty->setVisible(settlements.isEmpty());
    m_settlements->setLines(std::move(settlements));
    m_moreNote->setVisible(moreSettlements(finance));

    QList<FinanceLine> returns;
    for (const QJsonObject &row : financeRows(finance, u"returns"))
        returns.append(cashReturnLine(row));
    m_returns->setVisible(!returns.isEmpty());
    m_returns->setLines(std::move(returns));

    QList<FinanceLine> payments;
    for (const QJsonObject &row : financeRows(finance, u"payments"))
        payments.append(paymentLine(row));
    m_payments->setVisible(!payments.isEmpty());
    m_payments->setLines(std::move(payments));
    _syncExports();
}

void FinanceScreen::_export(int table)
{
    static const char *const names[] = {"settlements", "cash-returns", "commission-receipts"};
    CsvTable spec = table == 0   ? settlementsTable()
                    : table == 1 ? cashReturnsTable()
                                 : paymentsTable();
    const QDate today = businessDay(m_clock);
    m_exporting = true;
    _syncExports();
    QPointer<FinanceScreen> self(this);
    [](QPointer<FinanceScreen> self, workspace::PharmacyWorkspace &ws, CsvTable spec, QString kind,
       QDate today, dialogs::SavePathChooser chooser) -> QCoro::Task<void> {
        co_await dialogs::exportWorkspaceCsv(self, ws, std::move(spec), std::move(kind), today,
                                        std::move(chooser));
        if (!self)
            co_return;
        self->m_exporting = false;
        self->_syncExports();
    }(self, m_workspace, std::move(spec), QString::fromLatin1(names[table]), today, m_chooser);
}

} // namespace selvaro::commerce
