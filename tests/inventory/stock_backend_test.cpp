// The stock list, the editor and the photo actions against the local back end over HTTPS.
#include "common/clock.h"
#include "dialogs/medicine_thumbnail.h"
#include "dialogs/product_image_actions.h"
#include "dialogs/stock_editor.h"
#include "inventory/inventory_screen.h"
#include "photo_fixtures.h"
#include "rules/inventory_record.h"
#include "rules/medicine_photo_rules.h"
#include "rules/order_format.h"
#include "rules/stock_pricing.h"
#include "support/event_loop.h"
#include "support/online_workspace.h"
#include "ui/business_dialog.h"
#include "ui/floating_message.h"
#include "workspace/inventory_search.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using namespace selvaro;
using selvaro::test::waitUntil;
using selvaro::workspace::ConnectionPhase;
using selvaro::workspace::Action;
using selvaro::workspace::Resource;

namespace {

template<typename T> T *shownDialog()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<T *>(top); d && d->isVisible() && !d->closing())
            return d;
    }
    return nullptr;
}

void answerConfirm(bool yes)
{
    QPushButton *button = nullptr;
    waitUntil([&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->isVisible())
                if (auto *b =
                        top->findChild<QPushButton *>(yes ? u"confirmOk"_s : u"confirmBack"_s))
                    button = b;
        }
        return button != nullptr;
    });
    ASSERT_NE(button, nullptr);
    button->click();
}

} // namespace

class StockBackend : public test::OnlineWorkspaceTest
{
protected:
    StockBackend()
    {
        timings.searchDebounce = 10ms;
        timings.catalogSuggestionDebounce = 10ms;
        timings.sharedPhotoLookupDebounce = 10ms;
    }

    void SetUp() override
    {
        OnlineWorkspaceTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_FALSE(ws->inventory().isEmpty());
    }

    void TearDown() override
    {
        inventory::ProductImageActions::pickImage =
            &inventory::ProductImageActions::defaultPickImage;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<ui::BusinessDialog *>(top))
                d->closeNow();
        }
        test::spin(50ms);
        OnlineWorkspaceTest::TearDown();
    }

    QList<QJsonObject> find(const QString &text)
    {
        return QCoro::waitFor(inventory::searchInventory(*gateway, ws->pharmacyId(), text));
    }

    inventory::StockEditor *waitForEditor()
    {
        inventory::StockEditor *editor = nullptr;
        waitUntil([&] { return (editor = shownDialog<inventory::StockEditor>()) != nullptr; });
        return editor;
    }
};

TEST_F(StockBackend, AnItemAddedThroughTheEditorReadsBack)
{
    QWidget context;
    inventory::inventoryDialog(&context, *ws, services->services);
    inventory::StockEditor *editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText(u"medicineName"_s, u"Selvatest Syrup"_s);
    editor->setText(u"stock"_s, u"١٤"_s);
    editor->setText(u"price"_s, u"6٫250"_s);
    editor->setText(u"barcode"_s, u"990001"_s);
    editor->setText(u"dailySalesRate"_s, u""_s);
    editor->save();
    ASSERT_TRUE(waitUntil([&] { return !find(u"Selvatest"_s).isEmpty(); }));
    const QJsonObject item = find(u"Selvatest"_s).constFirst();
    EXPECT_EQ(inventory::itemStock(item), 14);
    EXPECT_EQ(inventory::StockPricing::sellingPrice(item), 6.25);
    EXPECT_EQ(item.value(u"barcode"_s), u"990001"_s);
    EXPECT_TRUE(item.value(u"dailySalesRate"_s).isNull());
}

TEST_F(StockBackend, AFormThatFailsItsChecksSendsNothing)
{
    QWidget context;
    inventory::inventoryDialog(&context, *ws, services->services);
    inventory::StockEditor *editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText(u"medicineName"_s, u"Nothingsent"_s);
    editor->setText(u"price"_s, u"0"_s);
    editor->setOffer(true);
    editor->setText(u"offerPrice"_s, u"3"_s);
    editor->save();
    EXPECT_EQ(editor->errorText(u"price"_s), u"سعر موجب"_s);
    EXPECT_EQ(editor->errorText(u"offerPrice"_s), u"أقل من السعر الأصلي وأكبر من صفر"_s);
    test::spin(100ms);
    EXPECT_FALSE(ws->sending());
    EXPECT_EQ(shownDialog<inventory::StockEditor>(), editor);
    EXPECT_TRUE(find(u"Nothingsent"_s).isEmpty());
}

