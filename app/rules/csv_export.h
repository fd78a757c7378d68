#pragma once

#include "api/pharmacy_gateway.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Tables exported to CSV files for the pharmacy's accountant: RFC 4180 fields and CRLF line
// ends, UTF-8 with a byte-order mark (spreadsheets then show Arabic), amounts as plain decimals
// with three places, and text that a spreadsheet would run as a formula written as text.
// The whole table is read from the server, page after page, into a QSaveFile, so a cancelled
// or failed export leaves no file behind (and an older file of that name untouched).
namespace selvaro::commerce {

struct CsvColumn {
    QString header;
    std::function<QString(const QJsonObject &row)> cell;
};
// The row's key as text (numbers without needless decimals; missing is empty).
CsvColumn textColumn(QString header, QString key);
// The row's "…Millis" key as a plain decimal with three places ("12.500"; missing is 0.000).
CsvColumn amountColumn(QString header, QString key);

// One field: quoted when it holds a quote, comma, CR or LF (quotes doubled); a field that
// begins with =, +, -, @, a tab or a CR and is not a plain number gets a leading apostrophe,
// so a spreadsheet shows it as text instead of running it.
QString csvField(const QString &text);
// Fields joined by commas, then CRLF, in UTF-8.
void appendCsvRecord(QByteArray &out, const QStringList &fields);
// The bytes of one row of the table.
void appendCsvRow(QByteArray &out, const QList<CsvColumn> &columns, const QJsonObject &row);
inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// A table to export: the read (path and query; paged with "cursor" while the answer names a
// "nextCursor"), where its rows stand in each answer, and its columns.
struct CsvTable {
    QString path;
    api::Query query;
    QString rowsKey = QStringLiteral("rows");
    QList<CsvColumn> columns;
};

// The finance section's tables, and the daily figures of a sales report of `days` days.
CsvTable settlementsTable();
CsvTable cashReturnsTable();
CsvTable paymentsTable();
CsvTable dailySalesTable(int days);
// The reports and returns sections' tables: the inventory report with its signals, and the
// returns of a source ("requests", "cash" or "legacy").
CsvTable inventoryReportTable();
CsvTable returnsTable(const QString &source);

// Writes one CSV file through a QSaveFile: nothing appears under the name before commit().
class CsvWriter
{
public:
    explicit CsvWriter(const QString &fileName);
    // Opens the temporary file and writes the byte-order mark and the header line.
    bool open(const QList<CsvColumn> &columns);
    bool write(const QList<CsvColumn> &columns, const QList<QJsonObject> &rows);
    bool commit();
    void cancel();

private:
    QSaveFile m_file;
    QByteArray m_buffer;
};

struct CsvExportResult {
    enum class Outcome { saved, cancelled, failed };
    Outcome outcome = Outcome::failed;
    int rows = 0;
    QString message; // Arabic, for the pharmacist
    // A read failed as the desk's own reads lock it (no connection, a broken-down back end, a
    // session or access that ended): the caller locks the workspace with the message.
    bool locksWorkspace = false;
};

// One export run: reads every page of the table for the pharmacy and writes the file.
class CsvExport : public QObject
{
    Q_OBJECT
public:
    CsvExport(api::PharmacyGateway &gateway, QString pharmacyId, CsvTable table, QString fileName,
              QObject *parent = nullptr);

    QCoro::Task<CsvExportResult> run();
    // Stops at the next page: the file is not written.
    void cancel();
    int rowsRead() const { return m_rows; }

    static QString savedText(int rows);
    static QString cancelledText();
    static QString unwritableText();
    static QString malformedText();

Q_SIGNALS:
    void progressed(int rows, int pages);

private:
    api::PharmacyGateway &m_gateway;
    QString m_pharmacyId;
    CsvTable m_table;
    QString m_fileName;
    bool m_cancelled = false;
    int m_rows = 0;
};

} // namespace selvaro::commerce
