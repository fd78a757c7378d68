#include "features/report_charts.h"

#include "ui/builders.h"
#include "ui/empty_panel.h"
#include "ui/flow_layout.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include <cmath>

namespace selvaro::features {

using namespace Qt::Literals::StringLiterals;
using namespace selvaro::commerce;

namespace {

constexpr int kLineChartHeight = 245;
constexpr int kRingChartHeight = 205;
constexpr int kLeftReserved = 58;
constexpr int kBottomReserved = 30;
constexpr int kRingWidth = 46;
constexpr int kRingHole = 48;
constexpr int kSectionGap = 3;

QFont labelFont()
{
    QFont font = ui::bodyFont();
    font.setPixelSize(11);
    return font;
}

// Category axes need distinct labels; two ticks that print alike get invisible marks.
QString distinct(QCategoryAxis *axis, QString label)
{
    while (axis->categoriesLabels().contains(label))
        label += QChar(0x200B);
    return label;
}

// Ticks of the left axis: about four steps of 1, 2 or 5 times a power of ten, from 0 (or the
// lowest value when it is below 0) past the highest value.
QList<double> valueTicks(double low, double high)
{
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
    if (high - low <= 0)
        high = low + 1;
    const double raw = (high - low) / 4;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude;
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * magnitude;
        if (step >= raw)
            break;
    }
    QList<double> ticks;
    const double first = std::floor(low / step) * step;
    for (double t = first; ticks.size() < 12; t += step) {
        ticks.append(std::fabs(t) < step * 1e-9 ? 0.0 : t);
        if (t >= high - step * 1e-9)
            break;
    }
    return ticks;
}

QLabel *dot(int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(size, size);
    return label;
}

void paintDot(QLabel *label, const QColor &color)
{
    label->setStyleSheet(
        u"background: %1; border-radius: %2px;"_s.arg(ui::cssColor(color)).arg(label->width() / 2));
}

QFrame *chartFrame(const QString &title, QWidget *content, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setProperty("card", true);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(0);
    auto *heading = ui::makeLabel(title, {}, frame);
    heading->setStyleSheet(u"font-size: 16px; font-weight: 600;"_s);
    heading->setWordWrap(true);
    column->addWidget(heading);
    column->addSpacing(22);
    column->addWidget(content);
    return frame;
}

void styleChart(QChart *chart)
{
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->legend()->hide();
}

} // namespace

// ---- line chart ----

DailyLineChart::DailyLineChart(QList<ChartDay> days, QWidget *parent)
    : QChartView(parent), m_days(std::move(days))
{
    setObjectName(u"dailyLineChart"_s);
    setAccessibleName(lineChartTitle());
    setLayoutDirection(Qt::LeftToRight);
    setRenderHint(QPainter::Antialiasing);
    setFixedHeight(kLineChartHeight);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(u"background: transparent;"_s);
    setMouseTracking(true);
    auto *chart = new QChart;
    styleChart(chart);
    const int n = int(m_days.size());

    auto *x = new QCategoryAxis(chart);
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setRange(0, lineChartMaxX(n));
    x->setStartValue(-1e-6);
    for (int i = 0; i < n; ++i) {
        const QString label = bottomAxisLabel(m_days, i);
        if (!label.isEmpty())
            x->append(distinct(x, label), i);
    }
    x->setGridLineVisible(false);
    x->setLineVisible(false);
    x->setLabelsFont(labelFont());

    double low = 0, high = 0;
    for (const ChartDay &day : std::as_const(m_days)) {
        for (int s = 0; s < kSeriesCount; ++s) {
            low = std::min(low, plotDinars(seriesValue(day, s)));
            high = std::max(high, plotDinars(seriesValue(day, s)));
        }
    }
    const QList<double> ticks = valueTicks(low, high);
    auto *y = new QCategoryAxis(chart);
    y->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    y->setRange(ticks.first(), ticks.last());
    y->setStartValue(ticks.first() - 1e-9);
    for (const double t : ticks)
        y->append(distinct(y, leftAxisLabel(t)), t);
    y->setLineVisible(false);
    y->setLabelsFont(labelFont());
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);

    for (int s = 0; s < kSeriesCount; ++s) {
        auto *series = new QLineSeries(chart);
        series->setName(seriesLabel(s));
        QList<QPointF> points;
        points.reserve(n);
        for (int i = 0; i < n; ++i)
            points.append(QPointF(i, plotDinars(seriesValue(m_days[i], s))));
        series->replace(points);
        series->setPointsVisible(lineChartMarkers(n));
        series->setMarkerSize(7);
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
    }
    setChart(chart);

    m_tooltip = new QLabel(this);
    m_tooltip->setObjectName(u"chartTooltip"_s);
    m_tooltip->setTextFormat(Qt::RichText);
    m_tooltip->setAlignment(Qt::AlignCenter);
    m_tooltip->setWordWrap(true);
    m_tooltip->setMaximumWidth(120);
    m_tooltip->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tooltip->hide();
    restyle();
}

