#include "rules/report_rules.h"

#include "common/json_fields.h"
#include "common/arabic_count.h"
#include "rules/inventory_record.h"
#include "rules/millis.h"
#include "rules/order_format.h"
#include "rules/sales_summary.h"
#include "rules/stock_pricing.h"

#include <QHash>
#include <QJsonArray>

namespace selvaro::inventory {

using namespace Qt::Literals::StringLiterals;
using commerce::millisOr0;
using commerce::moneyText;

const QList<Choice> &inventorySignals()
{
    static const QList<Choice> signalList = {
        {u"low"_s, u"قريب من النفاد"_s},
        {u"out"_s, u"نفد المخزون"_s},
        {u"expiring"_s, u"تنتهي خلال 90 يومًا"_s},
        {u"expired"_s, u"منتهي الصلاحية"_s},
        {u"slow"_s, u"راكد"_s},
        {u"sales_unknown"_s, u"معدل البيع غير مسجل"_s},
        {u"expiry_unknown"_s, u"الصلاحية غير مسجلة"_s},
        {u"incomplete"_s, u"بيانات غير صالحة"_s},
        {u"inactive"_s, u"غير نشط"_s},
    };
    return signalList;
}

QString signalLabel(const QString &name)
{
    for (const Choice &c : inventorySignals()) {
        if (c.value == name)
            return c.label;
    }
    return name;
}

QStringList signalFlags(const QJsonObject &row)
{
    QStringList flags;
    for (const QJsonValue &flag : row.value("signals"_L1).toObject().value("flags"_L1).toArray()) {
        if (flag.isString())
            flags << flag.toString();
    }
    return flags;
}

bool passesReportFilter(const QJsonObject &row, const QString &filter)
{
    return filter == "all"_L1 || signalFlags(row).contains(filter);
}

Records filterReportRows(const Records &rows, const QString &filter)
{
    if (filter == "all"_L1)
        return rows;
    Records shown;
    for (const QJsonObject &row : rows) {
        if (passesReportFilter(row, filter))
            shown << row;
    }
    return shown;
}

QList<FilterChip> reportFilterChips(const Records &rows)
{
    QHash<QString, int> counts;
    for (const QJsonObject &row : rows) {
        const QStringList flags = signalFlags(row);
        for (int i = 0; i < kSignalFilterCount; ++i) {
            const QString &name = inventorySignals().at(i).value;
            if (flags.contains(name))
                ++counts[name];
        }
    }
    const auto chip = [](const QString &label, qsizetype count) -> QString {
        return label + u" ("_s + QString::number(count) + u')';
    };
    QList<FilterChip> chips{{u"all"_s, chip(u"الكل"_s, rows.size())}};
    for (int i = 0; i < kSignalFilterCount; ++i) {
        const Choice &c = inventorySignals().at(i);
        chips.append({c.value, chip(c.label, counts.value(c.value))});
    }
    return chips;
}

QJsonValue daysOfStockValue(const QJsonObject &row)
{
    const QJsonValue days = row.value("signals"_L1).toObject().value("daysOfStock"_L1);
    return days.isNull() ? QJsonValue(QJsonValue::Undefined) : days;
}

QString reportStockLine(const QJsonObject &row)
{
    const QString notRecorded = u"غير مسجلة"_s;
    const QString stock = textOf(row, u"stock"_s, notRecorded);
    const QString expiry = textOf(row, u"expiryDate"_s).trimmed();
    const commerce::Millis millis = commerce::dinarsToMillis(StockPricing::sellingPriceValue(row)).value_or(0);
    // The date is isolated left to right: in a right-to-left line its parts would otherwise
    // read backwards.
    const QString shownExpiry =
        expiry.isEmpty() ? notRecorded : desk::leftToRight(desk::recordDate(expiry));
    return u"الكمية: "_s + (stock.isEmpty() ? notRecorded : stock) + u" • الصلاحية: "_s +
           shownExpiry + u" • سعر البيع: "_s + moneyText(millis);
}

QString stockCoverLine(const QJsonObject &row)
{
    const QString text = textOf(daysOfStockValue(row));
    if (text.isEmpty())
        return {};
    return u"تغطية المخزون التقريبية: "_s + desk::countedText(text, desk::daysNoun(), u"يومًا"_s) +
           u" بحسب المعدل المسجل"_s;
}

QString expiredNote()
{
    return u"اعزل الصنف المنتهي وراجع إجراءاته؛ لا يُعرض كصنف صالح للصرف."_s;
}

QString reportCountsNote()
{
    return u"الأعداد تخص الأصناف المحمّلة؛ حمّل بقية الصفحات لتغطية المخزون. الركود يعتمد على معدل البيع المسجل، ولا يُفترض معدل عند غيابه."_s;
}

QString partialReportWarning()
{
    return u"التقرير جزئي: تجاوزت الفترة 1000 سجل في الطلبات أو الاستلامات أو المرتجعات. قلل الفترة؛ لا تعتمد الأرقام كإجمالي نهائي."_s;
}

QString salesPolicyLine(const QJsonObject &report)
{
    const qint64 count = countOf(report.value("totals"_L1).toObject().value("count"_L1));
    const QString since = textOf(report, u"since"_s);
    return u"سياسة المكافآت الجديدة • منذ "_s + desk::leftToRight(desk::recordDate(since)) +
           u" • "_s + desk::counted(count, desk::pickupsNoun());
}

QString salesReturnsNote()
{
    return u"المرتجعات بحسب تاريخ رد المبلغ، وقد تخص طلبات استُلمت قبل الفترة. الأرصدة القديمة منفصلة في العمولات."_s;
}

QList<AmountCard> salesAmountCards(const QJsonObject &report)
{
    static const std::pair<const char16_t *, const char16_t *> cards[] = {
        {u"grossMillis", u"قيمة الاستلامات"},
        {u"refundsMillis", u"المبالغ المعادة"},
        {u"commissionMillis", u"العمولات المسجلة"},
        {u"reversedCommissionMillis", u"العمولات المعكوسة"},
        {u"platformMillis", u"حصة المنصة قبل عكس المرتجعات"},
        {u"rewardMillis", u"المكافآت قبل عكس المرتجعات"},
    };
    const QJsonObject totals = report.value("totals"_L1).toObject();
    QList<AmountCard> out;
    for (const auto &[key, label] : cards)
        out.append({QString::fromUtf16(label), moneyText(millisOr0(totals, key))});
    return out;
}

bool reportTruncated(const QJsonObject &report)
{
    return isTrue(report, u"truncated"_s);
}

const QList<int> &reportPeriods()
{
    static const QList<int> periods{7, 30, 90};
    return periods;
}

QString periodLabel(int days)
{
    return u"آخر "_s + desk::counted(days, desk::daysNoun());
}

const QList<Choice> &returnSources()
{
    static const QList<Choice> sources = {
        {u"requests"_s, u"طلبات الاسترجاع ومتابعتها"_s},
        {u"cash"_s, u"المرتجعات المسوّاة"_s},
        {u"legacy"_s, u"طلبات الإرجاع القديمة"_s},
    };
    return sources;
}

QString returnStatusLabel(const QString &status)
{
    static const QHash<QString, QString> labels = {
        {u"pending"_s, u"بانتظار مراجعة الصيدلية"_s},
        {u"approved"_s, u"مقبول — بانتظار رد المبلغ ورمز المريض"_s},
        {u"rejected"_s, u"مرفوض"_s},
        {u"cancelled"_s, u"ملغى"_s},
        {u"completed"_s, u"تم توثيق رد المبلغ"_s},
    };
    return labels.value(status);
}

QString returnOrderId(const QJsonObject &row)
{
    const QString id = textOf(row, u"orderId"_s);
    return id.isEmpty() ? textOf(row, u"id"_s) : id;
}

QString returnRowTitle(const QJsonObject &row)
{
    return u"طلب "_s + returnOrderId(row);
}

QStringList returnRowLines(const QJsonObject &row, const QString &source)
{
    if (source == "cash"_L1) {
        const QString created = textOf(row, u"createdAt"_s);
        return {moneyText(millisOr0(row, u"returnMillis")) + u" • "_s +
                    textOf(row, u"receiptReference"_s),
                desk::leftToRight(desk::recordDate(created))};
    }
    const QString status = textOf(row, u"status"_s);
    QString label = returnStatusLabel(status);
    if (label.isEmpty())
        label = status.isEmpty() ? u"معلق"_s : status;
    const QString second = source == "requests"_L1 ? moneyText(millisOr0(row, u"refundMillis"))
                                                   : textOf(row, u"medicineName"_s);
    return {label + u" • "_s + textOf(row, u"reason"_s), second};
}

QString legacyReturnsNote()
{
    return u"طلبات قديمة للمتابعة فقط. رد المبلغ وتسويته يمران عبر طلب مكتمل آمن، ولا يُعتمد الإرجاع بتعديل حالته مباشرة."_s;
}

QString returnPolicyMessage()
{
    return u"المرتجع المالي متاح لطلب مكتمل بالسياسة الجديدة فقط."_s;
}

bool acceptsReturn(const QJsonObject &order)
{
    return !desk::isLegacyOrder(order) && desk::statusOf(order) == "completed"_L1;
}

QString reportsEndpoint(bool salesMode)
{
    return salesMode ? u"sales-report"_s : u"inventory-report"_s;
}

QString returnsEndpoint(const QString &source)
{
    return source == "requests"_L1 ? u"return-requests"_s : u"returns"_s;
}

Records mergeRowsById(const Records &shown, const Records &more)
{
    Records merged = shown;
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < merged.size(); ++i) {
        const QString id = textOf(merged.at(i), u"id"_s);
        if (!id.isEmpty() && !at.contains(id))
            at.insert(id, i);
    }
    for (const QJsonObject &row : more) {
        const QString id = textOf(row, u"id"_s);
        const auto found = id.isEmpty() ? at.cend() : at.constFind(id);
        if (found != at.cend()) {
            merged[*found] = row;
        } else {
            if (!id.isEmpty())
                at.insert(id, merged.size());
            merged << row;
        }
    }
    return merged;
}

} // namespace selvaro::inventory
