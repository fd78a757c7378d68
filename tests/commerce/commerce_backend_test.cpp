// The finance screen, the sales summary, the charts and the CSV export against the local back
// end over HTTPS: the figures shown equal the back end's own records, and every exported table
// reads back through Python's csv module.
#include "commerce/finance_lines.h"
#include "commerce/finance_screen.h"
#include "dialogs/export_dialog.h"
#include "features/report_charts.h"
#include "rules/csv_export.h"
#include "workspace/csv_file_export.h"
#include "rules/millis.h"
#include "rules/sales_summary.h"
#include "support/csv_check.h"
#include "support/event_loop.h"
#include "support/online_workspace.h"
#include "support/wine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <map>

using namespace selvaro;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using commerce::CsvExport;
using commerce::CsvExportResult;
using commerce::Millis;
using test::waitUntil;

namespace {

using Rows = QList<QJsonObject>;

Rows rowsOf(const QJsonObject &reply)
{
    Rows rows;
    for (const QJsonValue &v : reply.value(u"rows").toArray())
        rows.append(v.toObject());
    return rows;
}

// The back end's commission on the net amount of a pickup: 3 %, rounded to the thousandth.
Millis commissionOn(Millis net)
{
    return net <= 0 ? 0 : (net * 30 + 500) / 1000;
}

Millis totalMillisOf(const QJsonObject &order)
{
    return commerce::dinarsToMillis(order.value(u"totalPrice")).value_or(0);
}

} // namespace

class CommerceBackend : public test::OnlineWorkspaceTest
{
protected:
    CommerceBackend() { timings = Timings{}; } // the program's own durations

    void switchTo(const QString &pharmacy)
    {
        OnlineWorkspaceTest::switchTo(pharmacy);
        ASSERT_FALSE(ws->finance().isEmpty());
    }

    Rows records(const char *kind)
    {
        return rowsOf(backend().admin(
            "GET", u"records?kind=%1&pharmacyId=%2"_s.arg(QLatin1String(kind), ws->pharmacyId())));
    }

    QJsonObject read(const QString &path, api::Query query = {})
    {
        return QCoro::waitFor(gateway->get(path, ws->pharmacyId(), std::move(query)));
    }

    // Every row of a paged read, page after page.
    Rows allPages(const QString &path, api::Query query = {})
    {
        return test::allPages(*gateway, ws->pharmacyId(), path, std::move(query));
    }

    QJsonObject act(const QString &action, QJsonObject body)
    {
        body[u"requestId"_s] = QUuid::createUuid().toString(QUuid::WithoutBraces);
        return QCoro::waitFor(gateway->post(action, ws->pharmacyId(), body));
    }

    CsvExportResult exportTo(const commerce::CsvTable &table, const QString &file,
                             const std::function<void(CsvExport &, int pages)> &onPage = {})
    {
        CsvExport job(*gateway, ws->pharmacyId(), table, file);
        QObject::connect(&job, &CsvExport::progressed, [&](int, int pages) {
            if (onPage)
                onPage(job, pages);
        });
        return QCoro::waitFor(job.run());
    }

    QTemporaryDir dir;
};

