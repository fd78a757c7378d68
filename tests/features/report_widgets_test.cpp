// The sales report's charts and summary cards, as real widgets offscreen.
#include "features/report_charts.h"
#include "features/sales_summary.h"
#include "ui/empty_panel.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCategoryAxis>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSet>
#include <QLineSeries>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace selvaro;
using namespace Qt::Literals::StringLiterals;
using features::ReportCharts;

namespace {

QJsonObject report(int days, QJsonObject counts = {})
{
    QJsonArray daily;
    for (int i = 0; i < days; ++i) {
        QJsonObject day{{u"date"_s, QDate(2026, 1, 1).addDays(i).toString(Qt::ISODate)},
                        {u"count"_s, i % 4},
                        {u"grossMillis"_s, 12500 * (i % 7)},
                        {u"netReceiptsMillis"_s, 11000 * (i % 7)}};
        if (i % 3)
            day[u"refundsMillis"_s] = 1500;
        daily.append(day);
    }
    return {{u"daily"_s, daily}, {u"orderCounts"_s, counts}};
}

// A chart view shown at a size, so layouts and resize rules run.
template <typename W>
void showAt(W &w, int width)
{
    w.resize(width, 900);
    w.show();
    QCoreApplication::processEvents();
}

} // namespace

TEST(ReportChartsView, OneDaySpansTheAxisAndShowsMarkers)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    ReportCharts charts(report(1, {{u"completed"_s, 1}, {u"total"_s, 1}}));
    showAt(charts, 1200);
    auto *line = charts.lineChart();
    ASSERT_NE(line, nullptr);
    auto *x = static_cast<QCategoryAxis *>(line->chart()->axes(Qt::Horizontal).first());
    EXPECT_EQ(x->min(), 0);
    EXPECT_EQ(x->max(), 1);
    ASSERT_EQ(line->chart()->series().size(), 3);
    for (QAbstractSeries *s : line->chart()->series()) {
        auto *series = static_cast<QLineSeries *>(s);
        EXPECT_TRUE(series->pointsVisible());
        EXPECT_EQ(series->pen().width(), 3);
    }
    EXPECT_EQ(line->bottomLabels(), QStringList{u"01/01"_s});
    EXPECT_EQ(line->leftLabels().first(), u"0.00"_s);
    // The line chart reads left to right even though the program reads right to left.
    EXPECT_EQ(charts.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(line->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(line->height(), 245);
}

TEST(ReportChartsView, TwelveDaysLabelEveryThirdDayWithoutMarkers)
{
    ReportCharts charts(report(12));
    showAt(charts, 1200);
    auto *line = charts.lineChart();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->bottomLabels(), (QStringList{u"01/01"_s, u"01/04"_s, u"01/07"_s, u"01/10"_s}));
    for (QAbstractSeries *s : line->chart()->series())
        EXPECT_FALSE(static_cast<QLineSeries *>(s)->pointsVisible());
    // A day without refunds plots 0 and reads 0.000 in the table and the tooltip.
    auto *refunds = static_cast<QLineSeries *>(line->chart()->series().at(1));
    EXPECT_EQ(refunds->at(0).y(), 0.0);
    EXPECT_EQ(refunds->at(1).y(), 1.5);
    EXPECT_EQ(line->tooltipLines(0).at(1), u"2026/01/01\nرد المبالغ: 0.000 د.ل"_s);
    EXPECT_TRUE(line->tooltipLines(12).isEmpty());
    QTest::mouseMove(line->viewport(), QPoint(line->width() - 20, 100));
    line->showTooltipNear(QPointF(line->width() - 20, 100));
    EXPECT_TRUE(line->tooltip()->isVisible());
    EXPECT_TRUE(line->tooltip()->text().contains(u"2026/01/12"_s));
    EXPECT_LE(line->tooltip()->width(), 120);

    EXPECT_FALSE(charts.dailyExportButton()->isVisible());
    int exports = 0;
    charts.setDailyExport([&] { ++exports; });
    EXPECT_TRUE(charts.dailyExportButton()->isVisible());
    charts.dailyExportButton()->click();
    EXPECT_EQ(exports, 1);

    charts.dailyToggle()->click();
    EXPECT_TRUE(charts.dailyTable()->isVisible());
    const auto *model = charts.dailyTable()->model();
    ASSERT_EQ(model->rowCount(), 12);
    EXPECT_EQ(model->columnCount(), 5);
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), u"المعاد"_s);
    EXPECT_EQ(model->index(0, 3).data().toString(), u"0.000 د.ل"_s);
    EXPECT_EQ(model->index(1, 2).data().toString(), u"12.500 د.ل"_s);
}

