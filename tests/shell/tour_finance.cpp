// The finance section, and the sales summary with both charts of a 30-day and a 366-day
// report, shown in a page of their own over the desk's body until the reports section
// embeds them.
#include "screen_tour.h"

#include "commerce/finance_lines.h"
#include "commerce/finance_screen.h"
#include "commerce/report_charts.h"
#include "commerce/sales_summary.h"
#include "shell/workspace_screen.h"
#include "support/event_loop.h"
#include "workspace/pharmacy_workspace.h"

#include <QCoroTask>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A report read for the desk's pharmacy.
std::optional<QJsonObject> salesReport(selvaro::workspace::PharmacyWorkspace &ws, int days)
{
    try {
        return QCoro::waitFor(ws.gateway().get(u"sales-report"_s, ws.pharmacyId(),
                                               {{u"days"_s, QString::number(days)}}));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

void visitCharts(selvaro::test::ScreenTour &tour, int days, bool openTable, const QString &name)
{
    const auto report = salesReport(tour.workspace(), days);
    if (!tour.require(report.has_value(), "sales report"))
        return;
    QWidget *body = tour.desk()->body();
    auto *page = new QScrollArea(body);
    page->setObjectName(u"pageScroll"_s);
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget(page);
    inner->setObjectName(u"pageScrollBody"_s);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(new selvaro::commerce::SalesSummary(*report, inner));
    auto *charts = new selvaro::commerce::ReportCharts(*report, inner);
    column->addWidget(charts);
    column->addStretch(1);
    page->setWidget(inner);
    page->setGeometry(body->rect());
    page->show();
    page->raise();
    selvaro::test::spin(100ms);
    if (openTable) {
        charts->dailyToggle()->click();
        selvaro::test::spin(100ms);
        page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    } else {
        page->verticalScrollBar()->setValue(charts->y() - 12);
    }
    selvaro::test::spin(200ms);
    tour.visit(tour.desk()->window(), name);
    delete page;
}

} // namespace

SELVARO_TOUR_STEP("30-finance")
{
    tour.desk()->selectSection(3);
    auto *screen = tour.desk()->findChild<selvaro::commerce::FinanceScreen *>();
    if (!tour.require(screen != nullptr, "finance screen"))
        return;
    tour.require(selvaro::test::waitUntil([&] { return screen->settlementsView()->model()->rowCount() > 0; }),
                 "settlements");
    tour.visit(tour.desk()->window(), u"30-finance"_s);
    auto *scroll = screen->findChild<QScrollArea *>(u"pageScroll"_s);
    if (scroll) {
        // The cash returns under their heading.
        scroll->verticalScrollBar()->setValue(screen->returnsView()->y() - 80);
        selvaro::test::spin(100ms);
        tour.visit(tour.desk()->window(), u"31-finance-returns"_s);
    }
}

SELVARO_TOUR_STEP("32-report-charts")
{
    tour.desk()->selectSection(3);
    visitCharts(tour, 30, false, u"32-report-charts-30-days"_s);
    visitCharts(tour, 366, false, u"33-report-charts-366-days"_s);
    visitCharts(tour, 30, true, u"34-report-daily-table"_s);
}
