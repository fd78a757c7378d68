// The quote and order action dialogs driven as the pharmacist drives them, against the local
// back end: what each sends, the codes the back end issued, and lost replies or actions that
// must end applied exactly once with the desk free again.
#include "common/clock.h"
#include "desk/desk_backend_fixture.h"
#include "desk/order_action_dialogs.h"
#include "desk/order_detail.h"
#include "desk/orders_screen.h"
#include "desk/quote_dialog.h"
#include "dialogs/print_preview_dialog.h"
#include "dialogs/receipt.h"
#include "dialogs/return_dialog.h"
#include "rules/inventory_record.h"
#include "rules/order_action_rules.h"
#include "rules/order_format.h"
#include "support/test_services.h"
#include "ui/business_dialog.h"
#include "ui/empty_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace selvaro;
using namespace selvaro::desk;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using test::waitUntil;
using workspace::ConnectionPhase;

namespace {

class OrderDialogs : public test::DeskBackend
{
public:
    // Fills every line's price and sends the quote dialog that is open.
    void sendQuote(const QString &price = u"٤٫٥"_s)
    {
        auto *dialog = openDialog<QuoteDialog>();
        ASSERT_TRUE(dialog);
        for (QLineEdit *edit : dialog->findChildren<QLineEdit *>(u"quotePrice"_s))
            edit->setText(price);
        dialog->sendButton()->click();
    }
    void sendPickup(const QString &code)
    {
        auto *dialog = openDialog<PickupDialog>();
        ASSERT_TRUE(dialog);
        dialog->code()->setText(code);
        dialog->received()->setChecked(true);
        dialog->confirmButton()->click();
    }
    // A completed order whose patient asked to return one unit of the first line.
    QString requestedReturn()
    {
        const QString id = completedOrder();
        backend().admin("POST", u"patient/return-request"_s,
                        {{u"pharmacyId"_s, pharmacy()}, {u"orderId"_s, id}});
        return id;
    }
    QString approvedReturn()
    {
        const QString id = requestedReturn();
        const QJsonObject fresh = order(id);
        post(u"return-review"_s, {{u"orderId"_s, id},
                                  {u"returnRequestId"_s, fresh.value(u"activeReturnRequestId"_s)},
                                  {u"status"_s, u"approved"_s}});
        return id;
    }
};

QString fieldText(QWidget *dialog, const QString &name)
{
    auto *label = dialog->findChild<QLabel *>(name);
    return label && label->isVisibleTo(dialog) ? label->text() : QString();
}

} // namespace

TEST_F(OrderDialogs, QuoteOpensWithTheOrderLinesAndSendsOneActionForADoubleClick)
{
    const QString id = newOrder();
    reload();
    auto task = quoteDialog(context.get(), *ws, order(id));
    auto *dialog = openDialog<QuoteDialog>();
    ASSERT_TRUE(dialog);
    const auto lines = dialog->lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].name, u"بانادول 500"_s);
    EXPECT_EQ(lines[0].quantity, u"3"_s);
    EXPECT_EQ(lines[1].quantity, u"2"_s);

    // Invalid fields: messages and nothing sent.
    dialog->findChildren<QLineEdit *>(u"quoteQuantity"_s)[0]->setText(u"1.5"_s);
    dialog->sendButton()->click();
    EXPECT_EQ(fieldText(dialog, u"quoteQuantityError"_s), kValidQuantityMessage);
    EXPECT_EQ(fieldText(dialog, u"quotePriceError"_s), kEnterPriceMessage);
    EXPECT_FALSE(dialog->closing());

    // The running total counts only the lines it can price.
    EXPECT_EQ(dialog->total()->text(), quoteTotalText({0, 2}));
    dialog->findChildren<QLineEdit *>(u"quoteQuantity"_s)[0]->setText(u"٣"_s);
    for (QLineEdit *edit : dialog->findChildren<QLineEdit *>(u"quotePrice"_s))
        edit->setText(u"١٢٫٥"_s);
    EXPECT_EQ(dialog->total()->text(), u"إجمالي العرض: "_s + money(62.5));

    // Refused by the back end: the dialog stays with every line as typed and says why.
    const QString refusal = u"لا يمكن تسعير هذا الطلب الآن"_s;
    backend().admin("POST", u"faults/path"_s,
                    {{u"path"_s, u"actions/quote"_s},
                     {u"status"_s, 409},
                     {u"code"_s, u"failed-precondition"_s},
                     {u"message"_s, refusal},
                     {u"times"_s, 1}});
    const QList<QuoteLine> typed = dialog->lines();
    dialog->sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return fieldText(dialog, u"dialogRefusal"_s) == refusal; }, 10s))
        << qPrintable(fieldText(dialog, u"dialogRefusal"_s));
    EXPECT_TRUE(ws->errorMessage().isEmpty());
    EXPECT_FALSE(dialog->closing());
    EXPECT_EQ(dialog->lines(), typed);
    EXPECT_TRUE(dialog->sendButton()->isEnabled());
    EXPECT_EQ(order(id).value(u"status"_s).toString(), u"pending"_s);

    QTest::mouseDClick(dialog->sendButton(), Qt::LeftButton);
    dialog->sendButton()->click();
    EXPECT_FALSE(dialog->sendButton()->isEnabled());
    EXPECT_TRUE(QCoro::waitFor(std::move(task)));
    const QJsonObject quoted = order(id);
    EXPECT_EQ(quoted.value(u"status"_s).toString(), u"confirmed"_s);
    EXPECT_EQ(quoted.value(u"items"_s)[0][u"quantity"_s].toInt(), 3);
    EXPECT_DOUBLE_EQ(quoted.value(u"items"_s)[0][u"price"_s].toDouble(), 12.5);
    int quotes = 0;
    for (const QJsonValue &row : backend().admin("GET", u"actions"_s).value(u"rows"_s).toArray())
        quotes += row[u"action"_s] == u"quote"_s && row[u"outcome"_s] == u"applied"_s &&
                  row[u"requestId"_s] == ws->lastResult()->value(u"requestId"_s);
    EXPECT_EQ(quotes, 1);
}

