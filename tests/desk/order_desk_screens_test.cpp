// The order desk's screens as real widgets, offscreen, on a real workspace that talks HTTPS to
// the local back end and its demo data.
#include "common/clock.h"
#include "common/timings.h"
#include "desk/order_detail.h"
#include "desk/orders_screen.h"
#include "desk/patient_medical.h"
#include "desk/pharmacy_notifications.h"
#include "desk/prescription_reading.h"
#include "desk_screen_fixture.h"
#include "rules/order_desk_rules.h"
#include "scripted_gateway.h"
#include "shell/sections.h"
#include "shell/workspace_screen.h"
#include "support/event_loop.h"
#include "support/online_workspace.h"
#include "support/test_services.h"
#include "ui/builders.h"
#include "ui/business_dialog.h"
#include "ui/empty_panel.h"
#include "ui/floating_message.h"
#include "workspace/pharmacy_workspace.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTransform>
#include <QWheelEvent>

using namespace selvaro;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using selvaro::test::spin;
using selvaro::test::listedIds;
using selvaro::test::waitUntil;
using workspace::ConnectionPhase;

namespace {

QCoro::Task<> readOrder(workspace::PharmacyWorkspace *ws, QString id, QJsonObject *out)
{
    *out = co_await ws->gateway().get(QStringLiteral("orders/") + id, ws->pharmacyId());
}

class OrderDesk : public test::DeskScreenTest
{
protected:
    desk::PharmacyNotifications *notifications()
    {
        screen->selectSection(shell::kNotificationsSection);
        return qobject_cast<desk::PharmacyNotifications *>(screen->body());
    }
    QString id(const char *suffix) const { return ws->pharmacyId() + u'-' + QLatin1String(suffix); }
    QString statusOnServer(const QString &orderId)
    {
        QJsonObject order;
        readOrder(ws.get(), orderId, &order);
        waitUntil([&] { return !order.isEmpty(); }, 10s);
        return order.value(u"status"_s).toString();
    }
    // Answers the one open business dialog's button.
    bool answer(const char *button)
    {
        if (!waitUntil([] { return !ui::openBusinessDialogs().isEmpty(); }, 5s))
            return false;
        auto *b =
            ui::openBusinessDialogs().first()->findChild<QPushButton *>(QLatin1String(button));
        if (!b)
            return false;
        b->click();
        return waitUntil([] { return ui::openBusinessDialogs().isEmpty(); }, 5s);
    }
};

TEST_F(OrderDesk, FindsAnOrderByPartOfItsIdOrPatientInAnyCase)
{
    auto *screen = orders();
    ASSERT_TRUE(screen);
    const QString wanted = id("rx-readable");
    screen->setQuery(u"RX-READ"_s);
    EXPECT_EQ(listedIds(screen->model()), QStringList{wanted});
    screen->setQuery(u"ahmed"_s);
    EXPECT_TRUE(listedIds(screen->model()).contains(wanted));
    screen->setQuery(u"الزروق"_s);
    EXPECT_TRUE(listedIds(screen->model()).contains(wanted));

    // Choosing a row far down keeps the list where it is.
    screen->setQuery({});
    ASSERT_GT(screen->model()->rowCount(), 12);
    const QModelIndex far = screen->model()->index(screen->model()->rowCount() - 1);
    screen->list()->scrollTo(far);
    const int scrolled = screen->list()->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {},
                      screen->list()->visualRect(far).center());
    EXPECT_EQ(ws->selectedOrderId(), far.data(desk::OrdersListModel::IdRole).toString());
    EXPECT_EQ(screen->list()->verticalScrollBar()->value(), scrolled);

    // Choosing it shows its detail; a search that hides it keeps the detail.
    screen->chooseOrder(wanted);
    EXPECT_EQ(ws->selectedOrderId(), wanted);
    ASSERT_TRUE(screen->detail());
    EXPECT_EQ(screen->detail()->orderId(), wanted);
    screen->setQuery(u"no such order"_s);
    EXPECT_EQ(screen->model()->rowCount(), 0);
    ASSERT_TRUE(screen->detail());
    EXPECT_EQ(screen->detail()->orderId(), wanted);
    auto *empty = qobject_cast<ui::EmptyPanel *>(
        screen->list()->parentWidget()->findChildren<ui::EmptyPanel *>().value(0));
    ASSERT_TRUE(empty && empty->isVisible());
    EXPECT_EQ(empty->message(), u"لا توجد طلبات مطابقة"_s);
    screen->setQuery({});