TEST_F(CommerceBackend, FinanceFiguresEqualTheBackEndsOwnRecords)
{
    Rows completed;
    for (const QJsonObject &o : records("order")) {
        if (o.value(u"status").toString() == u"completed")
            completed.append(o);
    }
    ASSERT_GT(completed.size(), 1000); // the year of history
    Millis commission = 0;
    for (const QJsonObject &o : completed)
        commission += commissionOn(totalMillisOf(o) - commerce::millisOr0(o, u"returnedMillis"));
    Millis paid = 0;
    const Rows payments = records("payment");
    for (const QJsonObject &p : payments)
        paid += commerce::millisOr0(p, u"amountMillis");
    const Rows cashReturns = records("cash_return");

    commerce::FinanceScreen screen(*ws, SystemClock::instance());
    screen.resize(1100, 800);
    screen.show();
    EXPECT_EQ(screen.findChild<QLabel *>(u"commissionDue"_s)->text(),
              commerce::moneyText(std::max<Millis>(0, commission - paid)));
    EXPECT_EQ(screen.findChild<QLabel *>(u"legacyBalance"_s)->text(),
              u"الرصيد السابق منفصل: 12.500 د.ل"_s);

    // The latest 50 settlements, newest first, each with its amounts; the note says so.
    const auto &lines = screen.settlementsView()->linesModel()->lines();
    ASSERT_EQ(lines.size(), 50);
    for (int i = 0; i < 50; ++i) {
        const QJsonObject &o = completed[i];
        const Millis total = totalMillisOf(o);
        const Millis returned = commerce::millisOr0(o, u"returnedMillis");
        EXPECT_EQ(lines[i].title, u"طلب "_s + o.value(u"id").toString());
        EXPECT_EQ(lines[i].subtitle, u"المبيعات "_s + commerce::moneyText(total) +
                                         u" • المرتجعات "_s + commerce::moneyText(returned));
        EXPECT_EQ(lines[i].trailing,
                  u"العمولة "_s + commerce::moneyText(commissionOn(total - returned)));
    }
    EXPECT_TRUE(screen.findChild<QLabel *>(u"settlementsMoreNote"_s)->isVisible());
    EXPECT_EQ(screen.returnsView()->linesModel()->lines().size(), cashReturns.size());
    EXPECT_EQ(screen.paymentsView()->linesModel()->lines().size(), payments.size());
    Millis returnedShown = 0;
    for (const QJsonObject &r : rowsOf(ws->finance().value(u"returns").toObject()))
        returnedShown += commerce::millisOr0(r, u"returnMillis");
    Millis returnedStored = 0;
    for (const QJsonObject &r : cashReturns)
        returnedStored += commerce::millisOr0(r, u"returnMillis");
    EXPECT_EQ(returnedShown, returnedStored);
}

TEST_F(CommerceBackend, SalesSummaryOf30And366DaysEqualsTheReportsOwnTotals)
{
    switchTo(backend().pharmacyId(0, 1)); // a year under the report's record limit
    const Rows orders = records("order");
    const Rows cashReturns = records("cash_return");
    for (int days : {30, 366}) {
        const QJsonObject report = read(u"sales-report"_s, {{u"days"_s, QString::number(days)}});
        ASSERT_FALSE(report.value(u"truncated").toBool()) << days;
        const QString since = report.value(u"since").toString();
        // The back end's own records for the period, summed here.
        qint64 count = 0, total = 0, done = 0, cancelled = 0;
        Millis gross = 0, refunds = 0, commission = 0, reversed = 0;
        for (const QJsonObject &o : orders) {
            const QString status = o.value(u"status").toString();
            if (o.value(u"createdAt").toString().left(10) >= since) {
                ++total;
                done += status == u"completed";
                cancelled += status == u"cancelled" || status == u"not_found";
            }
            if (status == u"completed" && o.value(u"completedAt").toString().left(10) >= since) {
                ++count;
                gross += totalMillisOf(o);
                commission += commissionOn(totalMillisOf(o));
            }
        }
        for (const QJsonObject &r : cashReturns) {
            if (r.value(u"createdAt").toString().left(10) >= since) {
                refunds += commerce::millisOr0(r, u"returnMillis");
                reversed += commissionOn(commerce::millisOr0(r, u"returnMillis"));
            }
        }
        ASSERT_GT(count, 0) << days;
        const auto values = commerce::salesSummaryValues(report);
        EXPECT_EQ(values[0].second, QString::number(total)) << days;
        EXPECT_EQ(values[1].second, QString::number(done)) << days;
        EXPECT_EQ(values[2].second, QString::number(cancelled)) << days;
        EXPECT_EQ(values[3].second, QString::number(total - done - cancelled)) << days;
        EXPECT_EQ(values[4].second, commerce::percentText(done, total) + u'%') << days;
        EXPECT_EQ(values[5].second, commerce::moneyText(commerce::roundedDivide(gross, count)))
            << days;
        EXPECT_EQ(values[6].second, commerce::moneyText(gross - refunds - commission + reversed))
            << days;

        // The charts plot every day of the period and the table lists them.
        features::ReportCharts charts(report);
        charts.resize(1200, 900);
        charts.show();
        ASSERT_NE(charts.lineChart(), nullptr);
        EXPECT_EQ(charts.lineChart()->days().size(), days);
        EXPECT_EQ(charts.dailyTable()->model()->rowCount(), days);
        Millis plotted = 0;
        for (const auto &day : charts.lineChart()->days())
            plotted += day.gross;
        EXPECT_EQ(plotted, gross) << days;
    }
}