TEST_F(OrderDialogs, QuoteLinesGrowToTwentyAndRemovalTakesALineOutAtOnce)
{
    auto task = quoteDialog(context.get(), *ws, QJsonObject{{u"id"_s, u"none"_s}});
    auto *dialog = openDialog<QuoteDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->lineCount(), 0);
    dialog->sendButton()->click(); // no lines: nothing happens
    EXPECT_FALSE(dialog->closing());
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(dialog->addButton()->isEnabled()) << i;
        dialog->addButton()->click();
    }
    EXPECT_EQ(dialog->lineCount(), 20);
    EXPECT_FALSE(dialog->addButton()->isEnabled());
    dialog->removeLine(0);
    EXPECT_EQ(dialog->lineCount(), 19);
    EXPECT_TRUE(dialog->addButton()->isEnabled());
    dialog->dismiss();
    EXPECT_FALSE(QCoro::waitFor(std::move(task)));
}

TEST_F(OrderDialogs, AScannedBarcodeLinksTheLineAndTypingItDoesNot)
{
    QJsonObject item;
    for (const QJsonObject &row : ws->inventory()) {
        if (stockOffered(row) && !row.value(u"barcode"_s).toString().isEmpty()) {
            item = row;
            break;
        }
    }
    ASSERT_FALSE(item.isEmpty());
    const QString code = item.value(u"barcode"_s).toString();
    ManualClock clock;
    auto task = quoteDialog(
        context.get(), *ws,
        QJsonObject{{u"id"_s, u"x"_s},
                    {u"items"_s, QJsonArray{QJsonObject{{u"name"_s, u"?"_s}, {u"quantity"_s, 1}}}}},
        clock, 35ms);
    auto *dialog = openDialog<QuoteDialog>();
    ASSERT_TRUE(dialog);
    auto *name = dialog->findChild<QLineEdit *>(u"quoteName"_s);
    ASSERT_TRUE(name);
    auto keys = [&](const QString &text, qint64 gapMs) {
        name->clear();
        for (const QChar c : text) {
            clock.advance(gapMs);
            QTest::keyClick(name, c.toLatin1());
        }
        clock.advance(gapMs);
        QTest::keyClick(name, Qt::Key_Return);
    };

    // Typed by hand, Enter is the send it always was (refused here: no price), no link.
    keys(code, 200);
    test::spin(100ms);
    EXPECT_FALSE(dialog->lines().first().stockLink);
    EXPECT_TRUE(dialog->isVisible());

    // Read by the reader: the line links to the item and the dialog stays open.
    keys(code, 3);
    ASSERT_TRUE(waitUntil([&] { return dialog->lines().first().stockLink.has_value(); }));
    EXPECT_EQ(*dialog->lines().first().stockLink, item.value(u"id"_s).toString());
    // The linked line names the item with its strength, as the receipt will.
    EXPECT_EQ(dialog->lines().first().name, linkedLineName(code, item));
    EXPECT_TRUE(dialog->lines().first().name.startsWith(inventory::itemName(item)));
    EXPECT_TRUE(dialog->isVisible());

    // An unknown code leaves the line as it is.
    keys(u"9990001112223"_s, 3);
    test::spin(200ms);
    EXPECT_EQ(*dialog->lines().first().stockLink, item.value(u"id"_s).toString());
    dialog->dismiss();
    EXPECT_FALSE(QCoro::waitFor(std::move(task)));
}