    // A completed order chosen elsewhere switches the "active" filter to "all" and is highlighted.
    QString completed;
    for (const QJsonObject &o : ws->orders())
        if (o.value(u"status"_s).toString() == u"completed"_s)
            completed = o.value(u"id"_s).toString();
    ASSERT_FALSE(completed.isEmpty());
    EXPECT_EQ(screen->query().filter, desk::OrdersFilter::active);
    ws->selectOrder(completed);
    EXPECT_EQ(screen->query().filter, desk::OrdersFilter::all);
    EXPECT_EQ(screen->model()->selectedId(), completed);
    EXPECT_TRUE(listedIds(screen->model()).contains(completed));
    EXPECT_EQ(screen->detail()->orderId(), completed);

    // Side by side on a wide desk, stacked on a narrow one.
    EXPECT_TRUE(screen->sideBySide());
    this->screen->resize(860, 800);
    ASSERT_TRUE(waitUntil([&] { return !screen->sideBySide(); }, 2s));
    EXPECT_EQ(screen->findChild<QWidget *>(u"ordersListPanel"_s)->height(), 180);
    this->screen->resize(1280, 800);
    ASSERT_TRUE(waitUntil([&] { return screen->sideBySide(); }, 2s));

    // The counters count what is loaded; paging brings more orders from the server.
    ASSERT_FALSE(ws->ordersCursor().isEmpty());
    const qsizetype before = ws->orders().size();
    auto *more = screen->findChild<QPushButton *>(u"ordersLoadMore"_s);
    ASSERT_TRUE(more && more->isVisible());
    more->click();
    ASSERT_TRUE(waitUntil([&] { return ws->orders().size() > before; }, 10s));
    EXPECT_EQ(screen->findChild<QLabel *>(u"ordersLoadedNote"_s)->text(),
              desk::loadedOrdersNote(int(ws->orders().size())));
}

QCoro::Task<> readPage(workspace::PharmacyWorkspace *ws, QString cursor, QJsonObject *out)
{
    api::Query query;
    query.append({QStringLiteral("cursor"), cursor});
    const QString path = QStringLiteral("orders");
    *out = co_await ws->gateway().get(path, ws->pharmacyId(), query);
}

TEST_F(OrderDesk, AClosedOrderOpenedBeforeItIsLoadedIsListedOnceItArrives)
{
    auto *screen = orders();
    QJsonObject page;
    readPage(ws.get(), ws->ordersCursor(), &page);
    ASSERT_TRUE(waitUntil([&] { return !page.isEmpty(); }, 10s));
    QString closed;
    for (const QJsonValue &row : page.value(u"rows"_s).toArray())
        if (desk::passesStatusFilter(row.toObject(), desk::OrdersFilter::completed))
            closed = row.toObject().value(u"id"_s).toString();
    ASSERT_FALSE(closed.isEmpty());
    ASSERT_FALSE(desk::findOrder(ws->orders(), closed));
    this->screen->openOrderFromNotification(closed);
    screen = qobject_cast<desk::OrdersScreen *>(this->screen->body());
    ASSERT_TRUE(waitUntil([&] { return desk::findOrder(ws->orders(), closed).has_value(); }, 10s));
    EXPECT_EQ(screen->query().filter, desk::OrdersFilter::all);
    EXPECT_TRUE(listedIds(screen->model()).contains(closed));
    ASSERT_TRUE(screen->detail());
    EXPECT_EQ(screen->detail()->orderId(), closed);
}

// Ids of orders on the server that the desk has not loaded, from the deeper pages.
QStringList unloadedOrders(workspace::PharmacyWorkspace *ws, int wanted)
{
    QStringList ids;
    QString cursor = ws->ordersCursor();
    while (ids.size() < wanted && !cursor.isEmpty()) {
        QJsonObject page;
        readPage(ws, cursor, &page);
        if (!waitUntil([&] { return !page.isEmpty(); }, 10s))
            break;
        for (const QJsonValue &row : page.value(u"rows"_s).toArray()) {
            const QString id = row.toObject().value(u"id"_s).toString();
            if (!desk::findOrder(ws->orders(), id) && ids.size() < wanted)
                ids.append(id);
        }
        cursor = page.value(u"nextCursor"_s).toString();
    }
    return ids;
}

