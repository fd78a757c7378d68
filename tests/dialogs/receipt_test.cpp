// The printed receipt and reports: their PDF read back with poppler (text in reading order,
// fonts embedded, A4 pages), and the print jobs against the local back end with the checks
// that stop them when the desk goes offline or another pharmacy is chosen.
#include "common/api_failure.h"
#include "common/json_fields.h"
#include "desk/desk_backend_fixture.h"
#include "dialogs/document_layout.h"
#include "dialogs/print_preview_dialog.h"
#include "dialogs/receipt.h"
#include "pdf_text.h"
#include "rules/order_format.h"
#include "support/wine.h"

#include <QDir>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

#if !defined(Q_OS_WIN)
#include <unistd.h>
#endif

using namespace selvaro;
using namespace selvaro::commerce;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using test::readingText;
using test::squeezed;
using test::waitUntil;

namespace {

QJsonObject receiptOrder(int lines, int nameLength)
{
    QJsonArray items;
    for (int i = 0; i < lines; ++i) {
        QString name = u"Item-%1 دواء"_s.arg(i, 4, 10, QChar(u'0'));
        while (name.size() < nameLength)
            name += u" Panadol بانادول"_s;
        items.append(QJsonObject{{u"name"_s, name.left(std::max<int>(nameLength, 14))},
                                 {u"quantity"_s, 2},
                                 {u"price"_s, 3.5}});
    }
    return {{u"id"_s, u"ord-42"_s},        {u"status"_s, u"completed"_s},
            {u"patientName"_s, u"سالم"_s}, {u"paymentChannel"_s, u"card"_s},
            {u"items"_s, items},           {u"totalPrice"_s, 7},
            {u"completedAt"_s, u"2027-01-02T08:52:00Z"_s}};
}

const ReceiptPharmacy kShifa{u"صيدلية الشفاء"_s, u"شارع عمر المختار، طرابلس"_s,
                             u"+218 91 234 5678"_s};

// Positions of each text in order; -1 where one is missing or out of order.
bool inOrder(const QString &text, const QStringList &parts, QString *missing)
{
    qsizetype at = 0;
    for (const QString &part : parts) {
        const qsizetype found = text.indexOf(squeezed(part), at);
        if (found < 0) {
            *missing = part;
            return false;
        }
        at = found + 1;
    }
    return true;
}

// Records the jobs the print service is given and asks for the content twice, the way the
// preview dialog does (once to draw, once to print); `between` runs in between.
class RecordingPrinter final : public PrintService
{
public:
    QStringList jobs;
    QList<PrintedDocument> documents;
    std::function<void()> between;

    QCoro::Task<void> layoutPdf(QString jobName, Content content) override
    {
        jobs.append(jobName);
        PrintedDocument first = co_await content();
        documents.append(first);
        if (between)
            between();
        PrintedDocument second = co_await content();
        documents.append(second);
    }
};

// The failure's message a job ended with, none when it ended without one (the installed
// QCoro's waitFor does not carry exceptions out).
QCoro::Task<std::optional<api::ApiFailure>> failureOf(QCoro::Task<void> job)
{
    try {
        co_await std::move(job);
    } catch (const api::ApiFailure &failure) {
        co_return failure;
    }
    co_return std::nullopt;
}

} // namespace