TEST_F(OrderDialogs, StockChooserLinksTheLineAndKeepsItWhenTheSearchFails)
{
    // A stock item the search finds by its name.
    const QJsonObject item = ws->inventory().first();
    const QString name = item.value(u"medicineName"_s).toString();
    auto task = quoteDialog(
        context.get(), *ws,
        QJsonObject{
            {u"id"_s, u"x"_s},
            {u"items"_s, QJsonArray{QJsonObject{{u"name"_s, name.left(4)}, {u"quantity"_s, 2}}}}});
    auto *dialog = openDialog<QuoteDialog>();
    ASSERT_TRUE(dialog);
    const QuoteLine before = dialog->lines().first();

    // A failed search and a reply of the wrong shape leave the line as it was.
    failNext(u"inventory-search"_s, 409, u"failed-precondition"_s, u"تعذر البحث"_s);
    QCoro::waitFor(dialog->chooseFromStock(0));
    EXPECT_EQ(dialog->lines().first(), before);
    EXPECT_EQ(dialog->message()->text(), u"تعذر البحث"_s);
    backend().admin("POST", u"faults/path"_s,
                    {{u"path"_s, u"inventory-search"_s},
                     {u"status"_s, 200},
                     {u"body"_s, QJsonObject{{u"rows"_s, u"oops"_s}}},
                     {u"times"_s, 1}});
    auto wrongShape = dialog->chooseFromStock(0);
    auto *empty = openDialog<StockChooserDialog>();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->findChild<ui::EmptyPanel *>());
    empty->dismiss();
    QCoro::waitFor(std::move(wrongShape));
    EXPECT_EQ(dialog->lines().first(), before);

    // A real search: choosing a row links the line, names it and prices it; the quantity stays.
    auto search = dialog->chooseFromStock(0);
    auto *chooser = openDialog<StockChooserDialog>();
    ASSERT_TRUE(chooser && chooser->list());
    ASSERT_GT(chooser->list()->count(), 0);
    chooser->choose(0);
    QCoro::waitFor(std::move(search));
    const QuoteLine after = dialog->lines().first();
    EXPECT_TRUE(after.stockLink.has_value());
    EXPECT_EQ(after.quantity, u"2"_s);
    EXPECT_FALSE(after.price.isEmpty());
    EXPECT_EQ(dialog->findChild<QPushButton *>(u"quoteStock"_s)->text(),
              u"مرتبط بالمخزون • تغيير الصنف"_s);

    // Removed while its search runs: the answer is ignored, no chooser opens.
    backend().admin("POST", u"faults/path"_s,
                    {{u"path"_s, u"inventory-search"_s}, {u"delayMs"_s, 400}, {u"times"_s, 1}});
    auto late = dialog->chooseFromStock(0);
    dialog->removeLine(0);
    QCoro::waitFor(std::move(late));
    // The search is over: a chooser it opened would be there by now.
    for (ui::BusinessDialog *d : ui::openBusinessDialogs())
        EXPECT_EQ(qobject_cast<StockChooserDialog *>(d), nullptr);
    dialog->dismiss();
    QCoro::waitFor(std::move(task));
}