TEST_F(StockBackend, AStaleVersionKeepsWhatWasTypedAndOffersAReload)
{
    const QJsonObject row = ws->inventory().constFirst();
    // Someone else changes the item after it was opened.
    QJsonObject other = inventory::stockPayload(inventory::editorInitialFields(row),
                                                inventory::productTypeOf(row), false, row);
    other[u"stock"_s] = 77;
    ASSERT_TRUE(QCoro::waitFor(ws->mutate(Action::inventory, other)));

    QWidget context;
    inventory::inventoryDialog(&context, *ws, services->services, row);
    inventory::StockEditor *editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText(u"stock"_s, u"3"_s);
    editor->save();
    auto *conflict = editor->findChild<QLabel *>(u"stockConflictText"_s);
    ASSERT_NE(conflict, nullptr);
    ASSERT_TRUE(waitUntil([&] { return conflict->isVisible(); }, 10s))
        << qPrintable(ws->errorMessage());
    // The same editor stays, with what was typed, the message and the reload button.
    inventory::StockEditor *again = editor;
    EXPECT_EQ(shownDialog<inventory::StockEditor>(), editor);
    EXPECT_EQ(ws->lastActionFailureCode(), u"aborted"_s);
    EXPECT_EQ(again->text(u"stock"_s), u"3"_s);
    EXPECT_TRUE(conflict->text().contains(u"تغيّر"_s)) << qPrintable(conflict->text());
    EXPECT_TRUE(ws->errorMessage().isEmpty());
    EXPECT_TRUE(again->findChild<QPushButton *>(u"stockReload"_s)->isVisible());
    QCoro::waitFor(again->reloadRow());
    EXPECT_EQ(again->text(u"stock"_s), u"77"_s);
    again->save();
    // Saved over the reloaded version: the item now holds what was saved.
    EXPECT_TRUE(waitUntil([&] {
        for (const QJsonObject &r : find(inventory::itemName(row)))
            if (inventory::itemId(r) == inventory::itemId(row))
                return inventory::itemStock(r) == 77 && !ws->sending() &&
                       ws->errorMessage().isEmpty() &&
                       r.value(u"updateVersion"_s) != other.value(u"expectedUpdateVersion"_s);
        return false;
    })) << qPrintable(ws->errorMessage());
}

TEST_F(StockBackend, ARefusedSaveKeepsTheWholeFormOpen)
{
    QWidget context;
    auto task = inventory::inventoryDialog(&context, *ws, services->services);
    inventory::StockEditor *editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    // An address the form accepts but the back end does not: not one of its product photos.
    const QString photo = u"https://photos.example.test/pack-7.jpg"_s;
    editor->setText(u"medicineName"_s, u"Refusedsave Drops"_s);
    editor->setText(u"price"_s, u"4"_s);
    editor->setText(u"barcode"_s, u"990002"_s);
    editor->setText(u"imageUrl"_s, photo);
    editor->save();
    auto *conflict = editor->findChild<QLabel *>(u"stockConflictText"_s);
    ASSERT_TRUE(waitUntil([&] { return conflict->isVisible(); }, 10s))
        << qPrintable(ws->errorMessage());
    EXPECT_FALSE(conflict->text().isEmpty());
    EXPECT_TRUE(ws->errorMessage().isEmpty());
    EXPECT_EQ(ws->lastActionFailureCode(), u"invalid-argument"_s);
    // Not a version conflict: nothing to reload.
    EXPECT_FALSE(editor->findChild<QPushButton *>(u"stockReload"_s)->isVisible());
    EXPECT_EQ(shownDialog<inventory::StockEditor>(), editor);
    EXPECT_EQ(editor->text(u"medicineName"_s), u"Refusedsave Drops"_s);
    EXPECT_EQ(editor->text(u"imageUrl"_s), photo);
    EXPECT_TRUE(editor->findChild<QPushButton *>(u"stockSave"_s)->isEnabled());
    EXPECT_TRUE(find(u"Refusedsave"_s).isEmpty());

    // Saved once the address is taken out.
    editor->setText(u"imageUrl"_s, {});
    editor->save();
    ASSERT_TRUE(waitUntil([&] { return task.isReady(); }, 10s));
    EXPECT_FALSE(find(u"Refusedsave"_s).isEmpty());
}

TEST_F(StockBackend, AChangedFormAsksBeforeItIsThrownAway)
{
    QWidget context;
    const QJsonObject row = ws->inventory().constFirst();
    // Unchanged: Escape closes at once.
    auto untouched = inventory::inventoryDialog(&context, *ws, services->services, row);
    inventory::StockEditor *editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->changed());
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return untouched.isReady(); }));

    auto task = inventory::inventoryDialog(&context, *ws, services->services, row);
    editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText(u"stock"_s, u"41"_s);
    EXPECT_TRUE(editor->changed());
    // Each way out asks; "رجوع" in the question keeps the form as it was.
    const std::function<void()> ways[] = {
        [&] { QTest::keyClick(editor, Qt::Key_Escape); },
        [&] { editor->findChild<QPushButton *>(u"stockBack"_s)->click(); },
        [&] { editor->close(); },
    };
    for (const auto &leave : ways) {
        leave();
        answerConfirm(false);
        test::spin(300ms);
        EXPECT_EQ(shownDialog<inventory::StockEditor>(), editor);
        EXPECT_EQ(editor->text(u"stock"_s), u"41"_s);
    }
    // Enter on the question keeps the form; only "تأكيد" throws it away.
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() &&
                                      QApplication::activeModalWidget()->objectName() ==
                                          u"confirmDialog"_s; }));
    QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Return);
    test::spin(300ms);
    EXPECT_EQ(shownDialog<inventory::StockEditor>(), editor);
    // Confirmed: closed, nothing sent.
    QTest::keyClick(editor, Qt::Key_Escape);
    answerConfirm(true);
    ASSERT_TRUE(waitUntil([&] { return task.isReady(); }));
    EXPECT_FALSE(ws->sending());
    for (const QJsonObject &r : find(inventory::itemName(row))) {
        if (inventory::itemId(r) == inventory::itemId(row)) {
            EXPECT_EQ(inventory::itemStock(r), inventory::itemStock(row));
        }
    }
}

