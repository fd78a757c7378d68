// The stock list with its thumbnails, the stock editor adding and editing (with the messages
// of a refused form) and its photo card.
#include "screen_tour.h"

#include "dialogs/stock_editor.h"
#include "inventory/inventory_screen.h"
#include "shell/workspace_screen.h"
#include "support/event_loop.h"
#include "workspace/pharmacy_workspace.h"

#include <QApplication>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

selvaro::inventory::StockEditor *openEditor()
{
    selvaro::inventory::StockEditor *editor = nullptr;
    selvaro::test::waitUntil(
        [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *e = qobject_cast<selvaro::inventory::StockEditor *>(top);
                    e && e->isVisible())
                    editor = e;
            }
            return editor != nullptr;
        },
        5s);
    return editor;
}

void closeEditor(selvaro::inventory::StockEditor *editor)
{
    if (!editor)
        return;
    editor->dismiss();
    selvaro::test::waitUntil([&] { return openEditor() == nullptr; }, 3s);
    selvaro::test::spin(200ms);
}

} // namespace

SELVARO_TOUR_STEP("20-inventory")
{
    tour.desk()->selectSection(1);
    auto *screen = tour.desk()->findChild<selvaro::inventory::InventoryScreen *>();
    if (!tour.require(screen != nullptr, "inventory screen"))
        return;
    tour.require(selvaro::test::waitUntil([&] { return screen->model()->rowCount() > 0; }),
                 "stock rows");
    // Let the thumbnails of the first page arrive.
    selvaro::test::spin(1500ms);
    tour.visit(tour.desk()->window(), u"20-inventory"_s);

    // The desk may still hold the operation whose reply was lost earlier in the tour.
    if (!selvaro::test::waitUntil([&] { return tour.workspace().canAct(); }, 3s) &&
        tour.workspace().pending())
        QCoro::waitFor(tour.workspace().retryPending());
    tour.require(selvaro::test::waitUntil([&] { return tour.workspace().canAct(); }, 10s),
                 "stock actions enabled");
    screen->addItem();
    auto *add = openEditor();
    if (!tour.require(add != nullptr, "add editor"))
        return;
    add->setText(u"medicineName"_s, u"P"_s);
    add->setText(u"price"_s, u"0"_s);
    add->setText(u"expiryDate"_s, u"2025-02-30"_s);
    add->setText(u"stock"_s, u"-3"_s);
    add->save();
    selvaro::test::spin(200ms);
    tour.visit(add, u"21-stock-editor-add"_s);
    closeEditor(add);

    const QJsonObject row = screen->model()->items().value(0);
    screen->editRow(row);
    auto *edit = openEditor();
    if (!tour.require(edit != nullptr, "edit editor"))
        return;
    edit->setOffer(true);
    selvaro::test::spin(800ms);
    tour.visit(edit, u"22-stock-editor-edit"_s);
    if (auto *scroll = edit->findChild<QScrollArea *>(u"stockForm"_s)) {
        if (auto *card = edit->findChild<QWidget *>(u"stockPhotoCard"_s))
            scroll->ensureWidgetVisible(card, 0, 200);
    }
    selvaro::test::spin(300ms);
    tour.visit(edit, u"23-stock-photo"_s);
    closeEditor(edit);
}