// The chooser finds an item by every word of the line as the start of a word of the item,
// shows what tells items apart, and the linked line keeps the strength it was read with.
TEST_F(OrderDialogs, TheStockChooserFindsTheLineByItsWordsAndKeepsItsStrength)
{
    post(u"inventory"_s, {{u"medicineName"_s, u"Zentrivo Plus"_s},
                          {u"stock"_s, 12},
                          {u"sellingPrice"_s, 8.5},
                          {u"dosageForm"_s, u"أقراص"_s},
                          {u"packSize"_s, u"14 قرص"_s},
                          {u"expiryDate"_s, u"2027-03-31"_s}});
    post(u"inventory"_s, {{u"medicineName"_s, u"Zentrivo"_s},
                          {u"strength"_s, u"40mg"_s},
                          {u"stock"_s, 3},
                          {u"sellingPrice"_s, 11}});
    struct Case {
        QString line;
        QString chosen; // the title of the row chosen
        QString linked; // the line's name afterwards
    };
    const QList<Case> cases{
        {u"Zentrivo Plus 20 mg"_s, u"Zentrivo Plus"_s, u"Zentrivo Plus 20 mg"_s},
        {u"zent 40"_s, u"Zentrivo 40mg"_s, u"Zentrivo 40mg"_s},
        {u"ZENTRIVO PL"_s, u"Zentrivo Plus"_s, u"Zentrivo Plus"_s},
    };
    for (const Case &c : cases) {
        auto task = quoteDialog(
            context.get(), *ws,
            QJsonObject{
                {u"id"_s, u"x"_s},
                {u"items"_s, QJsonArray{QJsonObject{{u"name"_s, c.line}, {u"quantity"_s, 1}}}}});
        auto *dialog = openDialog<QuoteDialog>();
        ASSERT_TRUE(dialog);
        auto search = dialog->chooseFromStock(0);
        auto *chooser = openDialog<StockChooserDialog>();
        ASSERT_TRUE(chooser && chooser->list()) << qPrintable(c.line);
        int row = -1;
        for (int i = 0; i < chooser->list()->count(); ++i) {
            if (chooser->list()->item(i)->text().section(u'\n', 0, 0) == c.chosen)
                row = i;
        }
        QStringList shown;
        for (int i = 0; i < chooser->list()->count(); ++i)
            shown.append(chooser->list()->item(i)->text());
        ASSERT_GE(row, 0) << qPrintable(c.line) << ": " << qPrintable(shown.join(u" | "_s));
        if (c.chosen == u"Zentrivo Plus") {
            EXPECT_EQ(
                chooser->list()->item(row)->text(),
                u"Zentrivo Plus\nأقراص • 14 قرص • ينتهي \u20662027/03/31\u2069\nالمتاح: 12 • 8.500 د.ل"_s);
        }
        chooser->choose(row);
        QCoro::waitFor(std::move(search));
        EXPECT_EQ(dialog->lines().first().name, c.linked) << qPrintable(c.line);
        dialog->dismiss();
        QCoro::waitFor(std::move(task));
    }
}

TEST_F(OrderDialogs, PickupRefusesAWrongCodeWithTheTriesLeftThenCompletes)
{
    const QString id = readyOrder();
    const QString right = code(id, u"pickup"_s);
    QString wrong = right;
    wrong[0] = right[0] == u'9' ? u'1' : QChar(right[0].unicode() + 1);

    // The field's own checks: too short, and the button off until the box is checked.
    auto first = pickupDialog(context.get(), *ws, order(id));
    auto *dialog = openDialog<PickupDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->code()->hasFocus() || !dialog->isActiveWindow());
    EXPECT_EQ(dialog->code()->layoutDirection(), Qt::LeftToRight);
    dialog->code()->setText(u"١٢٣"_s);
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    dialog->received()->setChecked(true);
    dialog->confirmButton()->click();
    EXPECT_EQ(fieldText(dialog, u"pickupCodeError"_s), kPickupCodeMessage);
    QTest::keyClicks(dialog->code(), u"45"_s);
    EXPECT_EQ(dialog->code()->text().size(), 4); // a fifth character cannot be typed
    // A wrong code keeps the dialog: the code is typed again, the rest stays as chosen, and
    // the tries left are shown where the code is typed.
    dialog->channel()->setCurrentIndex(dialog->channel()->findData(u"card"_s));
    dialog->code()->setText(wrong);
    dialog->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !fieldText(dialog, u"pickupCodeError"_s).isEmpty(); }, 10s));
    EXPECT_TRUE(fieldText(dialog, u"pickupCodeError"_s).contains(u"المحاولات المتبقية: 4"_s))
        << qPrintable(fieldText(dialog, u"pickupCodeError"_s));
    EXPECT_FALSE(dialog->closing());
    // Said once, in the dialog, not again on the desk behind it.
    EXPECT_TRUE(ws->errorMessage().isEmpty());
    EXPECT_TRUE(dialog->code()->text().isEmpty());
    EXPECT_EQ(dialog->channel()->currentData().toString(), u"card"_s);
    EXPECT_TRUE(dialog->received()->isChecked());
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
    EXPECT_TRUE(ws->canAct());

    // The right code, typed in Arabic-Indic digits into the same dialog.
    QString arabic;
    for (QChar c : right)
        arabic += QChar(0x0660 + (c.unicode() - u'0'));
    // Enter pressed twice sends one action.
    const auto completes = [&] {
        int n = 0;
        for (const QJsonValue &row :
             backend().admin("GET", u"actions"_s).value(u"rows"_s).toArray())
            n += row[u"action"_s] == u"complete"_s;
        return n;
    };
    const int before = completes();
    dialog->code()->setText(arabic);
    QTest::keyClick(dialog->code(), Qt::Key_Return);
    QTest::keyClick(dialog->code(), Qt::Key_Return);
    EXPECT_TRUE(QCoro::waitFor(std::move(first)));
    EXPECT_EQ(completes() - before, 1);
    const QJsonObject done = order(id);
    EXPECT_EQ(done.value(u"status"_s).toString(), u"completed"_s);
    EXPECT_EQ(done.value(u"paymentChannel"_s).toString(), u"card"_s);
}

