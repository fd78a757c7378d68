#pragma once

#include "rules/catalog_record.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The reports and returns sections' reading of their rows: the inventory report's warning
// signals and filters, the sales report's headline and amounts, and the lines of a return.
namespace selvaro::inventory {

// ---- the inventory report ----
// The nine signals in their order; the first seven have filter chips.
const QList<Choice> &inventorySignals();
inline constexpr int kSignalFilterCount = 7;
// The label of a signal; a signal without one is shown by its name.
QString signalLabel(const QString &name);
// The signal names of a report row ("signals"."flags"; texts only).
QStringList signalFlags(const QJsonObject &row);
// Whether the row passes the report filter ("all" passes every row).
bool passesReportFilter(const QJsonObject &row, const QString &filter);
// The rows that pass, in order.
Records filterReportRows(const Records &rows, const QString &filter);
// "الكل (12)", "قريب من النفاد (3)", ...: the eight chips over the loaded rows, "all" first.
struct FilterChip {
    QString value; // "all" or the signal's name
    QString label;
};
QList<FilterChip> reportFilterChips(const Records &rows);
// "signals"."daysOfStock"; undefined when absent or null.
QJsonValue daysOfStockValue(const QJsonObject &row);
// "الكمية: 12 • الصلاحية: 2027-01-31 • سعر البيع: 4.500 د.ل" (the date isolated left to right)
QString reportStockLine(const QJsonObject &row);
// "تغطية المخزون التقريبية: 40 يومًا بحسب المعدل المسجل", or empty without "daysOfStock".
QString stockCoverLine(const QJsonObject &row);
QString expiredNote();
QString reportCountsNote();

// ---- the sales report ----
QString partialReportWarning();
// "سياسة المكافآت الجديدة • منذ 2026-11-20 • 42 استلام مكتمل"
QString salesPolicyLine(const QJsonObject &report);
QString salesReturnsNote();
// The six amount cards of the totals, in order: label and "1234.567 د.ل".
struct AmountCard {
    QString label;
    QString amount;
};
QList<AmountCard> salesAmountCards(const QJsonObject &report);
// Whether the answer says the report is partial (only the literal true does).
bool reportTruncated(const QJsonObject &report);
// 7, 30 and 90, labelled "آخر N يومًا".
const QList<int> &reportPeriods();
QString periodLabel(int days);

// ---- the returns ----
const QList<Choice> &returnSources();
// "pending" → "بانتظار مراجعة الصيدلية", ...; empty for a status without a label.
QString returnStatusLabel(const QString &status);
// "orderId", else "id", as text.
QString returnOrderId(const QJsonObject &row);
QString returnRowTitle(const QJsonObject &row);
// The two lines under the title for the source ("requests", "cash" or "legacy").
QStringList returnRowLines(const QJsonObject &row, const QString &source);
QString legacyReturnsNote();
QString returnPolicyMessage();
// Whether an order may take a financial return: schema version 2 and completed.
bool acceptsReturn(const QJsonObject &order);

// ---- what the features screen reads ----
// The path the reports read: the sales report or the inventory report (the library's is
// libraryEndpoint).
QString reportsEndpoint(bool salesMode);
// The path the returns read from a source: the requests or the returns themselves.
QString returnsEndpoint(const QString &source);
// The rows shown after a further page: the first occurrence of an id fixes its place, a
// later record with the same id replaces the earlier one. Rows without an id are kept as
// they come.
Records mergeRowsById(const Records &shown, const Records &more);

} // namespace selvaro::inventory
