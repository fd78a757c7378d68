// The reports and returns sections' reading of their rows, without a display: signals and
// their chips, the stock line's fallbacks, the sales report's headline and amounts, the lines
// of a return in each source, the order a return may be recorded against, and the merging of
// further pages.
#include "rules/csv_export.h"
#include "rules/report_rules.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace selvaro::inventory;

namespace {

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QJsonObject reportRow(const QString &id, const QStringList &flags)
{
    return {{u"id"_s, id},
            {u"medicineName"_s, id},
            {u"signals"_s, QJsonObject{{u"flags"_s, QJsonArray::fromStringList(flags)}}}};
}

} // namespace

TEST(ReportRules, SignalsHaveTheirLabelsAndAnUnknownOneShowsItsName)
{
    ASSERT_EQ(inventorySignals().size(), 9);
    EXPECT_EQ(signalLabel(u"expired"_s), u"منتهي الصلاحية"_s);
    EXPECT_EQ(signalLabel(u"inactive"_s), u"غير نشط"_s);
    EXPECT_EQ(signalLabel(u"recalled"_s), u"recalled"_s);
    // Flags that are not texts are not signals; a missing map has none.
    EXPECT_EQ(signalFlags(json(R"({"signals":{"flags":["low",3,null,"slow"]}})")),
              (QStringList{u"low"_s, u"slow"_s}));
    EXPECT_TRUE(signalFlags(json(R"({"signals":"low"})")).isEmpty());
}

TEST(ReportRules, FilterChipsCountTheLoadedRowsAndTheFilterKeepsOrder)
{
    const Records rows = {reportRow(u"a"_s, {u"low"_s, u"slow"_s}),
                          reportRow(u"b"_s, {u"expired"_s, u"incomplete"_s}),
                          reportRow(u"c"_s, {u"low"_s}), reportRow(u"d"_s, {})};
    const QList<FilterChip> chips = reportFilterChips(rows);
    ASSERT_EQ(chips.size(), 8);
    const QStringList labels = [&] {
        QStringList out;
        for (const FilterChip &c : chips)
            out << c.label;
        return out;
    }();
    EXPECT_EQ(labels,
              (QStringList{u"الكل (4)"_s, u"قريب من النفاد (2)"_s, u"نفد المخزون (0)"_s,
                           u"تنتهي خلال 90 يومًا (0)"_s, u"منتهي الصلاحية (1)"_s, u"راكد (1)"_s,
                           u"معدل البيع غير مسجل (0)"_s, u"الصلاحية غير مسجلة (0)"_s}));
    const Records low = filterReportRows(rows, u"low"_s);
    ASSERT_EQ(low.size(), 2);
    EXPECT_EQ(low[0].value("id"_L1).toString(), u"a"_s);
    EXPECT_EQ(low[1].value("id"_L1).toString(), u"c"_s);
    EXPECT_EQ(filterReportRows(rows, u"all"_s).size(), 4);
    // The eighth and ninth signals have no chip but still filter when chosen.
    EXPECT_EQ(filterReportRows(rows, u"incomplete"_s).size(), 1);
}

TEST(ReportRules, TheStockLineFallsBackForEveryMissingValue)
{
    const struct {
        const char *row;
        QString line;
        QString cover;
    } cases[] = {
        {R"({"stock":12,"expiryDate":"2027-01-31","sellingPrice":4.5,"price":9})",
         u"الكمية: 12 • الصلاحية: \u20662027/01/31\u2069 • سعر البيع: 4.500 د.ل"_s,
         {}},
        {R"({"price":"1234.567","signals":{"daysOfStock":40}})",
         u"الكمية: غير مسجلة • الصلاحية: غير مسجلة • سعر البيع: 1234.567 د.ل"_s,
         u"تغطية المخزون التقريبية: 40 يومًا بحسب المعدل المسجل"_s},
        {R"({"stock":0,"expiryDate":"","sellingPrice":null,"price":7,"signals":{"daysOfStock":0}})",
         u"الكمية: 0 • الصلاحية: غير مسجلة • سعر البيع: 7.000 د.ل"_s,
         u"تغطية المخزون التقريبية: أقل من يوم بحسب المعدل المسجل"_s},
        {R"({"price":null,"signals":{"daysOfStock":null}})",
         u"الكمية: غير مسجلة • الصلاحية: غير مسجلة • سعر البيع: 0.000 د.ل"_s,
         {}},
        {R"({"stock":3,"price":"abc"})",
         u"الكمية: 3 • الصلاحية: غير مسجلة • سعر البيع: 0.000 د.ل"_s,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(reportStockLine(json(c.row)), c.line);
        EXPECT_EQ(stockCoverLine(json(c.row)), c.cover);
    }
}

TEST(ReportRules, TheSalesHeadlineAndAmountsReadTheTotalsInThousandths)
{
    const QJsonObject report = json(
        R"({"since":"2026-11-20","truncated":"true","totals":{"count":"42","grossMillis":1234567,
            "refundsMillis":"2500","commissionMillis":-1500,"reversedCommissionMillis":1e30,
            "platformMillis":0.4}})");
    EXPECT_EQ(salesPolicyLine(report),
              u"سياسة المكافآت الجديدة • منذ \u20662026/11/20\u2069 • 42 استلامًا مكتملًا"_s);
    EXPECT_FALSE(reportTruncated(report)); // only the literal true
    EXPECT_TRUE(reportTruncated(json(R"({"truncated":true})")));
    const QList<AmountCard> cards = salesAmountCards(report);
    ASSERT_EQ(cards.size(), 6);
    QStringList amounts;
    for (const AmountCard &c : cards)
        amounts << c.amount;
    EXPECT_EQ(amounts, (QStringList{u"1234.567 د.ل"_s, u"2.500 د.ل"_s, u"-1.500 د.ل"_s,
                                    u"0.000 د.ل"_s, u"0.000 د.ل"_s, u"0.000 د.ل"_s}));
    EXPECT_EQ(cards[5].label, u"المكافآت قبل عكس المرتجعات"_s);
    // No totals at all: a count of 0 and every amount 0.
    EXPECT_EQ(salesPolicyLine(json(R"({"totals":[]})")),
              u"سياسة المكافآت الجديدة • منذ  • لا استلامات مكتملة"_s);
    EXPECT_EQ(periodLabel(7), u"آخر 7 أيام"_s);
}