TEST_F(OrderDialogs, PickupTriesRunOut)
{
    const QString id = readyOrder();
    const QString right = code(id, u"pickup"_s);
    const QString wrong = right == u"0000"_s ? u"1111"_s : u"0000"_s;
    auto task = pickupDialog(context.get(), *ws, order(id));
    auto *dialog = openDialog<PickupDialog>();
    ASSERT_TRUE(dialog);
    // Each refusal comes back into the same dialog (the line under the code is cleared as a
    // code is sent).
    const auto refused = [&](const QString &code) {
        sendPickup(code);
        return waitUntil([&] { return !fieldText(dialog, u"pickupCodeError"_s).isEmpty(); }, 10s) &&
               dialog->code()->text().isEmpty() && !dialog->closing();
    };
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(refused(wrong)) << i;
    EXPECT_TRUE(fieldText(dialog, u"pickupCodeError"_s).contains(u"المحاولات المتبقية: 0"_s))
        << qPrintable(fieldText(dialog, u"pickupCodeError"_s));
    ASSERT_TRUE(refused(right));
    EXPECT_TRUE(fieldText(dialog, u"pickupCodeError"_s).contains(u"استُنفدت"_s))
        << qPrintable(fieldText(dialog, u"pickupCodeError"_s));
    EXPECT_EQ(order(id).value(u"status"_s).toString(), u"ready"_s);
    dialog->dismiss();
    EXPECT_FALSE(QCoro::waitFor(std::move(task)));
}

TEST_F(OrderDialogs, CancelAndReportCheckTheirTextsAndSend)
{
    const QString id = newOrder();
    auto cancel = cancelDialog(context.get(), *ws, order(id));
    auto *dialog = openDialog<CancelDialog>();
    ASSERT_TRUE(dialog);
    for (const QString &text : {u"ab"_s, u"     "_s}) {
        dialog->reason()->setPlainText(text);
        dialog->confirmButton()->click();
        EXPECT_EQ(fieldText(dialog, u"cancelReasonError"_s), kWriteReasonMessage)
            << qPrintable(text);
    }
    dialog->reason()->setPlainText(QString(400, u'س'));
    EXPECT_EQ(dialog->reason()->toPlainText().size(), kCancelReasonMaxLength);
    dialog->reason()->setPlainText(u"  نفد  "_s);
    dialog->confirmButton()->click();
    EXPECT_TRUE(QCoro::waitFor(std::move(cancel)));
    EXPECT_EQ(order(id).value(u"status"_s).toString(), u"cancelled"_s);
    EXPECT_EQ(order(id).value(u"cancelReason"_s).toString(), u"نفد"_s);

    auto report = reportDialog(context.get(), *ws, id);
    auto *form = openDialog<ReportDialog>();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->category()->currentData().toString(), u"fraud"_s);
    form->details()->setPlainText(u"  123456789  "_s);
    form->sendButton()->click();
    EXPECT_EQ(fieldText(form, u"reportDetailsError"_s), kReportDetailsMessage);
    form->category()->setCurrentIndex(4);
    form->details()->setPlainText(u"  الطابعة لا تعمل منذ الصباح  "_s);
    form->sendButton()->click();
    // The details go out as typed, blanks included.
    ASSERT_TRUE(waitUntil([&] { return form->closing(); }, 10s));
    ASSERT_TRUE(form->value().has_value());
    EXPECT_EQ(form->value()->toJsonObject().value(u"details"_s).toString(),
              u"  الطابعة لا تعمل منذ الصباح  "_s);
    EXPECT_TRUE(QCoro::waitFor(std::move(report)));
    const QString reportId = ws->lastResult()->value(u"reportId"_s).toString();
    const QJsonObject stored =
        backend()
            .admin("GET", u"records?kind=report&pharmacyId=%1&id=%2"_s.arg(pharmacy(), reportId))
            .value(u"record"_s)
            .toObject();
    EXPECT_EQ(stored.value(u"category"_s).toString(), u"technical"_s);
    EXPECT_EQ(stored.value(u"orderId"_s).toString(), id);
}