QStringList DailyLineChart::tooltipLines(int day) const
{
    if (day < 0 || day >= m_days.size())
        return {};
    QStringList lines;
    for (int s = 0; s < kSeriesCount; ++s)
        lines.append(tooltipLine(m_days[day], s));
    return lines;
}

void DailyLineChart::showTooltipNear(const QPointF &point)
{
    if (m_days.isEmpty() || chart()->series().isEmpty())
        return;
    const QPointF value = chart()->mapToValue(point, chart()->series().first());
    const int day = std::clamp(int(std::lround(value.x())), 0, int(m_days.size()) - 1);
    const auto &theme = ui::currentTheme();
    QStringList html;
    for (int s = 0; s < kSeriesCount; ++s) {
        html.append(u"<div align=\"center\" style=\"color:%1; font-weight:700;\">%2</div>"_s.arg(
            seriesColor(s, theme.primary).name(),
            tooltipLine(m_days[day], s).toHtmlEscaped().replace(u"\n"_s, u"<br>"_s)));
    }
    m_tooltip->setText(html.join(QString()));
    m_tooltip->adjustSize();
    QPoint at = point.toPoint() + QPoint(12, -m_tooltip->height() / 2);
    at.setX(std::clamp(at.x(), 0, std::max(0, width() - m_tooltip->width())));
    at.setY(std::clamp(at.y(), 0, std::max(0, height() - m_tooltip->height())));
    m_tooltip->move(at);
    m_tooltip->show();
    m_tooltip->raise();
}

QStringList DailyLineChart::leftLabels() const
{
    const auto axes = chart()->axes(Qt::Vertical);
    return axes.isEmpty() ? QStringList()
                          : static_cast<QCategoryAxis *>(axes.first())->categoriesLabels();
}

QStringList DailyLineChart::bottomLabels() const
{
    const auto axes = chart()->axes(Qt::Horizontal);
    return axes.isEmpty() ? QStringList()
                          : static_cast<QCategoryAxis *>(axes.first())->categoriesLabels();
}

void DailyLineChart::restyle()
{
    const auto &theme = ui::currentTheme();
    const auto series = chart()->series();
    for (int s = 0; s < series.size(); ++s) {
        auto *line = static_cast<QLineSeries *>(series[s]);
        QPen pen(seriesColor(s, theme.primary), 3);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        line->setPen(pen);
        line->setBrush(seriesColor(s, theme.primary));
    }
    for (QAbstractAxis *axis : chart()->axes()) {
        axis->setLabelsColor(theme.onSurfaceVariant);
        axis->setGridLineColor(theme.outlineVariant);
    }
    m_tooltip->setStyleSheet(
        u"QLabel#chartTooltip { background: %1; border: 1px solid %2; "
        u"border-radius: 16px; padding: 8px 16px; }"_s.arg(ui::cssColor(theme.surfaceContainerHigh),
                                                           ui::cssColor(theme.outlineVariant)));
}

void DailyLineChart::_placePlot()
{
    // Room above the plot for half of the top label.
    constexpr int top = 14;
    chart()->setPlotArea(QRectF(kLeftReserved, top, std::max(10, width() - kLeftReserved - 14),
                                std::max(10, height() - top - kBottomReserved)));
}

void DailyLineChart::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    _placePlot();
}

void DailyLineChart::mouseMoveEvent(QMouseEvent *event)
{
    showTooltipNear(event->position());
    QChartView::mouseMoveEvent(event);
}

void DailyLineChart::mousePressEvent(QMouseEvent *event)
{
    showTooltipNear(event->position());
    QChartView::mousePressEvent(event);
}

void DailyLineChart::leaveEvent(QEvent *event)
{
    m_tooltip->hide();
    QChartView::leaveEvent(event);
}

// ---- ring chart ----