TEST_F(StockBackend, TheMenuKeyOpensTheCurrentRowsActions)
{
    inventory::InventoryScreen screen(*ws, services->services);
    screen.resize(1100, 700);
    screen.show();
    auto *list = screen.findChild<QListView *>(u"inventoryList"_s);
    ASSERT_TRUE(list && list->model()->rowCount() > 3);
    // A screen reader picks the row through the list's selection; the key opens its menu.
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(table && table->tableInterface());
    ASSERT_TRUE(table->tableInterface()->selectRow(3));
    EXPECT_EQ(list->currentIndex().row(), 3);
    list->setFocus();
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(4, 4), list->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(list, &key);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), u"inventoryRowMenu"_s);
    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(menu);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->role(), QAccessible::PopupMenu);
    const QJsonObject row =
        list->model()->index(3, 0).data(inventory::InventoryListModel::RecordRole).value<QJsonObject>();
    EXPECT_TRUE(shown->text(QAccessible::Name).startsWith(inventory::itemName(row)));
    QAction *edit = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == inventory::InventoryRowDelegate::actionText(inventory::RowAction::Edit))
            edit = action;
    ASSERT_TRUE(edit);
    edit->trigger();
    menu->close();
    inventory::StockEditor *editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->row().has_value());
    EXPECT_EQ(inventory::itemId(*editor->row()), inventory::itemId(row));
}

TEST_F(StockBackend, DeleteAsksFirstAndTheRowLeavesTheResults)
{
    inventory::InventoryScreen screen(*ws, services->services);
    const QJsonObject row = ws->inventory().at(1);
    const QString name = inventory::itemName(row);
    screen.search(name);
    ASSERT_TRUE(waitUntil([&] { return screen.searchResults().has_value(); }));
    // Declined: nothing happens.
    screen.deleteRow(row);
    answerConfirm(false);
    test::spin(200ms);
    EXPECT_FALSE(find(name).isEmpty());
    screen.deleteRow(row);
    answerConfirm(true);
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonObject &r : *screen.searchResults())
            if (inventory::itemId(r) == inventory::itemId(row))
                return false;
        return !ws->sending();
    }));
    for (const QJsonObject &r : find(name))
        EXPECT_NE(inventory::itemId(r), inventory::itemId(row));
}

TEST_F(StockBackend, AScannedBarcodeOpensItsItemAndAnUnknownOneOffersANewItem)
{
    // Real key events into the search field; the clock moves by hand between keys.
    ManualClock clock;
    test::TestServices scanning(&messenger, timings, clock);
    inventory::InventoryScreen screen(*ws, scanning.services);
    auto *field = screen.findChild<QLineEdit *>(u"sectionSearch"_s);
    ASSERT_TRUE(field);
    auto keys = [&](const QString &text, qint64 gapMs) {
        field->clear();
        for (const QChar c : text) {
            clock.advance(gapMs);
            QTest::keyClick(field, c.toLatin1());
        }
        clock.advance(gapMs);
        QTest::keyClick(field, Qt::Key_Return);
    };
    const QJsonObject row = ws->inventory().first();
    const QString code = row.value(u"barcode"_s).toString();
    ASSERT_FALSE(code.isEmpty());

    // Typed by hand: a search as before, no editor.
    keys(code, 200);
    ASSERT_TRUE(waitUntil([&] { return screen.searchResults().has_value(); }));
    test::spin(100ms);
    EXPECT_FALSE(shownDialog<inventory::StockEditor>());

    // Read by the reader: the item's editor.
    keys(code, 3);
    inventory::StockEditor *editor = waitForEditor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->row());
    EXPECT_EQ(inventory::itemId(*editor->row()), inventory::itemId(row));
    editor->dismiss();
    ASSERT_TRUE(waitUntil([&] { return !shownDialog<inventory::StockEditor>(); }));

    // An unknown code offers a new item with the code filled in.
    const QString unknown = u"9990001112223"_s;
    keys(unknown, 3);
    auto *message = screen.findChild<ui::FloatingMessage *>();
    ASSERT_TRUE(message);
    ASSERT_TRUE(waitUntil([&] { return message->text().contains(unknown); }));
    QPushButton *offer = nullptr;
    for (QPushButton *button : message->findChildren<QPushButton *>()) {
        if (button->text() == u"إضافة صنف"_s)
            offer = button;
    }
    ASSERT_TRUE(offer);
    offer->click();
    editor = waitForEditor();
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->row());
    EXPECT_EQ(editor->text(u"barcode"_s), unknown);
    editor->dismiss();
}