TEST_F(OrderDialogs, ReturnFlowEndToEndWithTheCodeTheBackEndIssued)
{
    const QString id = completedOrder();
    // Create: remaining quantities, a quantity above them, then a request of one unit.
    auto create = returnDialog(context.get(), *ws, order(id));
    auto *dialog = openDialog<ReturnDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->mode(), ReturnMode::create);
    EXPECT_EQ(dialog->windowTitle(), u"إنشاء طلب استرجاع"_s);
    ASSERT_EQ(dialog->quantities().size(), 2);
    dialog->findChild<QPushButton *>(u"returnSendRequest"_s)->click(); // all zero: nothing
    EXPECT_FALSE(dialog->closing());
    dialog->quantities()[0]->setText(u"4"_s);
    dialog->reason()->setPlainText(u"عبوة تالفة"_s);
    dialog->findChild<QPushButton *>(u"returnSendRequest"_s)->click();
    EXPECT_EQ(fieldText(dialog, u"returnQuantityError0"_s), kRemainingQuantityMessage);
    dialog->quantities()[0]->setText(u"١"_s);
    dialog->findChild<QPushButton *>(u"returnSendRequest"_s)->click();
    EXPECT_TRUE(QCoro::waitFor(std::move(create)));

    // Review: reject needs a reason; accept sends the patient a code.
    auto review = returnDialog(context.get(), *ws, order(id));
    dialog = openDialog<ReturnDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->mode(), ReturnMode::review);
    dialog->findChild<QPushButton *>(u"returnReject"_s)->click();
    EXPECT_EQ(fieldText(dialog, u"returnReasonError"_s), kRejectReasonMessage);
    dialog->findChild<QPushButton *>(u"returnAccept"_s)->click();
    EXPECT_TRUE(QCoro::waitFor(std::move(review)));
    const QString returnCode = code(id, u"return"_s);
    ASSERT_EQ(returnCode.size(), 6);

    // Refund: five digits are refused; the issued code records the refund.
    auto refund = returnDialog(context.get(), *ws, order(id));
    dialog = openDialog<ReturnDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->mode(), ReturnMode::refund);
    auto *confirm = dialog->findChild<QPushButton *>(u"returnRefund"_s);
    EXPECT_FALSE(confirm->isEnabled());
    dialog->refunded()->setChecked(true);
    dialog->reference()->setText(u"  TRX-77  "_s);
    dialog->code()->setText(returnCode.left(5));
    confirm->click();
    EXPECT_EQ(fieldText(dialog, u"returnCodeError"_s), kReturnCodeMessage);
    dialog->channel()->setCurrentIndex(2);
    dialog->code()->setText(returnCode);
    confirm->click();
    EXPECT_TRUE(QCoro::waitFor(std::move(refund)));
    const QJsonObject after = order(id);
    EXPECT_GT(after.value(u"returnedMillis"_s).toInteger(), 0);
    EXPECT_EQ(after.value(u"settlement"_s)[u"returnedQuantities"_s][u"L1"_s].toInt(), 1);
}

TEST_F(OrderDialogs, ReturnDialogLocksTheDeskWhenTheFreshReadFails)
{
    backend().admin("POST", u"faults/path"_s,
                    {{u"path"_s, u"orders/*"_s},
                     {u"status"_s, 503},
                     {u"code"_s, u"internal"_s},
                     {u"message"_s, u"الخادم متوقف"_s},
                     {u"times"_s, -1}});
    EXPECT_FALSE(
        QCoro::waitFor(returnDialog(context.get(), *ws, QJsonObject{{u"id"_s, u"any"_s}})));
    EXPECT_EQ(ws->phase(), ConnectionPhase::disconnected);
    EXPECT_TRUE(ui::openBusinessDialogs().isEmpty());
}

TEST_F(OrderDialogs, OrderDetailButtonsOpenTheirDialogs)
{
    test::TestServices services(nullptr, timings, SystemClock::instance());
    struct Case {
        QString orderId;
        const char *button;
        const char *dialog;
    };
    const QString pending = newOrder();
    const QString ready = readyOrder();
    const QString completed = completedOrder();
    reload();
    const Case cases[] = {
        {pending, "orderQuoteButton", "quoteDialog"},
        {pending, "orderCancelButton", "cancelDialog"},
        {pending, "orderReportButton", "reportDialog"},
        {ready, "orderPickupButton", "pickupDialog"},
        {completed, "orderReturnButton", "returnDialog"},
        {completed, "orderReceiptButton", "printPreviewDialog"},
    };
    for (const Case &c : cases) {
        OrderDetail detail(*ws, services.services, order(c.orderId), context.get());
        detail.resize(600, 900);
        detail.show();
        auto *button = detail.findChild<QAbstractButton *>(QString::fromLatin1(c.button));
        ASSERT_TRUE(button) << c.button;
        EXPECT_TRUE(button->isEnabled()) << c.button;
        button->click();
        ui::BusinessDialog *open = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            for (ui::BusinessDialog *d : ui::openBusinessDialogs())
                open = d->objectName() == QString::fromLatin1(c.dialog) ? d : open;
            return open != nullptr;
        })) << c.button;
        for (ui::BusinessDialog *d : ui::openBusinessDialogs())
            d->closeNow();
        test::spin(50ms);
    }
}

