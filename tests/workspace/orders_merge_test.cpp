// What a refresh of the orders leaves on the desk: the active set whole, as many pages of all
// orders as were loaded, and everything once shown, merged by id over a scripted back end
// that pages its orders newest first, two to a page.
#include "workspace_fixture.h"

#include <QJsonArray>

#include <algorithm>
#include <functional>

using namespace selvaro;
using namespace selvaro::test;

namespace {

bool isActive(const QJsonObject &o)
{
    const QString s = o.value(u"status").toString();
    return s != u"completed" && s != u"cancelled" && s != u"not_found";
}

// The back end's orders, newest first, answering "orders" (paged, "status=active", "limit")
// and "orders/<id>".
struct OrderServer {
    Rows orders;
    int pageSize = 2;

    QJsonObject answer(const ScriptedGateway::Call &call) const
    {
        if (call.path.startsWith(u"orders/")) {
            const QString id = call.path.mid(7);
            for (const QJsonObject &o : orders) {
                if (o.value(u"id").toString() == id)
                    return o;
            }
            throw api::ApiFailure(QStringLiteral("not-found"), QStringLiteral("الطلب غير موجود"));
        }
        Rows listed;
        const bool active = call.queryValue(QStringLiteral("status")) == u"active";
        const QString q = call.queryValue(QStringLiteral("q"));
        for (const QJsonObject &o : orders) {
            if ((!active || isActive(o)) && o.value(u"id").toString().contains(q))
                listed.append(o);
        }
        const QString limit = call.queryValue(QStringLiteral("limit"));
        const int size = limit.isEmpty() ? pageSize : limit.toInt();
        const int from = call.queryValue(QStringLiteral("cursor")).toInt();
        QJsonArray rows;
        for (int i = from; i < std::min<int>(from + size, int(listed.size())); ++i)
            rows.append(listed[i]);
        QJsonObject reply{{"rows", rows}, {"nextCursor", QJsonValue::Null}};
        if (from + size < listed.size())
            reply.insert(QStringLiteral("nextCursor"), QString::number(from + size));
        return reply;
    }
    QJsonObject *find(const QString &id)
    {
        for (QJsonObject &o : orders) {
            if (o.value(u"id").toString() == id)
                return &o;
        }
        return nullptr;
    }
};

QString statusIn(const Rows &rows, const QString &id)
{
    for (const QJsonObject &o : rows) {
        if (o.value(u"id").toString() == id)
            return o.value(u"status").toString();
    }
    return QStringLiteral("(not loaded)");
}

QStringList sortedIds(const Rows &rows)
{
    QStringList ids;
    for (const QJsonObject &o : rows)
        ids.append(o.value(u"id").toString());
    ids.sort();
    return ids;
}

struct MergeCase {
    const char *name;
    std::function<void(OrderServer &)> change;   // on the server, before the refresh
    QStringList loaded;                          // ids on the desk after it
    QList<std::pair<QString, QString>> statuses; // id, status on the desk after it
    QStringList found;                           // still marked as found on the server
    int active;                                  // activeOrdersCount
};

class OrdersMerge : public WorkspaceFixture, public ::testing::WithParamInterface<MergeCase>
{
protected:
    void SetUp() override
    {
        WorkspaceFixture::SetUp();
        // o6 is the newest. Pages: [o6 o5] [o4 o3] [o2 o1]; active: o5, o3, o1.
        server.orders = {order("o6", "completed"), order("o5"),
                         order("o4", "completed"), order("o3", "ready"),
                         order("o2", "completed"), order("o1")};
        gw.replies.remove(QStringLiteral("orders"));
        gw.handler = [this](const ScriptedGateway::Call &call) { return server.answer(call); };
        goOnline();
        QCoro::waitFor(ws->loadMore(QStringLiteral("orders")));
        // o2 is on no loaded page and not active: only a search brings it.
        const auto search = QCoro::waitFor(ws->searchOrders(QStringLiteral("o2")));
        ASSERT_TRUE(search.rows.has_value());
        ws->keepFoundOrders(*search.rows);
    }
    OrderServer server;
};

TEST_P(OrdersMerge, ARefreshKeepsWhatWasShownAndTakesWhatChanged)
{
    ASSERT_EQ(sortedIds(ws->orders()), (QStringList{"o1", "o2", "o3", "o4", "o5", "o6"}));
    ASSERT_EQ(ws->foundOrderIds(), QSet<QString>{QStringLiteral("o2")});
    ASSERT_EQ(ws->ordersPages(), 2);
    const auto placeOf = [&](const QString &id) {
        for (qsizetype i = 0; i < ws->orders().size(); ++i) {
            if (ws->orders()[i].value(u"id").toString() == id)
                return i;
        }
        return qsizetype(-1);
    };
    const qsizetype placeOfO5 = placeOf(QStringLiteral("o5"));

    GetParam().change(server);
    QCoro::waitFor(ws->refresh({QStringLiteral("orders")}));

    EXPECT_EQ(sortedIds(ws->orders()), GetParam().loaded);
    for (const auto &[id, status] : GetParam().statuses)
        EXPECT_EQ(statusIn(ws->orders(), id), status) << qPrintable(id);
    QStringList found(ws->foundOrderIds().cbegin(), ws->foundOrderIds().cend());
    found.sort();
    EXPECT_EQ(found, GetParam().found);
    EXPECT_EQ(ws->activeOrdersCount(), GetParam().active);
    EXPECT_EQ(ws->ordersPages(), 2); // as many pages as were loaded are read again
    if (GetParam().loaded.contains(u"o5")) {
        EXPECT_EQ(placeOf(QStringLiteral("o5")), placeOfO5); // taken in place
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refreshes, OrdersMerge,
    ::testing::Values(
        MergeCase{"NothingChanged",
                  [](OrderServer &) {},
                  {"o1", "o2", "o3", "o4", "o5", "o6"},
                  {{"o3", "ready"}},
                  {"o2"},
                  3},
        // o3 moves to the third page: it stays, through the active set.
        MergeCase{"NewOrdersShiftThePages",
                  [](OrderServer &s) {
                      s.orders.prepend(order("o8"));
                      s.orders.prepend(order("o7", "cancelled"));
                  },
                  {"o1", "o2", "o3", "o4", "o5", "o6", "o7", "o8"},
                  {{"o3", "ready"}, {"o8", "pending"}},
                  {"o2"},
                  4},
        // A closed order pushed off the loaded pages stays as it was.
        MergeCase{"AClosedOrderOffThePagesStays",
                  [](OrderServer &s) {
                      s.orders.prepend(order("o8"));
                      s.orders.prepend(order("o7"));
                  },
                  {"o1", "o2", "o3", "o4", "o5", "o6", "o7", "o8"},
                  {{"o4", "completed"}},
                  {"o2"},
                  5},
        // o1 left the active set and is on no page: it is read alone and shows its new status.
        MergeCase{"AnOrderClosedBeyondThePagesIsReadAgain",
                  [](OrderServer &s) {
                      (*s.find(QStringLiteral("o1")))[u"status"] = QStringLiteral("completed");
                  },
                  {"o1", "o2", "o3", "o4", "o5", "o6"},
                  {{"o1", "completed"}},
                  {"o2"},
                  2},
        MergeCase{"AnOrderTheServerNoLongerHasLeaves",
                  [](OrderServer &s) {
                      s.orders.removeIf(
                          [](const QJsonObject &o) { return o.value(u"id").toString() == u"o1"; });
                  },
                  {"o2", "o3", "o4", "o5", "o6"},
                  {},
                  {"o2"},
                  2},
        MergeCase{"AStatusChangeOnALoadedPageIsTakenInPlace",
                  [](OrderServer &s) {
                      (*s.find(QStringLiteral("o5")))[u"status"] = QStringLiteral("ready");
                  },
                  {"o1", "o2", "o3", "o4", "o5", "o6"},
                  {{"o5", "ready"}},
                  {"o2"},
                  3},
        // Once a listing holds the found order it is an ordinary loaded order.
        MergeCase{"AFoundOrderThatTurnsActiveLosesItsMark",
                  [](OrderServer &s) {
                      (*s.find(QStringLiteral("o2")))[u"status"] = QStringLiteral("preparing");
                  },
                  {"o1", "o2", "o3", "o4", "o5", "o6"},
                  {{"o2", "preparing"}},
                  {},
                  4}),
    [](const auto &info) { return std::string(info.param.name); });

// Every active order is on the desk, however many pages they take: the active set is paged to
// its end in large pages, while the pages of all orders keep the back end's own size.
TEST_F(OrdersMerge, TheActiveSetIsPagedToItsEnd)
{
    Rows many;
    for (int i = 250; i >= 1; --i)
        many.append(order(QStringLiteral("a%1").arg(i),
                          i % 2 ? QStringLiteral("pending") : QStringLiteral("completed")));
    server.orders = many;
    gw.forget();
    QCoro::waitFor(ws->refresh({QStringLiteral("orders")}));
    EXPECT_EQ(ws->activeOrdersCount(), 125);
    int activeReads = 0;
    for (const auto &call : gw.callsOf(QStringLiteral("get"))) {
        if (call.path == u"orders" && call.queryValue(QStringLiteral("status")) == u"active") {
            ++activeReads;
            EXPECT_EQ(call.queryValue(QStringLiteral("limit")), u"100");
        }
    }
    EXPECT_EQ(activeReads, 2);
}

// A back end whose cursor comes back again is not paged for ever.
TEST_F(WorkspaceFixture, AnActiveSetWhoseCursorRepeatsEnds)
{
    gw.replies[QStringLiteral("orders")] = envelope({order("x1")}, QStringLiteral("same"));
    goOnline();
    EXPECT_LE(gw.count(QStringLiteral("get"), QStringLiteral("orders")), 4);
    EXPECT_EQ(ws->orders().size(), 1);
}

// A search that answers after a sign-out changes nothing, and a refresh either.
TEST_F(OrdersMerge, AnswersAfterASignOutAreDropped)
{
    gw.hold(QStringLiteral("orders"));
    auto search = ws->searchOrders(QStringLiteral("o"));
    auto refreshing = ws->refresh({QStringLiteral("orders")});
    QCoro::waitFor(ws->logout());
    gw.releaseAll(QStringLiteral("orders"));
    EXPECT_FALSE(QCoro::waitFor(search).rows.has_value());
    QCoro::waitFor(refreshing);
    EXPECT_TRUE(ws->orders().isEmpty());
    EXPECT_EQ(ws->phase(), ConnectionPhase::login);
}

// Replies that carry a stock item's new version update its row, so the next change of it is
// not refused as a conflict.
TEST(FollowReply, VersionsFollowReplies)
{
    const Rows rows{QJsonObject{{"id", "i1"}, {"updateVersion", "v1"}, {"imageUrl", "old"}},
                    QJsonObject{{"id", "i2"}, {"updateVersion", "w1"}}};
    struct Case {
        const char *name;
        QJsonObject reply;
        bool changed;
        QString version1, image1;
    };
    const QList<Case> cases{
        {"photo", {{"inventoryId", "i1"}, {"updateVersion", "v2"}}, true, "v2", "old"},
        {"edit",
         {{"inventoryId", "i1"},
          {"updateVersion", "v3"},
          {"item", QJsonObject{{"id", "i1"}, {"updateVersion", "v3"}, {"imageUrl", "new"}}}},
         true,
         "v3",
         "new"},
        {"decision",
         {{"inventoryId", "i1"}, {"decision", "x"}, {"updateVersion", "v4"}},
         true,
         "v4",
         "old"},
        {"another item", {{"inventoryId", "i9"}, {"updateVersion", "z"}}, false, "v1", "old"},
        {"no version", {{"inventoryId", "i1"}}, false, "v1", "old"},
    };
    for (const Case &c : cases) {
        Rows copy = rows;
        EXPECT_EQ(PharmacyWorkspace::followReply(copy, c.reply), c.changed) << c.name;
        EXPECT_EQ(copy[0].value(u"updateVersion").toString(), c.version1) << c.name;
        EXPECT_EQ(copy[0].value(u"imageUrl").toString(), c.image1) << c.name;
        EXPECT_EQ(copy[1].value(u"updateVersion").toString(), u"w1") << c.name;
    }
}

} // namespace