TEST_F(StockBackend, ChangingAPhotoUploadsTheShrunkJpegAndLinksIt)
{
    inventory::InventoryScreen screen(*ws, services->services);
    const QJsonObject row = ws->inventory().at(2);
    QImage photo(1200, 900, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    const QByteArray bytes = test::encode(photo, "png");
    inventory::ProductImageActions::pickImage =
        [bytes]() -> QCoro::Task<std::optional<QByteArray>> { co_return bytes; };
    QCoro::waitFor(screen.changePhoto(row));
    EXPECT_TRUE(screen.busyId().isEmpty());
    QString url;
    for (const QJsonObject &r : find(inventory::itemName(row)))
        if (inventory::itemId(r) == inventory::itemId(row))
            url = r.value(u"imageUrl"_s).toString();
    EXPECT_FALSE(url.isEmpty());
    EXPECT_NE(url, row.value(u"imageUrl"_s).toString());
    EXPECT_TRUE(url.endsWith(u".jpg"_s) || url.contains(u".jpg?"_s)) << qPrintable(url);

    // A cancelled pick shows nothing and changes nothing.
    inventory::ProductImageActions::pickImage = []() -> QCoro::Task<std::optional<QByteArray>> {
        co_return std::nullopt;
    };
    const auto cancelled =
        QCoro::waitFor(inventory::ProductImageActions::changeInventoryPhoto(*ws, row));
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_TRUE(cancelled.message.isEmpty());
}

TEST_F(StockBackend, ProposingAPhotoWordsEachLibraryOutcome)
{
    QJsonObject own;
    for (const QJsonObject &r : ws->inventory())
        if (!r.value(u"imageUrl"_s).toString().isEmpty() &&
            !r.value(u"barcode"_s).toString().isEmpty())
            own = r;
    ASSERT_FALSE(own.isEmpty());
    const auto first =
        QCoro::waitFor(inventory::ProductImageActions::proposeInventoryPhoto(*ws, own));
    EXPECT_TRUE(first.ok);
    EXPECT_FALSE(first.message.isEmpty());
    const auto again =
        QCoro::waitFor(inventory::ProductImageActions::proposeInventoryPhoto(*ws, own));
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.message,
              inventory::photoProposalStatusText(ws->lastResult()->value(u"status"_s).toString()));

    QJsonObject bare = ws->inventory().constFirst();
    bare[u"id"_s] = u"no-such-item"_s;
    const auto missing =
        QCoro::waitFor(inventory::ProductImageActions::proposeInventoryPhoto(*ws, bare));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.message, ws->errorMessage());
}

namespace {

int requestsTo(test::BackendProcess &backend, const QString &path)
{
    return int(backend.admin("GET", u"requests?path="_s + path).value(u"rows"_s).toArray().size());
}

} // namespace

TEST_F(StockBackend, OnlyTheNewestSearchCountsAndABlankOneAsksNothing)
{
    inventory::InventoryScreen screen(*ws, services->services);
    screen.search(u"Nor"_s);
    screen.search(u"Glucophage"_s);
    ASSERT_TRUE(waitUntil([&] { return screen.searchResults().has_value(); }));
    ASSERT_FALSE(screen.searchResults()->isEmpty());
    for (const QJsonObject &row : *screen.searchResults())
        EXPECT_TRUE(inventory::itemName(row).contains(u"Glucophage"_s))
            << qPrintable(inventory::itemName(row));
    EXPECT_EQ(screen.model()->rowCount(), screen.searchResults()->size());

    const int before = requestsTo(backend(), u"inventory-search"_s);
    screen.search(u"   "_s);
    test::spin(100ms);
    EXPECT_FALSE(screen.searchResults().has_value());
    EXPECT_FALSE(screen.searching());
    EXPECT_EQ(screen.model()->rowCount(), ws->inventory().size());
    EXPECT_EQ(requestsTo(backend(), u"inventory-search"_s), before);
}

TEST_F(StockBackend, AFailedSearchLocksTheDesk)
{
    failNext(u"inventory-search"_s, 400, u"invalid-argument"_s, u"بحث مرفوض"_s);
    inventory::InventoryScreen screen(*ws, services->services);
    screen.search(u"Nor"_s);
    ASSERT_TRUE(waitUntil([&] { return ws->phase() != ConnectionPhase::online; }));
    EXPECT_EQ(ws->errorMessage(), u"بحث مرفوض"_s);
    EXPECT_FALSE(screen.searchResults().has_value());
}