// What a printed receipt of receiptOrder(lines, 10) with 2.500 returned must show, read back
// from its PDF: every text in reading order, both faces embedded, the paper's width, and every
// word inside its page.
void expectCompleteReceipt(const QByteArray &pdf, int lines, Paper paper)
{
    const QString text = readingText(pdf);
    ASSERT_FALSE(text.isEmpty()) << "pdftotext missing? run scripts/setup";
    QStringList parts{u"سلفارو • إيصال استلام"_s,
                      u"صيدلية الشفاء"_s,
                      u"شارع عمر المختار، طرابلس"_s,
                      u"الهاتف: +218 91 234 5678"_s,
                      u"رقم الإيصال: #ORD-42"_s,
                      u"الطلب: ord-42"_s,
                      u"تاريخ التسليم: 2027/01/02 10:52 بتوقيت ليبيا"_s,
                      u"المريض: سالم"_s,
                      u"وسيلة الدفع: بطاقة"_s,
                      u"الصنف"_s};
    for (int i = 0; i < lines; ++i)
        parts << u"Item-%1"_s.arg(i, 4, 10, QChar(u'0')) << u"3.500 د.ل"_s << u"7.000 د.ل"_s;
    parts << u"الإجمالي: 7.000 د.ل"_s << u"مرتجعات موثقة: 2.500 د.ل"_s
          << u"الدفع لدى الصيدلية • الاستلام مؤكد بالخادم"_s;
    QString missing;
    EXPECT_TRUE(inOrder(text, parts, &missing)) << qPrintable(missing) << "\n"
                                                << qPrintable(text.left(2000));
    for (int i = 0; i < lines; ++i)
        EXPECT_EQ(text.count(u"Item-%1"_s.arg(i, 4, 10, QChar(u'0'))), 1) << i;

    const QString fonts = test::popplerOutput(u"pdffonts"_s, pdf);
    for (const char *font : {"Tajawal-Regular", "Tajawal-Bold"}) {
        const auto line = fonts.split(u'\n').filter(QString::fromLatin1(font));
        ASSERT_FALSE(line.isEmpty()) << qPrintable(fonts);
        for (const QString &face : line)
            EXPECT_TRUE(face.contains(u" yes "_s)) << qPrintable(face); // embedded
    }

    const QList<test::PdfPage> pages = test::pdfPages(pdf);
    ASSERT_FALSE(pages.isEmpty());
    for (const test::PdfPage &page : pages) {
        // Qt writes the media box in whole points: A4 595 x 842, the roll 80 mm as 227.
        if (paper == Paper::a4) {
            EXPECT_EQ(page.size, QSizeF(595, 842));
        } else {
            EXPECT_NEAR(page.size.width() * 25.4 / 72, 80, 0.2);
        }
        const QRectF inside(QPointF(0, 0), page.size);
        for (const test::PdfWord &word : page.words)
            EXPECT_TRUE(inside.contains(word.box)) << qPrintable(word.text);
    }
    if (paper == Paper::roll80) {
        EXPECT_EQ(pages.size(), 1); // one continuous slip
    }
}

TEST(ReceiptPdf, CompleteOnEitherPaper)
{
    SELVARO_SKIP_UNDER_WINE("Wine cannot start a Linux program (poppler's pdftotext reads the PDF back) from a Windows one");
    // A 40-line receipt: on A4 it flows over pages, on the roll it is one long slip.
    for (Paper paper : {Paper::a4, Paper::roll80}) {
        SCOPED_TRACE(paper == Paper::a4 ? "A4" : "80 mm");
        QJsonObject order = receiptOrder(40, 10);
        order[u"returnedMillis"_s] = 2500;
        expectCompleteReceipt(buildReceipt(order, kShifa, paper), 40, paper);
    }

    // No returns, and a channel outside the four: no returns line, an empty label.
    QJsonObject order = receiptOrder(2, 10);
    order[u"paymentChannel"_s] = u"voucher"_s;
    const QString plain = readingText(buildReceipt(order, {}, Paper::roll80));
    EXPECT_FALSE(plain.contains(u"مرتجعات"_s));
    EXPECT_TRUE(plain.contains(u"وسيلةالدفع"_s));
    EXPECT_FALSE(plain.contains(u"بطاقة"_s));
}

TEST(ReceiptPdf, TwoHundredLongMixedLinesFlowOverPagesWithoutLoss)
{
    SELVARO_SKIP_UNDER_WINE("Wine cannot start a Linux program (poppler's pdftotext reads the PDF back) from a Windows one");
    for (Paper paper : {Paper::a4, Paper::roll80}) {
        const QByteArray pdf = buildReceipt(receiptOrder(200, 1000), kShifa, paper);
        const QList<test::PdfPage> pages = test::pdfPages(pdf);
        if (paper == Paper::a4) {
            EXPECT_GT(pages.size(), 10);
        }
        const QString text = readingText(pdf);
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(text.count(u"Item-%1"_s.arg(i, 4, 10, QChar(u'0'))), 1) << i;
        EXPECT_TRUE(text.contains(squeezed(u"الإجمالي: 7.000 د.ل"_s)));
        for (const test::PdfPage &page : pages) {
            for (const test::PdfWord &word : page.words)
                ASSERT_TRUE(QRectF(QPointF(0, 0), page.size).contains(word.box))
                    << qPrintable(word.text);
        }
    }
}

