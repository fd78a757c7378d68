#include "rules/report_chart_rules.h"

#include "common/json_fields.h"
#include "rules/order_format.h"
#include "rules/sales_summary.h"

#include <QJsonArray>

#include <cmath>

namespace selvaro::commerce {

using namespace Qt::Literals::StringLiterals;

QList<ChartDay> chartDays(const QJsonObject &report)
{
    QList<ChartDay> days;
    const QJsonValue daily = report.value(u"daily");
    if (!daily.isArray())
        return days;
    const QJsonArray list = daily.toArray();
    days.reserve(list.size());
    for (const QJsonValue &entry : list) {
        if (!entry.isObject())
            continue;
        const QJsonObject day = entry.toObject();
        days.append({textOf(day, u"date"_s), textOf(day, u"count"_s),
                     millisOr0(day, u"grossMillis"), millisOr0(day, u"refundsMillis"),
                     millisOr0(day, u"netReceiptsMillis")});
    }
    return days;
}

Millis seriesValue(const ChartDay &day, int series)
{
    switch (series) {
    case 0:
        return day.gross;
    case 1:
        return day.refunds;
    default:
        return day.net;
    }
}

QString seriesLabel(int series)
{
    switch (series) {
    case 0:
        return u"المبيعات"_s;
    case 1:
        return u"رد المبالغ"_s;
    default:
        return u"صافي المقبوضات"_s;
    }
}

QColor seriesColor(int series, const QColor &primary)
{
    switch (series) {
    case 0:
        return primary;
    case 1:
        return QColor(0xC7, 0x78, 0x16);
    default:
        return QColor(0x37, 0x7A, 0xC4);
    }
}

StatusCounts statusCounts(const QJsonObject &report)
{
    const QJsonValue value = report.value(u"orderCounts");
    const QJsonObject counts = value.isObject() ? value.toObject() : QJsonObject();
    StatusCounts out;
    out.values = {countOf(counts.value(u"completed")), countOf(counts.value(u"cancelled")),
                  countOf(counts.value(u"active"))};
    out.total = countOf(counts.value(u"total"));
    return out;
}

QString ringSectionLabel(int index)
{
    switch (index) {
    case 0:
        return u"مكتملة"_s;
    case 1:
        return u"ملغية / غير متوفرة"_s;
    default:
        return u"قيد المتابعة"_s;
    }
}

double lineChartMaxX(int days)
{
    return std::max(days - 1, 1);
}

bool lineChartMarkers(int days)
{
    return days < 8;
}

int bottomLabelStep(int days)
{
    return std::max((days + 4) / 5, 1);
}

QString leftAxisLabel(double value)
{
    if (!std::isfinite(value))
        value = 0;
    QString text = QString::number(value, 'f', std::fabs(value) >= 1 ? 0 : 2);
    if (text == u"-0.00" || text == u"-0")
        text.remove(0, 1);
    return text;
}

QString bottomAxisLabel(const QList<ChartDay> &days, int position)
{
    if (position < 0 || position >= days.size() ||
        position % bottomLabelStep(int(days.size())) != 0)
        return {};
    return desk::recordDate(days.at(position).date).mid(5);
}

QString tooltipLine(const ChartDay &day, int series)
{
    return desk::recordDate(day.date) + u'\n' + seriesLabel(series) + u": "_s + moneyText(seriesValue(day, series));
}

double plotDinars(Millis millis)
{
    return static_cast<double>(millis) / 1000.0;
}

QString lineChartTitle()
{
    return u"حركة المبيعات والمرتجعات اليومية • د.ل"_s;
}

QString ringChartTitle()
{
    return u"حالات الطلبات المنشأة خلال الفترة"_s;
}

QString lineChartEmptyText()
{
    return u"لا تتوفر بيانات رسم لهذه الفترة"_s;
}

QString ringChartEmptyText()
{
    return u"لا توجد طلبات في هذه الفترة"_s;
}

QString chartsNote()
{
    return u"صافي المقبوضات = المبيعات − المبالغ المعادة − العمولة بعد عكس المرتجعات. لا يمثل "
           u"الربح؛ لا يشمل تكلفة شراء الأدوية. توقيت الأيام: ليبيا."_s;
}

QString dailyTableTitle()
{
    return u"عرض جدول الأرقام اليومية"_s;
}

QStringList dailyTableHeaders()
{
    return {u"التاريخ"_s, u"الاستلامات"_s, u"المبيعات"_s, u"المعاد"_s, u"صافي المقبوضات"_s};
}

QStringList dailyTableRow(const ChartDay &day)
{
    return {desk::recordDate(day.date), day.count, moneyText(day.gross), moneyText(day.refunds), moneyText(day.net)};
}

bool chartsSideBySide(int width)
{
    return width < 0 || width >= 850;
}

} // namespace selvaro::commerce