TEST_F(CommerceBackend, ExportedTablesReadBackWithEveryPageAndArabicIntact)
{
    SELVARO_SKIP_UNDER_WINE("Wine cannot start a Linux program (python3 reads the CSV back) from a Windows one");
    switchTo(backend().pharmacyId(0, 1));
    // A pharmacist may type anything as a receipt reference: a formula, a comma, quotes.
    QString orderId;
    for (const QJsonObject &o : records("order")) {
        if (o.value(u"status").toString() == u"completed" &&
            commerce::millisOr0(o, u"returnedMillis") == 0 &&
            o.value(u"schemaVersion").toInt() == 2 &&
            o.value(u"activeReturnRequestId").toString().isEmpty()) {
            orderId = o.value(u"id").toString();
            break;
        }
    }
    ASSERT_FALSE(orderId.isEmpty());
    const QJsonArray items{QJsonObject{{u"lineId"_s, u"L1"_s}, {u"quantity"_s, 1}}};
    const QString rid =
        act(u"return-request"_s,
            {{u"orderId"_s, orderId}, {u"items"_s, items}, {u"reason"_s, u"العبوة تالفة"_s}})
            .value(u"returnRequestId")
            .toString();
    act(u"return-review"_s,
        {{u"orderId"_s, orderId}, {u"returnRequestId"_s, rid}, {u"status"_s, u"approved"_s}});
    QString code;
    for (const QJsonObject &c : rowsOf(backend().admin("GET", u"codes?orderId="_s + orderId))) {
        if (c.value(u"kind").toString() == u"return")
            code = c.value(u"code").toString();
    }
    const QString reference = u"=HYPERLINK(\"http://x.example\",\"إيصال, رقم 1\")"_s;
    act(u"return"_s, {{u"orderId"_s, orderId},
                      {u"returnRequestId"_s, rid},
                      {u"items"_s, items},
                      {u"refundConfirmed"_s, true},
                      {u"refundChannel"_s, u"cash"_s},
                      {u"receiptReference"_s, reference},
                      {u"otpCode"_s, code}});

    struct Case {
        commerce::CsvTable table;
        QList<int> amounts;
    };
    for (const Case &c :
         {Case{commerce::settlementsTable(), {4, 5, 6}}, Case{commerce::cashReturnsTable(), {4}},
          Case{commerce::paymentsTable(), {2}}, Case{commerce::dailySalesTable(366), {2, 3, 4}}}) {
        // Settlements are compared with the stored orders themselves; the other tables with
        // a page walk of their own read.
        Rows rows;
        if (c.table.path == u"settlements") {
            for (const QJsonObject &o : records("order")) {
                if (o.value(u"status").toString() != u"completed")
                    continue;
                const Millis total = totalMillisOf(o);
                const Millis returned = commerce::millisOr0(o, u"returnedMillis");
                rows.append({{u"orderId"_s, o.value(u"id")},
                             {u"patientName"_s, o.value(u"patientName")},
                             {u"completedAt"_s, o.value(u"completedAt")},
                             {u"paymentChannel"_s, o.value(u"paymentChannel")},
                             {u"totalMillis"_s, total},
                             {u"returnedMillis"_s, returned},
                             {u"commissionMillis"_s, commissionOn(total - returned)}});
            }
        } else if (c.table.path == u"sales-report") {
            // One answer: the days of the period, no further page.
            for (const QJsonValue &day :
                 read(c.table.path, c.table.query).value(u"daily").toArray())
                rows.append(day.toObject());
            EXPECT_EQ(rows.size(), 366);
        } else {
            rows = allPages(c.table.path, c.table.query);
        }
        ASSERT_FALSE(rows.isEmpty()) << qPrintable(c.table.path);
        const QString file = dir.filePath(c.table.path + u".csv"_s);
        int pages = 0;
        const CsvExportResult result =
            exportTo(c.table, file, [&](CsvExport &, int p) { pages = p; });
        ASSERT_EQ(result.outcome, CsvExportResult::Outcome::saved) << qPrintable(result.message);
        EXPECT_EQ(result.rows, rows.size());
        EXPECT_EQ(pages, c.table.path == u"sales-report" ? 1 : (rows.size() + 24) / 25)
            << qPrintable(c.table.path); // pages of 25
        QList<QStringList> expected = test::cellsOf(c.table, rows);
        if (c.table.path == u"returns") {
            EXPECT_EQ(expected.first()[1], reference);
            expected.first()[1] = u'\'' + reference; // written as text, not as a formula
        }
        test::expectCsv(file, c.table, expected, c.amounts);
    }
}

