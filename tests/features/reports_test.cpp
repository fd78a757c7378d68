// The reports and returns sections against the local back end: the inventory report filtered
// by each signal over more and more pages, the sales panel showing the back end's own figures
// for each period, the returns of every source a page at a time, a return recorded from the
// section reaching the server once, the policy message for an older order, and both tables
// exported to CSV files that Python's csv module reads back.
#include "dialogs/export_dialog.h"
#include "dialogs/print_service.h"
#include "dialogs/return_dialog.h"
#include "features/pharmacy_features.h"
#include "features/report_charts.h"
#include "features/sales_summary.h"
#include "rules/csv_export.h"
#include "rules/report_rules.h"
#include "rules/sales_summary.h"
#include "support/csv_check.h"
#include "support/event_loop.h"
#include "support/online_workspace.h"
#include "support/wine.h"
#include "ui/record_rows.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using namespace selvaro::inventory;
using selvaro::test::waitUntil;

namespace {

// Takes the print jobs instead of the preview dialog and keeps the first text of each document.
class RecordingPrinter final : public selvaro::commerce::PrintService
{
public:
    QStringList headings;

    QCoro::Task<void> layoutPdf(QString, Content content) override
    {
        const selvaro::commerce::PrintedDocument document = co_await content();
        headings.append(document.blocks.isEmpty() ? QString() : document.blocks.first().text);
    }
};

class ReportsTest : public selvaro::test::OnlineWorkspaceTest
{
protected:
    std::unique_ptr<PharmacyFeatures> open(const QString &section)
    {
        auto screen = std::make_unique<PharmacyFeatures>(*ws, services->services, section);
        screen->resize(1100, 900);
        screen->show();
        EXPECT_TRUE(idle(*screen));
        return screen;
    }
    static bool idle(PharmacyFeatures &s)
    {
        return waitUntil([&] {
            return !s.loading() && (!s.rows().isEmpty() || s.report() || !s.errorText().isEmpty());
        });
    }
    static const selvaro::ui::RowViewModel &model(PharmacyFeatures &s)
    {
        return *qobject_cast<selvaro::ui::RowViewModel *>(
            s.findChild<QListView *>(s.section() + u"List"_s)->model());
    }
    static QStringList ids(const QList<QJsonObject> &rows)
    {
        QStringList out;
        for (const QJsonObject &r : rows)
            out << r.value("id"_L1).toVariant().toString();
        return out;
    }
    QJsonObject read(const QString &path, const selvaro::api::Query &query = {})
    {
        return QCoro::waitFor(gateway->get(path, ws->pharmacyId(), query));
    }
    QList<QJsonObject> all(const QString &path, const selvaro::api::Query &query = {})
    {
        return selvaro::test::allPages(*gateway, ws->pharmacyId(), path, query);
    }
    template<class Dialog> static Dialog *openDialog()
    {
        Dialog *found = nullptr;
        waitUntil([&] {
            for (auto *d : selvaro::ui::openBusinessDialogs())
                found = found ? found : qobject_cast<Dialog *>(d);
            return found != nullptr;
        });
        return found;
    }
    // Exports the screen's table to a file and waits for the outcome.
    std::optional<selvaro::commerce::CsvExportResult> exportFrom(PharmacyFeatures &screen,
                                                                 const QString &file)
    {
        screen.setSavePathChooser([file](QWidget *, const QString &) { return file; });
        screen.exportTable();
        selvaro::dialogs::ExportDialog *dialog = nullptr;
        if (!waitUntil(
                [&] {
                    dialog = screen.findChild<selvaro::dialogs::ExportDialog *>();
                    return dialog && dialog->result().has_value();
                },
                20s))
            return std::nullopt;
        const auto result = dialog->result();
        dialog->findChild<QPushButton *>(u"exportClose"_s)->click();
        waitUntil([&] { return !screen.exporting(); });
        return result;
    }