// A search that finds nothing loaded asks the server and lists what it found, marked, whatever
// its status; an answer that comes after the query changed is dropped.
TEST_F(OrderDesk, ASearchThatFindsNothingLoadedAsksTheServer)
{
    auto *screen = orders();
    const QStringList far = unloadedOrders(ws.get(), 2);
    ASSERT_EQ(far.size(), 2);
    auto *note = screen->findChild<QLabel *>(u"ordersServerSearch"_s);
    ASSERT_TRUE(note);

    screen->setQuery(far[0].toUpper());
    ASSERT_TRUE(waitUntil([&] { return listedIds(screen->model()).contains(far[0]); }, 10s));
    EXPECT_TRUE(ws->foundOrderIds().contains(far[0]));
    EXPECT_EQ(screen->query().filter, desk::OrdersFilter::active); // listed although closed
    const QModelIndex row = screen->model()->index(int(listedIds(screen->model()).indexOf(far[0])));
    EXPECT_TRUE(row.data(desk::OrdersListModel::FoundRole).toBool());
    EXPECT_EQ(note->text(), desk::serverSearchNote(1));
    screen->chooseOrder(far[0]);
    ASSERT_TRUE(screen->detail());
    EXPECT_EQ(screen->detail()->orderId(), far[0]);
    // A refresh keeps what the search brought.
    QCoro::waitFor(ws->refresh());
    EXPECT_TRUE(desk::findOrder(ws->orders(), far[0]).has_value());
    EXPECT_EQ(screen->detail()->orderId(), far[0]);

    backend().admin("POST", u"faults/path"_s,
                    {{u"path"_s, u"orders"_s}, {u"delayMs"_s, 1200}, {u"times"_s, 1}});
    screen->setQuery(far[1]);
    ASSERT_TRUE(waitUntil([&] { return note->text() == desk::searchingServerNote(); }, 5s));
    screen->setQuery(u"لا يوجد مريض بهذا الاسم"_s);
    spin(2500ms);
    EXPECT_FALSE(desk::findOrder(ws->orders(), far[1]).has_value());
    EXPECT_EQ(screen->model()->rowCount(), 0);
}

TEST_F(OrderDesk, AdvancesAnOrderTwiceThroughTheConfirmations)
{
    auto *screen = orders();
    const QString orderId = id("rx-unreadable");
    screen->chooseOrder(orderId);
    ASSERT_TRUE(screen->detail());
    auto *start = screen->detail()->findChild<QPushButton *>(u"orderStartPreparingButton"_s);
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->isEnabled());
    auto *cancel = screen->detail()->findChild<QPushButton *>(u"orderCancelButton"_s);
    ASSERT_TRUE(cancel);
    EXPECT_TRUE(cancel->isEnabled());
    // The next step is the main button of the bar at the detail's bottom edge, in view
    // without scrolling, the others beside it.
    const auto inReach = [&](QAbstractButton *button) {
        desk::OrderDetail *detail = screen->detail();
        const QRect shown(button->mapTo(detail, QPoint(0, 0)), button->size());
        return detail->actionBar()->isAncestorOf(button) && button->isVisible() &&
               detail->rect().contains(shown);
    };
    EXPECT_EQ(screen->detail()->mainAction(), start);
    EXPECT_TRUE(inReach(start));
    EXPECT_TRUE(inReach(cancel));
    QPointer<desk::OrderDetail> shown = screen->detail();
    // A short window: the content scrolls, the bar stays.
    this->screen->resize(1280, 520);
    auto *bar = screen->detail()->scrollArea()->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 40; }));
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    EXPECT_TRUE(inReach(start));
    // A message at the bottom of the window stands above the bar, not over the next step,
    // also when the window changes under it.
    {
        ui::FloatingMessage message(this->screen.get());
        message.showMessage(u"إشعار جديد (1): طلب جديد"_s, 0);
        QWidget *actions = screen->detail()->actionBar();
        const auto clear = [&] {
            const QRect kept(actions->mapTo(this->screen.get(), QPoint(0, 0)), actions->size());
            return !message.geometry().intersects(kept);
        };
        EXPECT_TRUE(clear());
        this->screen->resize(1280, 540);
        EXPECT_TRUE(waitUntil(clear));
        this->screen->resize(1280, 520);
        EXPECT_TRUE(waitUntil(clear));
    }

    // "رجوع" sends nothing.
    start->click();
    ASSERT_TRUE(answer("confirmBack"));
    EXPECT_FALSE(ws->pending().has_value());
    EXPECT_FALSE(ws->sending());
    EXPECT_EQ(statusOnServer(orderId), u"patient_confirmed"_s);

    start->click();
    ASSERT_TRUE(answer("confirmOk"));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto o = desk::findOrder(ws->orders(), orderId);
            return o && o->value(u"status"_s).toString() == u"preparing"_s;
        },
        15s));
    EXPECT_EQ(statusOnServer(orderId), u"preparing"_s);

    // While the action is being sent every button of the detail is disabled.
    ASSERT_TRUE(waitUntil(
        [&] { return screen->detail()->findChild<QPushButton *>(u"orderReadyButton"_s); }, 5s));
    auto *ready = screen->detail()->findChild<QPushButton *>(u"orderReadyButton"_s);
    // The detail shows the new status where it was scrolled to, with its next step in reach.
    EXPECT_EQ(screen->detail(), shown.data());
    EXPECT_EQ(screen->detail()->scrollArea()->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(screen->detail()->mainAction(), ready);
    EXPECT_TRUE(inReach(ready));
    ASSERT_TRUE(waitUntil([&] { return ready->isEnabled(); }, 5s));
    ready->click();
    ASSERT_TRUE(answer("confirmOk"));
    EXPECT_FALSE(ready->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return statusOnServer(orderId) == u"ready"_s; }, 15s));
    ASSERT_TRUE(waitUntil(
        [&] { return screen->detail()->findChild<QPushButton *>(u"orderPickupButton"_s); }, 15s));
}

