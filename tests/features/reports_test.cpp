// The reports and returns sections against the local back end: the inventory report filtered
// by each signal over more and more pages, the sales panel showing the back end's own figures
// for each period, the returns of every source a page at a time, a return recorded from the
// section reaching the server once, the policy message for an older order, and both tables
// exported to CSV files that Python's csv module reads back.
#include "dialogs/export_dialog.h"
#include "dialogs/print_service.h"
#include "dialogs/return_dialog.h"
#include "features/report_charts.h"
#include "features/reports_screen.h"
#include "features/returns_screen.h"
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
using selvaro::features::RecordSection;
using selvaro::features::ReportsScreen;
using selvaro::features::ReturnsScreen;
using selvaro::test::waitUntil;

namespace {

// The expected texts are written here from the back end's own fields, not with the rules the
// screen uses.

// The seven signals that have filter chips, in their order, with their labels.
const std::pair<const char16_t *, const char16_t *> kSignalChips[] = {
    {u"low", u"قريب من النفاد"},
    {u"out", u"نفد المخزون"},
    {u"expiring", u"تنتهي خلال 90 يومًا"},
    {u"expired", u"منتهي الصلاحية"},
    {u"slow", u"راكد"},
    {u"sales_unknown", u"معدل البيع غير مسجل"},
    {u"expiry_unknown", u"الصلاحية غير مسجلة"},
};

QStringList flagsOf(const QJsonObject &row)
{
    QStringList flags;
    for (const QJsonValue &flag : row.value("signals"_L1).toObject().value("flags"_L1).toArray())
        flags << flag.toString();
    return flags;
}

// Thousandths of a dinar as the screens write them: "12.500 د.ل".
QString dinars(qint64 millis)
{
    const QString sign = millis < 0 ? u"-"_s : QString();
    const qint64 magnitude = millis < 0 ? -millis : millis;
    return sign + QString::number(magnitude / 1000) + u'.' +
           QString::number(magnitude % 1000).rightJustified(3, u'0') + u" د.ل"_s;
}

qint64 millisIn(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1StringView(key)).toInteger();
}

// A day of the back end ("2027-01-02") as the screens write it, left to right.
QString dayText(const QString &iso)
{
    return QChar(0x2066) + QString(iso.left(10)).replace(u'-', u'/') + QChar(0x2069);
}