    QTemporaryDir dir;
};

TEST_F(ReportsTest, TheInventoryReportFiltersByEachSignalAndItsCountsGrowWithPages)
{
    auto screen = open(u"reports"_s);
    ASSERT_EQ(screen->endpoint(), u"inventory-report"_s);
    ASSERT_FALSE(screen->nextCursor().isEmpty()) << "the demo stock spans several pages";
    const qsizetype firstPage = screen->rows().size();
    auto *more = screen->findChild<QPushButton *>(u"reportsMore"_s);
    ASSERT_TRUE(more && more->isVisible());
    more->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->loading() && screen->rows().size() > firstPage; }));
    const QStringList loaded = ids(screen->rows());
    EXPECT_EQ(loaded.size(), QSet<QString>(loaded.begin(), loaded.end()).size());

    auto chips = screen->findChildren<QPushButton *>(u"reportsFilter"_s);
    ASSERT_EQ(chips.size(), 8);
    EXPECT_EQ(chips[0]->text(), u"الكل ("_s + QString::number(screen->rows().size()) + u')');
    int signalsSeen = 0;
    for (int i = 0; i < kSignalFilterCount; ++i) {
        const QString signal = inventorySignals().at(i).value;
        SCOPED_TRACE(qPrintable(signal));
        chips[i + 1]->click();
        EXPECT_EQ(screen->reportFilter(), signal);
        const QList<QJsonObject> shown = screen->shownRows();
        for (const QJsonObject &row : shown)
            EXPECT_TRUE(signalFlags(row).contains(signal));
        qsizetype expected = 0;
        for (const QJsonObject &row : screen->rows())
            expected += signalFlags(row).contains(signal);
        EXPECT_EQ(shown.size(), expected);
        EXPECT_EQ(model(*screen).rows().size(), shown.size());
        EXPECT_EQ(chips[i + 1]->text(),
                  inventorySignals().at(i).label + u" ("_s + QString::number(expected) + u')');
        signalsSeen += expected > 0;
        for (qsizetype r = 0; r < shown.size(); ++r) {
            const QStringList &lines = model(*screen).rows().at(r).lines;
            EXPECT_EQ(lines.value(0), reportStockLine(shown[r]));
            EXPECT_EQ(lines.contains(expiredNote()), signalFlags(shown[r]).contains(u"expired"_s));
        }
    }
    EXPECT_GE(signalsSeen, 5) << "the demo stock carries most signals";
    // Filtering reads nothing: the rows stay those loaded.
    EXPECT_EQ(ids(screen->rows()), loaded);
}

TEST_F(ReportsTest, TheSalesPanelShowsTheBackEndsFiguresForEachPeriodAndBackResetsTheFilter)
{
    auto screen = open(u"reports"_s);
    screen->setReportFilter(u"low"_s);
    screen->findChild<QPushButton *>(u"reportsSalesMode"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->loading() && screen->report(); }));
    EXPECT_EQ(screen->endpoint(), u"sales-report"_s);
    auto *period = screen->findChild<QComboBox *>(u"reportsPeriod"_s);
    ASSERT_TRUE(period->isVisible());
    EXPECT_FALSE(screen->findChild<QPushButton *>(u"reportsMore"_s)->isVisible());

    for (int days : {30, 7, 366}) {
        SCOPED_TRACE(days);
        if (days != 30) {
            screen->setDays(days);
            ASSERT_TRUE(waitUntil([&] {
                return !screen->loading() && screen->report() &&
                       screen->report()->value("days"_L1).toInt() == days;
            }));
        }
        const QJsonObject own = read(u"sales-report"_s, {{u"days"_s, QString::number(days)}});
        QWidget *panel = screen->salesPanel();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->findChild<QLabel *>(u"salesPolicy"_s)->text(), salesPolicyLine(own));
        EXPECT_EQ(panel->findChild<QLabel *>(u"salesPartial"_s) != nullptr, reportTruncated(own));
        QStringList summary;
        for (const auto &[label, value] : selvaro::commerce::salesSummaryValues(own))
            summary << value;
        EXPECT_EQ(panel->findChild<selvaro::commerce::SalesSummary *>()->values(), summary);
        QStringList amounts;
        for (const AmountCard &card : salesAmountCards(own))
            amounts << card.amount;
        auto *cards = panel->findChild<selvaro::commerce::FigureCards *>(u"salesAmounts"_s);
        ASSERT_TRUE(cards);
        EXPECT_EQ(cards->values(), amounts);
        auto *charts = panel->findChild<selvaro::commerce::ReportCharts *>();
        ASSERT_TRUE(charts);
        EXPECT_EQ(charts->lineChart() != nullptr, !own.value("daily"_L1).toArray().isEmpty());
    }

    screen->findChild<QPushButton *>(u"reportsInventoryMode"_s)->click();
    EXPECT_EQ(screen->reportFilter(), u"all"_s);
    EXPECT_FALSE(screen->salesPanel() && screen->salesPanel()->isVisible());
    ASSERT_TRUE(idle(*screen));
    EXPECT_EQ(screen->endpoint(), u"inventory-report"_s);
    EXPECT_EQ(screen->shownRows().size(), screen->rows().size());
}