TEST_F(OrderDesk, ALegacyOrderOffersNoActions)
{
    auto *screen = orders();
    const QString orderId = id("legacy-pending");
    screen->chooseOrder(orderId);
    auto *detail = screen->detail();
    ASSERT_TRUE(detail);
    for (const char *name : {"orderQuoteButton", "orderCancelButton", "orderOpenPrescription",
                             "orderStartPreparingButton"})
        EXPECT_FALSE(detail->findChild<QPushButton *>(QLatin1String(name))) << name;
    EXPECT_TRUE(detail->findChild<QToolButton *>(u"orderReportButton"_s));
    EXPECT_TRUE(detail->findChild<QLabel *>(u"orderLegacyNote"_s));
    ASSERT_TRUE(detail->medicalPanel());
    // The medical panel reads the patient's current profile.
    ASSERT_TRUE(waitUntil([&] { return !detail->medicalPanel()->loading(); }, 10s));
    EXPECT_EQ(detail->medicalPanel()->findChild<QLabel *>(u"medicalSource"_s)->text(),
              u"معلومات الملف الحالي، مقدّمة من المريض."_s);
    // The long note of another order is shown whole.
    screen->chooseOrder(id("long-note"));
    ASSERT_TRUE(screen->detail());
    EXPECT_TRUE(screen->detail()
                    ->findChild<QLabel *>(u"orderNotes"_s)
                    ->text()
                    .endsWith(u"substituting any item."_s));
    ASSERT_TRUE(waitUntil([&] { return !screen->detail()->medicalPanel()->loading(); }, 10s));
    EXPECT_EQ(screen->detail()->medicalPanel()->findChild<QLabel *>(u"medicalSource"_s)->text(),
              u"معلومات محفوظة مع الطلب، مقدّمة من المريض."_s);
}

TEST_F(OrderDesk, MedicalProfileFailures)
{
    auto *screen = orders();
    // An ordinary failure shows the card's text; a refused access locks the desk.
    // Each fault names the one read it is for, so a read still running from an earlier case
    // cannot take it.
    failNext(u"orders/"_s + id("rx-review") + u"/medical-profile"_s, 404, u"not-found"_s);
    screen->chooseOrder(id("rx-review"));
    ASSERT_TRUE(screen->detail());
    // The detail may be rebuilt while the read runs (a live update): look it up each time.
    ASSERT_TRUE(waitUntil([&] {
        auto *detail = screen->detail();
        return detail && detail->medicalPanel() && !detail->medicalPanel()->error().isEmpty();
    }, 10s));
    EXPECT_EQ(screen->detail()->medicalPanel()->error(),
              desk::PatientMedicalPanel::loadFailedText());
    EXPECT_EQ(ws->phase(), ConnectionPhase::online);

    failNext(u"orders/"_s + id("rx-not-medical") + u"/medical-profile"_s, 403,
             u"permission-denied"_s, u"لا صلاحية"_s);
    screen->chooseOrder(id("rx-not-medical"));
    ASSERT_TRUE(waitUntil([&] { return ws->phase() != ConnectionPhase::online; }, 10s));
}

