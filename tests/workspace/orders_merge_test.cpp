// What a refresh of the orders leaves on the desk: the active set whole, as many pages of all
// orders as were loaded, and everything once shown, merged by id over a scripted back end
// that pages its orders newest first, two to a page.
#include "workspace_fixture.h"

#include <QJsonArray>

#include <algorithm>
#include <functional>

using namespace selvaro;
using namespace selvaro::test;
using selvaro::workspace::Resource;

namespace {

bool isActive(const QJsonObject &o)
{
    const QString s = o.value(u"status").toString();
    return s != u"completed" && s != u"cancelled" && s != u"not_found";
}

// A back end's list, newest first, paged ("cursor", "limit"); for orders also "status=active"
// and "orders/<id>".
struct ListServer {
    Rows records;
    int pageSize = 2;

    QJsonObject answer(const ScriptedGateway::Call &call) const
    {
        if (call.path.startsWith(u"orders/")) {
            const QString id = call.path.mid(7);
            for (const QJsonObject &o : records) {
                if (o.value(u"id").toString() == id)
                    return o;
            }
            throw api::ApiFailure(QStringLiteral("not-found"), QStringLiteral("الطلب غير موجود"));
        }
        Rows listed;
        const bool active = call.queryValue(QStringLiteral("status")) == u"active";
        const QString q = call.queryValue(QStringLiteral("q"));
        for (const QJsonObject &o : records) {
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
        for (QJsonObject &o : records) {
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
    std::function<void(ListServer &)> change;    // on the server, before the refresh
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
        server.records = {order("o6", "completed"), order("o5"),
                          order("o4", "completed"), order("o3", "ready"),
                          order("o2", "completed"), order("o1")};
        gw.replies.remove(QStringLiteral("orders"));
        gw.handler = [this](const ScriptedGateway::Call &call) { return server.answer(call); };
        goOnline();
        QCoro::waitFor(ws->loadMore(Resource::orders));
        // o2 is on no loaded page and not active: only a search brings it.
        const auto search = QCoro::waitFor(ws->searchOrders(QStringLiteral("o2")));
        ASSERT_TRUE(search.rows.has_value());
        ws->keepFoundOrders(*search.rows);
    }
    ListServer server;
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
    QCoro::waitFor(ws->refresh({Resource::orders}));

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
                  [](ListServer &) {},
                  {"o1", "o2", "o3", "o4", "o5", "o6"},
                  {{"o3", "ready"}},
                  {"o2"},
                  3},
        // o3 moves to the third page: it stays, through the active set.
        MergeCase{"NewOrdersShiftThePages",
                  [](ListServer &s) {
                      s.records.prepend(order("o8"));
                      s.records.prepend(order("o7", "cancelled"));
                  },
                  {"o1", "o2", "o3", "o4", "o5", "o6", "o7", "o8"},
                  {{"o3", "ready"}, {"o8", "pending"}},
                  {"o2"},
                  4},
        // A closed order pushed off the loaded pages stays as it was.
        MergeCase{"AClosedOrderOffThePagesStays",
                  [](ListServer &s) {
                      s.records.prepend(order("o8"));
                      s.records.prepend(order("o7"));
                  },
                  {"o1", "o2", "o3", "o4", "o5", "o6", "o7", "o8"},
                  {{"o4", "completed"}},
                  {"o2"},
                  5},
        // o1 left the active set and is on no page: it is read alone and shows its new status.
        MergeCase{"AnOrderClosedBeyondThePagesIsReadAgain",
                  [](ListServer &s) {
                      (*s.find(QStringLiteral("o1")))[u"status"] = QStringLiteral("completed");
                  },
                  {"o1", "o2", "o3", "o4", "o5", "o6"},
                  {{"o1", "completed"}},
                  {"o2"},
                  2},
        MergeCase{"AnOrderTheServerNoLongerHasLeaves",
                  [](ListServer &s) {
                      s.records.removeIf(
                          [](const QJsonObject &o) { return o.value(u"id").toString() == u"o1"; });
                  },
                  {"o2", "o3", "o4", "o5", "o6"},
                  {},
                  {"o2"},
                  2},
        MergeCase{"AStatusChangeOnALoadedPageIsTakenInPlace",
                  [](ListServer &s) {
                      (*s.find(QStringLiteral("o5")))[u"status"] = QStringLiteral("ready");
                  },
                  {"o1", "o2", "o3", "o4", "o5", "o6"},
                  {{"o5", "ready"}},
                  {"o2"},
                  3},
        // Once a listing holds the found order it is an ordinary loaded order.
        MergeCase{"AFoundOrderThatTurnsActiveLosesItsMark",
                  [](ListServer &s) {
                      (*s.find(QStringLiteral("o2")))[u"status"] = QStringLiteral("preparing");
                  },
                  {"o1", "o2", "o3", "o4", "o5", "o6"},
                  {{"o2", "preparing"}},
                  {},
                  4}),
    [](const auto &info) { return std::string(info.param.name); });

// The stock and the chats: a refresh reads as many pages as were loaded and merges them with
// what was loaded. Stock items i8 (newest) to i1, two to a page; three pages loaded: i8 to i3.
QStringList idsOf(const Rows &rows)
{
    QStringList ids;
    for (const QJsonObject &o : rows)
        ids.append(o.value(u"id").toString());
    return ids;
}

struct StockCase {
    const char *name;
    std::function<void(ListServer &)> change; // on the server, before the refresh
    QStringList ids;                          // the stock list after it, in order
    bool more;                                // a next page still to load
};

class StockPages : public WorkspaceFixture, public ::testing::WithParamInterface<StockCase>
{
protected:
    void SetUp() override
    {
        WorkspaceFixture::SetUp();
        for (int i = 8; i >= 1; --i) {
            const QString id = QStringLiteral("i%1").arg(i);
            stock.records.append(QJsonObject{{"id", id}, {"name", id}, {"stock", i}});
        }
        gw.replies.remove(QStringLiteral("inventory"));
        gw.handler = [this](const ScriptedGateway::Call &call) { return stock.answer(call); };
        goOnline();
        QCoro::waitFor(ws->loadMore(Resource::inventory));
        QCoro::waitFor(ws->loadMore(Resource::inventory));
    }
    ListServer stock;
};

TEST_P(StockPages, ARefreshKeepsTheLoadedPages)
{
    ASSERT_EQ(idsOf(ws->inventory()), (QStringList{"i8", "i7", "i6", "i5", "i4", "i3"}));
    ASSERT_EQ(ws->inventoryPages(), 3);
    GetParam().change(stock);
    gw.forget();
    QCoro::waitFor(ws->refresh({Resource::inventory}));

    EXPECT_EQ(idsOf(ws->inventory()), GetParam().ids);
    EXPECT_EQ(!ws->inventoryCursor().isEmpty(), GetParam().more);
    // Every row shows what the back end holds now.
    for (const QJsonObject &row : ws->inventory()) {
        const QJsonObject *now = stock.find(row.value(u"id").toString());
        ASSERT_NE(now, nullptr) << qPrintable(row.value(u"id").toString());
        EXPECT_EQ(row, *now);
    }
    EXPECT_LE(gw.count(QStringLiteral("get"), QStringLiteral("inventory")), 3);
    // Paging on from there brings every item once, and nothing the back end no longer has.
    for (int page = 0; page < 5 && !ws->inventoryCursor().isEmpty(); ++page)
        QCoro::waitFor(ws->loadMore(Resource::inventory));
    EXPECT_EQ(sortedIds(ws->inventory()), sortedIds(stock.records));
}

const auto removeItem = [](ListServer &s, const char *id) {
    s.records.removeIf(
        [&](const QJsonObject &o) { return o.value(u"id").toString() == QLatin1StringView(id); });
};
const auto addItem = [](ListServer &s, const char *id) {
    s.records.prepend(QJsonObject{{"id", id}, {"name", id}, {"stock", 1}});
};

const StockCase stockCases[] = {
    StockCase{"NothingChanged", [](ListServer &) {}, {"i8", "i7", "i6", "i5", "i4", "i3"}, true},
    StockCase{"AnItemEditedIsTakenInPlace",
              [](ListServer &s) {
                  (*s.find(QStringLiteral("i5")))[u"name"] = QStringLiteral("i5 edited");
              },
              {"i8", "i7", "i6", "i5", "i4", "i3"},
              true},
    StockCase{"AnItemDeletedLeaves",
              [](ListServer &s) { removeItem(s, "i6"); },
              {"i8", "i7", "i5", "i4", "i3", "i2"},
              true},
    StockCase{"TheLastLoadedItemDeletedLeaves",
              [](ListServer &s) { removeItem(s, "i3"); },
              {"i8", "i7", "i6", "i5", "i4", "i2"},
              true},
    // i3 is pushed past the re-read pages: it stays, below them.
    StockCase{"AnItemAddedComesInFirst",
              [](ListServer &s) { addItem(s, "i9"); },
              {"i9", "i8", "i7", "i6", "i5", "i4", "i3"},
              true},
    StockCase{"AnItemAddedAndOneDeleted",
              [](ListServer &s) {
                  addItem(s, "i9");
                  removeItem(s, "i7");
              },
              {"i9", "i8", "i6", "i5", "i4", "i3"},
              true},
    StockCase{"AListReadToItsEndKeepsNothingElse",
              [](ListServer &s) {
                  removeItem(s, "i4");
                  removeItem(s, "i2");
                  removeItem(s, "i1");
              },
              {"i8", "i7", "i6", "i5", "i3"},
              false},
};
INSTANTIATE_TEST_SUITE_P(Refreshes, StockPages, ::testing::ValuesIn(stockCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A chat with a new message moves to the front; the chats of the later page stay.
TEST_F(WorkspaceFixture, ARefreshKeepsTheLoadedPagesOfChats)
{
    ListServer chats;
    for (int i = 4; i >= 1; --i)
        chats.records.append(QJsonObject{{"id", QStringLiteral("c%1").arg(i)}});
    gw.replies.remove(QStringLiteral("chats"));
    gw.handler = [&](const ScriptedGateway::Call &call) { return chats.answer(call); };
    goOnline();
    QCoro::waitFor(ws->loadMore(Resource::chats));
    ASSERT_EQ(idsOf(ws->chats()), (QStringList{"c4", "c3", "c2", "c1"}));

    chats.records.move(3, 0);
    QCoro::waitFor(ws->refresh({Resource::chats}));
    EXPECT_EQ(idsOf(ws->chats()), (QStringList{"c1", "c4", "c3", "c2"}));
}

// Older notifications loaded stay through a refresh; a new one of an order whose entry is on
// such a page folds into one entry, counted once per notification.
TEST_F(WorkspaceFixture, ARefreshKeepsTheOlderNotificationsLoaded)
{
    ListServer server;
    for (int i = 4; i >= 1; --i)
        server.records.append(
            notification(QStringLiteral("n%1").arg(i), QStringLiteral("o%1").arg(i)));
    gw.replies.remove(QStringLiteral("notifications"));
    gw.handler = [&](const ScriptedGateway::Call &call) { return server.answer(call); };
    goOnline();
    QCoro::waitFor(ws->moreNotifications());
    ASSERT_EQ(idsOf(ws->notifications()), (QStringList{"n4", "n3", "n2", "n1"}));
    const qint64 sequence = ws->alertSequence();

    server.records.prepend(notification(QStringLiteral("n5"), QStringLiteral("o5")));
    server.records.prepend(notification(QStringLiteral("n6"), QStringLiteral("o1")));
    QCoro::waitFor(ws->refresh({Resource::notifications}));

    EXPECT_EQ(idsOf(ws->notifications()), (QStringList{"n6", "n5", "n4", "n3", "n2"}));
    EXPECT_EQ(ws->notifications().constFirst().value(u"eventCount").toInt(), 2);
    EXPECT_EQ(ws->notifications().at(1).value(u"eventCount").toInt(), 1);
    EXPECT_EQ(ws->alertSequence(), sequence + 1);
    EXPECT_EQ(ws->newAlertCount(), 2);
    EXPECT_FALSE(ws->notificationsCursor().isEmpty());
}

// Every active order is on the desk, however many pages they take: the active set is paged to
// its end in large pages, while the pages of all orders keep the back end's own size.
TEST_F(OrdersMerge, TheActiveSetIsPagedToItsEnd)
{
    Rows many;
    for (int i = 250; i >= 1; --i)
        many.append(order(QStringLiteral("a%1").arg(i),
                          i % 2 ? QStringLiteral("pending") : QStringLiteral("completed")));
    server.records = many;
    gw.forget();
    QCoro::waitFor(ws->refresh({Resource::orders}));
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
    auto refreshing = ws->refresh({Resource::orders});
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
