// How long the printed documents take to lay out and write: the receipt of 20 and of 200
// lines on A4 and on the roll (goals 50 ms and 300 ms) and the stock report of 500 rows (goal
// 500 ms), each beside writing the same text with QPdfWriter line under line without any
// layout (goal: within 3 times that).
#include "dialogs/document_layout.h"
#include "dialogs/receipt.h"
#include "rules/printed_documents.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPainter>
#include <QPdfWriter>

#include <chrono>
#include <cstdio>

using namespace selvaro;
using namespace selvaro::commerce;
using namespace Qt::Literals::StringLiterals;

namespace {

QJsonObject order(int lines)
{
    QJsonArray items;
    for (int i = 0; i < lines; ++i)
        items.append(QJsonObject{{u"name"_s, u"بانادول Panadol 500mg أقراص %1"_s.arg(i)},
                                 {u"quantity"_s, 2},
                                 {u"price"_s, 6.25}});
    return {{u"id"_s, u"ord-000042"_s},
            {u"status"_s, u"completed"_s},
            {u"patientName"_s, u"سالم علي"_s},
            {u"paymentChannel"_s, u"cash"_s},
            {u"items"_s, items},
            {u"totalPrice"_s, 12.5 * lines},
            {u"returnedMillis"_s, 2500}};
}

QList<QJsonObject> stockRows(int count)
{
    QList<QJsonObject> rows;
    for (int i = 0; i < count; ++i)
        rows.append({{u"medicineName"_s, u"أموكسيل Amoxil 250mg كبسولات %1"_s.arg(i)},
                     {u"stock"_s, i % 40},
                     {u"expiryDate"_s, u"2027-05-01"_s},
                     {u"sellingPrice"_s, 4.75}});
    return rows;
}

// Every text of the document, one line under the other, in one font: no layout, no table.
QByteArray plainPdf(const PrintedDocument &doc)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    painter.setFont(QFont(u"Tajawal"_s, 12));
    qreal y = 20;
    auto line = [&](const QString &text) {
        if (y > 780) {
            writer.newPage();
            y = 20;
        }
        painter.drawText(QPointF(20, y), text);
        y += 16;
    };
    for (const DocumentBlock &b : doc.blocks) {
        if (b.kind == DocumentBlock::Kind::text)
            line(b.text);
        for (const QStringList &row : b.rows)
            line(row.join(u"  "_s));
    }
    painter.end();
    return bytes;
}

double millisOf(const std::function<void()> &work, int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
               .count() /
           rounds;
}

void report(const char *what, double goal, const PrintedDocument &doc,
            const std::function<void()> &laidOut)
{
    const double ms = millisOf(laidOut, 5);
    const double plain = millisOf([&] { benchmark::DoNotOptimize(plainPdf(doc)); }, 5);
    std::printf("%s: %.1f ms (goal %.0f ms), plain QPdfWriter %.1f ms, ratio %.1fx\n", what, ms,
                goal, plain, ms / plain);
}

void BM_Receipt(benchmark::State &state)
{
    const QJsonObject o = order(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(buildReceipt(o, {u"صيدلية الشفاء"_s, {}, {}}));
}
BENCHMARK(BM_Receipt)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_InventoryReport(benchmark::State &state)
{
    const auto doc =
        inventoryReportDocument(stockRows(500), u"صيدلية الشفاء"_s, QDateTime::currentDateTime(), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(renderPdf(doc));
}
BENCHMARK(BM_InventoryReport)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    loadDocumentFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const ReceiptPharmacy shifa{u"صيدلية الشفاء"_s, u"شارع عمر المختار، طرابلس"_s,
                                u"+218 91 234 5678"_s};
    for (Paper paper : {Paper::a4, Paper::roll80}) {
        for (int lines : {20, 200}) {
            const QJsonObject o = order(lines);
            const auto doc = receiptDocument(o, shifa, paper);
            const std::string what = "buildReceipt " + std::to_string(lines) + " lines" +
                                     (paper == Paper::a4 ? "" : " on the 80 mm roll");
            report(what.c_str(), lines == 20 ? 50 : 300, doc,
                   [&] { benchmark::DoNotOptimize(buildReceipt(o, shifa, paper)); });
        }
    }
    const auto inventory =
        inventoryReportDocument(stockRows(500), u"صيدلية الشفاء"_s, QDateTime::currentDateTime(), true);
    report("inventory report 500 rows", 500, inventory,
           [&] { benchmark::DoNotOptimize(renderPdf(inventory)); });
    return 0;
}