TEST_F(OrderDesk, OpensThePrescriptionAndItsZoomDialog)
{
    auto *screen = orders();
    screen->chooseOrder(id("rx-review"));
    auto *card = screen->detail()->prescriptionCard();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->findChild<QLabel *>(u"analysisHeading"_s)->text(),
              u"التحليل الذي أرسله المريض • تحتاج مراجعة"_s);
    EXPECT_FALSE(card->findChildren<QLabel *>(u"analysisReview"_s).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return card->viewer() && card->viewer()->decoded(); }, 15s));
    EXPECT_TRUE(card->viewer()->area()->hasImage());
    // Zoom, rotate and reset in the card.
    auto *viewer = card->viewer();
    viewer->findChild<QToolButton *>(u"prescriptionZoomIn"_s)->click();
    EXPECT_DOUBLE_EQ(viewer->scale(), 1.5);
    EXPECT_EQ(viewer->findChild<QLabel *>(u"prescriptionZoomPercent"_s)->text(), u"150%"_s);
    viewer->findChild<QToolButton *>(u"prescriptionRotate"_s)->click();
    viewer->findChild<QToolButton *>(u"prescriptionReset"_s)->click();
    EXPECT_DOUBLE_EQ(viewer->scale(), 1.0);
    EXPECT_EQ(viewer->quarterTurns(), 1);

    // Over the card the wheel is left to the page around it (which scrolls); Ctrl+wheel
    // zooms the prescription.
    const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        QWidget *area = viewer->area();
        const QPointF at(area->width() / 2.0, area->height() / 2.0);
        QWheelEvent event(at, area->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(area, &event);
        return event.isAccepted();
    };
    EXPECT_FALSE(wheel(-120, Qt::NoModifier));
    EXPECT_DOUBLE_EQ(viewer->scale(), 1.0);
    EXPECT_TRUE(wheel(120, Qt::ControlModifier));
    EXPECT_DOUBLE_EQ(viewer->scale(), 1.2);

    screen->detail()->findChild<QPushButton *>(u"orderOpenPrescription"_s)->click();
    ASSERT_TRUE(waitUntil([] { return !ui::openBusinessDialogs().isEmpty(); }, 10s));
    auto *dialog = ui::openBusinessDialogs().first();
    auto *big = dialog->findChild<desk::PrescriptionZoomViewer *>();
    ASSERT_TRUE(big);
    EXPECT_FALSE(big->findChild<QPushButton *>(u"prescriptionFullScreen"_s));
    ASSERT_TRUE(waitUntil([&] { return big->decoded(); }, 10s));
    EXPECT_TRUE(big->area()->hasImage());
    EXPECT_DOUBLE_EQ(big->scale(), 1.0); // independent of the card's viewer
    // The card is sized from the window; a click beside it closes the preview.
    EXPECT_EQ(dialog->findChild<QFrame *>(u"prescriptionZoomCard"_s)->size(),
              desk::prescriptionDialogSize(this->screen->window()->size()));
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(waitUntil([] { return ui::openBusinessDialogs().isEmpty(); }, 5s));

    // And so does its close button.
    screen->detail()->findChild<QPushButton *>(u"orderOpenPrescription"_s)->click();
    ASSERT_TRUE(waitUntil([] { return !ui::openBusinessDialogs().isEmpty(); }, 10s));
    ui::openBusinessDialogs()
        .first()
        ->findChild<QToolButton *>(u"prescriptionDialogClose"_s)
        ->click();
    EXPECT_TRUE(waitUntil([] { return ui::openBusinessDialogs().isEmpty(); }, 5s));
}