class PrintJobs : public test::DeskBackend
{
public:
    static void SetUpTestSuite() { startBackend({.extraArgs = {u"--page-size"_s, u"100"_s}}); }
};

TEST_F(PrintJobs, ReceiptOfACompletedOrderIsPrintedFromItsFreshCopy)
{
    SELVARO_SKIP_UNDER_WINE("Wine cannot start a Linux program (poppler's pdftotext reads the PDF back) from a Windows one");
    const QString id = completedOrder();
    RecordingPrinter printer;
    EXPECT_FALSE(
        QCoro::waitFor(failureOf(printReceipt(*ws, order(id), currentPharmacyName(*ws), Paper::a4, printer))));
    ASSERT_EQ(printer.jobs, QStringList{kReceiptJobName});
    const QString text = readingText(renderPdf(printer.documents.first()));
    EXPECT_TRUE(text.contains(squeezed(u"الطلب: "_s + id))) << qPrintable(text);
    EXPECT_TRUE(text.contains(squeezed(u"وسيلة الدفع: بطاقة"_s)));
    EXPECT_TRUE(text.contains(squeezed(currentPharmacyName(*ws))));

    // A list row that says completed while the server no longer does: nothing is printed.
    QJsonObject stale = order(newOrder());
    stale[u"status"_s] = u"completed"_s;
    EXPECT_FALSE(QCoro::waitFor(failureOf(printReceipt(*ws, stale, {}, Paper::a4, printer))));
    EXPECT_EQ(printer.jobs.size(), 1);
}

TEST_F(PrintJobs, ContentAskedOfflineFailsWithTheConnectionText)
{
    const QString id = completedOrder();
    RecordingPrinter printer;
    printer.between = [&] { ws->lock(); };
    const auto failure = QCoro::waitFor(failureOf(printReceipt(*ws, order(id), {}, Paper::a4, printer)));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code(), u"connection"_s);
    EXPECT_EQ(failure->message(), kPrintNeedsServer);
}

TEST_F(PrintJobs, InventoryReportStopsAtFiveHundredRowsAndSaysItIsPartial)
{
    SELVARO_SKIP_UNDER_WINE("Wine cannot start a Linux program (poppler's pdftotext reads the PDF back) from a Windows one");
    // 320 demo items plus 880: 1,200 rows read in pages of 100.
    for (int batch = 0; batch < 18; ++batch) {
        QJsonArray items;
        for (int i = 0; i < 50 && 320 + batch * 50 + i < 1200; ++i)
            items.append(
                QJsonObject{{u"medicineName"_s, u"صنف تجريبي %1-%2"_s.arg(batch).arg(i)},
                            {u"barcode"_s, u"99%1"_s.arg(batch * 100 + i, 8, 10, QChar(u'0'))},
                            {u"stock"_s, 5},
                            {u"price"_s, 2.5},
                            {u"sellingPrice"_s, 2.5}});
        if (!items.isEmpty())
            post(u"inventory-batch"_s, {{u"items"_s, items}});
    }
    const qint64 since = backend()
                             .admin("GET", u"requests?path=inventory-report"_s)
                             .value(u"rows"_s)
                             .toArray()
                             .size();
    RecordingPrinter printer;
    EXPECT_FALSE(QCoro::waitFor(failureOf(printPharmacyReport(*ws, 30, true, printer))));
    ASSERT_EQ(printer.jobs, QStringList{kReportJobName});
    const QString text = readingText(renderPdf(printer.documents.first()));
    EXPECT_TRUE(text.contains(squeezed(u"تقرير جزئي بسبب حد السجلات، وليس إجماليًا نهائيًا."_s)))
        << qPrintable(text.left(400));
    EXPECT_TRUE(text.contains(squeezed(u"500 صنف"_s)));
    const qint64 reads = backend()
                             .admin("GET", u"requests?path=inventory-report"_s)
                             .value(u"rows"_s)
                             .toArray()
                             .size();
    EXPECT_EQ(reads - since, 5);

    // Another pharmacy chosen while the pages are read: the job ends without printing.
    backend().admin("POST", u"faults/path"_s,
                    {{u"path"_s, u"inventory-report"_s}, {u"delayMs"_s, 400}, {u"times"_s, 1}});
    const QString other = backend().pharmacyId(0, 1);
    auto job = failureOf(printPharmacyReport(*ws, 30, true, printer));
    test::spin(100ms);
    QCoro::waitFor(ws->reconnect(other));
    EXPECT_FALSE(QCoro::waitFor(std::move(job)));
    EXPECT_EQ(printer.jobs.size(), 1);
}