TEST_F(StockBackend, NameSuggestionsOnlyForMedicines)
{
    QWidget context;
    inventory::inventoryDialog(&context, *ws, services->services);
    inventory::StockEditor *editor = waitForEditor();
    ASSERT_NE(editor, nullptr);

    const int before = requestsTo(backend(), u"catalog"_s);
    editor->setProductType(u"cosmetics"_s);
    EXPECT_EQ(editor->text(u"category"_s), u"الكوزماتيك والعناية بالبشرة"_s);
    editor->setText(u"medicineName"_s, u"Gl"_s);
    test::spin(150ms);
    EXPECT_TRUE(editor->suggestions().isEmpty());
    EXPECT_EQ(requestsTo(backend(), u"catalog"_s), before);

    editor->setProductType(u"medicine"_s);
    editor->setText(u"stock"_s, u"9"_s);
    editor->setText(u"medicineName"_s, u"G"_s);
    ASSERT_TRUE(waitUntil([&] { return !editor->suggestions().isEmpty(); }));
    EXPECT_LE(editor->suggestions().size(), 8);
    const QJsonObject chosen = editor->suggestions().constFirst();
    // Pressed in the list, as the pharmacist does.
    auto *list = editor->findChild<QListWidget *>(u"stockSuggestions"_s);
    ASSERT_TRUE(list && list->count() > 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(editor->text(u"medicineName"_s), chosen.value(u"name"_s).toString());
    EXPECT_EQ(editor->text(u"barcode"_s), chosen.value(u"barcode"_s).toString());
    EXPECT_EQ(editor->text(u"strength"_s), chosen.value(u"strength"_s).toString());
    EXPECT_EQ(editor->text(u"stock"_s), u"9"_s);
    EXPECT_TRUE(editor->text(u"price"_s).isEmpty());
    EXPECT_TRUE(editor->suggestions().isEmpty());
}

TEST_F(StockBackend, TheApprovedPhotoIsAppliedAndTakenBackWhenTheProductChanges)
{
    QJsonObject shared;
    for (const QJsonObject &row : ws->inventory())
        if (row.value(u"imageSource"_s) == u"shared"_s)
            shared = row;
    ASSERT_FALSE(shared.isEmpty()) << "the demo stock has shared photos";

    QWidget context;
    inventory::inventoryDialog(&context, *ws, services->services);
    inventory::StockEditor *editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText(u"medicineName"_s, u"X"_s);
    EXPECT_EQ(editor->statusText(),
              u"أدخل الباركود أو تفاصيل العبوة كاملة لاختيار صورة مشتركة معتمدة."_s);
    editor->setText(u"medicineName"_s, inventory::itemName(shared));
    editor->setText(u"barcode"_s, shared.value(u"barcode"_s).toString());
    ASSERT_TRUE(waitUntil([&] { return !editor->text(u"imageUrl"_s).isEmpty(); }));
    EXPECT_EQ(editor->text(u"imageUrl"_s), shared.value(u"imageUrl"_s).toString());
    EXPECT_EQ(editor->statusText(),
              u"تم اختيار صورة معتمدة للمنتج المطابق؛ لا حاجة لرفعها مجددًا."_s);

    editor->setText(u"barcode"_s, u"000"_s);
    EXPECT_TRUE(editor->text(u"imageUrl"_s).isEmpty());
    ASSERT_TRUE(waitUntil([&] {
        return editor->statusText() ==
               u"لا توجد صورة معتمدة مطابقة؛ يمكنك رفع صورة خاصة أو استكمال بيانات العبوة."_s;
    }));

    // An address the pharmacist typed is never replaced.
    editor->setText(u"imageUrl"_s, u"https://cdn.example.com/mine.jpg"_s);
    editor->setText(u"barcode"_s, shared.value(u"barcode"_s).toString());
    test::spin(200ms);
    EXPECT_EQ(editor->text(u"imageUrl"_s), u"https://cdn.example.com/mine.jpg"_s);
}

// An item's own photo shows as its thumbnail and its file's name; the storage address with its
// access token appears in no text of the editor until the photo is taken off the item.
TEST_F(StockBackend, ThePhotoFieldNamesTheFileAndHidesTheAddress)
{
    QJsonObject row;
    for (const QJsonObject &r : ws->inventory())
        if (r.value(u"imageSource"_s) == u"own"_s)
            row = r;
    ASSERT_FALSE(row.isEmpty());
    const QString address = row.value(u"imageUrl"_s).toString();
    const QString token = QUrlQuery(QUrl(address)).queryItemValue(u"token"_s);
    ASSERT_FALSE(token.isEmpty());

    QWidget context;
    auto task = inventory::inventoryDialog(&context, *ws, services->services, row);
    inventory::StockEditor *editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    const auto shownTexts = [editor] {
        QStringList texts;
        for (QWidget *w : editor->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(editor))
                continue;
            if (auto *label = qobject_cast<QLabel *>(w))
                texts << label->text() << label->toolTip();
            if (auto *line = qobject_cast<QLineEdit *>(w))
                texts << line->text() << line->toolTip();
        }
        return texts.join(u'\n');
    };
    auto *name = editor->findChild<QLabel *>(u"stockPhotoName"_s);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->isVisibleTo(editor));
    EXPECT_EQ(name->text(),
              u"ملف الصورة: "_s + desk::isolated(inventory::storedPhotoFileName(address)));
    EXPECT_TRUE(name->text().contains(u".jpg"_s) || name->text().contains(u".webp"_s) ||
                name->text().contains(u".png"_s))
        << qPrintable(name->text());
    EXPECT_FALSE(shownTexts().contains(token));
    EXPECT_FALSE(editor->findChild<QLineEdit *>(u"stockField_imageUrl"_s)->isVisibleTo(editor));
    EXPECT_EQ(editor->text(u"imageUrl"_s), address) << "the item keeps its photo";

    editor->findChild<QPushButton *>(u"stockRemovePhoto"_s)->click();
    EXPECT_TRUE(editor->findChild<QLineEdit *>(u"stockField_imageUrl"_s)->isVisibleTo(editor));
    EXPECT_FALSE(name->isVisibleTo(editor));
    editor->closeNow();
    ASSERT_TRUE(waitUntil([&] { return task.isReady(); }));
}