TEST_F(OrderDesk, NotificationsOpenTheirOrderAndAreMarkedRead)
{
    auto *panel = notifications();
    ASSERT_TRUE(panel);
    auto *list = panel->list();
    // Find an unread card about a loaded order.
    int row = -1;
    for (int i = 0; i < panel->model()->rowCount(); ++i) {
        const QJsonObject n = panel->model()->rowAt(i);
        const auto v = desk::notificationCardView(n, panel->model()->orderFor(n));
        if (v.unread && v.showOpen && panel->model()->orderFor(n)) {
            row = i;
            break;
        }
    }
    ASSERT_GE(row, 0);
    const QJsonObject n = panel->model()->rowAt(row);
    const QString orderId = desk::notificationOrderId(n);
    const QString notificationId = n.value(u"id"_s).toString();
    list->scrollTo(panel->model()->index(row));
    const QRect open = desk::NotificationCardDelegate::buttonRect(
        list->visualRect(panel->model()->index(row)), list->layoutDirection(),
        desk::NotificationCardDelegate::Button::open);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, open.center());
    EXPECT_EQ(screen->selectedSection(), shell::kOrdersSection);
    EXPECT_EQ(ws->selectedOrderId(), orderId);
    // Opening it marked it read, once.
    ASSERT_TRUE(ws->pending().has_value());
    EXPECT_EQ(ws->pending()->action, workspace::Action::notificationRead);
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QJsonObject &x : ws->notifications())
                if (x.value(u"id"_s).toString() == notificationId)
                    return x.value(u"read"_s).toBool();
            return false;
        },
        15s));
    ASSERT_TRUE(waitUntil([&] { return ws->canAct(); }, 10s));
    // The order screen highlights the order opened from outside.
    auto *ordersScreen = qobject_cast<desk::OrdersScreen *>(screen->body());
    ASSERT_TRUE(ordersScreen && ordersScreen->detail());
    EXPECT_EQ(ordersScreen->detail()->orderId(), orderId);

    // Opening the order of a read notification sends nothing.
    panel = notifications();
    for (int i = 0; i < panel->model()->rowCount(); ++i) {
        if (panel->model()->rowAt(i).value(u"id"_s).toString() == notificationId) {
            panel->openNotification(panel->model()->rowAt(i));
            break;
        }
    }
    EXPECT_EQ(screen->selectedSection(), shell::kOrdersSection);
    EXPECT_FALSE(ws->pending().has_value());
    EXPECT_FALSE(ws->sending());
}

namespace {

// The context-menu key on a list, as the platform delivers it to the focused widget.
QMenu *menuKey(QAbstractItemView *list)
{
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(4, 4),
                          list->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(list, &key);
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

} // namespace

TEST_F(OrderDesk, ListsMenusAndChipsWorkThroughTheAccessibilityInterface)
{
    // An order is chosen by selecting its row on the bus.
    auto *orders = this->orders();
    auto *list = orders->findChild<QListView *>(u"ordersList"_s);
    ASSERT_TRUE(list && list->model()->rowCount() > 2);
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(table && table->tableInterface());
    const QString third = list->model()->index(2, 0).data(desk::OrdersListModel::IdRole).toString();
    EXPECT_TRUE(table->tableInterface()->selectRow(2));
    ASSERT_TRUE(orders->detail());
    EXPECT_EQ(orders->detail()->orderId(), third);
    EXPECT_EQ(list->currentIndex().row(), 2);
    EXPECT_EQ(table->tableInterface()->selectedRows(), QList<int>{2});

    auto *panel = notifications();
    // The chips toggle through their accessible action, as through a click.
    auto *unread = panel->findChild<QPushButton *>(u"notificationsUnreadChip"_s);
    auto *all = panel->findChild<QPushButton *>(u"notificationsAllChip"_s);
    const auto toggle = [](QWidget *chip) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(chip);
        ASSERT_TRUE(iface && iface->actionInterface());
        ASSERT_TRUE(iface->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::toggleAction()));
        iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    };
    toggle(unread);
    EXPECT_TRUE(panel->unreadOnly());
    EXPECT_TRUE(unread->isChecked());
    EXPECT_FALSE(all->isChecked());
    toggle(unread); // the chosen chip stays chosen
    EXPECT_TRUE(panel->unreadOnly());
    EXPECT_TRUE(unread->isChecked());
    toggle(all);
    EXPECT_FALSE(panel->unreadOnly());

    // The context-menu key opens the menu of the current card, as a named popup menu whose
    // first action has the focus.
    auto *cards = panel->findChild<QListView *>(u"notificationsList"_s);
    ASSERT_TRUE(cards && cards->model()->rowCount() > 1);
    cards->setFocus();
    cards->setCurrentIndex(cards->model()->index(1, 0));
    QMenu *menu = menuKey(cards);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), u"notificationRowMenu"_s);
    EXPECT_EQ(cards->currentIndex().row(), 1);
    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(menu);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->role(), QAccessible::PopupMenu);
    EXPECT_FALSE(shown->text(QAccessible::Name).isEmpty());
    ASSERT_GT(shown->childCount(), 0);
    EXPECT_EQ(shown->child(0)->text(QAccessible::Name), menu->actions().first()->text());
    EXPECT_EQ(menu->activeAction(), menu->actions().first());
    EXPECT_TRUE(shown->child(0)->state().focused);
    menu->close();
}

