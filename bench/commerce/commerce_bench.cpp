// The figures of the finance and report screens: the 366-day charts built and painted, a
// 10,000-row CSV export against writing the same bytes with one QFile::write, and summing
// 100,000 amounts in thousandths against a plain integer loop. After the runs the figures and
// their ratios are printed one per line.
#include "features/report_charts.h"
#include "rules/csv_export.h"
#include "workspace/csv_file_export.h"
#include "rules/millis.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLayout>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace selvaro;
using namespace Qt::Literals::StringLiterals;

namespace {

// Builds a fixed report whose values come from the day index, so each run draws the same charts.
// The dates run from 2025-12-20 to 2026-12-20, both included.
QJsonObject yearReport()
{
    QJsonArray daily;
    for (int i = 0; i < 366; ++i) {
        // The multiplier scatters the amounts so that the line jumps from day to day: day 200
        // gives 1,583,800 % 900,000 = 683,800, plus 40,000, which is 723,800.
        const qint64 gross = 40'000 + (i * 7919) % 900'000;
        // Every ninth day has refunds, and they stay below that day's gross, so the net is
        // positive throughout. The tightest day is 342: gross 48,298, refunds 44,802, net 3,496.
        const qint64 refunds = (i % 9 == 0) ? (i * 131) % 60'000 : 0;
        daily.append(QJsonObject{{u"date"_s, QDate(2025, 12, 20).addDays(i).toString(Qt::ISODate)},
                                 {u"count"_s, 3 + i % 8}, {u"grossMillis"_s, gross},
                                 {u"refundsMillis"_s, refunds}, {u"netReceiptsMillis"_s, gross - refunds}});
    }
    // The total must stay the sum of the other three counts: 2210 + 320 + 41 = 2571.
    return {{u"daily"_s, daily},
            {u"orderCounts"_s, QJsonObject{{u"completed"_s, 2210}, {u"cancelled"_s, 320},
                                           {u"active"_s, 41}, {u"total"_s, 2571}}}};
}

void BM_Charts366DaysBuiltAndPainted(benchmark::State &state)
{
    const QJsonObject report = yearReport();
    QImage image(1200, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        features::ReportCharts charts(report);
        charts.resize(1200, 900);
        charts.setAttribute(Qt::WA_DontShowOnScreen);
        charts.show();
        charts.layout()->activate();
        QPainter painter(&image);
        charts.render(&painter);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_Charts366DaysBuiltAndPainted)->Unit(benchmark::kMillisecond);

// Mixes plain and awkward fields. Every third name holds quotes and a comma, which CSV must quote
// and escape, and every second payment channel is "=card", a text that starts like a spreadsheet
// formula.
QList<QJsonObject> settlementRows(int count)
{
    QList<QJsonObject> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The commission is five percent of the total, rounded down, because (12,500 + i) / 20
        // equals 625 + i / 20. Row 99 has a total of 12,599 and a commission of 629.
        rows.append(QJsonObject{{u"orderId"_s, u"ph-shifa-h%1"_s.arg(10000 + i)},
                                {u"patientName"_s, i % 3 ? u"سالم الورفلي"_s : u"Nadia \"N\" Haddad, Tripoli"_s},
                                {u"completedAt"_s, u"2026-05-12T10:07:00.000Z"_s},
                                {u"paymentChannel"_s, i % 2 ? u"cash"_s : u"=card"_s},
                                {u"totalMillis"_s, 12'500 + i}, {u"returnedMillis"_s, i % 15 ? 0 : 2'500},
                                {u"commissionMillis"_s, 625 + i / 20}});
    }
    return rows;
}

// Built on the first call and then shared, so the CSV export and the plain write work from the
// same rows.
const QList<QJsonObject> &exportRows()
{
    static const QList<QJsonObject> rows = settlementRows(10'000);
    return rows;
}

// One temporary directory serves both file benchmarks. As a static it lives until the process
// ends, and QTemporaryDir then removes it with its files.
QTemporaryDir &benchDir()
{
    static QTemporaryDir dir;
    return dir;
}

// The whole export after the reads: encoding, the save file, the commit.
void BM_CsvExport10000Rows(benchmark::State &state)
{
    const auto table = commerce::settlementsTable();
    const QString file = benchDir().filePath(u"export.csv"_s);
    for (auto _ : state) {
        // A new writer per iteration means each one pays for opening, encoding and committing a
        // complete file.
        commerce::CsvWriter writer(file);
        writer.open(table.columns);
        // Steps of 25 turn the 10,000 rows into 400 write() calls, the last starting at row 9,975.
        for (qsizetype from = 0; from < exportRows().size(); from += 25)
            writer.write(table.columns, exportRows().mid(from, 25));   // as the pages arrive
        benchmark::DoNotOptimize(writer.commit());
    }
}
BENCHMARK(BM_CsvExport10000Rows)->Unit(benchmark::kMillisecond);

// The same bytes written with one QFile::write.
void BM_OneFileWriteOfTheSameBytes(benchmark::State &state)
{
    const auto table = commerce::settlementsTable();
    // The byte order mark, header and rows are encoded before the loop, so this baseline times
    // only the file work. It uses the same column table as the export.
    QByteArray bytes(commerce::kUtf8Bom);
    QStringList headers;
    for (const auto &c : table.columns)
        headers.append(c.header);
    commerce::appendCsvRecord(bytes, headers);
    for (const QJsonObject &row : exportRows())
        commerce::appendCsvRow(bytes, table.columns, row);
    const QString file = benchDir().filePath(u"plain.csv"_s);
    for (auto _ : state) {
        QFile f(file);
        // Truncating makes each iteration write the file from empty, so its size stays that of the
        // buffer.
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        benchmark::DoNotOptimize(f.write(bytes));
        // Closing inside the loop counts the flush of QFile's buffer as part of the write.
        f.close();
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_OneFileWriteOfTheSameBytes)->Unit(benchmark::kMillisecond);

constexpr int kAmounts = 100'000;

// Uses the same formula as plainAmounts(). The two must change together, because main() calls a
// sum exact only when it equals the plain loop's sum.
const QJsonArray &amounts()
{
    static const QJsonArray values = [] {
        QJsonArray a;
        for (int i = 0; i < kAmounts; ++i)
            a.append(qint64(1'000 + (i * 7'919) % 9'000'000));
        return a;
    }();
    return values;
}

// The same amounts as amounts(), without JSON. The largest product, 99,999 * 7,919 = 791,892,081,
// still fits in an int, and the whole sum stays far below the qint64 limit.
const std::vector<qint64> &plainAmounts()
{
    static const std::vector<qint64> values = [] {
        std::vector<qint64> v;
        for (int i = 0; i < kAmounts; ++i)
            v.push_back(1'000 + (i * 7'919) % 9'000'000);
        return v;
    }();
    return values;
}

// Each benchmark leaves the sum of its last pass here for main() to compare after the runs.
qint64 g_millisSum = 0;
qint64 g_plainSum = 0;

void BM_SumAmountsInThousandths(benchmark::State &state)
{
    for (auto _ : state) {
        // Starts again from zero in each iteration, so the stored result is one pass over the
        // amounts, however many iterations run.
        commerce::Millis sum = 0;
        for (const QJsonValue &v : amounts())
            sum = commerce::saturatingAdd(sum, commerce::millisOr0(v));
        g_millisSum = sum;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SumAmountsInThousandths)->Unit(benchmark::kMicrosecond);

// The checked sum alone, over amounts already read.
qint64 g_checkedSum = 0;
void BM_CheckedSumOfReadAmounts(benchmark::State &state)
{
    for (auto _ : state) {
        commerce::Millis sum = 0;
        for (qint64 v : plainAmounts())
            sum = commerce::saturatingAdd(sum, v);
        g_checkedSum = sum;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_CheckedSumOfReadAmounts)->Unit(benchmark::kMicrosecond);

void BM_PlainIntegerLoop(benchmark::State &state)
{
    for (auto _ : state) {
        qint64 sum = 0;
        for (qint64 v : plainAmounts())
            sum += v;
        g_plainSum = sum;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainIntegerLoop)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration (in milliseconds) for the summary lines.
class Recorder : public benchmark::ConsoleReporter
{
public:
    // Keyed by benchmark name. A later run with the same name replaces the earlier time.
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // The adjusted time is per iteration and in the run's own unit, so dividing by the
            // unit's multiplier gives seconds. For example, 250 us / 1,000,000 = 0.00025 s, stored
            // below as 0.25 ms.
            const double seconds = run.GetAdjustedRealTime()
                / benchmark::GetTimeUnitMultiplier(run.time_unit);
            ms[run.benchmark_name()] = seconds * 1000.0;
        }
        // Without this call the usual console table would not be printed.
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Must exist before any benchmark runs, since the chart benchmark creates widgets. It lives
    // until main() returns.
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    // Returns -1 for a benchmark that did not run, for instance because a filter left it out. The
    // checks below then drop the summary line.
    const auto at = [&](const char *name) {
        const auto it = recorder.ms.find(name);
        return it == recorder.ms.end() ? -1.0 : it->second;
    };
    const double charts = at("BM_Charts366DaysBuiltAndPainted");
    if (charts >= 0)
        std::printf("366-day line and ring charts built and painted: %.2f ms (limit 30 ms): %s\n", charts,
                    charts < 30 ? "within" : "OVER");
    const double exportMs = at("BM_CsvExport10000Rows");
    const double plainMs = at("BM_OneFileWriteOfTheSameBytes");
    // The plain time is a divisor, so it must be above zero and not merely present.
    if (exportMs >= 0 && plainMs > 0)
        std::printf("CSV export of 10000 rows after the reads: %.2f ms (limit 200 ms): %s; one QFile::write of "
                    "the same bytes: %.3f ms; ratio %.1f\n",
                    exportMs, exportMs < 200 ? "within" : "OVER", plainMs, exportMs / plainMs);
    const double sumMs = at("BM_SumAmountsInThousandths");
    const double loopMs = at("BM_PlainIntegerLoop");
    // Both benchmarks have to have run before their sums are compared; a sum that was not computed
    // would still be 0.
    if (sumMs >= 0 && loopMs > 0)
        std::printf("summing 100000 amounts in thousandths read from JSON: %.1f us, %s (%lld); plain integer loop: %.1f us; "
                    "ratio %.1f\n",
                    sumMs * 1000, g_millisSum == g_plainSum ? "exact" : "NOT EXACT",
                    static_cast<long long>(g_millisSum), loopMs * 1000, sumMs / loopMs);
    const double checkedMs = at("BM_CheckedSumOfReadAmounts");
    if (checkedMs >= 0 && loopMs > 0)
        std::printf("checked sum of 100000 amounts already read: %.1f us, %s; plain integer loop: %.1f us; "
                    "ratio %.1f\n",
                    checkedMs * 1000, g_checkedSum == g_plainSum ? "exact" : "NOT EXACT", loopMs * 1000,
                    checkedMs / loopMs);
    return 0;
}
