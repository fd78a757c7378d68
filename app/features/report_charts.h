#pragma once

#include "rules/report_chart_rules.h"

#include <QChartView>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QLabel;
class QPushButton;
class QTableView;
class QToolButton;

namespace selvaro::features {

using commerce::ChartDay;
using commerce::StatusCounts;

// The line chart of a report's days, with its axis rules and the tooltip of the day under the
// pointer. Laid out left to right (day 0 at the left) whatever the application's direction.
class DailyLineChart final : public QChartView
{
    Q_OBJECT
public:
    DailyLineChart(QList<ChartDay> days, QWidget *parent = nullptr);
    const QList<ChartDay> &days() const { return m_days; }
    // The tooltip's lines for a day (one per series), as plain text; empty outside the days.
    QStringList tooltipLines(int day) const;
    // Shows the tooltip of the day nearest to a point of the view.
    void showTooltipNear(const QPointF &point);
    QLabel *tooltip() const { return m_tooltip; }
    // The labels the axes draw: the left axis from bottom to top, the bottom axis in order.
    QStringList leftLabels() const;
    QStringList bottomLabels() const;
    void restyle();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void _placePlot();

    QList<ChartDay> m_days;
    QLabel *m_tooltip;
};

// The ring of the order statuses of a report.
class StatusRingChart final : public QChartView
{
    Q_OBJECT
public:
    StatusRingChart(const StatusCounts &counts, QWidget *parent = nullptr);
    // The caption of each section ("" where the value is 0).
    QStringList captions() const;
    void restyle();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _sizeRing();
};

// A sales report (the answer of "sales-report") as two charts and a folded table: the daily
// sales, refunds and net receipts; the statuses of the orders created in the period; the
// table of daily figures. Side by side (3 : 2) from 850 pixels of width, stacked below. A view
// without state: make a new one for a new report. Embedded by the reports section.
class ReportCharts final : public QWidget
{
    Q_OBJECT
public:
    explicit ReportCharts(const QJsonObject &report, QWidget *parent = nullptr);

    bool sideBySide() const { return m_sideBySide; }
    // None when the report has no days, or no orders, respectively.
    DailyLineChart *lineChart() const { return m_line; }
    StatusRingChart *ringChart() const { return m_ring; }
    QToolButton *dailyToggle() const { return m_toggle; }
    // Offers "تصدير CSV" beside the daily table; the embedding section exports the period's
    // days (commerce::dailySalesTable with dialogs::exportCsv) when it is used. Hidden until set.
    void setDailyExport(std::function<void()> action);
    QPushButton *dailyExportButton() const { return m_export; }
    QTableView *dailyTable() const { return m_table; }

public Q_SLOTS:
    void restyle();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_lineFrame(const QList<ChartDay> &days);
    QWidget *_ringFrame(const StatusCounts &counts);
    QWidget *_dailyTable(const QList<ChartDay> &days);
    void _arrange(bool sideBySide);

    QBoxLayout *m_charts;
    QWidget *m_lineFrame = nullptr;
    QWidget *m_ringFrame = nullptr;
    DailyLineChart *m_line = nullptr;
    StatusRingChart *m_ring = nullptr;
    QList<QLabel *> m_dots; // legend and status dots, in series order, repeated
    QToolButton *m_toggle = nullptr;
    QPushButton *m_export = nullptr;
    std::function<void()> m_exportAction;
    QTableView *m_table = nullptr;
    bool m_sideBySide = true;
};

} // namespace selvaro::features