TEST_F(OrderDesk, NotificationsPageOlderAndMarkAllRead)
{
    auto *panel = notifications();
    ASSERT_FALSE(ws->notificationsCursor().isEmpty());
    auto *older = panel->findChild<QPushButton *>(u"notificationsOlder"_s);
    ASSERT_TRUE(older);
    ASSERT_TRUE(older->isVisibleTo(panel)) << panel->isVisible();
    ASSERT_TRUE(older->isEnabled());
    const QString cursor = ws->notificationsCursor();
    older->click();
    ASSERT_TRUE(waitUntil([&] { return ws->notificationsCursor() != cursor; }, 10s));

    // Only the unread ones, then all of them read.
    auto *unreadChip = panel->findChild<QPushButton *>(u"notificationsUnreadChip"_s);
    unreadChip->click();
    EXPECT_TRUE(panel->unreadOnly());
    EXPECT_FALSE(older->isVisible()); // paging only under "all"
    ASSERT_GT(ws->unreadNotifications(), 0);
    auto *markAll = panel->findChild<QPushButton *>(u"notificationsMarkAll"_s);
    ASSERT_TRUE(markAll->isVisible() && markAll->isEnabled());
    markAll->click();
    EXPECT_FALSE(markAll->isEnabled()); // one action at a time
    ASSERT_TRUE(waitUntil([&] { return ws->unreadNotifications() == 0; }, 15s));
    EXPECT_FALSE(markAll->isVisible());
    EXPECT_EQ(unreadChip->text(), u"غير المقروءة (0)"_s);
    EXPECT_EQ(panel->findChild<QLabel *>(u"notificationsEmpty"_s)->text(),
              u"لا توجد إشعارات غير مقروءة حاليًا"_s);
}

