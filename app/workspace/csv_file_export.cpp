#include "workspace/csv_file_export.h"

#include "common/api_failure.h"
#include "common/arabic_count.h"

#include <QJsonArray>
#include <QSet>

namespace selvaro::commerce {

using namespace Qt::Literals::StringLiterals;

namespace {

// A broken server that keeps naming further pages must not keep an export running forever.
constexpr int kMaxPages = 100000;

} // namespace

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
