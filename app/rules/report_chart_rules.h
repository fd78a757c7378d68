#pragma once

#include "rules/millis.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>

// What the charts of a sales report show, widget-free: the days, the three series, the order
// statuses and every axis and label rule.
namespace selvaro::commerce {

struct ChartDay {
    QString date;  // "2026-03-05" as the server wrote it
    QString count; // pickups that day, as text
    Millis gross = 0;
    Millis refunds = 0;
    Millis net = 0;
};

// The report's "daily" list in the server's order; entries that are not objects are skipped,
// missing amounts are 0. No list means no days.
QList<ChartDay> chartDays(const QJsonObject &report);

enum class ChartSeries { gross = 0, refunds = 1, net = 2 };
inline constexpr int kSeriesCount = 3;
Millis seriesValue(const ChartDay &day, int series);
// "المبيعات", "رد المبالغ", "صافي المقبوضات".
QString seriesLabel(int series);
// Series 0 takes the theme's primary colour; the others are fixed.
QColor seriesColor(int series, const QColor &primary);

struct StatusCounts {
    std::array<qint64, 3> values{}; // completed, cancelled, active
    qint64 total = 0;
    bool empty() const { return values[0] == 0 && values[1] == 0 && values[2] == 0; }
};
StatusCounts statusCounts(const QJsonObject &report);
// "مكتملة", "ملغية / غير متوفرة", "قيد المتابعة".
QString ringSectionLabel(int index);

// Axis rules of the line chart for n days.
double lineChartMaxX(int days);  // max(n − 1, 1)
bool lineChartMarkers(int days); // only below 8 days
int bottomLabelStep(int days);   // max(⌈n / 5⌉, 1)
// The left axis: no decimals from a magnitude of 1, else two ("0.00").
QString leftAxisLabel(double value);
// month-day of the day at that position when it carries a label, else empty.
QString bottomAxisLabel(const QList<ChartDay> &days, int position);
// "2026-03-05\nالمبيعات: 12.500 د.ل"
QString tooltipLine(const ChartDay &day, int series);

// Dinars for the plot (the chart view works in doubles; the figures it prints come from the
// integers above).
double plotDinars(Millis millis);

// The frame titles, notes and empty texts.
QString lineChartTitle();
QString ringChartTitle();
QString lineChartEmptyText();
QString ringChartEmptyText();
QString chartsNote();
QString dailyTableTitle();
QStringList dailyTableHeaders();
// The cells of one row of the daily table.
QStringList dailyTableRow(const ChartDay &day);

// Side by side from 850 pixels (or an unbounded width), stacked below.
bool chartsSideBySide(int width);

} // namespace selvaro::commerce
