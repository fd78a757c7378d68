// The widget-free rules of the finance and report screens: money in thousandths, the sales
// summary figures, the chart rules and the CSV fields.
#include "rules/csv_export.h"
#include "workspace/csv_file_export.h"
#include "rules/finance_rules.h"
#include "rules/millis.h"
#include "rules/report_chart_rules.h"
#include "rules/sales_summary.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace selvaro::commerce;
using namespace Qt::Literals::StringLiterals;

namespace {

QJsonValue json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

} // namespace

TEST(Millis, AmountsReadFromJsonExactlyOrNotAtAll)
{
    struct Case {
        const char *value;
        std::optional<Millis> millis;
    };
    const Case cases[] = {
        {"1500", 1500},
        {"-250", -250},
        {"1500.5", 1501},          // a half thousandth rounds away from zero
        {"-1500.5", -1501},
        {"\"2500\"", 2500},        // amounts as text
        {"\" 12.4 \"", 12},
        {"\"12.5\"", 13},
        {"\"abc\"", std::nullopt},
        {"\"1e3\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"{}", std::nullopt},
        {"1e300", std::nullopt},   // beyond any amount of money
        {"1000000000001", std::nullopt},
        {"1000000000000", 1'000'000'000'000},
        {"\"99999999999999999999999\"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(millisOf(json(c.value)), c.millis) << c.value;
    EXPECT_EQ(millisOr0(QJsonObject{}, u"grossMillis"), 0);
}

TEST(Millis, DinarsBecomeThousandthsWithoutBinaryError)
{
    EXPECT_EQ(dinarsToMillis(QJsonValue(12.5)), 12500);
    EXPECT_EQ(dinarsToMillis(QJsonValue(u"12.5"_s)), 12500);
    EXPECT_EQ(dinarsToMillis(QJsonValue(0.1)), 100);
    EXPECT_EQ(dinarsToMillis(QJsonValue(1.0005)), 1001);   // 1.0005 is not exact in binary
    EXPECT_EQ(dinarsToMillis(QJsonValue(-3.25)), -3250);
    EXPECT_EQ(dinarsToMillis(QJsonValue(u"٣"_s)), std::nullopt);   // digits pass through digits() first
    EXPECT_EQ(dinarsToMillis(QJsonValue()), std::nullopt);
}

TEST(Millis, DivisionRoundsHalvesAwayFromZeroAndTextHasThreeDecimals)
{
    EXPECT_EQ(roundedDivide(10000, 4), 2500);
    EXPECT_EQ(roundedDivide(5, 2), 3);
    EXPECT_EQ(roundedDivide(-5, 2), -3);
    EXPECT_EQ(roundedDivide(7, 3), 2);
    EXPECT_EQ(roundedDivide(std::numeric_limits<qint64>::max(), 1), std::numeric_limits<qint64>::max());
    EXPECT_EQ(roundedDivide(1, 0), 0);
    EXPECT_EQ(saturatingAdd(std::numeric_limits<qint64>::max(), 1), std::numeric_limits<qint64>::max());
    EXPECT_EQ(decimalText(1234567), u"1234.567"_s);
    EXPECT_EQ(decimalText(-500), u"-0.500"_s);
    EXPECT_EQ(decimalText(0), u"0.000"_s);
    EXPECT_EQ(decimalText(std::numeric_limits<qint64>::min()), u"-9223372036854775.808"_s);
    EXPECT_EQ(moneyText(8730), u"8.730 د.ل"_s);
    EXPECT_EQ(percentText(2, 3), u"66.7"_s);
    EXPECT_EQ(percentText(1, 8), u"12.5"_s);
}

TEST(SalesSummary, SevenFiguresInTheirOrder)
{
    const QJsonObject report{
        {u"totals"_s, QJsonObject{{u"count"_s, 4}, {u"grossMillis"_s, 10000}, {u"refundsMillis"_s, 1000},
                                  {u"commissionMillis"_s, 300}, {u"reversedCommissionMillis"_s, 30}}},
        {u"orderCounts"_s, QJsonObject{{u"total"_s, 3}, {u"completed"_s, 2}, {u"cancelled"_s, 1},
                                       {u"active"_s, 0}}}};
    const auto values = salesSummaryValues(report);
    ASSERT_EQ(values.size(), 7);
    const QStringList labels{u"الطلبات خلال الفترة"_s, u"الطلبات المكتملة"_s, u"الطلبات الملغية وغير المتوفرة"_s,
                             u"قيد المتابعة"_s, u"معدل إتمام الطلبات"_s, u"متوسط قيمة الاستلام"_s,
                             u"صافي المقبوضات بعد العمولات والمرتجعات"_s};
    const QStringList texts{u"3"_s, u"2"_s, u"1"_s, u"0"_s, u"66.7%"_s, u"2.500 د.ل"_s, u"8.730 د.ل"_s};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(values[i].first, labels[i]);
        EXPECT_EQ(values[i].second, texts[i]) << i;
    }
}

TEST(SalesSummary, BrokenReportsFallBackWithoutNaN)
{
    struct Case {
        const char *report;
        QStringList texts;
    };
    const Case cases[] = {
        {"{}", {u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"—"_s, u"—"_s, u"0.000 د.ل"_s}},
        {R"({"totals": [], "orderCounts": "x"})", {u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"—"_s, u"—"_s, u"0.000 د.ل"_s}},
        // Counts with fractions are cut; amounts as text are read; NaN-like text counts as 0.
        {R"({"totals": {"count": "2", "grossMillis": "5001"}, "orderCounts": {"total": 2.9, "completed": "1.7", "active": "nan"}})",
         {u"2"_s, u"1"_s, u"0"_s, u"0"_s, u"50.0%"_s, u"2.501 د.ل"_s, u"5.001 د.ل"_s}},
        // Negative and absurd amounts: a negative gross is shown as it is, a huge one counts as 0.
        {R"({"totals": {"count": 1, "grossMillis": -2000, "refundsMillis": 1e30}, "orderCounts": {"total": -1}})",
         {u"-1"_s, u"0"_s, u"0"_s, u"0"_s, u"—"_s, u"-2.000 د.ل"_s, u"-2.000 د.ل"_s}},
    };
    for (const Case &c : cases) {
        const auto values = salesSummaryValues(QJsonDocument::fromJson(c.report).object());
        QStringList texts;
        for (const auto &v : values)
            texts.append(v.second);
        EXPECT_EQ(texts, c.texts) << c.report;
        for (const QString &t : texts)
            EXPECT_FALSE(t.contains(u"nan"_s, Qt::CaseInsensitive) || t.contains(u"inf"_s)) << c.report;
    }
}

TEST(SalesSummary, ColumnsFollowTheWidth)
{
    EXPECT_EQ(salesSummaryColumns(599), 1);
    EXPECT_EQ(salesSummaryColumns(600), 2);
    EXPECT_EQ(salesSummaryColumns(999), 2);
    EXPECT_EQ(salesSummaryColumns(1000), 3);
}

namespace {

QJsonObject reportOfDays(int n)
{
    QJsonArray daily;
    for (int i = 0; i < n; ++i)
        daily.append(QJsonObject{{u"date"_s, u"2026-03-%1"_s.arg(i + 1, 2, 10, QChar(u'0'))},
                                 {u"count"_s, i}, {u"grossMillis"_s, 1000 * i}});
    return {{u"daily"_s, daily}};
}

} // namespace

TEST(ReportChartRules, AxisRulesFollowTheNumberOfDays)
{
    struct Case {
        int days;
        double maxX;
        bool markers;
        int step;
    };
    for (const Case &c : {Case{0, 1, true, 1}, Case{1, 1, true, 1}, Case{7, 6, true, 2},
                          Case{8, 7, false, 2}, Case{12, 11, false, 3}, Case{30, 29, false, 6},
                          Case{366, 365, false, 74}}) {
        EXPECT_EQ(lineChartMaxX(c.days), c.maxX) << c.days;
        EXPECT_EQ(lineChartMarkers(c.days), c.markers) << c.days;
        EXPECT_EQ(bottomLabelStep(c.days), c.step) << c.days;
    }
    const QList<ChartDay> days = chartDays(reportOfDays(12));
    QStringList labels;
    for (int i = -1; i <= 12; ++i)
        labels.append(bottomAxisLabel(days, i));
    EXPECT_EQ(labels, (QStringList{{}, u"03/01"_s, {}, {}, u"03/04"_s, {}, {}, u"03/07"_s, {}, {},
                                   u"03/10"_s, {}, {}, {}}));
    EXPECT_EQ(leftAxisLabel(0), u"0.00"_s);
    EXPECT_EQ(leftAxisLabel(0.5), u"0.50"_s);
    EXPECT_EQ(leftAxisLabel(1), u"1"_s);
    EXPECT_EQ(leftAxisLabel(1234.6), u"1235"_s);
    EXPECT_EQ(leftAxisLabel(-0.001), u"0.00"_s);
}

TEST(ReportChartRules, DaysStatusesAndTextsFromABrokenReport)
{
    const QJsonObject report = QJsonDocument::fromJson(R"({
        "daily": [{"date": "2026-03-05", "count": 2, "grossMillis": 12500, "netReceiptsMillis": "12000"},
                  "not a day",
                  {"date": "2026-03-04", "grossMillis": "x"}],
        "orderCounts": {"completed": 0, "cancelled": 2, "active": 0}})").object();
    const QList<ChartDay> days = chartDays(report);
    ASSERT_EQ(days.size(), 2);   // kept in the server's order, the stray entry dropped
    EXPECT_EQ(days[0].refunds, 0);
    EXPECT_EQ(days[0].net, 12000);
    EXPECT_EQ(days[1].date, u"2026-03-04"_s);
    EXPECT_EQ(days[1].gross, 0);
    EXPECT_EQ(dailyTableRow(days[0]),
              (QStringList{u"2026/03/05"_s, u"2"_s, u"12.500 د.ل"_s, u"0.000 د.ل"_s, u"12.000 د.ل"_s}));
    EXPECT_EQ(tooltipLine(days[0], 1), u"2026/03/05\nرد المبالغ: 0.000 د.ل"_s);
    const StatusCounts counts = statusCounts(report);
    EXPECT_FALSE(counts.empty());
    EXPECT_EQ(counts.total, 0);
    EXPECT_TRUE(statusCounts(QJsonObject{{u"orderCounts"_s, 5}}).empty());
    EXPECT_TRUE(chartDays(QJsonObject{{u"daily"_s, u"x"_s}}).isEmpty());
    EXPECT_FALSE(chartsSideBySide(849));
    EXPECT_TRUE(chartsSideBySide(850));
}

TEST(FinanceRules, LinesAndBalancesOfTheFinanceMap)
{
    const QJsonObject finance = QJsonDocument::fromJson(R"({
        "commissionDebtMillis": 1263405, "legacyCommissionDebt": "12.5",
        "settlements": {"rows": [{"orderId": "o1", "totalMillis": 20000, "returnedMillis": 2500,
                                  "commissionMillis": 875}, 7], "nextCursor": "abc"},
        "returns": {"rows": [{"orderId": "o2", "receiptReference": "RC-1", "returnMillis": "2500"}]},
        "payments": {"rows": [{"reference": 4411, "amountMillis": 4250}]}})").object();
    EXPECT_EQ(commissionDueText(finance), u"1263.405 د.ل"_s);
    EXPECT_EQ(legacyBalanceText(finance), u"12.500 د.ل"_s);
    EXPECT_TRUE(moreSettlements(finance));
    const auto settlements = financeRows(finance, u"settlements");
    ASSERT_EQ(settlements.size(), 1);
    const FinanceLine s = settlementLine(settlements[0]);
    EXPECT_EQ(s.title, u"طلب o1"_s);
    EXPECT_EQ(s.subtitle, u"المبيعات 20.000 د.ل • المرتجعات 2.500 د.ل"_s);
    EXPECT_EQ(s.trailing, u"العمولة 0.875 د.ل"_s);
    const FinanceLine r = cashReturnLine(financeRows(finance, u"returns")[0]);
    EXPECT_EQ(r.subtitle, u"مرجع رد النقد: RC-1"_s);
    EXPECT_EQ(r.trailing, u"2.500 د.ل"_s);
    EXPECT_EQ(paymentLine(financeRows(finance, u"payments")[0]).title, u"4411"_s);
    // Without "settlements": no rows and no note about the latest 50.
    EXPECT_TRUE(financeRows(QJsonObject{}, u"settlements").isEmpty());
    EXPECT_FALSE(moreSettlements(QJsonObject{}));
    EXPECT_EQ(commissionDueText(QJsonObject{}), u"0.000 د.ل"_s);
}

