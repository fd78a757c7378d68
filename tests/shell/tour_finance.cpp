// The finance section; the reports section with the inventory report, the sales report of 30
// days and of a year with both charts and the daily table; the returns section.
#include "screen_tour.h"

#include "commerce/finance_lines.h"
#include "commerce/finance_screen.h"
#include "features/report_charts.h"
#include "features/reports_screen.h"
#include "features/returns_screen.h"
#include "shell/workspace_screen.h"
#include "support/event_loop.h"
#include "workspace/pharmacy_workspace.h"

#include <QCoroTask>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using selvaro::features::ReportsScreen;
using selvaro::features::ReturnsScreen;

SELVARO_TOUR_STEP("30-finance")
{
    tour.desk()->selectSection(3);
    auto *screen = tour.desk()->findChild<selvaro::commerce::FinanceScreen *>();
    if (!tour.require(screen != nullptr, "finance screen"))
        return;
    tour.require(selvaro::test::waitUntil(
                     [&] { return screen->settlementsView()->model()->rowCount() > 0; }),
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

namespace {

template<class Screen> Screen *openSection(selvaro::test::ScreenTour &tour, int section)
{
    tour.desk()->selectSection(section);
    Screen *screen = nullptr;
    selvaro::test::waitUntil([&] {
        screen = tour.desk()->findChild<Screen *>();
        return screen != nullptr;
    });
    if (!tour.require(screen != nullptr, "features screen"))
        return nullptr;
    return screen;
}

void scrollTo(QWidget *screen, QWidget *target)
{
    auto *scroll = screen->findChild<QScrollArea *>();
    if (scroll && target)
        scroll->verticalScrollBar()->setValue(target->mapTo(scroll->widget(), QPoint()).y() - 12);
    selvaro::test::spin(150ms);
}

} // namespace

SELVARO_TOUR_STEP("50-reports")
{
    auto *screen = openSection<ReportsScreen>(tour, 5);
    if (!screen)
        return;
    tour.require(selvaro::test::waitUntil([&] {
                     return !screen->loading() && (!screen->rows().isEmpty() || screen->report());
                 }),
                 "section loaded");
    tour.visit(tour.desk()->window(), u"50-reports-inventory"_s);
    screen->setReportFilter(u"expired"_s);
    selvaro::test::spin(100ms);
    tour.visit(tour.desk()->window(), u"51-reports-expired"_s);

    screen->setSalesMode(true);
    const auto salesShown = [&](int days) {
        return tour.require(selvaro::test::waitUntil([&] {
                                return !screen->loading() && screen->report() &&
                                       screen->report()->value("days"_L1).toInt() == days &&
                                       screen->salesPanel();
                            }),
                            "sales report");
    };
    if (!salesShown(30))
        return;
    tour.visit(tour.desk()->window(), u"52-reports-sales-30-days"_s);
    auto *charts = screen->salesPanel()->findChild<selvaro::features::ReportCharts *>();
    scrollTo(screen, charts);
    tour.visit(tour.desk()->window(), u"53-report-charts-30-days"_s);
    if (charts && charts->dailyToggle()) {
        charts->dailyToggle()->click();
        selvaro::test::spin(100ms);
        scrollTo(screen, charts->dailyTable());
        tour.visit(tour.desk()->window(), u"54-report-daily-table"_s);
    }
    // A year: the longest report the back end gives.
    screen->setDays(366);
    if (!salesShown(366))
        return;
    scrollTo(screen, screen->salesPanel()->findChild<selvaro::features::ReportCharts *>());
    tour.visit(tour.desk()->window(), u"55-report-charts-366-days"_s);
}

SELVARO_TOUR_STEP("60-returns")
{
    auto *screen = openSection<ReturnsScreen>(tour, 6);
    if (!screen)
        return;
    tour.require(selvaro::test::waitUntil([&] {
                     return !screen->loading() && !screen->rows().isEmpty();
                 }),
                 "section loaded");
    tour.visit(tour.desk()->window(), u"60-returns-requests"_s);
    screen->setSource(u"legacy"_s);
    tour.require(selvaro::test::waitUntil([&] { return !screen->loading(); }), "legacy returns");
    tour.visit(tour.desk()->window(), u"61-returns-legacy"_s);
}
