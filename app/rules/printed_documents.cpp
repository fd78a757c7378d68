#include "rules/printed_documents.h"

#include "common/arabic_count.h"
#include "common/json_fields.h"
#include "rules/millis.h"
#include "rules/order_format.h"
#include "rules/stock_pricing.h"

#include <QJsonArray>

namespace selvaro::commerce {

using namespace Qt::Literals::StringLiterals;

const QString kReceiptJobName = u"سلفارو - إيصال استلام"_s;
const QString kReportJobName = u"سلفارو - تقرير الصيدلية"_s;
const QString kPrintNeedsServer = u"يلزم الاتصال بالخادم للطباعة"_s;
const QString kPrintNeedsSamePharmacy = u"يلزم الاتصال بالصيدلية نفسها للطباعة"_s;

DocumentBlock DocumentBlock::line(QString text, bool bold, double pointSize)
{
    DocumentBlock b;
    b.text = std::move(text);
    b.bold = bold;
    b.pointSize = pointSize;
    return b;
}

DocumentBlock DocumentBlock::space(double points)
{
    DocumentBlock b;
    b.kind = Kind::gap;
    b.gap = points;
    return b;
}

DocumentBlock DocumentBlock::table(QStringList headers, QList<QStringList> rows)
{
    DocumentBlock b;
    b.kind = Kind::table;
    b.headers = std::move(headers);
    b.rows = std::move(rows);
    return b;
}

QString paymentChannelLabel(const QString &channel)
{
    if (channel == u"cash")
        return u"نقدًا"_s;
    if (channel == u"card")
        return u"بطاقة"_s;
    if (channel == u"bank_transfer")
        return u"تحويل"_s;
    if (channel == u"other")
        return u"وسيلة أخرى"_s;
    return {};
}

QString millisAmount(const QJsonValue &value)
{
    return decimalText(millisOr0(value));
}

namespace {

// A key that is missing or null reads as the fallback; anything else as its text.
QString valueText(const QJsonObject &record, const QString &key, const QString &fallback = {})
{
    const QJsonValue v = record.value(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    return textOf(v, fallback);
}

QString firstOf(const QJsonObject &record, const QString &key, const QString &otherKey,
                const QString &fallback = {})
{
    const QJsonValue v = record.value(key);
    if (v.isUndefined() || v.isNull())
        return valueText(record, otherKey, fallback);
    return textOf(v, fallback);
}

// Text that reads left to right inside an Arabic line (a phone number, a date with its time,
// a code) is isolated, so its digits, signs and spaces keep their order.
using desk::leftToRight;

QString libyaTimeText(const QDateTime &instant)
{
    return leftToRight(libyaDateTime(instant)) + u" بتوقيت ليبيا"_s;
}

} // namespace

QString receiptNumber(const QJsonObject &order)
{
    const QString number = textOf(order, u"receiptNumber"_s).trimmed();
    return number.isEmpty() ? desk::alertOrderCode(textOf(order, u"id"_s)) : number;
}

PrintedDocument receiptDocument(const QJsonObject &order, const ReceiptPharmacy &pharmacy,
                                Paper paper)
{
    PrintedDocument doc;
    doc.paper = paper;
    doc.fitsRoll = true;
    auto &b = doc.blocks;
    const QString id = valueText(order, u"id"_s);
    b.append(DocumentBlock::line(u"سلفارو • إيصال استلام"_s, true, 24));
    b.append(DocumentBlock::space(14));
    b.append(DocumentBlock::line(pharmacy.name, true, 14));
    if (const QString address = pharmacy.address.trimmed(); !address.isEmpty())
        b.append(DocumentBlock::line(address));
    if (const QString phone = pharmacy.phone.trimmed(); !phone.isEmpty())
        b.append(DocumentBlock::line(u"الهاتف: "_s + leftToRight(phone)));
    b.append(DocumentBlock::space(10));
    b.append(DocumentBlock::line(u"رقم الإيصال: "_s + leftToRight(receiptNumber(order))));
    b.append(DocumentBlock::line(u"الطلب: "_s + leftToRight(id)));
    b.append(DocumentBlock::line(u"رمز الطلب: "_s + leftToRight(desk::alertOrderCode(id))));
    const auto handedOver = desk::parseTimestamp(order.value(u"completedAt"_s));
    b.append(DocumentBlock::line(u"تاريخ التسليم: "_s +
                                 (handedOver ? libyaTimeText(*handedOver) : u"غير مسجل"_s)));
    b.append(DocumentBlock::line(u"المريض: "_s + valueText(order, u"patientName"_s)));
    b.append(DocumentBlock::line(u"وسيلة الدفع: "_s +
                                 paymentChannelLabel(stringOf(order, u"paymentChannel"_s))));
    b.append(DocumentBlock::space(20));
    QList<QStringList> rows;
    double linesTotal = 0;
    for (const QJsonValue &entry : order.value(u"items"_s).toArray()) {
        const QJsonObject item = entry.toObject();
        const double price = numberOf(item, u"price"_s);
        const double lineTotal = price * numberOf(item, u"quantity"_s);
        linesTotal += lineTotal;
        rows.append({firstOf(item, u"name"_s, u"medicineName"_s), valueText(item, u"quantity"_s),
                     desk::money(price), desk::money(lineTotal)});
    }
    b.append(DocumentBlock::table({u"الصنف"_s, u"الكمية"_s, u"سعر الوحدة"_s, u"المجموع"_s}, rows));
    b.append(DocumentBlock::space(20));
    // An order without its total states the sum of its lines.
    const QJsonValue total = order.value(u"totalPrice"_s);
    const bool noTotal = total.isUndefined() || total.isNull();
    b.append(DocumentBlock::line(
        u"الإجمالي: "_s + (noTotal ? desk::money(linesTotal) : desk::money(total)), true, 18));
    if (const Millis returned = millisOr0(order, u"returnedMillis"); returned > 0)
        b.append(DocumentBlock::line(u"مرتجعات موثقة: "_s + moneyText(returned)));
    b.append(DocumentBlock::line(u"الدفع لدى الصيدلية • الاستلام مؤكد بالخادم"_s));
    return doc;
}

namespace {

void reportHeading(PrintedDocument &doc, const QString &title, const QString &pharmacyName,
                   const QDateTime &printedAt, bool partial)
{
    doc.blocks.append(DocumentBlock::line(title, true, 20));
    doc.blocks.append(
        DocumentBlock::line(u"الصيدلية: "_s + pharmacyName + u" • "_s + libyaTimeText(printedAt)));
    if (partial)
        doc.blocks.append(
            DocumentBlock::line(u"تقرير جزئي بسبب حد السجلات، وليس إجماليًا نهائيًا."_s));
}

// A stored price is money like every other amount on paper: three decimals and the sign. A row
// without one keeps its cell empty rather than claiming a price of zero.
QString sellingPriceText(const QJsonObject &row)
{
    const QJsonValue price = inventory::StockPricing::sellingPriceValue(row);
    return price.isUndefined() || price.isNull() ? QString() : desk::money(price);
}

} // namespace

PrintedDocument inventoryReportDocument(const QList<QJsonObject> &rows,
                                        const QString &pharmacyName, const QDateTime &printedAt,
                                        bool partial)
{
    PrintedDocument doc;
    reportHeading(doc, u"سلفارو • تقرير المخزون"_s, pharmacyName, printedAt, partial);
    doc.blocks.append(
        DocumentBlock::line(desk::counted(rows.size(), desk::itemsNoun()) +
                            u" • بيانات حديثة من الخادم؛ قد تتغير أثناء جلب الصفحات."_s));
    QList<QStringList> table;
    table.reserve(rows.size());
    for (const QJsonObject &row : rows)
        table.append({firstOf(row, u"medicineName"_s, u"name"_s), valueText(row, u"stock"_s),
                      desk::recordDate(valueText(row, u"expiryDate"_s, u"غير مسجلة"_s)),
                      sellingPriceText(row)});
    doc.blocks.append(
        DocumentBlock::table({u"الصنف"_s, u"الكمية"_s, u"الصلاحية"_s, u"سعر البيع"_s}, table));
    return doc;
}

PrintedDocument salesReportDocument(const QJsonObject &report, int days,
                                    const QString &pharmacyName, const QDateTime &printedAt)
{
    PrintedDocument doc;
    reportHeading(doc, u"سلفارو • تقرير الاستلام والمرتجعات"_s, pharmacyName, printedAt,
                  isTrue(report, u"truncated"_s));
    auto &b = doc.blocks;
    const QJsonObject totals = report.value(u"totals"_s).toObject();
    b.append(DocumentBlock::line(
        u"آخر "_s + desk::counted(days, desk::daysNoun()) +
        u" • السياسة المالية الجديدة فقط • المرتجعات بحسب تاريخ رد المبلغ."_s));
    b.append(DocumentBlock::line(u"عدد الاستلامات: "_s + valueText(totals, u"count"_s, u"0"_s)));
    const std::pair<const char16_t *, const char16_t *> amounts[] = {
        {u"قيمة الاستلامات", u"grossMillis"},
        {u"المبالغ المعادة", u"refundsMillis"},
        {u"العمولات المسجلة", u"commissionMillis"},
        {u"العمولات المعكوسة", u"reversedCommissionMillis"},
    };
    for (const auto &[label, key] : amounts)
        b.append(DocumentBlock::line(QString::fromUtf16(label) + u": "_s +
                                     millisAmount(totals.value(QString::fromUtf16(key))) +
                                     u" د.ل"_s));
    b.append(DocumentBlock::space(16));
    b.append(
        DocumentBlock::line(u"الأرقام اليومية • توقيت ليبيا • صافي المقبوضات لا يمثل الربح"_s));
    QList<QStringList> table;
    for (const QJsonValue &entry : report.value(u"daily"_s).toArray()) {
        const QJsonObject day = entry.toObject();
        table.append({desk::recordDate(valueText(day, u"date"_s)), valueText(day, u"count"_s),
                      millisAmount(day.value(u"grossMillis"_s)),
                      millisAmount(day.value(u"refundsMillis"_s)),
                      millisAmount(day.value(u"netReceiptsMillis"_s))});
    }
    DocumentBlock daily = DocumentBlock::table(
        {u"التاريخ"_s, u"الاستلامات"_s, u"المبيعات"_s, u"المعاد"_s, u"صافي المقبوضات"_s}, table);
    daily.wideFirstColumn = false;
    b.append(daily);
    return doc;
}

} // namespace selvaro::commerce