TEST_F(CommerceBackend, ACancelledOrFailedExportLeavesNoFile)
{
    const QString file = dir.filePath(u"settlements.csv"_s);
    const CsvExportResult cancelled =
        exportTo(commerce::settlementsTable(), file, [](CsvExport &job, int) { job.cancel(); });
    EXPECT_EQ(cancelled.outcome, CsvExportResult::Outcome::cancelled);
    EXPECT_FALSE(QFile::exists(file));

    backend().admin("POST", u"faults/path"_s,
                    {{u"path"_s, u"settlements"_s},
                     {u"status"_s, 500},
                     {u"code"_s, u"internal"_s},
                     {u"times"_s, 3}});
    const CsvExportResult failed = exportTo(commerce::settlementsTable(), file);
    EXPECT_EQ(failed.outcome, CsvExportResult::Outcome::failed);
    EXPECT_FALSE(failed.message.isEmpty());
    EXPECT_TRUE(failed.locksWorkspace); // the back end broke down, as for any desk read
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    backend().admin("POST", u"faults/clear"_s);
    backend().admin("POST", u"faults/path"_s,
                    {{u"path"_s, u"payments"_s},
                     {u"status"_s, 404},
                     {u"code"_s, u"not-found"_s},
                     {u"times"_s, 1}});
    const CsvExportResult missing = exportTo(commerce::paymentsTable(), file);
    EXPECT_EQ(missing.outcome, CsvExportResult::Outcome::failed);
    EXPECT_FALSE(missing.locksWorkspace);
    EXPECT_FALSE(QFile::exists(file));

    const CsvExportResult nowhere =
        exportTo(commerce::paymentsTable(), u"/proc/self/payments.csv"_s);
    EXPECT_EQ(nowhere.outcome, CsvExportResult::Outcome::failed);
    EXPECT_EQ(nowhere.message, CsvExport::unwritableText());
}

TEST_F(CommerceBackend, TheFinanceScreensExportButtonSavesTheWholeTable)
{
    const QString file = dir.filePath(u"payments.csv"_s);
    QString suggested;
    commerce::FinanceScreen screen(*ws, SystemClock::instance(), nullptr,
                                   [&](QWidget *, const QString &name) {
                                       suggested = name;
                                       return file;
                                   });
    screen.resize(1100, 800);
    screen.show();
    auto *button = screen.findChild<QPushButton *>(u"exportPayments"_s);
    ASSERT_TRUE(button && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    dialogs::ExportDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = screen.findChild<dialogs::ExportDialog *>();
        return dialog && dialog->result().has_value();
    }));
    EXPECT_FALSE(button->isEnabled()); // one export at a time
    EXPECT_EQ(dialog->result()->outcome, CsvExportResult::Outcome::saved);
    EXPECT_EQ(dialog->statusText(), CsvExport::savedText(int(allPages(u"payments"_s).size())));
    EXPECT_TRUE(suggested.startsWith(u"selvaro-commission-receipts-"_s) &&
                suggested.endsWith(u".csv"_s));
    EXPECT_TRUE(QFile::exists(file));
    QTest::mouseClick(dialog->findChild<QPushButton *>(u"exportClose"_s), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return button->isEnabled(); }));
}