TEST_F(StockBackend, ThumbnailsFetchOnlyTokenedStorageAddressesAndKeepWithinTheirBytes)
{
    QString stored;
    for (const QJsonObject &row : ws->inventory())
        if (row.value(u"imageSource"_s) == u"own"_s)
            stored = row.value(u"imageUrl"_s).toString();
    ASSERT_FALSE(stored.isEmpty());

    inventory::MedicineImageCache cache(84 * 84 * 4 * 2);
    cache.configure(DeploymentSettings::fromEnvironment());
    inventory::MedicineImageCache::State state;
    EXPECT_TRUE(
        cache.photo(stored, 84, inventory::MedicineImageCache::Fit::Cover, &state).isNull());
    EXPECT_EQ(state, inventory::MedicineImageCache::State::Loading);
    ASSERT_TRUE(waitUntil([&] { return !cache.photo(stored, 84).isNull(); }));
    EXPECT_EQ(cache.photo(stored, 84).size(), QSize(84, 84));

    QUrl untokened(stored);
    untokened.setQuery(u"alt=media"_s);
    QUrl otherHost(stored);
    otherHost.setHost(u"elsewhere.example.test"_s);
    const QString tooLong = stored + u"&pad="_s + QString(3000 - stored.size() - 5, u'a');
    for (const QString &address : {untokened.toString(), otherHost.toString(), tooLong}) {
        cache.photo(address, 84, inventory::MedicineImageCache::Fit::Cover, &state);
        EXPECT_EQ(state, inventory::MedicineImageCache::State::Failed)
            << qPrintable(address.left(80));
        EXPECT_EQ(cache.loadsInFlight(), 0);
    }

    // A broken address falls back to the illustration; old pictures leave as new ones come.
    for (const char *asset : {"cat_pills.webp", "cat_syrup.webp", "cat_drops.webp"}) {
        const QString path = u":/assets/images/medicines/"_s + QString::fromLatin1(asset);
        cache.asset(path, 84);
        ASSERT_TRUE(waitUntil([&] { return !cache.asset(path, 84).isNull(); }));
        EXPECT_LE(cache.bytes(), cache.capacity());
    }
    EXPECT_TRUE(cache.photo(stored, 84, inventory::MedicineImageCache::Fit::Cover, &state).isNull())
        << "the least recently used picture left";
    cache.clear();
    EXPECT_EQ(cache.bytes(), 0);
}

TEST_F(StockBackend, RecordsOfOddShapesDrawWithTheirFallbacks)
{
    inventory::InventoryScreen screen(*ws, services->services);
    const QList<QJsonObject> odd{
        QJsonObject{},
        QJsonObject{{u"id"_s, 5}, {u"name"_s, u"Catalogue row"_s}, {u"sellingPrice"_s, u"2.5"_s}},
        QJsonObject{{u"medicineName"_s, QJsonArray{1}},
                    {u"stock"_s, u"many"_s},
                    {u"imageUrl"_s, 42},
                    {u"price"_s, QJsonObject{}},
                    {u"imageSource"_s, u"shared"_s}},
    };
    screen.model()->setItems(odd);
    screen.resize(1000, 400);
    const QImage frame = screen.list()->viewport()->grab().toImage();
    EXPECT_FALSE(frame.isNull());
    EXPECT_EQ(screen.model()->index(1).data(Qt::AccessibleTextRole).toString(),
              u"Catalogue row • المخزون 0 • 2.500 د.ل"_s);
    EXPECT_EQ(screen.model()->index(0).data(Qt::AccessibleTextRole).toString(),
              u" • المخزون 0 • 0.000 د.ل"_s);
}

TEST_F(StockBackend, ProductTabsShowOneTypeOfTheLoadedRows)
{
    inventory::InventoryScreen screen(*ws, services->services);
    const int all = screen.model()->rowCount();
    int cosmetics = 0;
    for (const QJsonObject &row : ws->inventory())
        cosmetics += inventory::productTypeOf(row) == u"cosmetics"_s ? 1 : 0;
    screen.showProductType(u"cosmetics"_s);
    EXPECT_EQ(screen.model()->rowCount(), cosmetics);
    for (const QJsonObject &row : screen.model()->items())
        EXPECT_EQ(inventory::productTypeOf(row), u"cosmetics"_s);
    screen.showProductType({});
    EXPECT_EQ(screen.model()->rowCount(), all);
}

