// A shift on the desk while patients keep ordering: the local back end runs its patient
// simulator at a fast pace and the test places a burst of orders on top, while the pharmacist
// has the oldest order open and prices it.
#include "desk/order_detail.h"
#include "desk_screen_fixture.h"
#include "rules/order_desk_rules.h"
#include "rules/order_format.h"
#include "support/event_loop.h"
#include "workspace/pharmacy_workspace.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>

using namespace selvaro;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using selvaro::test::spin;
using selvaro::test::listedIds;
using selvaro::test::waitUntil;
using selvaro::workspace::Action;

namespace {

// The back end's whole active set, read page by page.
QCoro::Task<> readActive(workspace::PharmacyWorkspace *ws, QList<QJsonObject> *out, bool *done)
{
    QString cursor;
    do {
        api::Query query;
        query.append(std::pair(u"status"_s, QVariant(u"active"_s)));
        if (!cursor.isEmpty())
            query.append(std::pair(u"cursor"_s, QVariant(cursor)));
        const QJsonObject page = co_await ws->gateway().get(u"orders"_s, ws->pharmacyId(), query);
        for (const QJsonValue &row : page.value(u"rows"_s).toArray())
            out->append(row.toObject());
        cursor = page.value(u"nextCursor"_s).toString();
    } while (!cursor.isEmpty());
    *done = true;
}

class DeskShift : public test::DeskScreenTest
{
protected:
    // A fast simulator makes the desk refresh every second or so; the client's own request
    // limits would soon hold the refreshes back, so their window is short here.
    DeskShift() { timings.rateWindow = 5s; }
    static void SetUpTestSuite()
    {
        startBackend({.extraArgs = {u"--simulate"_s, u"--simulate-seconds"_s, u"1"_s}});
    }

    QList<QJsonObject> activeOnServer()
    {
        QList<QJsonObject> rows;
        bool done = false;
        readActive(ws.get(), &rows, &done);
        waitUntil([&] { return done; }, 20s);
        return rows;
    }
    QString placeOrder(int i)
    {
        const QJsonArray items{
            QJsonObject{{u"name"_s, u"Augmentin 1 g"_s}, {u"quantity"_s, 1 + i % 3}}};
        return backend()
            .admin("POST", u"patient/order"_s,
                   {{u"pharmacyId"_s, ws->pharmacyId()}, {u"items"_s, items}})
            .value(u"orderId"_s)
            .toString();
    }
    int pill(const char *name)
    {
        return orders()->findChild<QWidget *>(QLatin1String(name))->accessibleDescription().toInt();
    }
};

TEST_F(DeskShift, SixtyOrdersComeInWhileThePharmacistPricesTheOldest)
{
    desk::OrdersScreen *orders = this->orders();
    ASSERT_TRUE(orders);
    // The oldest order waiting for a price, open in the detail.
    QJsonObject oldest;
    for (const QJsonObject &o : orders->model()->orders()) {
        if (o.value(u"status"_s) == u"pending"_s && !desk::isLegacyOrder(o)) {
            oldest = o;
            break;
        }
    }
    ASSERT_FALSE(oldest.isEmpty());
    const QString oldestId = oldest.value(u"id"_s).toString();
    orders->chooseOrder(oldestId);
    QPointer<desk::OrderDetail> detail = orders->detail();
    ASSERT_TRUE(detail);

    // The pharmacist has scrolled down the list.
    QListView *list = orders->list();
    list->scrollTo(orders->model()->index(orders->model()->rowCount() / 2),
                   QAbstractItemView::PositionAtTop);
    const QString topBefore =
        list->indexAt(QPoint(1, 1)).data(desk::OrdersListModel::IdRole).toString();
    ASSERT_FALSE(topBefore.isEmpty());
    QSignalSpy resets(orders->model(), &QAbstractItemModel::modelReset);

    // Nothing the desk once showed leaves it.
    QSet<QString> shown;
    QStringList lost;
    const auto watch =
        QObject::connect(ws.get(), &workspace::PharmacyWorkspace::ordersChanged, ws.get(), [&] {
            QSet<QString> now;
            for (const QJsonObject &o : ws->orders())
                now.insert(o.value(u"id"_s).toString());
            for (const QString &id : std::as_const(shown)) {
                if (!now.contains(id) && !lost.contains(id))
                    lost.append(id);
            }
            shown.unite(now);
        });

    QStringList placed;
    for (int i = 0; i < 60; ++i) {
        placed.append(placeOrder(i));
        spin(i % 10 == 9 ? 400ms : 30ms);
        if (i == 20) {
            // Priced while the orders keep coming.
            QJsonArray items;
            for (const QJsonValue &line : oldest.value(u"items"_s).toArray())
                items.append(QJsonObject{{u"name"_s, line[u"name"_s]},
                                         {u"quantity"_s, line[u"quantity"_s]},
                                         {u"price"_s, 4.5},
                                         {u"inventoryId"_s, QJsonValue()}});
            ASSERT_TRUE(waitUntil([&] { return ws->canAct(); }, 10s));
            EXPECT_TRUE(QCoro::waitFor(
                ws->mutate(Action::quote, {{u"orderId"_s, oldestId}, {u"items"_s, items}})))
                << qPrintable(ws->errorMessage());
        }
    }

    // The desk catches up with the server: every active order listed, the counters equal to
    // the server's. The simulator keeps moving statuses, so the two are compared until a
    // moment when no change is under way.
    QString mismatch;
    const bool caughtUp = waitUntil(
        [&] {
            if (ws->refreshing())
                return false;
            const QList<QJsonObject> active = activeOnServer();
            int ready = 0;
            const QStringList listed = listedIds(orders->model());
            for (const QJsonObject &o : active) {
                ready += o.value(u"status"_s) == u"ready"_s ? 1 : 0;
                if (!listed.contains(o.value(u"id"_s).toString())) {
                    mismatch = u"not listed: "_s + o.value(u"id"_s).toString();
                    return false;
                }
            }
            mismatch = QStringLiteral("active %1/%2, ready %3/%4")
                           .arg(pill("ordersActiveCount"))
                           .arg(active.size())
                           .arg(pill("ordersReadyCount"))
                           .arg(ready);
            return pill("ordersActiveCount") == active.size() &&
                   pill("ordersReadyCount") == ready && ws->activeOrdersCount() == active.size();
        },
        40s);
    EXPECT_TRUE(caughtUp) << qPrintable(mismatch);
    QObject::disconnect(watch);

    EXPECT_TRUE(lost.isEmpty()) << qPrintable(lost.join(u", "_s));
    for (const QString &id : std::as_const(placed))
        EXPECT_TRUE(desk::findOrder(ws->orders(), id).has_value()) << qPrintable(id);
    // The same detail is still open on the priced order, and the list never jumped.
    ASSERT_TRUE(detail);
    EXPECT_EQ(orders->detail(), detail.data());
    EXPECT_EQ(detail->orderId(), oldestId);
    EXPECT_NE(desk::findOrder(ws->orders(), oldestId)->value(u"status"_s), u"pending"_s);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(list->indexAt(QPoint(1, 1)).data(desk::OrdersListModel::IdRole).toString(),
              topBefore);
}

} // namespace