TEST_F(PrintJobs, SalesReportAndTheSamePharmacyCheck)
{
    SELVARO_SKIP_UNDER_WINE("Wine cannot start a Linux program (poppler's pdftotext reads the PDF back) from a Windows one");
    RecordingPrinter printer;
    EXPECT_FALSE(QCoro::waitFor(failureOf(printPharmacyReport(*ws, 30, false, printer))));
    ASSERT_EQ(printer.jobs.size(), 1);
    const QString text = readingText(renderPdf(printer.documents.first()));
    QString missing;
    // Headed with the pharmacy's name, never its id, and the Libya date of printing.
    EXPECT_FALSE(text.contains(pharmacy())) << qPrintable(text.left(300));
    EXPECT_TRUE(
        inOrder(text,
                {u"سلفارو • تقرير الاستلام والمرتجعات"_s,
                 u"الصيدلية: "_s + currentPharmacyName(*ws),
                 selvaro::libyaDate(ws->clock().now()), u"بتوقيت ليبيا"_s, u"آخر 30 يومًا"_s, u"عدد الاستلامات: "_s, u"قيمة الاستلامات: "_s,
                 u"العمولات المعكوسة: "_s, u"الأرقام اليومية • توقيت ليبيا"_s, u"صافي المقبوضات"_s},
                &missing))
        << qPrintable(missing);

    const QString other = backend().pharmacyId(0, 1);
    printer.between = [&] { QCoro::waitFor(ws->reconnect(other)); };
    const auto failure = QCoro::waitFor(failureOf(printPharmacyReport(*ws, 7, false, printer)));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message(), kPrintNeedsSamePharmacy);
}

TEST_F(PrintJobs, PreviewSavesThePdfToTheFileThePharmacistPicks)
{
    SELVARO_SKIP_UNDER_WINE("Wine cannot start a Linux program (poppler's pdftotext reads the PDF back) from a Windows one");
    const QString id = completedOrder();
    QTemporaryDir folder;
    const QString path = folder.filePath(u"receipt.pdf"_s);
    PreviewPrintService service(context.get(), [&](QWidget *, const QString &suggested) {
        EXPECT_TRUE(suggested.endsWith(u".pdf"_s));
        return path;
    });
    auto job = failureOf(printReceipt(*ws, order(id), u"صيدلية"_s, Paper::a4, service));
    auto *preview = openDialog<PrintPreviewDialog>();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->windowTitle(), kReceiptJobName);
    waitUntil([&] { return preview->preview()->pageCount() > 0; }, 5s);
    EXPECT_EQ(preview->preview()->pageCount(), 1);
    preview->findChild<QPushButton *>(u"printPreviewSave"_s)->click();
    EXPECT_FALSE(QCoro::waitFor(std::move(job)));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(readingText(saved.readAll()).contains(squeezed(u"الطلب: "_s + id)));
}

