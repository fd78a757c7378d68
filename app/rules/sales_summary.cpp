#include "rules/sales_summary.h"

#include "common/json_fields.h"

namespace selvaro::commerce {

using namespace Qt::Literals::StringLiterals;

namespace {

QJsonObject mapOf(const QJsonObject &report, QStringView key)
{
    const QJsonValue value = report.value(key);
    return value.isObject() ? value.toObject() : QJsonObject();
}

} // namespace

Millis netReceiptsMillis(const QJsonObject &totals)
{
    Millis net = millisOr0(totals, u"grossMillis");
    net = saturatingAdd(net, -millisOr0(totals, u"refundsMillis"));
    net = saturatingAdd(net, -millisOr0(totals, u"commissionMillis"));
    return saturatingAdd(net, millisOr0(totals, u"reversedCommissionMillis"));
}

QList<std::pair<QString, QString>> salesSummaryValues(const QJsonObject &report)
{
    const QJsonObject totals = mapOf(report, u"totals");
    const QJsonObject orders = mapOf(report, u"orderCounts");
    const qint64 total = countOf(orders.value(u"total"));
    const qint64 completed = countOf(orders.value(u"completed"));
    const qint64 count = countOf(totals.value(u"count"));
    const Millis gross = millisOr0(totals, u"grossMillis");
    const QString none = u"—"_s;
    return {
        {u"الطلبات خلال الفترة"_s, QString::number(total)},
        {u"الطلبات المكتملة"_s, QString::number(completed)},
        {u"الطلبات الملغية وغير المتوفرة"_s, QString::number(countOf(orders.value(u"cancelled")))},
        {u"قيد المتابعة"_s, QString::number(countOf(orders.value(u"active")))},
        {u"معدل إتمام الطلبات"_s, total > 0 ? percentText(completed, total) + u'%' : none},
        {u"متوسط قيمة الاستلام"_s, count > 0 ? moneyText(roundedDivide(gross, count)) : none},
        {u"صافي المقبوضات بعد العمولات والمرتجعات"_s, moneyText(netReceiptsMillis(totals))},
    };
}

QString salesSummaryNote()
{
    return u"صافي المقبوضات ليس ربحًا؛ لا يشمل تكلفة شراء الأدوية والمصروفات. معدل الإتمام يخص "
           u"الطلبات المنشأة خلال الفترة، ومتوسط الاستلام يخص الاستلامات المسجلة فيها."_s;
}

int salesSummaryColumns(int width)
{
    return width >= 1000 ? 3 : width >= 600 ? 2 : 1;
}

} // namespace selvaro::commerce