TEST(Csv, FieldsAreQuotedAndFormulasDisarmed)
{
    struct Case {
        QString text;
        QString field;
    };
    const Case cases[] = {
        {u"صيدلية الشفاء"_s, u"صيدلية الشفاء"_s},
        {u"a,b"_s, u"\"a,b\""_s},
        {u"say \"hi\""_s, u"\"say \"\"hi\"\"\""_s},
        {u"two\nlines"_s, u"\"two\nlines\""_s},
        {u"=HYPERLINK(\"x\")"_s, u"\"'=HYPERLINK(\"\"x\"\")\""_s},
        {u"+1+2"_s, u"'+1+2"_s},
        {u"-2+3+cmd|' /C calc'!A0"_s, u"'-2+3+cmd|' /C calc'!A0"_s},
        {u"@SUM(A1)"_s, u"'@SUM(A1)"_s},
        {u"\tx"_s, u"'\tx"_s},
        {u"-12.500"_s, u"-12.500"_s},   // a plain negative amount stays a number
        {u"+5"_s, u"+5"_s},
        {u""_s, u""_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(csvField(c.text), c.field) << qPrintable(c.text);
    QByteArray record;
    appendCsvRecord(record, {u"a"_s, u"ب"_s, u""_s});
    EXPECT_EQ(record, QByteArray("a,\xD8\xA8,\r\n"));
}

TEST(Csv, AWriterThatCannotWriteLeavesNoFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder without write permission (which an administrator's rights would ignore), a
    // "folder" that is a file, and a system folder nobody may create files in.
    const QString locked = dir.filePath(u"locked"_s);
    ASSERT_TRUE(QDir().mkdir(locked));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString plain = dir.filePath(u"plain"_s);
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    int refused = 0;
    for (const QString &folder : {locked, plain, u"/proc/self"_s}) {
        CsvWriter writer(QDir(folder).filePath(u"out.csv"_s));
        if (writer.open(settlementsTable().columns)) {
            writer.cancel();
            continue;
        }
        ++refused;
        writer.cancel();
        EXPECT_FALSE(QFile::exists(QDir(folder).filePath(u"out.csv"_s))) << qPrintable(folder);
    }
    EXPECT_GE(refused, 2);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(QDir(locked).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());

    // A cancelled write keeps an older file of that name as it was.
    const QString older = dir.filePath(u"older.csv"_s);
    {
        QFile f(older);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    CsvWriter again(older);
    ASSERT_TRUE(again.open(paymentsTable().columns));
    ASSERT_TRUE(again.write(paymentsTable().columns, {QJsonObject{{u"reference"_s, u"x"_s}}}));
    again.cancel();
    QFile f(older);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);   // plain, older
}