// The hand-over dialog fades out once the order is completed; the receipt button shown behind
// it meanwhile takes the first press, and that press prints.
TEST_F(OrderDialogs, TheFirstPressRightAfterAHandOverPrintsTheReceipt)
{
    test::TestServices services(nullptr, timings, SystemClock::instance());
    const QString id = readyOrder();
    reload();
    auto *screen = new OrdersScreen(*ws, services.services, context.get());
    screen->resize(context->size());
    screen->show();
    screen->chooseOrder(id);
    ASSERT_TRUE(screen->detail());
    screen->detail()->findChild<QAbstractButton *>(u"orderPickupButton"_s)->click();
    QPointer<PickupDialog> dialog = openDialog<PickupDialog>();
    ASSERT_TRUE(dialog);
    dialog->received()->setChecked(true);
    dialog->code()->setText(code(id, u"pickup"_s));
    dialog->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog || dialog->closing(); }, 15s));
    ASSERT_TRUE(dialog) << "the dialog closed before its transition could be seen";
    // Pressed as the pharmacist presses it: through the window, where a modal dialog blocks, and
    // where the button is drawn, so once the detail's rebuilt bar has been laid out (a loaded
    // machine may deliver the refresh and the dialog's close in one turn of the event loop).
    QWidget *window = screen->window();
    ASSERT_TRUE(window->windowHandle());
    QPointer<QAbstractButton> receipt;
    QPoint at;
    ASSERT_TRUE(waitUntil([&] {
        receipt = screen->detail()->findChild<QAbstractButton *>(u"orderReceiptButton"_s);
        if (!receipt || !receipt->isVisible() || !receipt->isEnabled())
            return false;
        at = receipt->mapTo(window, receipt->rect().center());
        QWidget *hit = window->childAt(at);
        return hit && (hit == receipt || receipt->isAncestorOf(hit));
    }));
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(openDialog<commerce::PrintPreviewDialog>());
}

TEST_F(OrderDialogs, ThePrintButtonWaitsWhileItsChecksRunAndPrintsOnce)
{
    test::TestServices services(nullptr, timings, SystemClock::instance());
    const QString id = completedOrder();
    const auto reads = [&] {
        return backend()
            .admin("GET", u"requests?path=orders%2F"_s + id)
            .value(u"rows"_s)
            .toArray()
            .size();
    };
    OrderDetail detail(*ws, services.services, order(id), context.get());
    const qsizetype before = reads();
    // The server answers the first check slowly.
    backend().admin("POST", u"faults/path"_s,
                    {{u"path"_s, u"health"_s}, {u"delayMs"_s, 600}, {u"times"_s, 1}});
    detail.resize(600, 900);
    detail.show();
    auto *button = detail.findChild<QPushButton *>(u"orderReceiptButton"_s);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), u"طباعة إيصال A4"_s);
    button->click();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), u"جارٍ التحضير للطباعة…"_s);
    EXPECT_TRUE(detail.printing());
    // A second press while the checks run starts nothing.
    detail.printReceipt();
    auto *preview = openDialog<commerce::PrintPreviewDialog>();
    ASSERT_TRUE(preview);
    test::spin(300ms);
    EXPECT_EQ(ui::openBusinessDialogs().size(), 1);
    EXPECT_EQ(reads() - before, 1);
    preview->closeNow();
    EXPECT_TRUE(waitUntil([&] { return !detail.printing() && button->isEnabled(); }));
    EXPECT_EQ(button->text(), u"طباعة إيصال A4"_s);
}

TEST_F(OrderDialogs, TheReceiptPaperChosenBesideTheButtonStaysForEveryOrder)
{
    test::TestServices services(nullptr, timings, SystemClock::instance());
    const QString first = completedOrder();
    const QString second = completedOrder();
    {
        OrderDetail detail(*ws, services.services, order(first), context.get());
        auto *paper = detail.findChild<QComboBox *>(u"orderReceiptPaper"_s);
        ASSERT_TRUE(paper);
        EXPECT_FALSE(paper->accessibleName().isEmpty());
        EXPECT_EQ(paper->currentData().toInt(), int(commerce::Paper::a4));
        paper->setCurrentIndex(paper->findData(int(commerce::Paper::roll80)));
        EXPECT_EQ(detail.findChild<QPushButton *>(u"orderReceiptButton"_s)->text(),
                  u"طباعة إيصال 80 مم"_s);
    }
    OrderDetail detail(*ws, services.services, order(second), context.get());
    detail.show();
    EXPECT_EQ(detail.findChild<QComboBox *>(u"orderReceiptPaper"_s)->currentData().toInt(),
              int(commerce::Paper::roll80));
    detail.findChild<QPushButton *>(u"orderReceiptButton"_s)->click();
    auto *preview = openDialog<commerce::PrintPreviewDialog>();
    commerce::setReceiptPaper(commerce::Paper::a4); // the choice is the program's, not this test's
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->document().paper, commerce::Paper::roll80);
}