TEST_F(ReportsTest, EveryReturnsSourceReadsItsRowsAPageAtATime)
{
    auto screen = open(u"returns"_s);
    EXPECT_EQ(screen->source(), u"requests"_s);
    auto *legacyNote = screen->findChild<QLabel *>(u"returnsLegacyNote"_s);
    auto *sourceBox = screen->findChild<QComboBox *>(u"returnsSource"_s);
    for (const QString &source : {u"requests"_s, u"cash"_s, u"legacy"_s}) {
        SCOPED_TRACE(qPrintable(source));
        screen->setSource(source);
        ASSERT_TRUE(idle(*screen));
        EXPECT_EQ(sourceBox->currentData().toString(), source);
        EXPECT_EQ(legacyNote->isVisible(), source == "legacy"_L1);
        while (!screen->nextCursor().isEmpty()) {
            const qsizetype before = screen->rows().size();
            screen->load(true);
            ASSERT_TRUE(waitUntil([&] { return !screen->loading(); }));
            ASSERT_GT(screen->rows().size(), before);
        }
        const QString path = source == "requests"_L1 ? u"return-requests"_s : u"returns"_s;
        const QList<QJsonObject> own = all(path, {{u"source"_s, source}});
        EXPECT_EQ(ids(screen->rows()), ids(own));
        ASSERT_EQ(model(*screen).rows().size(), own.size());
        for (qsizetype r = 0; r < own.size(); ++r) {
            EXPECT_EQ(model(*screen).rows().at(r).title, returnRowTitle(own[r]));
            EXPECT_EQ(model(*screen).rows().at(r).lines, returnRowLines(own[r], source));
        }
    }
}