const QString kExpiredNote = u"اعزل الصنف المنتهي وراجع إجراءاته؛ لا يُعرض كصنف صالح للصرف."_s;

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
    template<class Screen> std::unique_ptr<Screen> open()
    {
        auto screen = std::make_unique<Screen>(*ws, services->services);
        screen->resize(1100, 900);
        screen->show();
        EXPECT_TRUE(idle(*screen));
        return screen;
    }
    static bool idle(RecordSection &s)
    {
        const auto *reports = qobject_cast<ReportsScreen *>(&s);
        return waitUntil([&] {
            return !s.loading() && (!s.rows().isEmpty() || (reports && reports->report()) ||
                                    !s.errorText().isEmpty());
        });
    }
    static const selvaro::ui::RowViewModel &model(RecordSection &s)
    {
        return *qobject_cast<selvaro::ui::RowViewModel *>(s.findChild<QListView *>()->model());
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
    std::optional<selvaro::commerce::CsvExportResult> exportFrom(RecordSection &screen,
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
    auto screen = open<ReportsScreen>();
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
    int linesChecked = 0; // rows whose stock, expiry and price are all plain values
    for (int i = 0; i < int(std::size(kSignalChips)); ++i) {
        const QString signal = QString::fromUtf16(kSignalChips[i].first);
        SCOPED_TRACE(qPrintable(signal));
        chips[i + 1]->click();
        EXPECT_EQ(screen->reportFilter(), signal);
        const QList<QJsonObject> shown = screen->shownRows();
        for (const QJsonObject &row : shown)
            EXPECT_TRUE(flagsOf(row).contains(signal));
        qsizetype expected = 0;
        for (const QJsonObject &row : screen->rows())
            expected += flagsOf(row).contains(signal);
        EXPECT_EQ(shown.size(), expected);
        EXPECT_EQ(model(*screen).rows().size(), shown.size());
        EXPECT_EQ(chips[i + 1]->text(), QString::fromUtf16(kSignalChips[i].second) + u" ("_s +
                                            QString::number(expected) + u')');
        signalsSeen += expected > 0;
        for (qsizetype r = 0; r < shown.size(); ++r) {
            const QStringList &lines = model(*screen).rows().at(r).lines;
            const QJsonValue stock = shown[r].value("stock"_L1);
            if (stock.isDouble()) {
                EXPECT_TRUE(lines.value(0).startsWith(
                    u"الكمية: "_s + QString::number(stock.toInteger()) + u" • الصلاحية: "_s))
                    << qPrintable(lines.value(0));
            }
            const QString expiry = shown[r].value("expiryDate"_L1).toString();
            if (QDate::fromString(expiry, Qt::ISODate).isValid()) {
                EXPECT_TRUE(lines.value(0).contains(u"الصلاحية: "_s + dayText(expiry)))
                    << qPrintable(lines.value(0));
            }
            const QJsonValue price = shown[r].value("sellingPrice"_L1);
            if (price.isDouble()) {
                EXPECT_TRUE(lines.value(0).endsWith(
                    u" • سعر البيع: "_s + dinars(qRound64(price.toDouble() * 1000))))
                    << qPrintable(lines.value(0));
            }
            linesChecked += stock.isDouble() && QDate::fromString(expiry, Qt::ISODate).isValid() &&
                            price.isDouble();
            EXPECT_EQ(lines.contains(kExpiredNote), flagsOf(shown[r]).contains(u"expired"_s));
        }
    }
    EXPECT_GE(signalsSeen, 5) << "the demo stock carries most signals";
    EXPECT_GT(linesChecked, 0) << "no stock line was checked field by field";
    // Filtering reads nothing: the rows stay those loaded.
    EXPECT_EQ(ids(screen->rows()), loaded);
}

TEST_F(ReportsTest, TheSalesPanelShowsTheBackEndsFiguresForEachPeriodAndBackResetsTheFilter)
{
    auto screen = open<ReportsScreen>();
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
        const QJsonObject totals = own.value("totals"_L1).toObject();
        const QJsonObject orders = own.value("orderCounts"_L1).toObject();
        const QString policy = panel->findChild<QLabel *>(u"salesPolicy"_s)->text();
        EXPECT_TRUE(policy.startsWith(u"سياسة المكافآت الجديدة • منذ "_s +
                                      dayText(own.value("since"_L1).toString())))
            << qPrintable(policy);
        const qint64 pickups = totals.value("count"_L1).toInteger();
        if (pickups > 2) {
            EXPECT_TRUE(policy.contains(QString::number(pickups))) << qPrintable(policy);
        }
        const bool partial = own.value("truncated"_L1).toBool();
        EXPECT_EQ(panel->findChild<QLabel *>(u"salesPartial"_s) != nullptr, partial);
        const QStringList summary = panel->findChild<selvaro::features::SalesSummary *>()->values();
        ASSERT_EQ(summary.size(), 7);
        EXPECT_EQ(summary.mid(0, 4), (QStringList{QString::number(millisIn(orders, "total")),
                                                  QString::number(millisIn(orders, "completed")),
                                                  QString::number(millisIn(orders, "cancelled")),
                                                  QString::number(millisIn(orders, "active"))}));
        auto *cards = panel->findChild<selvaro::features::FigureCards *>(u"salesAmounts"_s);
        ASSERT_TRUE(cards);
        EXPECT_EQ(cards->values(), (QStringList{dinars(millisIn(totals, "grossMillis")),
                                                dinars(millisIn(totals, "refundsMillis")),
                                                dinars(millisIn(totals, "commissionMillis")),
                                                dinars(millisIn(totals, "reversedCommissionMillis")),
                                                dinars(millisIn(totals, "platformMillis")),
                                                dinars(millisIn(totals, "rewardMillis"))}));
        auto *charts = panel->findChild<selvaro::features::ReportCharts *>();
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
    auto screen = open<ReturnsScreen>();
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
            const QJsonObject &row = own[r];
            const auto &view = model(*screen).rows().at(r);
            const QString order = row.value("orderId"_L1).toString();
            EXPECT_EQ(view.title, u"طلب "_s + (order.isEmpty() ? ids({row}).first() : order));
            ASSERT_EQ(view.lines.size(), 2);
            if (source == "cash"_L1) {
                EXPECT_EQ(view.lines[0], dinars(millisIn(row, "returnMillis")) + u" • "_s +
                                             row.value("receiptReference"_L1).toString());
                continue;
            }
            EXPECT_TRUE(view.lines[0].endsWith(u" • "_s + row.value("reason"_L1).toString()))
                << qPrintable(view.lines[0]);
            EXPECT_EQ(view.lines[1], source == "requests"_L1
                                         ? dinars(millisIn(row, "refundMillis"))
                                         : row.value("medicineName"_L1).toString());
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
    auto screen = open<ReturnsScreen>();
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
        ASSERT_TRUE(waitUntil([&] {
            return screen->errorText() == u"المرتجع المالي متاح لطلب مكتمل بالسياسة الجديدة فقط."_s;
        }));
        EXPECT_TRUE(selvaro::ui::openBusinessDialogs().isEmpty());
    }
}

TEST_F(ReportsTest, TheInventoryReportAndTheReturnsExportWholeToCsv)
{
    SELVARO_SKIP_UNDER_WINE("Wine cannot start a Linux program (python3 reads the CSV back) from a Windows one");
    auto reports = open<ReportsScreen>();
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

    auto returns = open<ReturnsScreen>();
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
    auto screen = open<ReportsScreen>();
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
    auto screen = open<ReturnsScreen>();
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
    auto screen = open<ReportsScreen>();
    int loads = 0;
    QObject::connect(screen.get(), &ReportsScreen::loadFinished, [&] { ++loads; });
    // An action from another part of the desk: the workspace refreshes its data while the
    // action is still being sent, then ends the sending.
    ASSERT_TRUE(QCoro::waitFor(ws->markAllNotificationsRead()));
    ASSERT_TRUE(waitUntil([&] { return loads > 0 && !screen->loading(); }));
    selvaro::test::spin(300ms);
    EXPECT_EQ(loads, 1);
}

} // namespace
