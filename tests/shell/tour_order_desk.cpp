// The order desk in the tour: the orders screen with the detail of every status, a legacy
// order, the narrow stacked layout, the prescription viewer zoomed and rotated, the medical
// panel, and the notifications panel with all and only the unread notifications.
#include "screen_tour.h"

#include "desk/order_detail.h"
#include "desk/orders_screen.h"
#include "desk/patient_medical.h"
#include "desk/pharmacy_notifications.h"
#include "desk/prescription_reading.h"
#include "rules/order_desk_rules.h"
#include "rules/order_format.h"
#include "shell/pharmacy_app.h"
#include "shell/sections.h"
#include "shell/workspace_screen.h"
#include "support/event_loop.h"
#include "ui/business_dialog.h"
#include "workspace/pharmacy_workspace.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

using selvaro::test::ScreenTour;
using selvaro::test::spin;
using selvaro::test::waitUntil;
namespace desk = selvaro::desk;

desk::OrdersScreen *ordersScreen(ScreenTour &tour)
{
    tour.desk()->selectSection(selvaro::shell::kOrdersSection);
    return qobject_cast<desk::OrdersScreen *>(tour.desk()->body());
}

// The first loaded current order in this status, or one whose id ends so.
QString orderWith(ScreenTour &tour, const QString &status, bool legacy = false)
{
    for (const QJsonObject &o : tour.workspace().orders()) {
        if (desk::statusOf(o) == status && desk::isLegacyOrder(o) == legacy)
            return o.value(u"id"_s).toString();
    }
    return {};
}

void showOrder(ScreenTour &tour, desk::OrdersScreen *screen, const QString &id, const char *what)
{
    if (!tour.require(!id.isEmpty(), what))
        return;
    screen->setFilter(desk::OrdersFilter::all);
    // As if opened from a notification: the list brings the row into view.
    tour.workspace().selectOrder(id);
    if (auto *detail = screen->detail())
        waitUntil([&] { return !detail->medicalPanel()->loading(); }, 10s);
    spin(100ms);
}

} // namespace

SELVARO_TOUR_STEP("10-orders")
{
    // The frame's moments leave an operation to check: settle it, so the desk can act.
    auto &ws = tour.workspace();
    if (ws.pending()) {
        ws.checkPending();
        tour.require(waitUntil([&] { return !ws.pending() && ws.canAct(); }, 15s),
                     "the operation stayed pending");
    }
    auto *screen = ordersScreen(tour);
    if (!tour.require(screen != nullptr, "no orders screen"))
        return;
    const std::pair<const char *, QString> statuses[] = {
        {"10-orders-pending", u"pending"_s},
        {"11-orders-confirmed", u"confirmed"_s},
        {"12-orders-patient-confirmed", u"patient_confirmed"_s},
        {"13-orders-preparing", u"preparing"_s},
        {"14-orders-ready", u"ready"_s},
        {"15-orders-completed", u"completed"_s},
        {"16-orders-cancelled", u"cancelled"_s},
        {"17-orders-not-found", u"not_found"_s},
    };
    for (const auto &[name, status] : statuses) {
        showOrder(tour, screen, orderWith(tour, status), name);
        tour.visit(&tour.app(), QString::fromLatin1(name));
    }
    showOrder(tour, screen, orderWith(tour, u"pending"_s, true), "no legacy order");
    tour.visit(&tour.app(), u"18-orders-legacy"_s);
}

SELVARO_TOUR_STEP("11-orders-narrow")
{
    auto *screen = ordersScreen(tour);
    if (!tour.require(screen != nullptr, "no orders screen"))
        return;
    showOrder(tour, screen, tour.workspace().pharmacyId() + u"-long-note"_s, "no long-note order");
    tour.app().resize(900, 800);
    spin(200ms);
    tour.require(!screen->sideBySide(), "the narrow desk is not stacked");
    tour.visit(&tour.app(), u"19-orders-narrow"_s);
    tour.app().resize(1280, 800);
    spin(100ms);
}

SELVARO_TOUR_STEP("12-orders-prescription")
{
    auto *screen = ordersScreen(tour);
    if (!tour.require(screen != nullptr, "no orders screen"))
        return;
    showOrder(tour, screen, tour.workspace().pharmacyId() + u"-rx-review"_s,
              "no prescription order");
    auto *detail = screen->detail();
    if (!tour.require(detail && detail->prescriptionCard(), "no prescription card"))
        return;
    auto *card = detail->prescriptionCard();
    tour.require(waitUntil([&] { return card->viewer() && card->viewer()->decoded(); }, 15s),
                 "the prescription did not load");
    // The card and the medical panel in view.
    detail->scrollArea()->ensureWidgetVisible(card, 0, 40);
    tour.visit(&tour.app(), u"20-orders-prescription-card"_s);
    detail->scrollArea()->ensureWidgetVisible(detail->medicalPanel(), 0, 40);
    tour.visit(&tour.app(), u"21-orders-medical-panel"_s);

    detail->findChild<QPushButton *>(u"orderOpenPrescription"_s)->click();
    if (!tour.require(waitUntil([] { return !selvaro::ui::openBusinessDialogs().isEmpty(); }, 10s),
                      "no prescription dialog"))
        return;
    auto *dialog = selvaro::ui::openBusinessDialogs().first();
    auto *viewer = dialog->findChild<desk::PrescriptionZoomViewer *>();
    if (tour.require(viewer && waitUntil([&] { return viewer->decoded(); }, 10s),
                     "the dialog did not decode")) {
        viewer->setZoom(2.0);
        viewer->rotate();
        spin(100ms);
        tour.visit(dialog, u"22-prescription-zoomed-rotated"_s);
    }
    dialog->closeNow();
    spin(100ms);
}

SELVARO_TOUR_STEP("13-notifications")
{
    tour.desk()->selectSection(selvaro::shell::kNotificationsSection);
    auto *panel = qobject_cast<desk::PharmacyNotifications *>(tour.desk()->body());
    if (!tour.require(panel != nullptr, "no notifications panel"))
        return;
    tour.visit(&tour.app(), u"23-notifications-all"_s);
    panel->setUnreadOnly(true);
    spin(100ms);
    tour.visit(&tour.app(), u"24-notifications-unread"_s);
    panel->setUnreadOnly(false);
}