TEST_F(ReportsTest, AReturnRecordedFromTheSectionReachesTheServerOnce)
{
    // A completed current order with nothing returned yet and no open request, and a completed
    // order of the older schema.
    QSet<QString> requested;
    for (const QJsonObject &r : all(u"return-requests"_s))
        requested.insert(r.value("orderId"_L1).toString());
    QString id;
    QString legacyId;
    QString cursor;
    for (int page = 0; page < 200 && (id.isEmpty() || legacyId.isEmpty()); ++page) {
        selvaro::api::Query query{{u"status"_s, u"completed"_s}};
        if (!cursor.isEmpty())
            query.append({u"cursor"_s, cursor});
        const QJsonObject answer = read(u"orders"_s, query);
        for (const QJsonValue &v : answer.value("rows"_L1).toArray()) {
            const QJsonObject order = v.toObject();
            if (order.value("status"_L1).toString() != "completed"_L1)
                continue;
            if (order.value("schemaVersion"_L1).toInt() != 2) {
                if (legacyId.isEmpty())
                    legacyId = order.value("id"_L1).toString();
            } else if (id.isEmpty() && !requested.contains(order.value("id"_L1).toString()) &&
                       order.value("returnedMillis"_L1).toInteger() == 0 &&
                       !order.value("items"_L1).toArray().isEmpty()) {
                id = order.value("id"_L1).toString();
            }
        }
        cursor = answer.value("nextCursor"_L1).toString();
        if (cursor.isEmpty())
            break;
    }
    ASSERT_FALSE(id.isEmpty());
    auto screen = open(u"returns"_s);
    const auto requestsFor = [&] {
        int n = 0;
        for (const QJsonObject &r : all(u"return-requests"_s))
            n += r.value("orderId"_L1).toString() == id;
        return n;
    };
    ASSERT_EQ(requestsFor(), 0);

    // An unknown order is an error under the controls, not a lock.
    screen->openReturnOrder(u"no-such-order"_s);
    ASSERT_TRUE(waitUntil([&] { return !screen->errorText().isEmpty(); }));
    EXPECT_EQ(ws->phase(), selvaro::workspace::ConnectionPhase::online);

    auto *field = screen->findChild<QLineEdit *>(u"returnsOrder"_s);
    field->setText(u"  "_s + id + u" "_s);
    screen->findChild<QToolButton *>(u"returnsOpenOrder"_s)->click();
    auto *dialog = openDialog<selvaro::desk::ReturnDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(screen->errorText().isEmpty());
    dialog->quantities()[0]->setText(u"1"_s);
    dialog->reason()->setPlainText(u"العبوة وصلت تالفة"_s);
    dialog->findChild<QPushButton *>(u"returnSendRequest"_s)->click();
    // The section reloads after the action, and then shows the one request the server holds.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (ws->sending() || ws->pending() || screen->loading())
                return false;
            for (const QJsonObject &row : screen->rows()) {
                if (row.value("orderId"_L1).toString() == id)
                    return true;
            }
            return false;
        },
        10s));
    EXPECT_EQ(requestsFor(), 1);

    if (!legacyId.isEmpty()) {
        field->setText(legacyId);
        QMetaObject::invokeMethod(field, "returnPressed");
        ASSERT_TRUE(waitUntil([&] { return screen->errorText() == returnPolicyMessage(); }));
        EXPECT_TRUE(selvaro::ui::openBusinessDialogs().isEmpty());
    }
}

TEST_F(ReportsTest, TheInventoryReportAndTheReturnsExportWholeToCsv)
{
    SELVARO_SKIP_UNDER_WINE("Wine cannot start a Linux program (python3 reads the CSV back) from a Windows one");
    auto reports = open(u"reports"_s);
    const QString stockFile = dir.filePath(u"inventory.csv"_s);
    const auto stock = exportFrom(*reports, stockFile);
    ASSERT_TRUE(stock);
    EXPECT_EQ(stock->outcome, selvaro::commerce::CsvExportResult::Outcome::saved);
    const selvaro::commerce::CsvTable stockTable = selvaro::commerce::inventoryReportTable();
    const QList<QJsonObject> stockRows = all(u"inventory-report"_s);
    EXPECT_EQ(stock->rows, stockRows.size());
    EXPECT_GT(stockRows.size(), reports->rows().size()); // every page, not only those on screen
    selvaro::test::expectCsv(stockFile, stockTable, selvaro::test::cellsOf(stockTable, stockRows),
                             {4});

    auto returns = open(u"returns"_s);
    const QString returnsFile = dir.filePath(u"returns.csv"_s);
    const auto requests = exportFrom(*returns, returnsFile);
    ASSERT_TRUE(requests);
    EXPECT_EQ(requests->outcome, selvaro::commerce::CsvExportResult::Outcome::saved);
    const selvaro::commerce::CsvTable table = selvaro::commerce::returnsTable(u"requests"_s);
    selvaro::test::expectCsv(returnsFile, table,
                             selvaro::test::cellsOf(table, all(u"return-requests"_s)), {4});
}