TEST(ReportChartsView, TheRingCaptionsOnlySectionsWithOrders)
{
    ReportCharts charts(report(3, {{u"completed"_s, 0}, {u"cancelled"_s, 2}, {u"active"_s, 0}}));
    showAt(charts, 1200);
    ASSERT_NE(charts.ringChart(), nullptr);
    EXPECT_EQ(charts.ringChart()->captions(), (QStringList{{}, u"2"_s, {}}));
    EXPECT_EQ(charts.findChild<QLabel *>(u"ringTotal"_s)->text(), u"إجمالي الطلبات: 0"_s);
    EXPECT_EQ(charts.findChild<QLabel *>(u"ringValue1"_s)->text(), u"2"_s);
    EXPECT_EQ(charts.ringChart()->height(), 205);
}

TEST(ReportChartsView, EmptyReportsShowTheEmptyPanels)
{
    for (const char *text : {"{}", R"({"daily": "x", "orderCounts": []})"}) {
        ReportCharts charts(QJsonDocument::fromJson(text).object());
        showAt(charts, 1200);
        EXPECT_EQ(charts.lineChart(), nullptr);
        EXPECT_EQ(charts.ringChart(), nullptr);
        EXPECT_EQ(charts.findChild<ui::EmptyPanel *>(u"lineChartEmpty"_s)->message(), u"لا تتوفر بيانات رسم لهذه الفترة"_s);
        EXPECT_EQ(charts.findChild<ui::EmptyPanel *>(u"ringChartEmpty"_s)->message(), u"لا توجد طلبات في هذه الفترة"_s);
    }
}

TEST(ReportChartsView, ChartsStandSideBySideFrom850Pixels)
{
    ReportCharts charts(report(30, {{u"completed"_s, 3}, {u"total"_s, 3}}));
    for (const auto &[width, side] : {std::pair{849, false}, std::pair{850, true}, std::pair{600, false}, std::pair{1400, true}}) {
        showAt(charts, width);
        EXPECT_EQ(charts.sideBySide(), side) << width;
        const QWidget *line = charts.findChild<QFrame *>(u"lineChartFrame"_s);
        const QWidget *ring = charts.findChild<QFrame *>(u"ringChartFrame"_s);
        if (side) {
            EXPECT_EQ(line->y(), ring->y()) << width;
            EXPECT_NEAR(double(line->width()) / ring->width(), 1.5, 0.15) << width;
        } else {
            EXPECT_LT(line->y(), ring->y()) << width;
        }
    }
}

TEST(ReportChartsView, TheLegendWrapsWhenTheWidthRunsOut)
{
    ReportCharts charts(report(5));
    const auto rows = [&] {
        QSet<int> tops;
        for (QWidget *item : charts.findChild<QWidget *>(u"lineChartLegend"_s)->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            tops.insert(item->y());
        return tops.size();
    };
    showAt(charts, 1200);
    EXPECT_EQ(rows(), 1);
    showAt(charts, 250);
    EXPECT_GT(rows(), 1);
}

TEST(ReportChartsView, TheChartsFollowTheTheme)
{
    ReportCharts charts(report(10, {{u"completed"_s, 3}}));
    showAt(charts, 1200);
    auto seriesColor = [&] { return static_cast<QLineSeries *>(charts.lineChart()->chart()->series().first())->pen().color(); };
    ASSERT_EQ(seriesColor(), ui::ThemeColors::light().primary);
    ui::applyTheme(*qApp, true);
    charts.restyle();
    EXPECT_EQ(seriesColor(), ui::ThemeColors::darkScheme().primary);
    EXPECT_EQ(static_cast<QLineSeries *>(charts.lineChart()->chart()->series().at(1))->pen().color(), QColor(0xC7, 0x78, 0x16));
    ui::applyTheme(*qApp, false);
    charts.restyle();
    EXPECT_EQ(seriesColor(), ui::ThemeColors::light().primary);
}

TEST(SalesSummaryView, CardsWrapIntoColumnsOfEqualWidth)
{
    const QJsonObject r{{u"totals"_s, QJsonObject{{u"count"_s, 4}, {u"grossMillis"_s, 10000}}},
                        {u"orderCounts"_s, QJsonObject{{u"total"_s, 3}, {u"completed"_s, 2}}}};
    features::SalesSummary summary(r);
    EXPECT_EQ(summary.values().at(4), u"66.7%"_s);
    for (const auto &[width, columns] : {std::pair{599, 1}, std::pair{600, 2}, std::pair{1000, 3}}) {
        showAt(summary, width);
        EXPECT_EQ(summary.columns(), columns) << width;
        const auto *first = summary.findChild<QFrame *>(u"salesSummaryCard0"_s);
        const int expected = (width - 12 * (columns - 1)) / columns;
        EXPECT_NEAR(first->width(), expected, 2) << width;
        const auto *second = summary.findChild<QFrame *>(u"salesSummaryCard1"_s);
        if (columns == 1)
            EXPECT_GT(second->y(), first->y()) << width;
        else
            EXPECT_EQ(second->y(), first->y()) << width;
    }
}
