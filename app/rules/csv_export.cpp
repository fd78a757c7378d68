#include "rules/csv_export.h"

#include "common/json_fields.h"
#include "rules/inventory_record.h"
#include "rules/millis.h"
#include "rules/report_rules.h"
#include "rules/stock_pricing.h"

namespace selvaro::commerce {

using namespace Qt::Literals::StringLiterals;

namespace {

bool plainNumber(const QString &text)
{
    int i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            digits = true;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

} // namespace

CsvColumn textColumn(QString header, QString key)
{
    return {std::move(header), [key](const QJsonObject &row) { return textOf(row, key); }};
}

CsvColumn amountColumn(QString header, QString key)
{
    return {std::move(header),
            [key](const QJsonObject &row) { return decimalText(millisOr0(row, key)); }};
}

QString csvField(const QString &text)
{
    QString field = text;
    if (!field.isEmpty()) {
        const QChar first = field.front();
        const bool risky = first == u'=' || first == u'+' || first == u'-' || first == u'@' ||
                           first == u'\t' || first == u'\r';
        if (risky && !plainNumber(field))
            field.prepend(u'\'');
    }
    if (field.contains(u'"') || field.contains(u',') || field.contains(u'\r') ||
        field.contains(u'\n')) {
        field.replace(u"\""_s, u"\"\""_s);
        field = u'"' + field + u'"';
    }
    return field;
}

void appendCsvRecord(QByteArray &out, const QStringList &fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out.append(',');
        out.append(csvField(fields[i]).toUtf8());
    }
    out.append("\r\n");
}

void appendCsvRow(QByteArray &out, const QList<CsvColumn> &columns, const QJsonObject &row)
{
    QStringList fields;
    fields.reserve(columns.size());
    for (const CsvColumn &column : columns)
        fields.append(column.cell(row));
    appendCsvRecord(out, fields);
}

CsvTable settlementsTable()
{
    return {u"settlements"_s,
            {},
            u"rows"_s,
            {textColumn(u"رقم الطلب"_s, u"orderId"_s), textColumn(u"المريض"_s, u"patientName"_s),
             textColumn(u"تاريخ الاستلام"_s, u"completedAt"_s),
             textColumn(u"وسيلة الدفع"_s, u"paymentChannel"_s),
             amountColumn(u"المبيعات د.ل"_s, u"totalMillis"_s),
             amountColumn(u"المرتجعات د.ل"_s, u"returnedMillis"_s),
             amountColumn(u"العمولة د.ل"_s, u"commissionMillis"_s)}};
}

CsvTable cashReturnsTable()
{
    return {u"returns"_s,
            {{u"source"_s, u"cash"_s}},
            u"rows"_s,
            {textColumn(u"رقم الطلب"_s, u"orderId"_s),
             textColumn(u"مرجع رد النقد"_s, u"receiptReference"_s),
             textColumn(u"الصنف"_s, u"medicineName"_s), textColumn(u"التاريخ"_s, u"createdAt"_s),
             amountColumn(u"المبلغ المعاد د.ل"_s, u"returnMillis"_s)}};
}

CsvTable inventoryReportTable()
{
    const CsvColumn price{u"سعر البيع د.ل"_s, [](const QJsonObject &row) {
                              return decimalText(
                                  dinarsToMillis(inventory::StockPricing::sellingPriceValue(row)).value_or(0));
                          }};
    const CsvColumn signalColumn{u"الإشارات"_s, [](const QJsonObject &row) {
                                     QStringList labels;
                                     for (const QString &flag : inventory::signalFlags(row))
                                         labels << inventory::signalLabel(flag);
                                     return labels.join(u"، "_s);
                                 }};
    const CsvColumn cover{u"تغطية المخزون بالأيام"_s, [](const QJsonObject &row) {
                              return textOf(inventory::daysOfStockValue(row));
                          }};
    return {u"inventory-report"_s,
            {},
            u"rows"_s,
            {{u"الصنف"_s, [](const QJsonObject &row) { return inventory::itemName(row); }},
             textColumn(u"الباركود"_s, u"barcode"_s),
             textColumn(u"الكمية"_s, u"stock"_s),
             textColumn(u"الصلاحية"_s, u"expiryDate"_s),
             price,
             cover,
             signalColumn}};
}

CsvTable returnsTable(const QString &source)
{
    if (source == "cash"_L1)
        return cashReturnsTable();
    const CsvColumn status{u"الحالة"_s, [](const QJsonObject &row) {
                               const QString raw = textOf(row, u"status"_s);
                               const QString label = inventory::returnStatusLabel(raw);
                               return label.isEmpty() ? raw : label;
                           }};
    if (source == "requests"_L1) {
        return {u"return-requests"_s,
                {{u"source"_s, source}},
                u"rows"_s,
                {textColumn(u"رقم الطلب"_s, u"orderId"_s), status,
                 textColumn(u"السبب"_s, u"reason"_s), textColumn(u"التاريخ"_s, u"createdAt"_s),
                 amountColumn(u"المبلغ المعاد د.ل"_s, u"refundMillis"_s)}};
    }
    return {u"returns"_s,
            {{u"source"_s, source}},
            u"rows"_s,
            {textColumn(u"رقم الطلب"_s, u"orderId"_s), status, textColumn(u"السبب"_s, u"reason"_s),
             textColumn(u"الصنف"_s, u"medicineName"_s), textColumn(u"التاريخ"_s, u"createdAt"_s)}};
}

CsvTable paymentsTable()
{
    return {u"payments"_s,
            {},
            u"rows"_s,
            {textColumn(u"المرجع"_s, u"reference"_s), textColumn(u"تاريخ الدفع"_s, u"paidAt"_s),
             amountColumn(u"المبلغ د.ل"_s, u"amountMillis"_s)}};
}

CsvTable dailySalesTable(int days)
{
    return {u"sales-report"_s,
            {{u"days"_s, QString::number(days)}},
            u"daily"_s,
            {textColumn(u"التاريخ"_s, u"date"_s), textColumn(u"الاستلامات"_s, u"count"_s),
             amountColumn(u"المبيعات د.ل"_s, u"grossMillis"_s),
             amountColumn(u"المعاد د.ل"_s, u"refundsMillis"_s),
             amountColumn(u"صافي المقبوضات د.ل"_s, u"netReceiptsMillis"_s)}};
}

} // namespace selvaro::commerce