TEST_F(ReportsTest, ThePrintButtonPrintsTheReportOfTheModeOnScreen)
{
    auto screen = open(u"reports"_s);
    RecordingPrinter printer;
    screen->setPrintService(&printer);
    auto *print = screen->findChild<QPushButton *>(u"reportsPrint"_s);
    ASSERT_TRUE(print->isEnabled());
    print->click();
    ASSERT_TRUE(waitUntil([&] { return printer.headings.size() == 1; }, 20s));
    EXPECT_EQ(printer.headings[0], u"سلفارو • تقرير المخزون"_s);

    screen->setSalesMode(true);
    ASSERT_TRUE(waitUntil([&] { return !screen->loading() && screen->report(); }));
    print->click();
    // While the report is read and checked the button waits, and a second press starts nothing.
    EXPECT_FALSE(print->isEnabled());
    EXPECT_EQ(print->text(), u"جارٍ التحضير للطباعة…"_s);
    screen->printReport();
    ASSERT_TRUE(waitUntil([&] { return printer.headings.size() == 2; }, 20s));
    EXPECT_EQ(printer.headings[1], u"سلفارو • تقرير الاستلام والمرتجعات"_s);
    ASSERT_TRUE(waitUntil([&] { return !screen->printing() && print->isEnabled(); }));
    selvaro::test::spin(300ms);
    EXPECT_EQ(printer.headings.size(), 2);
    EXPECT_EQ(print->text(), u"طباعة تقرير A4"_s);
}

TEST_F(ReportsTest, AFailedReadKeepsTheRowsAndAnEndedAccessLocksTheDesk)
{
    auto screen = open(u"returns"_s);
    const QStringList shown = ids(screen->rows());
    ASSERT_FALSE(shown.isEmpty());
    failNext(u"return-requests"_s, 409, u"failed-precondition"_s, u"تعذر قراءة المرتجعات"_s);
    screen->findChild<QToolButton *>(u"returnsRefresh"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->loading(); }));
    EXPECT_EQ(screen->errorText(), u"تعذر قراءة المرتجعات"_s);
    EXPECT_EQ(screen->findChild<QLabel *>(u"returnsError"_s)->text(), screen->errorText());
    EXPECT_EQ(ws->phase(), selvaro::workspace::ConnectionPhase::online);
    // A failed refresh does not blank the list... and the next load clears the error.
    screen->load();
    ASSERT_TRUE(waitUntil([&] { return !screen->loading() && !screen->rows().isEmpty(); }));
    EXPECT_TRUE(screen->errorText().isEmpty());

    failNext(u"returns"_s, 403, u"permission-denied"_s, u"لا تملك صلاحية هذه العملية."_s);
    screen->setSource(u"cash"_s);
    ASSERT_TRUE(
        waitUntil([&] { return ws->phase() != selvaro::workspace::ConnectionPhase::online; }));
    EXPECT_EQ(ws->errorMessage(), u"لا تملك صلاحية هذه العملية."_s);
}

TEST_F(ReportsTest, AnActionTakenElsewhereReloadsTheSectionOnce)
{
    auto screen = open(u"reports"_s);
    int loads = 0;
    QObject::connect(screen.get(), &PharmacyFeatures::loadFinished, [&] { ++loads; });
    // An action from another part of the desk: the workspace refreshes its data while the
    // action is still being sent, then ends the sending.
    ASSERT_TRUE(QCoro::waitFor(ws->markAllNotificationsRead()));
    ASSERT_TRUE(waitUntil([&] { return loads > 0 && !screen->loading(); }));
    selvaro::test::spin(300ms);
    EXPECT_EQ(loads, 1);
}

} // namespace