// A searched row takes the version the photo change gave it: the delete that follows goes
// through instead of being refused as a change made elsewhere.
TEST_F(StockBackend, APhotoChangeThenADeleteOfASearchedRowSucceeds)
{
    inventory::InventoryScreen screen(*ws, services->services);
    screen.resize(1100, 700);
    screen.show();
    const QJsonObject row = ws->inventory().at(6);
    const QString id = inventory::itemId(row);
    screen.search(inventory::itemName(row));
    const auto searched = [&]() -> std::optional<QJsonObject> {
        if (screen.searchResults()) {
            for (const QJsonObject &r : *screen.searchResults())
                if (inventory::itemId(r) == id)
                    return r;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return searched().has_value(); }, 10s));
    const QString before = searched()->value(u"updateVersion"_s).toString();

    QImage photo(800, 600, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    const QByteArray bytes = test::encode(photo, "jpeg");
    inventory::ProductImageActions::pickImage =
        [bytes]() -> QCoro::Task<std::optional<QByteArray>> { co_return bytes; };
    screen.runAction(*searched(), inventory::RowAction::ChangePhoto);
    ASSERT_TRUE(waitUntil([&] { return screen.busyId().isEmpty() && settled(); }, 20s));
    ASSERT_TRUE(searched().has_value());
    EXPECT_NE(searched()->value(u"updateVersion"_s).toString(), before);

    screen.runAction(*searched(), inventory::RowAction::Delete);
    answerConfirm(true);
    ASSERT_TRUE(waitUntil([&] { return !searched().has_value() && settled(); }, 20s))
        << qPrintable(ws->errorMessage());
    EXPECT_TRUE(ws->errorMessage().isEmpty()) << qPrintable(ws->errorMessage());
    for (const QJsonObject &r : ws->inventory())
        EXPECT_NE(inventory::itemId(r), id);
}

TEST_F(StockBackend, AnUploadWhoseLinkFailsReportsTheLinkNotTheUpload)
{
    const QJsonObject row = ws->inventory().at(3);
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(Qt::darkMagenta);
    const QByteArray bytes = test::encode(photo, "jpeg");
    inventory::ProductImageActions::pickImage =
        [bytes]() -> QCoro::Task<std::optional<QByteArray>> { co_return bytes; };
    failNext(u"actions/inventory-image"_s, 400, u"failed-precondition"_s, u"تعذر ربط الصورة"_s);
    const auto result =
        QCoro::waitFor(inventory::ProductImageActions::changeInventoryPhoto(*ws, row));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, u"تعذر ربط الصورة"_s);
    EXPECT_NE(result.message, u"تم رفع الصورة بنجاح."_s);
}

TEST_F(StockBackend, TheEditorPicksUploadsAndSavesAPhoto)
{
    const QJsonObject row = ws->inventory().at(4);
    QImage photo(2000, 1500, QImage::Format_RGB32);
    photo.fill(Qt::darkYellow);
    const QByteArray bytes = test::encode(photo, "png");
    inventory::ProductImageActions::pickImage =
        [bytes]() -> QCoro::Task<std::optional<QByteArray>> { co_return bytes; };
    QWidget context;
    inventory::inventoryDialog(&context, *ws, services->services, row);
    inventory::StockEditor *editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    auto *save = editor->findChild<QPushButton *>(u"stockSave"_s);
    QCoro::waitFor(editor->chooseImage());
    ASSERT_TRUE(editor->pickedBytes().has_value()) << qPrintable(editor->photoError());
    EXPECT_FALSE(save->isEnabled()) << "a picked photo waits for its upload";
    QCoro::waitFor(editor->uploadImage());
    EXPECT_FALSE(editor->pickedBytes().has_value());
    const QString uploaded = editor->text(u"imageUrl"_s);
    EXPECT_TRUE(uploaded.contains(u".jpg"_s)) << qPrintable(uploaded);
    EXPECT_TRUE(save->isEnabled());
    editor->save();
    EXPECT_TRUE(waitUntil([&] {
        for (const QJsonObject &r : ws->inventory())
            if (inventory::itemId(r) == inventory::itemId(row))
                return r.value(u"imageUrl"_s).toString() == uploaded;
        return false;
    }));
}