namespace {

// The print queues the test services start (scripts/with-test-services).
struct TestQueues {
    QString pdf;        // reads PDF; what it prints is written to pdfFile
    QString pdfFile;
    QString cupsPdf;    // cups-pdf's virtual printer, writing into cupsPdfOut
    QString cupsPdfOut;
    QString refusing;   // refuses every job
};

std::optional<TestQueues> testQueues()
{
    TestQueues q{qEnvironmentVariable("SELVARO_TEST_PRINT_QUEUE"),
                 qEnvironmentVariable("SELVARO_TEST_PRINT_FILE"),
                 qEnvironmentVariable("SELVARO_TEST_CUPS_PDF_QUEUE"),
                 qEnvironmentVariable("SELVARO_TEST_CUPS_PDF_OUT"),
                 qEnvironmentVariable("SELVARO_TEST_REFUSING_QUEUE")};
    if (q.pdf.isEmpty() || q.cupsPdf.isEmpty() || q.refusing.isEmpty())
        return std::nullopt;
    return q;
}

// The first PDF file the queue writes at `path` (a file, or the newest in a folder), once
// it is whole; empty when none comes.
QByteArray printedPdf(const QString &path)
{
    QByteArray bytes;
    waitUntil(
        [&] {
            QString file = path;
            if (QFileInfo(path).isDir()) {
                const auto found =
                    QDir(path).entryInfoList({u"*.pdf"_s}, QDir::Files, QDir::Time);
                file = found.isEmpty() ? QString() : found.first().filePath();
            }
            QFile f(file);
            if (file.isEmpty() || !f.open(QIODevice::ReadOnly))
                return false;
            bytes = f.readAll();
            return bytes.endsWith("%%EOF\n") || bytes.trimmed().endsWith("%%EOF");
        },
        30s);
    return bytes;
}

// The test services start print queues only when they run as root (never on Windows).
bool testServicesRunAsRoot()
{
#if defined(Q_OS_WIN)
    return false;
#else
    return geteuid() == 0;
#endif
}

void clearOutput(const TestQueues &queues)
{
    QFile::remove(queues.pdfFile);
    for (const QFileInfo &f : QDir(queues.cupsPdfOut).entryInfoList(QDir::Files))
        QFile::remove(f.filePath());
}

} // namespace

#define REQUIRE_TEST_QUEUES(queues)                                                            \
    const auto queues = testQueues();                                                          \
    if (!queues) {                                                                             \
        if (qEnvironmentVariableIsSet("SELVARO_TEST_SERVICES") && testServicesRunAsRoot())     \
            FAIL() << "the test print queues are missing (scripts/with-test-services)";        \
        GTEST_SKIP() << "no test print queues (scripts/with-test-services as root starts them)"; \
    }

