#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <utility>

// Tables exported to CSV files for the pharmacy's accountant: RFC 4180 fields and CRLF line
// ends, UTF-8 with a byte-order mark (spreadsheets then show Arabic), amounts as plain decimals
// with three places, and text that a spreadsheet would run as a formula written as text.
// The tables and their cells; reading a table page after page into a file is the workspace's
// (workspace/csv_file_export.h).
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
    QList<std::pair<QString, QVariant>> query; // as the gateway's reads take it (api::Query)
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

} // namespace selvaro::commerce