TEST_F(StockBackend, ALibraryEntryGetsAProposedPhoto)
{
    const QJsonObject reply =
        QCoro::waitFor(gateway->get(u"library"_s, ws->pharmacyId(), {{u"q"_s, u"Pan"_s}}));
    const QList<QJsonObject> entries = inventory::replyRows(reply);
    ASSERT_FALSE(entries.isEmpty());
    QImage photo(500, 500, QImage::Format_RGB32);
    photo.fill(Qt::darkBlue);
    const QByteArray bytes = test::encode(photo, "jpeg");
    inventory::ProductImageActions::pickImage =
        [bytes]() -> QCoro::Task<std::optional<QByteArray>> { co_return bytes; };
    const auto result = QCoro::waitFor(inventory::ProductImageActions::proposeLibraryPhoto(
        *ws, entries.constFirst(), u"medicines"_s));
    EXPECT_TRUE(result.ok) << qPrintable(result.message);
    EXPECT_TRUE(result.imageUrl.has_value());
    ASSERT_TRUE(ws->lastResult().has_value());
    EXPECT_EQ(result.message,
              inventory::photoProposalStatusText(ws->lastResult()->value(u"status"_s).toString()));

    ws->lock();
    const auto offline = QCoro::waitFor(inventory::ProductImageActions::proposeLibraryPhoto(
        *ws, entries.constFirst(), u"medicines"_s));
    EXPECT_FALSE(offline.ok);
    EXPECT_EQ(offline.message, u"فعّل الاتصال بالخادم لاقتراح صورة."_s);
}

TEST_F(StockBackend, TheEditorDeletesItsItemAfterConfirmation)
{
    const QJsonObject row = ws->inventory().at(5);
    QWidget context;
    inventory::inventoryDialog(&context, *ws, services->services, row);
    inventory::StockEditor *editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    QPointer<inventory::StockEditor> shown(editor);
    editor->deleteItem();
    answerConfirm(true);
    ASSERT_TRUE(waitUntil([&] { return !shown && !ws->sending(); }));
    for (const QJsonObject &r : ws->inventory())
        EXPECT_NE(inventory::itemId(r), inventory::itemId(row));
    for (const QJsonObject &r : find(inventory::itemName(row)))
        EXPECT_NE(inventory::itemId(r), inventory::itemId(row));
}

// Small pages, so the list that scrolls is several pages deep.
class StockPagesBackend : public StockBackend
{
protected:
    static void SetUpTestSuite() { startBackend({.extraArgs = {u"--page-size"_s, u"8"_s}}); }
};

// A pharmacist deep in the stock list keeps what "load more" brought, where it stands, while
// the stock changes on the server: an item added (above, at the front) and one edited.
TEST_F(StockPagesBackend, ARefreshKeepsTheLoadedPagesAndTheViewStill)
{
    inventory::InventoryScreen screen(*ws, services->services);
    screen.resize(1100, 420);
    screen.show();
    QListView *list = screen.list();
    for (int page = 0; page < 2; ++page)
        QCoro::waitFor(ws->loadMore(Resource::inventory));
    ASSERT_EQ(ws->inventory().size(), 24);
    ASSERT_FALSE(ws->inventoryCursor().isEmpty()); // more pages remain on the server
    ASSERT_EQ(screen.model()->rowCount(), 24);
    QStringList loaded;
    for (const QJsonObject &row : ws->inventory())
        loaded.append(inventory::itemId(row));

    const QModelIndex deep = screen.model()->index(18);
    list->setCurrentIndex(deep);
    list->scrollTo(deep, QAbstractItemView::PositionAtTop);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + 7); // mid-row
    QCoreApplication::processEvents();
    const QModelIndex top = list->indexAt(QPoint(list->viewport()->width() / 2, 0));
    ASSERT_TRUE(top.isValid());
    const QString topId = screen.model()->idAt(top.row());
    const int topY = list->visualRect(top).top();
    int resets = 0;
    QObject::connect(screen.model(), &QAbstractItemModel::modelReset, [&] { ++resets; });

    const QJsonObject edited = ws->inventory().at(2);
    QJsonObject change = inventory::stockPayload(inventory::editorInitialFields(edited),
                                                 inventory::productTypeOf(edited), false, edited);
    change[u"stock"_s] = 55;
    ASSERT_TRUE(QCoro::waitFor(ws->mutate(Action::inventory, change)));
    QJsonObject added = inventory::stockPayload(inventory::editorInitialFields(edited),
                                                inventory::productTypeOf(edited), false, {});
    added[u"medicineName"_s] = u"Selvapage Drops"_s;
    ASSERT_TRUE(QCoro::waitFor(ws->mutate(Action::inventory, added)));
    // The stock invalidation of the event stream refreshes the list.
    ASSERT_TRUE(waitUntil(
        [&] {
            return !ws->refreshing() && screen.model()->rowCount() == 25 &&
                   inventory::itemName(ws->inventory().constFirst()) == u"Selvapage Drops"_s;
        },
        10s));

    for (const QString &id : loaded)
        EXPECT_GE(screen.model()->rowOf(id), 0) << qPrintable(id);
    const int editedRow = screen.model()->rowOf(inventory::itemId(edited));
    ASSERT_GE(editedRow, 0);
    EXPECT_EQ(inventory::itemStock(screen.model()->items().at(editedRow)), 55);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(screen.model()->idAt(list->currentIndex().row()).toStdString(),
              loaded[18].toStdString());
    const QModelIndex nowTop = list->indexAt(QPoint(list->viewport()->width() / 2, 0));
    EXPECT_EQ(screen.model()->idAt(nowTop.row()).toStdString(), topId.toStdString());
    EXPECT_EQ(list->visualRect(nowTop).top(), topY);
}