TEST_F(PrintJobs, ReceiptGoesThroughTheSystemsPrintQueueOnEitherPaper)
{
    REQUIRE_TEST_QUEUES(queues);
    const QString id = completedOrder();
    const QJsonObject fresh = order(id);
    const auto handedOver = desk::parseTimestamp(fresh.value(u"completedAt"_s));
    ASSERT_TRUE(handedOver.has_value());
    const QString phone = textOf(ws->profile(), u"phone"_s);
    ASSERT_FALSE(phone.isEmpty());
    const QPageSize roll(QSizeF(80, 200), QPageSize::Millimeter, u"Roll 80 mm"_s,
                         QPageSize::ExactMatch);
    struct Case {
        const char *name;
        QString queue;
        QPageSize pageSize; // as the print dialog sets it
        QString output;
        bool readsText;     // cups-pdf goes through PostScript, which keeps no text
    };
    const Case cases[] = {
        {"A4, a queue that reads PDF", queues->pdf, QPageSize(QPageSize::A4), queues->pdfFile,
         true},
        {"a roll chosen in the dialog", queues->pdf, roll, queues->pdfFile, true},
        {"a roll through cups-pdf", queues->cupsPdf, roll, queues->cupsPdfOut, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearOutput(*queues);
        PreviewPrintService service(context.get(), {}, [&](QWidget *, QPrinter &printer) {
            printer.setPrinterName(c.queue);
            printer.setPageSize(c.pageSize);
            return true;
        });
        auto job = failureOf(printReceipt(*ws, fresh, currentPharmacyName(*ws), Paper::a4, service));
        auto *preview = openDialog<PrintPreviewDialog>();
        ASSERT_TRUE(preview);
        preview->findChild<QPushButton *>(u"printPreviewPrint"_s)->click();
        EXPECT_FALSE(QCoro::waitFor(std::move(job)));

        const QByteArray pdf = printedPdf(c.output);
        ASSERT_FALSE(pdf.isEmpty()) << "the queue printed nothing";
        const bool onRoll = c.pageSize.id() != QPageSize::A4;
        const QList<test::PdfPage> pages = test::pdfPages(pdf);
        ASSERT_EQ(pages.size(), 1);
        if (onRoll) {
            EXPECT_NEAR(pages.first().size.width() * 25.4 / 72, 80, 0.5);
        } else {
            EXPECT_EQ(pages.first().size, QSizeF(595, 842));
        }
        const QString fonts = test::popplerOutput(u"pdffonts"_s, pdf);
        const QStringList tajawal = fonts.split(u'\n').filter(u"Tajawal"_s);
        ASSERT_FALSE(tajawal.isEmpty()) << qPrintable(fonts);
        for (const QString &face : tajawal)
            EXPECT_TRUE(face.contains(u" yes "_s)) << qPrintable(face); // embedded
        if (!c.readsText)
            continue;
        QString missing;
        EXPECT_TRUE(inOrder(
            readingText(pdf),
            {u"سلفارو • إيصال استلام"_s, currentPharmacyName(*ws), u"الهاتف: "_s + phone,
             u"رقم الإيصال: "_s + desk::alertOrderCode(id), u"الطلب: "_s + id,
             u"تاريخ التسليم: "_s + selvaro::libyaDateTime(*handedOver) + u" بتوقيت ليبيا"_s,
             u"وسيلة الدفع: بطاقة"_s, u"بانادول 500"_s, u"4.500 د.ل"_s, u"13.500 د.ل"_s,
             u"Amoxil 250mg"_s, u"4.500 د.ل"_s, u"9.000 د.ل"_s, u"الإجمالي: 22.500 د.ل"_s},
            &missing))
            << qPrintable(missing) << "\n"
            << qPrintable(readingText(pdf));
        for (const test::PdfWord &word : pages.first().words)
            EXPECT_TRUE(QRectF(QPointF(0, 0), pages.first().size).contains(word.box))
                << qPrintable(word.text);
    }
}

TEST_F(PrintJobs, ARefusedQueueLeavesAnArabicMessageAndNothingPrinted)
{
    REQUIRE_TEST_QUEUES(queues);
    clearOutput(*queues);
    PreviewPrintService service(context.get(), {}, [&](QWidget *, QPrinter &printer) {
        printer.setPrinterName(queues->refusing);
        return true;
    });
    auto job = failureOf(printReceipt(*ws, order(completedOrder()), {}, Paper::a4, service));
    auto *preview = openDialog<PrintPreviewDialog>();
    ASSERT_TRUE(preview);
    auto *error = preview->findChild<QLabel *>(u"printPreviewError"_s);
    auto *print = preview->findChild<QPushButton *>(u"printPreviewPrint"_s);
    print->click();
    EXPECT_TRUE(waitUntil([&] { return error->text().contains(queues->refusing); }, 20s))
        << qPrintable(error->text());
    EXPECT_TRUE(error->text().startsWith(u"تعذرت الطباعة"_s)) << qPrintable(error->text());
    EXPECT_TRUE(error->isVisible());
    // The preview stays, ready for another printer; nothing counts as printed.
    EXPECT_FALSE(preview->closing());
    EXPECT_FALSE(preview->printed());
    EXPECT_TRUE(print->isEnabled());
    preview->findChild<QPushButton *>(u"printPreviewBack"_s)->click();
    EXPECT_FALSE(QCoro::waitFor(std::move(job)));
    test::spin(500ms);
    EXPECT_TRUE(QDir(queues->cupsPdfOut).entryList(QDir::Files).isEmpty());
}