// A reply lost after the action was carried out, and an action lost before it: each ends with
// the action applied once, after "التحقق من النتيجة", and the desk out of its pending state.
struct LostCase {
    const char *action;
    QString (*prepare)(OrderDialogs &);
    void (*drive)(OrderDialogs &, const QString &id, QCoro::Task<bool> &task);
    const char *status; // the order's status once applied
};

class LostReplies : public OrderDialogs,
                    public ::testing::WithParamInterface<std::tuple<LostCase, const char *>>
{
};

TEST_P(LostReplies, EndAppliedExactlyOnce)
{
    const auto &[c, fault] = GetParam();
    const QString id = c.prepare(*this);
    reload();
    backend().admin("POST", QString::fromLatin1(fault),
                    {{u"action"_s, QString::fromLatin1(c.action)}});
    QCoro::Task<bool> task = QCoro::Task<bool>();
    c.drive(*this, id, task);
    EXPECT_FALSE(QCoro::waitFor(std::move(task)));
    ASSERT_TRUE(ws->pending().has_value());
    EXPECT_EQ(ws->phase(), ConnectionPhase::disconnected);
    const QString requestId = ws->pending()->requestId();

    QCoro::waitFor(ws->reconnect());
    ASSERT_TRUE(waitUntil([&] { return ws->phase() == ConnectionPhase::online; }, 20s));
    QCoro::waitFor(ws->retryPending());
    EXPECT_FALSE(ws->pending().has_value());
    EXPECT_TRUE(ws->canAct());
    EXPECT_EQ(applied(requestId), 1);
    EXPECT_EQ(order(id).value(u"status"_s).toString(), QString::fromLatin1(c.status));
}

namespace {

LostCase lostCases[] = {
    {"quote", [](OrderDialogs &f) { return f.newOrder(); },
     [](OrderDialogs &f, const QString &id, QCoro::Task<bool> &task) {
         auto &t = f;
         task = quoteDialog(t.context.get(), *t.ws, t.order(id));
         t.sendQuote();
     },
     "confirmed"},
    {"complete", [](OrderDialogs &f) { return f.readyOrder(); },
     [](OrderDialogs &f, const QString &id, QCoro::Task<bool> &task) {
         auto &t = f;
         task = pickupDialog(t.context.get(), *t.ws, t.order(id));
         t.sendPickup(t.code(id, u"pickup"_s));
     },
     "completed"},
    {"cancel", [](OrderDialogs &f) { return f.newOrder(); },
     [](OrderDialogs &f, const QString &id, QCoro::Task<bool> &task) {
         auto &t = f;
         task = cancelDialog(t.context.get(), *t.ws, t.order(id));
         auto *d = t.openDialog<CancelDialog>();
         d->reason()->setPlainText(u"طلب المريض الإلغاء"_s);
         d->confirmButton()->click();
     },
     "cancelled"},
    {"return-review", [](OrderDialogs &f) { return f.requestedReturn(); },
     [](OrderDialogs &f, const QString &id, QCoro::Task<bool> &task) {
         auto &t = f;
         task = returnDialog(t.context.get(), *t.ws, t.order(id));
         t.openDialog<ReturnDialog>()->findChild<QPushButton *>(u"returnAccept"_s)->click();
     },
     "completed"},
    {"return", [](OrderDialogs &f) { return f.approvedReturn(); },
     [](OrderDialogs &f, const QString &id, QCoro::Task<bool> &task) {
         auto &t = f;
         task = returnDialog(t.context.get(), *t.ws, t.order(id));
         auto *d = t.openDialog<ReturnDialog>();
         d->refunded()->setChecked(true);
         d->reference()->setText(u"REF-1"_s);
         d->code()->setText(t.code(id, u"return"_s));
         d->findChild<QPushButton *>(u"returnRefund"_s)->click();
     },
     "completed"},
};

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Actions, LostReplies,
    ::testing::Combine(::testing::ValuesIn(lostCases),
                       ::testing::Values("faults/drop-next-reply", "faults/drop-next-action")),
    [](const auto &info) {
        std::string name = std::get<0>(info.param).action;
        std::replace(name.begin(), name.end(), '-', '_');
        return name + (std::string(std::get<1>(info.param)).find("reply") != std::string::npos
                           ? "_replyLost"
                           : "_actionLost");
    });