StatusRingChart::StatusRingChart(const StatusCounts &counts, QWidget *parent) : QChartView(parent)
{
    setObjectName(u"statusRingChart"_s);
    setAccessibleName(ringChartTitle());
    setRenderHint(QPainter::Antialiasing);
    setFixedHeight(kRingChartHeight);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(u"background: transparent;"_s);
    auto *chart = new QChart;
    styleChart(chart);
    auto *pie = new QPieSeries(chart);
    for (int i = 0; i < 3; ++i) {
        const qint64 value = std::max<qint64>(counts.values[i], 0);
        auto *slice = pie->append(value > 0 ? QString::number(value) : QString(), double(value));
        slice->setLabelVisible(value > 0);
        slice->setLabelPosition(QPieSlice::LabelInsideHorizontal);
        QFont font = labelFont();
        font.setPixelSize(13);
        font.setBold(true);
        slice->setLabelFont(font);
        slice->setLabelColor(Qt::white);
    }
    chart->addSeries(pie);
    setChart(chart);
    restyle();
}

QStringList StatusRingChart::captions() const
{
    QStringList out;
    const auto series = chart()->series();
    if (series.isEmpty())
        return out;
    for (QPieSlice *slice : static_cast<QPieSeries *>(series.first())->slices())
        out.append(slice->isLabelVisible() ? slice->label() : QString());
    return out;
}

void StatusRingChart::restyle()
{
    const auto &theme = ui::currentTheme();
    const auto series = chart()->series();
    if (series.isEmpty())
        return;
    const auto slices = static_cast<QPieSeries *>(series.first())->slices();
    for (int i = 0; i < slices.size(); ++i) {
        slices[i]->setBrush(seriesColor(i, theme.primary));
        // The gap between sections is a border in the card's colour.
        slices[i]->setPen(QPen(theme.surface, kSectionGap));
    }
}

void StatusRingChart::_sizeRing()
{
    const auto series = chart()->series();
    if (series.isEmpty())
        return;
    auto *pie = static_cast<QPieSeries *>(series.first());
    const double side = std::max(1, std::min(width(), height()));
    const double outer = std::min(side, 2.0 * (kRingHole + kRingWidth));
    chart()->setPlotArea(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
    pie->setPieSize(outer / side);
    pie->setHoleSize(std::min(outer, 2.0 * kRingHole) / side);
}

void StatusRingChart::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    _sizeRing();
}

// ---- the whole view ----

ReportCharts::ReportCharts(const QJsonObject &report, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"reportCharts"_s);
    const QList<ChartDay> days = chartDays(report);
    const StatusCounts counts = statusCounts(report);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_charts = new QBoxLayout(QBoxLayout::LeftToRight);
    m_charts->setSpacing(16);
    m_lineFrame = _lineFrame(days);
    m_ringFrame = _ringFrame(counts);
    m_charts->addWidget(m_lineFrame, 3);
    m_charts->addWidget(m_ringFrame, 2);
    column->addLayout(m_charts);
    column->addSpacing(12);
    auto *note = ui::makeLabel(chartsNote(), u"muted"_s, this);
    note->setObjectName(u"chartsNote"_s);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addSpacing(12);
    column->addWidget(_dailyTable(days));
    restyle();
}

QWidget *ReportCharts::_lineFrame(const QList<ChartDay> &days)
{
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (days.isEmpty()) {
        auto *empty = new ui::EmptyPanel(lineChartEmptyText(), ui::icons::showChart, content);
        empty->setObjectName(u"lineChartEmpty"_s);
        empty->setFixedHeight(kLineChartHeight);
        column->addWidget(empty);
    } else {
        m_line = new DailyLineChart(days, content);
        column->addWidget(m_line);
        column->addSpacing(16);
        auto *legend = new QWidget(content);
        legend->setObjectName(u"lineChartLegend"_s);
        auto *flow = new ui::FlowLayout(18, 8, legend);
        for (int s = 0; s < kSeriesCount; ++s) {
            auto *item = new QWidget(legend);
            auto *row = new QHBoxLayout(item);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            QLabel *d = dot(10, item);
            m_dots.append(d);
            row->addWidget(d);
            row->addWidget(ui::makeLabel(seriesLabel(s), {}, item));
            flow->addWidget(item);
        }
        column->addWidget(legend);
    }
    auto *frame = chartFrame(lineChartTitle(), content, this);
    frame->setObjectName(u"lineChartFrame"_s);
    return frame;
}

