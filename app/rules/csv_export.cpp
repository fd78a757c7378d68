#include "rules/csv_export.h"

#include "common/json_fields.h"
#include "rules/arabic_count.h"
#include "rules/inventory_record.h"
#include "rules/millis.h"
#include "rules/report_rules.h"
#include "rules/stock_pricing.h"

#include <QJsonArray>
#include <QSet>

namespace selvaro::commerce {

using namespace Qt::Literals::StringLiterals;

namespace {

// A broken server that keeps naming further pages must not keep an export running forever.
constexpr int kMaxPages = 100000;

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

CsvWriter::CsvWriter(const QString &fileName) : m_file(fileName)
{}

bool CsvWriter::open(const QList<CsvColumn> &columns)
{
    if (!m_file.open(QIODevice::WriteOnly))
        return false;
    QStringList headers;
    for (const CsvColumn &column : columns)
        headers.append(column.header);
    QByteArray head(kUtf8Bom);
    appendCsvRecord(head, headers);
    return m_file.write(head) == head.size();
}

bool CsvWriter::write(const QList<CsvColumn> &columns, const QList<QJsonObject> &rows)
{
    m_buffer.clear();
    for (const QJsonObject &row : rows)
        appendCsvRow(m_buffer, columns, row);
    return m_file.write(m_buffer) == m_buffer.size();
}

bool CsvWriter::commit()
{
    return m_file.commit();
}

void CsvWriter::cancel()
{
    if (!m_file.isOpen())
        return;
    m_file.cancelWriting();
    m_file.commit(); // with writing cancelled this removes the temporary file only
}

CsvExport::CsvExport(api::PharmacyGateway &gateway, QString pharmacyId, CsvTable table,
                     QString fileName, QObject *parent)
    : QObject(parent)
    , m_gateway(gateway)
    , m_pharmacyId(std::move(pharmacyId))
    , m_table(std::move(table))
    , m_fileName(std::move(fileName))
{}

void CsvExport::cancel()
{
    m_cancelled = true;
}

QString CsvExport::savedText(int rows)
{
    return u"حُفظ الملف: "_s + desk::counted(rows, desk::rowsNoun()) + u'.';
}

QString CsvExport::cancelledText()
{
    return u"أُلغي التصدير ولم يُحفظ أي ملف."_s;
}

QString CsvExport::unwritableText()
{
    return u"تعذر حفظ الملف في المكان المختار؛ تحقق من صلاحية الكتابة في المجلد أو اختر مجلدًا آخر."_s;
}

QString CsvExport::malformedText()
{
    return u"وصل رد غير صالح من الخادم أثناء جلب الصفحات؛ لم يُحفظ الملف."_s;
}

QCoro::Task<CsvExportResult> CsvExport::run()
{
    using Outcome = CsvExportResult::Outcome;
    CsvWriter writer(m_fileName);
    if (!writer.open(m_table.columns)) {
        writer.cancel();
        co_return CsvExportResult{Outcome::failed, 0, unwritableText()};
    }
    QString cursor;
    QSet<QString> cursors;
    for (int pages = 1; pages <= kMaxPages; ++pages) {
        api::Query query = m_table.query;
        if (!cursor.isEmpty())
            query.append({u"cursor"_s, cursor});
        QJsonObject answer;
        QString failure;
        bool locks = false;
        try {
            answer = co_await m_gateway.get(m_table.path, m_pharmacyId, query);
        } catch (const api::ApiFailure &error) {
            failure = error.message();
            locks = error.locksWorkspace();
        }
        if (m_cancelled) {
            writer.cancel();
            co_return CsvExportResult{Outcome::cancelled, m_rows, cancelledText()};
        }
        if (!failure.isNull()) {
            writer.cancel();
            co_return CsvExportResult{Outcome::failed, m_rows, failure, locks};
        }
        QList<QJsonObject> rows;
        const QJsonValue list = answer.value(m_table.rowsKey);
        if (!list.isUndefined() && !list.isNull() && !list.isArray()) {
            writer.cancel();
            co_return CsvExportResult{Outcome::failed, m_rows, malformedText()};
        }
        for (const QJsonValue &entry : list.toArray()) {
            if (entry.isObject())
                rows.append(entry.toObject());
        }
        if (!writer.write(m_table.columns, rows)) {
            writer.cancel();
            co_return CsvExportResult{Outcome::failed, m_rows, unwritableText()};
        }
        m_rows += int(rows.size());
        Q_EMIT progressed(m_rows, pages);
        const QJsonValue next = answer.value(u"nextCursor");
        cursor = next.isString() ? next.toString() : QString();
        if (cursor.isEmpty())
            break;
        if (cursors.contains(cursor)) {
            writer.cancel();
            co_return CsvExportResult{Outcome::failed, m_rows, malformedText()};
        }
        cursors.insert(cursor);
    }
    if (!cursor.isEmpty()) {
        writer.cancel();
        co_return CsvExportResult{Outcome::failed, m_rows, malformedText()};
    }
    if (!writer.commit())
        co_return CsvExportResult{Outcome::failed, m_rows, unwritableText()};
    co_return CsvExportResult{Outcome::saved, m_rows, savedText(m_rows)};
}

} // namespace selvaro::commerce