// The viewer on its own, with a decoded photo at hand.
TEST(PrescriptionViewer, ZoomsRotatesAndFollowsGestures)
{
    QImage photo(3000, 2000, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    DecodedImage image;
    image.levels = {photo, photo.scaled(1500, 1000)};
    desk::PrescriptionZoomViewer viewer(image, [] {});
    viewer.resize(800, 600);
    viewer.show();
    auto *out = viewer.findChild<QToolButton *>(u"prescriptionZoomOut"_s);
    auto *in = viewer.findChild<QToolButton *>(u"prescriptionZoomIn"_s);
    auto *percent = viewer.findChild<QLabel *>(u"prescriptionZoomPercent"_s);
    ASSERT_TRUE(out && in && percent);

    viewer.setZoom(0.5);
    EXPECT_FALSE(out->isEnabled());
    viewer.setZoom(7.8);
    in->click();
    EXPECT_DOUBLE_EQ(viewer.scale(), 8.0);
    EXPECT_FALSE(in->isEnabled());
    EXPECT_EQ(percent->text(), u"800%"_s);

    // Keys: 0 resets, + and − step by half.
    QTest::keyClick(&viewer, Qt::Key_0);
    EXPECT_DOUBLE_EQ(viewer.scale(), 1.0);
    QTest::keyClick(&viewer, Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(viewer.scale(), 1.5);
    QTest::keyClick(&viewer, Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(viewer.scale(), 1.0);

    // A double tap toggles between 1.0 and 2.5.
    QTest::mouseDClick(viewer.area(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(viewer.scale(), 2.5);
    viewer.setZoom(1.5);
    QTest::mouseDClick(viewer.area(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(viewer.scale(), 1.0);

    // Gestures: a tiny change keeps the percentage, a real one shows.
    viewer.setZoom(3.0);
    viewer.area()->setTransformation(QTransform::fromScale(3.004, 3.004));
    EXPECT_DOUBLE_EQ(viewer.scale(), 3.0);
    viewer.area()->setTransformation(QTransform::fromScale(3.2, 3.2));
    EXPECT_EQ(percent->text(), u"320%"_s);

    // Four quarter turns come back; reset keeps the rotation.
    for (int i = 0; i < 4; ++i)
        viewer.rotate();
    EXPECT_EQ(viewer.quarterTurns(), 0);
    viewer.rotate();
    viewer.reset();
    EXPECT_EQ(viewer.quarterTurns(), 1);
    EXPECT_DOUBLE_EQ(viewer.scale(), 1.0);

    // Fitted, the view draws from the smaller level; zoomed in, from the photo itself.
    viewer.area()->grab();
    EXPECT_EQ(viewer.area()->lastLevel(), 1);
    viewer.setZoom(6.0);
    viewer.area()->grab();
    EXPECT_EQ(viewer.area()->lastLevel(), 0);
}

TEST(PrescriptionViewer, BytesThatAreNotAnImageShowTheMessage)
{
    desk::PrescriptionZoomViewer viewer(QByteArray("not an image at all"));
    viewer.resize(400, 300);
    viewer.show();
    ASSERT_TRUE(waitUntil([&] { return viewer.decoded(); }, 5s));
    EXPECT_FALSE(viewer.area()->hasImage());
    EXPECT_EQ(viewer.area()->message(), unreadableImageText());
    EXPECT_FALSE(viewer.findChild<QToolButton *>(u"prescriptionZoomIn"_s)->isEnabled());
}

// Records of every wrong shape, from a scripted back end: the list, the detail and the cards
// show their fallbacks and nothing throws out of a paint.
TEST(OrderDeskBadRecords, ListDetailAndCardsPaintTheirFallbacks)
{
    const QJsonArray orders = QJsonDocument::fromJson(R"([
        {"id": "o1", "items": "بانادول", "price": "abc", "createdAt": "garbage", "schemaVersion": 2,
         "status": "pending", "isPrescription": true, "prescriptionAi": "readable"},
        {"id": 42, "patientName": null, "totalPrice": {"x": 1}, "status": ["ready"]},
        {"id": "o3", "items": [null, 5, {"quantity": null, "price": "abc"}], "notes": 7, "schemaVersion": 2,
         "status": "completed", "updatedAt": 5, "completedAt": "x"},
        {},
        {"id": "o1", "status": "preparing", "schemaVersion": 2, "patientName": "النسخة الأحدث"}
    ])")
                                  .array();
    const QJsonArray notifications = QJsonDocument::fromJson(R"([
        {"id": "n1", "orderId": 123, "eventCount": "4", "read": "true", "type": 5},
        {"id": "n2", "orderId": " o1 ", "title": {}, "body": null, "createdAt": []},
        {"orderId": "o3", "eventCount": 1e308, "type": "order_cancelled"},
        "not an object"
    ])")
                                         .array();
    Timings timings;
    ManualClock clock;
    test::ScriptedGateway gateway;
    gateway.replies[u"orders"_s] =
        QJsonObject{{u"rows"_s, orders}, {u"nextCursor"_s, QJsonValue::Null}};
    gateway.setNotifications(notifications);
    workspace::PharmacyWorkspace workspace(gateway, timings, clock);
    workspace.reconnect();
    ASSERT_TRUE(gateway.stream);
    gateway.stream->push(u"heartbeat"_s);
    test::TestServices services(nullptr, timings, clock);

    desk::OrdersScreen screen(workspace, services.services);
    screen.resize(1100, 800);
    screen.show();
    screen.setFilter(desk::OrdersFilter::all);
    // Duplicates collapse: "o1" once, with its newest content.
    EXPECT_EQ(screen.model()->rowCount(), 4);
    for (const QString &id : {u"o1"_s, u"42"_s, u"o3"_s, u""_s}) {
        screen.chooseOrder(id.isEmpty() ? u"none"_s : id);
        screen.grab();
    }
    screen.chooseOrder(u"o1"_s);
    ASSERT_TRUE(screen.detail());
    EXPECT_EQ(screen.detail()->findChild<QLabel *>(u"orderPatient"_s)->text(), u"النسخة الأحدث"_s);
    screen.chooseOrder(u"o3"_s);
    ASSERT_TRUE(screen.detail());
    auto *lines = screen.detail()->findChild<desk::OrderLinesView *>();
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->lines().size(), 3);
    EXPECT_EQ(lines->lines()[2].name, u"صنف يحتاج مراجعة"_s);
    EXPECT_EQ(lines->lines()[2].price, u"0.000 د.ل"_s);
    EXPECT_EQ(screen.detail()->findChild<QLabel *>(u"orderPickedUp"_s)->text(),
              u"استلام: غير مسجل"_s);

    desk::PharmacyNotifications panel(workspace, {});
    panel.resize(1000, 700);
    panel.show();
    EXPECT_EQ(panel.model()->rowCount(), int(workspace.notifications().size()));
    EXPECT_GE(panel.model()->rowCount(), 3);
    panel.grab();
    panel.setUnreadOnly(true);
    panel.grab();
}

} // namespace