QWidget *ReportCharts::_ringFrame(const StatusCounts &counts)
{
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (counts.empty()) {
        auto *empty = new ui::EmptyPanel(ringChartEmptyText(), ui::icons::inbox, content);
        empty->setObjectName(u"ringChartEmpty"_s);
        empty->setFixedHeight(kRingChartHeight);
        column->addWidget(empty);
    } else {
        m_ring = new StatusRingChart(counts, content);
        column->addWidget(m_ring);
        column->addSpacing(12);
        for (int i = 0; i < 3; ++i) {
            auto *line = new QHBoxLayout;
            line->setSpacing(8);
            QLabel *d = dot(12, content);
            m_dots.append(d);
            line->addWidget(d);
            line->addWidget(ui::makeLabel(ringSectionLabel(i), {}, content), 1);
            auto *value = ui::makeLabel(QString::number(counts.values[i]), u"strong"_s, content);
            value->setObjectName(u"ringValue"_s + QString::number(i));
            line->addWidget(value);
            column->addLayout(line);
            column->addSpacing(4);
        }
    }
    column->addSpacing(10);
    auto *total = ui::makeLabel(u"إجمالي الطلبات: "_s + QString::number(counts.total),
                                u"subtitle"_s, content);
    total->setObjectName(u"ringTotal"_s);
    column->addWidget(total);
    auto *frame = chartFrame(ringChartTitle(), content, this);
    frame->setObjectName(u"ringChartFrame"_s);
    return frame;
}

QWidget *ReportCharts::_dailyTable(const QList<ChartDay> &days)
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_toggle = new QToolButton(box);
    m_toggle->setObjectName(u"dailyTableToggle"_s);
    m_toggle->setText(dailyTableTitle());
    m_toggle->setAccessibleName(dailyTableTitle());
    m_toggle->setCheckable(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(Qt::LeftArrow);
    auto *row = new QHBoxLayout;
    row->addWidget(m_toggle);
    row->addStretch(1);
    m_export = ui::makeButton(u"تصدير CSV"_s, u"outlined"_s, u"exportDailySales"_s, box);
    m_export->setAccessibleName(u"تصدير الأرقام اليومية إلى ملف CSV"_s);
    m_export->hide();
    connect(m_export, &QPushButton::clicked, this, [this] {
        if (m_exportAction)
            m_exportAction();
    });
    row->addWidget(m_export);
    column->addLayout(row);

    auto *model = new QStandardItemModel(int(days.size()), 5, box);
    model->setHorizontalHeaderLabels(dailyTableHeaders());
    for (int r = 0; r < days.size(); ++r) {
        const QStringList cells = dailyTableRow(days[r]);
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QStandardItem(cells[c]);
            item->setEditable(false);
            model->setItem(r, c, item);
        }
    }
    m_table = new QTableView(box);
    m_table->setObjectName(u"dailyTable"_s);
    m_table->setAccessibleName(u"جدول الأرقام اليومية"_s);
    m_table->setModel(model);
    m_table->verticalHeader()->hide();
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setMinimumSectionSize(110);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFixedHeight(40 +
                            34 * int(std::min<qsizetype>(std::max<qsizetype>(days.size(), 1), 10)));
    m_table->hide();
    column->addWidget(m_table);
    connect(m_toggle, &QToolButton::toggled, this, [this](bool open) {
        m_table->setVisible(open);
        m_toggle->setArrowType(open ? Qt::DownArrow : Qt::LeftArrow);
    });
    return box;
}

void ReportCharts::setDailyExport(std::function<void()> action)
{
    m_exportAction = std::move(action);
    m_export->setVisible(bool(m_exportAction));
}

void ReportCharts::_arrange(bool sideBySide)
{
    if (sideBySide == m_sideBySide &&
        m_charts->direction() == (sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
        return;
    m_sideBySide = sideBySide;
    m_charts->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_charts->setStretchFactor(m_lineFrame, sideBySide ? 3 : 0);
    m_charts->setStretchFactor(m_ringFrame, sideBySide ? 2 : 0);
}

void ReportCharts::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _arrange(chartsSideBySide(width()));
}

void ReportCharts::restyle()
{
    const auto &theme = ui::currentTheme();
    // The legend's three dots come first, then the ring's three, each in series order.
    for (int i = 0; i < m_dots.size(); ++i)
        paintDot(m_dots[i], seriesColor(i % kSeriesCount, theme.primary));
    if (m_line)
        m_line->restyle();
    if (m_ring)
        m_ring->restyle();
}

} // namespace selvaro::features