TEST(ReportRules, AReturnRowReadsAsItsSourceSaysAndFallsBackOnItsStatus)
{
    const struct {
        const char *row;
        QString source;
        QString title;
        QStringList lines;
    } cases[] = {
        {R"({"orderId":"o1","returnMillis":2500,"receiptReference":"RC-1","createdAt":"2026-12-01"})",
         u"cash"_s,
         u"طلب o1"_s,
         {u"2.500 د.ل • RC-1"_s, u"\u20662026/12/01\u2069"_s}},
        {R"({"id":"r9","status":"approved","reason":"تالفة","refundMillis":1234567})",
         u"requests"_s,
         u"طلب r9"_s,
         {u"مقبول — بانتظار رد المبلغ ورمز المريض • تالفة"_s, u"1234.567 د.ل"_s}},
        {R"({"orderId":"legacy-7","status":"shipped","medicineName":"بنادول"})",
         u"legacy"_s,
         u"طلب legacy-7"_s,
         {u"shipped • "_s, u"بنادول"_s}},
        {R"({"orderId":5})", u"legacy"_s, u"طلب 5"_s, {u"معلق • "_s, QString()}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(returnRowTitle(json(c.row)), c.title);
        EXPECT_EQ(returnRowLines(json(c.row), c.source), c.lines);
    }
}

TEST(ReportRules, OnlyACompletedCurrentOrderTakesAReturn)
{
    EXPECT_TRUE(acceptsReturn(json(R"({"schemaVersion":2,"status":"completed"})")));
    EXPECT_FALSE(acceptsReturn(json(R"({"schemaVersion":1,"status":"completed"})")));
    EXPECT_FALSE(acceptsReturn(json(R"({"schemaVersion":"2","status":"completed"})")));
    EXPECT_FALSE(acceptsReturn(json(R"({"schemaVersion":2,"status":"ready"})")));
    EXPECT_FALSE(acceptsReturn(json(R"({})")));
}

TEST(ReportRules, EachSectionReadsItsOwnPath)
{
    EXPECT_EQ(returnsEndpoint(u"requests"_s), u"return-requests"_s);
    EXPECT_EQ(returnsEndpoint(u"cash"_s), u"returns"_s);
    EXPECT_EQ(returnsEndpoint(u"legacy"_s), u"returns"_s);
    EXPECT_EQ(reportsEndpoint(true), u"sales-report"_s);
    EXPECT_EQ(reportsEndpoint(false), u"inventory-report"_s);
    EXPECT_EQ(libraryEndpoint(u"unified"_s), u"catalog"_s);
    EXPECT_EQ(libraryEndpoint(u"medicines"_s), u"library"_s);
}

TEST(ReportRules, AFurtherPageReplacesRowsByIdInTheirFirstPlace)
{
    const auto row = [](const QJsonValue &id, const QString &v) {
        QJsonObject o{{u"v"_s, v}};
        if (!id.isUndefined())
            o[u"id"_s] = id;
        return o;
    };
    const Records shown = {row(u"a"_s, u"1"_s), row(7, u"2"_s), row(QJsonValue(), u"x"_s)};
    const Records more = {row(u"7"_s, u"3"_s), row(u"c"_s, u"4"_s), row(QJsonValue(), u"y"_s),
                          row(u"c"_s, u"5"_s)};
    QStringList values;
    for (const QJsonObject &o : mergeRowsById(shown, more))
        values << o.value("v"_L1).toString();
    // 7 and "7" are the same id as text; rows without an id are all kept.
    EXPECT_EQ(values, (QStringList{u"1"_s, u"3"_s, u"x"_s, u"5"_s, u"y"_s}));
}

TEST(ReportRules, TheExportedTablesWriteSignalsAndStatusesInArabic)
{
    const selvaro::commerce::CsvTable inventory = selvaro::commerce::inventoryReportTable();
    const QJsonObject item = json(R"j({"name":"=HYPERLINK(1)","stock":4,"sellingPrice":"2.5",
                 "signals":{"flags":["low","recalled"],"daysOfStock":9}})j");
    QStringList cells;
    for (const auto &c : inventory.columns)
        cells << c.cell(item);
    EXPECT_EQ(cells, (QStringList{u"=HYPERLINK(1)"_s, QString(), u"4"_s, QString(), u"2.500"_s,
                                  u"9"_s, u"قريب من النفاد، recalled"_s}));
    QByteArray out;
    selvaro::commerce::appendCsvRecord(out, {cells[0]});
    EXPECT_EQ(out, QByteArray("'=HYPERLINK(1)\r\n")); // written as text, not run

    const selvaro::commerce::CsvTable requests = selvaro::commerce::returnsTable(u"requests"_s);
    EXPECT_EQ(requests.path, u"return-requests"_s);
    EXPECT_EQ(requests.columns.at(1).cell(json(R"({"status":"completed"})")),
              u"تم توثيق رد المبلغ"_s);
    EXPECT_EQ(selvaro::commerce::returnsTable(u"legacy"_s).query.first().second, u"legacy"_s);
    EXPECT_EQ(selvaro::commerce::returnsTable(u"cash"_s).path, u"returns"_s);
}
