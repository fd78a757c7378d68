// The workspace's behaviour over a scripted gateway: phases, pharmacy choice, loading and
// paging, throttling, chat generations, the prescription cache, actions and alerts, and the
// live stream's recovery.
#include "workspace/connectivity_monitor.h"
#include "phase_log.h"
#include "workspace_fixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace selvaro;
using namespace selvaro::test;
using selvaro::api::ApiFailure;
using selvaro::workspace::Action;
using selvaro::workspace::Resource;

namespace {

const QString kConnection = QStringLiteral("connection");

ApiFailure failure(const QString &code, const QString &message = QStringLiteral("رسالة الخادم"))
{
    return ApiFailure(code, message);
}

} // namespace

// ---- phases ----

TEST_F(WorkspaceFixture, LoginConnectsAndTheFirstHeartbeatGoesOnline)
{
    const PhaseLog phaseLog(*ws);
    QCoro::waitFor(ws->login(QStringLiteral("a@b.c"), QStringLiteral("pw"), true));
    EXPECT_EQ(ws->phase(), ConnectionPhase::connecting);
    EXPECT_EQ(ws->uid(), u"u1");
    EXPECT_EQ(ws->pharmacyId(), u"p1");
    EXPECT_EQ(ws->pharmacies()[0].value(u"name").toString(), u"First Renamed");  // from the profile
    EXPECT_EQ(ws->finance().value(u"balanceMillis").toInt(), 1500);
    EXPECT_TRUE(ws->lastFullLoad().has_value());
    ASSERT_NE(gw.stream(), nullptr);
    EXPECT_TRUE(gw.stream()->started);
    EXPECT_EQ(gw.stream()->pharmacyId, u"p1");
    EXPECT_FALSE(ws->canAct());

    gw.stream()->push(QStringLiteral("heartbeat"));
    EXPECT_EQ(ws->phase(), ConnectionPhase::online);
    EXPECT_TRUE(ws->streamLive());
    EXPECT_TRUE(ws->canAct());
    EXPECT_EQ(phaseLog.phases, (QList<ConnectionPhase>{ConnectionPhase::connecting, ConnectionPhase::online}));
}

TEST_F(WorkspaceFixture, FailedSignInReturnsToLoginWithTheMessage)
{
    gw.signInFailure = failure(QStringLiteral("invalid-credential"), QStringLiteral("كلمة المرور غير صحيحة"));
    QCoro::waitFor(ws->login(QStringLiteral("a@b.c"), QStringLiteral("bad"), false));
    EXPECT_EQ(ws->phase(), ConnectionPhase::login);
    EXPECT_EQ(ws->errorMessage(), u"كلمة المرور غير صحيحة");
    EXPECT_EQ(gw.count(QStringLiteral("get"), QStringLiteral("bootstrap")), 0);
}

TEST_F(WorkspaceFixture, RestoreWithoutTokenStaysOnLoginSilently)
{
    gw.storedToken = false;
    QCoro::waitFor(ws->restore());
    EXPECT_EQ(ws->phase(), ConnectionPhase::login);
    EXPECT_TRUE(ws->errorMessage().isEmpty());
}

TEST_F(WorkspaceFixture, RestoreWithTokenReconnects)
{
    gw.storedToken = true;
    QCoro::waitFor(ws->restore());
    EXPECT_EQ(ws->phase(), ConnectionPhase::connecting);
    EXPECT_EQ(ws->pharmacyId(), u"p1");
}

TEST_F(WorkspaceFixture, RestoreFailureAsksToSignIn)
{
    gw.restoreFailure = failure(QStringLiteral("internal"));
    QCoro::waitFor(ws->restore());
    EXPECT_EQ(ws->phase(), ConnectionPhase::login);
    EXPECT_EQ(ws->errorMessage(), PharmacyWorkspace::restoreFailedMessage);
}

TEST_F(WorkspaceFixture, LateRestoreAfterManualSignInDoesNothing)
{
    gw.storedToken = true;
    gw.hold(QStringLiteral("restore"));
    auto restoring = ws->restore();
    QCoro::waitFor(ws->login(QStringLiteral("a@b.c"), QStringLiteral("pw"), true));
    gw.stream()->push(QStringLiteral("heartbeat"));
    gw.forget();
    gw.release(QStringLiteral("restore"));
    QCoro::waitFor(restoring);
    EXPECT_EQ(ws->phase(), ConnectionPhase::online);
    EXPECT_EQ(gw.count(QStringLiteral("get"), QStringLiteral("bootstrap")), 0);
}

TEST_F(WorkspaceFixture, LockGoesToOfflinePanelOrSignInByRefreshToken)
{
    for (const bool token : {true, false}) {
        goOnline();
        gw.refreshToken = token;
        const qint64 before = ws->generation();
        ws->lock();
        EXPECT_EQ(ws->phase(), token ? ConnectionPhase::disconnected : ConnectionPhase::login);
        EXPECT_EQ(ws->errorMessage(), PharmacyWorkspace::defaultLockMessage);
        EXPECT_GT(ws->generation(), before);
        EXPECT_TRUE(ws->pharmacies().isEmpty());
        EXPECT_EQ(ws->pharmacyId(), u"p1");  // kept for reconnecting
        EXPECT_TRUE(gw.stream()->cancelled);
        EXPECT_FALSE(ws->hasEventSubscription());
        EXPECT_FALSE(ws->streamLive());
        gw.refreshToken = true;
    }
}

TEST_F(WorkspaceFixture, LogoutForgetsPendingAndPharmacy)
{
    goOnline();
    gw.failures[QStringLiteral("actions/quote")] = failure(kConnection);
    EXPECT_FALSE(QCoro::waitFor(ws->mutate(Action::quote, QJsonObject{{"orderId", "o1"}})));
    ASSERT_TRUE(ws->pending().has_value());
    QCoro::waitFor(ws->logout());
    EXPECT_EQ(ws->phase(), ConnectionPhase::login);
    EXPECT_TRUE(ws->errorMessage().isEmpty());
    EXPECT_FALSE(ws->pending().has_value());
    EXPECT_TRUE(ws->pharmacyId().isEmpty());
    EXPECT_TRUE(ws->uid().isEmpty());
    EXPECT_EQ(gw.count(QStringLiteral("signOut")), 1);
}

TEST_F(WorkspaceFixture, AccountWithoutPharmaciesLocks)
{
    gw.replies[QStringLiteral("bootstrap")] = QJsonObject{{"pharmacies", QJsonArray{}}, {"uid", "u1"}};
    QCoro::waitFor(ws->reconnect());
    EXPECT_EQ(ws->phase(), ConnectionPhase::disconnected);
    EXPECT_EQ(ws->errorMessage(), PharmacyWorkspace::noPharmacyMessage);
}

TEST_F(WorkspaceFixture, ReconnectFailureLocksWithItsText)
{
    gw.failures[QStringLiteral("inventory")] = failure(kConnection, QStringLiteral("انقطع"));
    QCoro::waitFor(ws->reconnect());
    EXPECT_EQ(ws->phase(), ConnectionPhase::disconnected);
    EXPECT_EQ(ws->errorMessage(), u"انقطع");
    EXPECT_TRUE(ws->orders().isEmpty());
    EXPECT_TRUE(gw.streams.isEmpty());
}

TEST_F(WorkspaceFixture, ConnectivityReportOfNoNetworkLocks)
{
    goOnline();
    workspace::ConnectivityMonitor monitor(*ws);
    monitor.report(QNetworkInformation::Reachability::Online);
    monitor.report(QNetworkInformation::Reachability::Unknown);
    EXPECT_EQ(ws->phase(), ConnectionPhase::online);
    monitor.report(QNetworkInformation::Reachability::Disconnected);
    EXPECT_EQ(ws->phase(), ConnectionPhase::disconnected);
    EXPECT_EQ(ws->errorMessage(), PharmacyWorkspace::defaultLockMessage);
    // Regaining the network does not reconnect by itself.
    monitor.report(QNetworkInformation::Reachability::Online);
    EXPECT_EQ(ws->phase(), ConnectionPhase::disconnected);
}

// ---- choosing the pharmacy ----

struct PharmacyChoice {
    const char *name;
    const char *current;   // selected before (by a first reconnect), "" for none
    const char *select;    // asked for
    bool pendingOnP2;      // an unsettled action was made on p2
    const char *expected;
};

class ReconnectChoice : public WorkspaceFixture, public ::testing::WithParamInterface<PharmacyChoice> {};

TEST_P(ReconnectChoice, PicksThePharmacy)
{
    const PharmacyChoice &c = GetParam();
    if (c.pendingOnP2) {
        goOnline(QStringLiteral("p2"));
        gw.failures[QStringLiteral("actions/advance")] = failure(kConnection);
        QCoro::waitFor(ws->mutate(Action::advance, QJsonObject{{"orderId", "o1"}}));
        ASSERT_TRUE(ws->pending().has_value());
        ASSERT_EQ(ws->pending()->pharmacyId, u"p2");
    }
    if (*c.current)
        QCoro::waitFor(ws->reconnect(QString::fromUtf8(c.current)));
    gw.forget();
    QCoro::waitFor(ws->reconnect(QString::fromUtf8(c.select)));
    EXPECT_EQ(ws->pharmacyId(), QString::fromUtf8(c.expected));
    for (const auto &call : gw.callsOf(QStringLiteral("get"))) {
        if (call.path != u"bootstrap") {
            EXPECT_EQ(call.pharmacyId, QString::fromUtf8(c.expected)) << qPrintable(call.path);
        }
    }
    EXPECT_EQ(gw.stream()->pharmacyId, QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReconnectChoice, ::testing::Values(
    PharmacyChoice{"firstByDefault", "", "", false, "p1"},
    PharmacyChoice{"asked", "", "p2", false, "p2"},
    PharmacyChoice{"unknownFallsToFirst", "", "p9", false, "p1"},
    PharmacyChoice{"keepsCurrent", "p2", "", false, "p2"},
    PharmacyChoice{"pendingWinsOverAsked", "", "p1", true, "p2"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- loading ----

TEST_F(WorkspaceFixture, OrdersReplyDropsDuplicateIds)
{
    gw.replies[QStringLiteral("orders")] = envelope({order("a"), order("b"), QJsonObject{{"id", "a"}, {"status", "ready"}}}, QStringLiteral("c1"));
    goOnline();
    ASSERT_EQ(ws->orders().size(), 2);
    EXPECT_EQ(ws->orders()[0].value(u"status").toString(), u"ready");
    EXPECT_EQ(ws->ordersCursor(), u"c1");
}

// Screens follow the narrow signals: each change names only what moved, and a heartbeat,
// which moves nothing a screen shows, emits changed() alone.
TEST_F(WorkspaceFixture, NarrowSignalsNameOnlyWhatMoved)
{
    goOnline();
    const QList<std::pair<const char *, void (PharmacyWorkspace::*)()>> signalList{
        {"phase", &PharmacyWorkspace::phaseChanged},
        {"orders", &PharmacyWorkspace::ordersChanged},
        {"inventory", &PharmacyWorkspace::inventoryChanged},
        {"chats", &PharmacyWorkspace::chatsChanged},
        {"finance", &PharmacyWorkspace::financeChanged},
        {"notifications", &PharmacyWorkspace::notificationsChanged},
        {"alerts", &PharmacyWorkspace::alertsChanged},
        {"actions", &PharmacyWorkspace::actionsChanged},
        {"live", &PharmacyWorkspace::liveChanged},
    };
    QStringList fired;
    QList<QMetaObject::Connection> connections;
    for (const auto &[name, signal] : signalList)
        connections.append(QObject::connect(ws.get(), signal, ws.get(), [&fired, name = name] {
            fired.append(QString::fromLatin1(name));
        }));
    int changes = 0;
    connections.append(QObject::connect(ws.get(), &PharmacyWorkspace::changed, ws.get(), [&] { ++changes; }));

    gw.stream()->push(QStringLiteral("heartbeat"));
    EXPECT_TRUE(fired.isEmpty()) << qPrintable(fired.join(u','));
    EXPECT_EQ(changes, 1);

    gw.replies[QStringLiteral("orders")] = envelope({order("a"), order("z")});
    QCoro::waitFor(ws->refresh({Resource::orders}));
    EXPECT_TRUE(fired.contains(QStringLiteral("orders")));
    for (const char *other : {"phase", "inventory", "chats", "finance", "notifications", "alerts"})
        EXPECT_FALSE(fired.contains(QString::fromLatin1(other))) << other;

    fired.clear();
    ws->selectOrder(QStringLiteral("z"));
    EXPECT_EQ(fired, QStringList{QStringLiteral("orders")});
    for (const auto &c : connections)
        QObject::disconnect(c);
}

TEST_F(WorkspaceFixture, EnvelopeWithBadCursorFailsTheLoad)
{
    gw.replies[QStringLiteral("chats")] = QJsonObject{{"rows", QJsonArray{}}, {"nextCursor", 5}};
    QCoro::waitFor(ws->reconnect());
    EXPECT_EQ(ws->phase(), ConnectionPhase::disconnected);
    EXPECT_EQ(ws->errorMessage(), PharmacyWorkspace::malformedReplyMessage);
}

TEST_F(WorkspaceFixture, LoadMorePagesWithTheCursorAndStopsAtTheEnd)
{
    gw.replies[QStringLiteral("inventory")] = envelope({order("i1"), order("i2")}, QStringLiteral("next"));
    goOnline();
    gw.forget();
    gw.replies[QStringLiteral("inventory")] = envelope({order("i2"), order("i3")});
    QCoro::waitFor(ws->loadMore(Resource::inventory));
    ASSERT_EQ(gw.count(QStringLiteral("get"), QStringLiteral("inventory")), 1);
    EXPECT_EQ(gw.calls[0].queryValue(QStringLiteral("cursor")), u"next");
    EXPECT_EQ(ws->inventory().size(), 3);
    EXPECT_TRUE(ws->inventoryCursor().isEmpty());
    QCoro::waitFor(ws->loadMore(Resource::inventory));
    EXPECT_EQ(gw.calls.size(), 1);  // no cursor, nothing sent
}

TEST_F(WorkspaceFixture, ThrottledFullRefreshWaitsThreeSeconds)
{
    goOnline();
    gw.forget();
    clock.advance(2000);
    QCoro::waitFor(ws->refresh({}, true));
    EXPECT_TRUE(gw.calls.isEmpty());
    // Named resources are never throttled, and an unthrottled full refresh always runs.
    QCoro::waitFor(ws->refresh({Resource::orders}, true));
    EXPECT_EQ(reads(), QStringList{QStringLiteral("orders")});
    gw.forget();
    clock.advance(2000);
    QCoro::waitFor(ws->refresh({}, true));
    EXPECT_EQ(reads(), allSixPaths);
}

TEST_F(WorkspaceFixture, RefreshOnlyOnlineAndOneAtATime)
{
    QCoro::waitFor(ws->reconnect());
    gw.forget();
    QCoro::waitFor(ws->refresh());
    EXPECT_TRUE(gw.calls.isEmpty());  // connecting
    gw.stream()->push(QStringLiteral("heartbeat"));
    gw.hold(QStringLiteral("orders"));
    auto first = ws->refresh();
    EXPECT_TRUE(ws->refreshing());
    QCoro::waitFor(ws->refresh({Resource::chats}));
    EXPECT_EQ(gw.count(QStringLiteral("get"), QStringLiteral("chats")), 1);  // only the first's
    gw.releaseAll(QStringLiteral("orders"));
    QCoro::waitFor(first);
    EXPECT_FALSE(ws->refreshing());
}

struct RefreshFailure {
    const char *code;
    bool locks;
};

class RefreshFailures : public WorkspaceFixture, public ::testing::WithParamInterface<RefreshFailure> {};

TEST_P(RefreshFailures, RateLimitOnlySetsLoadError)
{
    goOnline();
    gw.failures[QStringLiteral("finance")] = failure(QString::fromUtf8(GetParam().code), QStringLiteral("مهلة"));
    QCoro::waitFor(ws->refresh());
    if (GetParam().locks) {
        EXPECT_EQ(ws->phase(), ConnectionPhase::disconnected);
        EXPECT_EQ(ws->errorMessage(), u"مهلة");
    } else {
        EXPECT_EQ(ws->phase(), ConnectionPhase::online);
        EXPECT_EQ(ws->loadError(), u"مهلة");
        gw.failures.clear();
        QCoro::waitFor(ws->refresh());
        EXPECT_TRUE(ws->loadError().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, RefreshFailures, ::testing::Values(
    RefreshFailure{"resource-exhausted", false}, RefreshFailure{"connection", true},
    RefreshFailure{"permission-denied", true}, RefreshFailure{"invalid-argument", true}));

TEST_F(WorkspaceFixture, ReplyAfterLockOrSwitchChangesNothing)
{
    goOnline();
    for (const bool byLock : {true, false}) {
        gw.hold(QStringLiteral("orders"));
        auto refreshing = ws->refresh();
        gw.replies[QStringLiteral("orders")] = envelope({order("late")});
        if (byLock) {
            ws->lock();
        } else {
            gw.hold(QStringLiteral("bootstrap"));
            auto switching = ws->reconnect(QStringLiteral("p2"));
            gw.releaseAll(QStringLiteral("orders")); // the old refresh answers first
            QCoro::waitFor(refreshing);
            EXPECT_TRUE(ws->orders().isEmpty());
            EXPECT_EQ(ws->phase(), ConnectionPhase::connecting);
            gw.releaseAll(QStringLiteral("bootstrap"));
            gw.releaseAll(QStringLiteral("orders"));
            QCoro::waitFor(switching);
            EXPECT_EQ(ws->pharmacyId(), u"p2");
            continue;
        }
        const QString message = ws->errorMessage();
        gw.releaseAll(QStringLiteral("orders"));
        QCoro::waitFor(refreshing);
        EXPECT_TRUE(ws->orders().isEmpty());
        EXPECT_EQ(ws->phase(), ConnectionPhase::disconnected);
        EXPECT_EQ(ws->errorMessage(), message);
        goOnline();
        gw.replies[QStringLiteral("orders")] = envelope({});
    }
}

TEST_F(WorkspaceFixture, FailureAfterLockDoesNotLockAgain)
{
    goOnline();
    gw.hold(QStringLiteral("profile"));
    auto refreshing = ws->refresh();
    ws->lock(QStringLiteral("first"));
    gw.failures[QStringLiteral("profile")] = failure(kConnection, QStringLiteral("second"));
    gw.releaseAll(QStringLiteral("profile"));
    QCoro::waitFor(refreshing);
    EXPECT_EQ(ws->errorMessage(), u"first");
}

// ---- chat ----

TEST_F(WorkspaceFixture, NewerChatRequestWins)
{
    goOnline();
    const QString pathA = QStringLiteral("chats/A/messages");
    const QString pathB = QStringLiteral("chats/B/messages");
    gw.replies[pathA] = envelope({QJsonObject{{"id", "a1"}}});
    gw.replies[pathB] = envelope({QJsonObject{{"id", "b1"}}}, QStringLiteral("older-b"));
    gw.hold(pathA);
    auto openingA = ws->openChat(QStringLiteral("A"));
    QCoro::waitFor(ws->openChat(QStringLiteral("B")));
    gw.releaseAll(pathA);
    QCoro::waitFor(openingA);
    EXPECT_EQ(ws->openChatId(), u"B");
    ASSERT_EQ(ws->messages().size(), 1);
    EXPECT_EQ(ws->messages()[0].value(u"id").toString(), u"b1");

    // Older messages go in front.
    gw.replies[pathB] = envelope({QJsonObject{{"id", "b0"}}, QJsonObject{{"id", "b1"}, {"edited", true}}});
    gw.forget();
    QCoro::waitFor(ws->openChat(QStringLiteral("B"), true));
    EXPECT_EQ(gw.calls[0].queryValue(QStringLiteral("cursor")), u"older-b");
    ASSERT_EQ(ws->messages().size(), 2);
    EXPECT_EQ(ws->messages()[0].value(u"id").toString(), u"b0");
    EXPECT_FALSE(ws->messages()[1].contains(u"edited"));  // the loaded one stays
    EXPECT_TRUE(ws->messagesCursor().isEmpty());
    gw.forget();
    QCoro::waitFor(ws->openChat(QStringLiteral("B"), true));
    EXPECT_TRUE(gw.calls.isEmpty());
}

TEST_F(WorkspaceFixture, ClearingDataDropsALoadingChat)
{
    goOnline();
    const QString path = QStringLiteral("chats/A/messages");
    gw.replies[path] = envelope({QJsonObject{{"id", "a1"}}});
    gw.hold(path);
    auto opening = ws->openChat(QStringLiteral("A"));
    const qint64 chatGeneration = ws->chatGeneration();
    ws->lock();
    EXPECT_GT(ws->chatGeneration(), chatGeneration);
    goOnline();
    gw.releaseAll(path);
    QCoro::waitFor(opening);
    EXPECT_TRUE(ws->messages().isEmpty());
    EXPECT_TRUE(ws->openChatId().isEmpty());
}

TEST_F(WorkspaceFixture, FullRefreshRereadsTheOpenChat)
{
    goOnline();
    gw.replies[QStringLiteral("chats/A/messages")] = envelope({});
    QCoro::waitFor(ws->openChat(QStringLiteral("A")));
    gw.forget();
    QCoro::waitFor(ws->refresh({Resource::orders}));
    EXPECT_EQ(gw.count(QStringLiteral("get"), QStringLiteral("chats/A/messages")), 0);
    QCoro::waitFor(ws->refresh({Resource::chats}));
    EXPECT_EQ(gw.count(QStringLiteral("get"), QStringLiteral("chats/A/messages")), 1);
}

// ---- prescriptions ----

TEST_F(WorkspaceFixture, PrescriptionCacheKeepsTwoAndKeysOnThePath)
{
    goOnline();
    for (const QString &id : {QStringLiteral("o1"), QStringLiteral("o2"), QStringLiteral("o3")}) {
        gw.replies[QStringLiteral("orders/") + id] = QJsonObject{{"id", id}, {"prescriptionPath", QString(QStringLiteral("rx/") + id)}};
        gw.images[id] = QByteArray("image-") + id.toUtf8();
    }
    EXPECT_EQ(QCoro::waitFor(ws->loadPrescription(QStringLiteral("o1"))), "image-o1");
    EXPECT_EQ(QCoro::waitFor(ws->loadPrescription(QStringLiteral("o2"))), "image-o2");
    EXPECT_EQ(gw.count(QStringLiteral("prescription")), 2);
    EXPECT_EQ(QCoro::waitFor(ws->loadPrescription(QStringLiteral("o1"))), "image-o1");
    EXPECT_EQ(gw.count(QStringLiteral("prescription")), 2);  // cached
    EXPECT_EQ(QCoro::waitFor(ws->loadPrescription(QStringLiteral("o3"))), "image-o3");
    EXPECT_EQ(ws->prescriptionCacheKeys(), (QStringList{"o2:rx/o2", "o3:rx/o3"}));

    // A replaced prescription is fetched again.
    gw.replies[QStringLiteral("orders/o3")] = QJsonObject{{"id", "o3"}, {"prescriptionPath", "rx/o3-v2"}};
    gw.images[QStringLiteral("o3")] = "image-o3-v2";
    EXPECT_EQ(QCoro::waitFor(ws->loadPrescription(QStringLiteral("o3"))), "image-o3-v2");
    EXPECT_EQ(ws->prescriptionCacheKeys(), (QStringList{"o3:rx/o3", "o3:rx/o3-v2"}));
}

TEST_F(WorkspaceFixture, OversizedPrescriptionIsAnsweredButNotCached)
{
    goOnline();
    gw.replies[QStringLiteral("orders/big")] = QJsonObject{{"id", "big"}};
    gw.images[QStringLiteral("big")] = QByteArray(5 * 1024 * 1024 + 1, 'x');
    EXPECT_EQ(QCoro::waitFor(ws->loadPrescription(QStringLiteral("big"))).size(), 5 * 1024 * 1024 + 1);
    EXPECT_TRUE(ws->prescriptionCacheKeys().isEmpty());
}

TEST_F(WorkspaceFixture, PrescriptionAfterLockAnswersNone)
{
    goOnline();
    gw.replies[QStringLiteral("orders/o1")] = QJsonObject{{"id", "o1"}};
    gw.images[QStringLiteral("o1")] = "img";
    gw.hold(QStringLiteral("prescription"));
    auto loading = ws->loadPrescription(QStringLiteral("o1"));
    spin(10ms);
    ws->lock();
    gw.releaseAll(QStringLiteral("prescription"));
    EXPECT_TRUE(QCoro::waitFor(loading).isEmpty());
    EXPECT_TRUE(ws->prescriptionCacheKeys().isEmpty());
}

// ---- actions ----

struct CanActCase {
    const char *name;
    bool online;
    bool sending;
    bool pending;
    bool expected;
};

class CanAct : public WorkspaceFixture, public ::testing::WithParamInterface<CanActCase> {};

TEST_P(CanAct, OnlyOnlineIdleAndSettled)
{
    const CanActCase &c = GetParam();
    if (c.online)
        goOnline();
    else
        QCoro::waitFor(ws->reconnect());
    if (c.pending) {
        gw.failures[QStringLiteral("actions/quote")] = failure(kConnection);
        QCoro::waitFor(ws->mutate(Action::quote, {}));
        if (c.online) {
            QCoro::waitFor(ws->reconnect());
            gw.stream()->push(QStringLiteral("heartbeat"));
        }
    }
    std::optional<QCoro::Task<bool>> sending;
    if (c.sending) {
        gw.hold(QStringLiteral("health"));
        sending.emplace(ws->mutate(Action::message, {}));
        ASSERT_TRUE(ws->sending());
    }
    EXPECT_EQ(ws->canAct(), c.expected);
    if (sending) {
        gw.releaseAll(QStringLiteral("health"));
        QCoro::waitFor(*sending);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CanAct, ::testing::Values(
    CanActCase{"onlineIdle", true, false, false, true},
    CanActCase{"connecting", false, false, false, false},
    CanActCase{"sending", true, true, false, false},
    CanActCase{"pending", true, false, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(WorkspaceFixture, RequestIdIsMicrosecondsAndThirtyTwoHexDigits)
{
    const QRegularExpression shape(QStringLiteral("^(\\d+)_([0-9a-f]{32})$"));
    const auto a = shape.match(ws->requestId());
    const auto b = shape.match(ws->requestId());
    ASSERT_TRUE(a.hasMatch());
    ASSERT_TRUE(b.hasMatch());
    EXPECT_EQ(a.captured(1).toLongLong(), clock.now().toMSecsSinceEpoch() * 1000);
    EXPECT_NE(a.captured(2), b.captured(2));
}

TEST_F(WorkspaceFixture, ConfirmedActionSendsOnceChecksHealthAndReloads)
{
    gw.replies[QStringLiteral("actions/quote")] = QJsonObject{{"ok", true}, {"totalMillis", 5000}};
    goOnline();
    gw.forget();
    gw.hold(QStringLiteral("health"));
    auto first = ws->mutate(Action::quote, QJsonObject{{"orderId", "o1"}, {"lines", QJsonArray{}}});
    EXPECT_TRUE(ws->sending());
    EXPECT_FALSE(QCoro::waitFor(ws->mutate(Action::quote, QJsonObject{{"orderId", "o1"}})));
    gw.releaseAll(QStringLiteral("health"));
    clock.advance(10'000);
    EXPECT_TRUE(QCoro::waitFor(first));
    const auto posts = gw.callsOf(QStringLiteral("post"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].pharmacyId, u"p1");
    EXPECT_FALSE(posts[0].body.value(u"requestId").toString().isEmpty());
    EXPECT_EQ(posts[0].body.value(u"orderId").toString(), u"o1");
    EXPECT_EQ(reads().first(), u"health");
    EXPECT_EQ(reads().mid(1), allSixPaths);
    EXPECT_FALSE(ws->pending().has_value());
    EXPECT_FALSE(ws->sending());
    EXPECT_EQ(ws->lastResult()->value(u"totalMillis").toInt(), 5000);
    EXPECT_TRUE(ws->canAct());
}

TEST_F(WorkspaceFixture, MutateWhileConnectingSendsNothing)
{
    QCoro::waitFor(ws->reconnect());
    gw.forget();
    EXPECT_FALSE(QCoro::waitFor(ws->mutate(Action::quote, {})));
    EXPECT_TRUE(gw.calls.isEmpty());
    EXPECT_FALSE(ws->pending().has_value());
}

struct RefusalCase {
    const char *code;
    bool locks;
    bool keepsPending;
    const char *expectedMessage;  // "" = the back end's own
};

class Refusals : public WorkspaceFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, DecideLockAndPending)
{
    const RefusalCase &c = GetParam();
    goOnline();
    gw.failures[QStringLiteral("actions/complete")] = failure(QString::fromUtf8(c.code), QStringLiteral("رفض"));
    EXPECT_FALSE(QCoro::waitFor(ws->mutate(Action::complete, QJsonObject{{"orderId", "o1"}})));
    EXPECT_EQ(ws->phase(), c.locks ? ConnectionPhase::disconnected : ConnectionPhase::online);
    EXPECT_EQ(ws->pending().has_value(), c.keepsPending);
    EXPECT_EQ(ws->errorMessage(), *c.expectedMessage ? QString::fromUtf8(c.expectedMessage) : QStringLiteral("رفض"));
    EXPECT_FALSE(ws->sending());
    EXPECT_EQ(ws->canAct(), !c.locks);
}

INSTANTIATE_TEST_SUITE_P(Codes, Refusals, ::testing::Values(
    RefusalCase{"connection", true, true, "جارٍ التحقق من نتيجة العملية. أعد الاتصال بالخادم."},
    RefusalCase{"internal", true, true, "جارٍ التحقق من نتيجة العملية. أعد الاتصال بالخادم."},
    RefusalCase{"permission-denied", true, false, ""},
    RefusalCase{"unauthenticated", true, false, ""},
    RefusalCase{"failed-precondition", false, false, ""},
    RefusalCase{"resource-exhausted", false, false, ""}));

TEST_F(WorkspaceFixture, HealthFailureSendsNoAction)
{
    goOnline();
    gw.failures[QStringLiteral("health")] = failure(kConnection);
    EXPECT_FALSE(QCoro::waitFor(ws->mutate(Action::quote, {})));
    EXPECT_EQ(gw.count(QStringLiteral("post")), 0);
    EXPECT_TRUE(ws->pending().has_value());  // unknown to us: settled by checking
    EXPECT_EQ(ws->errorMessage(), PharmacyWorkspace::checkingMessage);
}

struct CheckCase {
    const char *status;
    bool settles;
    bool retrySends;
};

class CheckPending : public WorkspaceFixture, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckPending, StatusDecidesWhatHappens)
{
    const CheckCase &c = GetParam();
    goOnline(QStringLiteral("p2"));
    gw.failures[QStringLiteral("actions/complete")] = failure(kConnection);
    QCoro::waitFor(ws->mutate(Action::complete, QJsonObject{{"orderId", "o1"}, {"code", "1234"}}));
    ASSERT_EQ(ws->phase(), ConnectionPhase::disconnected);
    const QString requestId = ws->pending()->requestId();
    EXPECT_EQ(QCoro::waitFor(ws->checkPending()), workspace::OperationStatus::unavailable);  // not online

    goOnline(QStringLiteral("p1"));
    EXPECT_EQ(ws->pharmacyId(), u"p2");
    gw.failures.clear();
    gw.replies[QStringLiteral("actions/complete")] = QJsonObject{{"ok", true}};
    gw.replies[QStringLiteral("operation")] = QJsonObject{{"status", c.status}, {"result", QJsonObject{{"orderId", "o1"}}}};
    gw.forget();
    const bool retried = QCoro::waitFor(ws->retryPending());
    const auto checks = gw.callsOf(QStringLiteral("get"), QStringLiteral("operation"));
    ASSERT_EQ(checks.size(), 1);
    EXPECT_EQ(checks[0].queryValue(QStringLiteral("requestId")), requestId);
    EXPECT_EQ(checks[0].pharmacyId, u"p2");
    const auto posts = gw.callsOf(QStringLiteral("post"));
    EXPECT_EQ(retried, c.retrySends);
    ASSERT_EQ(posts.size(), c.retrySends ? 1 : 0);
    if (c.retrySends) {
        EXPECT_EQ(posts[0].body.value(u"requestId").toString(), requestId);
    }
    EXPECT_EQ(ws->pending().has_value(), !c.settles && !c.retrySends);
    if (c.settles) {
        EXPECT_EQ(ws->lastResult()->value(u"orderId").toString(), u"o1");
        EXPECT_TRUE(reads().contains(QStringLiteral("profile")));  // reloaded
    }
    EXPECT_EQ(ws->errorMessage(),
              QString::fromUtf8(c.status) == u"rejected" ? PharmacyWorkspace::pickupRejectedMessage : QString());
}

TEST_F(WorkspaceFixture, ARejectedCheckWithoutAReasonSaysNothingWasRecorded)
{
    // A refusal whose result carries no message (or is no object at all).
    for (const QJsonValue &result : {QJsonValue(QJsonObject{{"code", "aborted"}}), QJsonValue(QStringLiteral("no"))}) {
        goOnline();
        gw.failures[QStringLiteral("actions/quote")] = failure(kConnection);
        QCoro::waitFor(ws->mutate(Action::quote, QJsonObject{{"orderId", "o1"}}));
        ASSERT_TRUE(ws->pending().has_value());
        goOnline();
        gw.failures.clear();
        gw.replies[QStringLiteral("operation")] = QJsonObject{{"status", "rejected"}, {"result", result}};
        gw.forget();
        EXPECT_EQ(QCoro::waitFor(ws->checkPending()), workspace::OperationStatus::rejected);
        EXPECT_EQ(ws->errorMessage(), PharmacyWorkspace::operationRejectedMessage);
    }
}

INSTANTIATE_TEST_SUITE_P(Statuses, CheckPending, ::testing::Values(
    CheckCase{"committed", true, false}, CheckCase{"rejected", true, false},
    CheckCase{"unknown", false, true}, CheckCase{"pending", false, false}));

// "Reconnect and check": the outcome is read once, at the first heartbeat, and never re-sent;
// a plain reconnect reads nothing, and an "unknown" answer stays for the pharmacist to settle.
TEST_F(WorkspaceFixture, ReconnectAndCheckReadsTheOutcomeOnceOnline)
{
    for (const char *status : {"committed", "unknown"}) {
        goOnline();
        gw.failures[QStringLiteral("actions/complete")] = failure(kConnection);
        QCoro::waitFor(ws->mutate(Action::complete, QJsonObject{{"orderId", "o1"}}));
        ASSERT_EQ(ws->phase(), ConnectionPhase::disconnected);
        gw.failures.clear();
        gw.replies[QStringLiteral("operation")] = QJsonObject{{"status", status}};

        gw.forget();
        goOnline();  // a plain reconnect
        spin(20ms);
        EXPECT_EQ(gw.count(QStringLiteral("get"), QStringLiteral("operation")), 0) << status;
        ws->lock();

        gw.forget();
        QCoro::waitFor(ws->reconnectAndCheck());
        EXPECT_EQ(gw.count(QStringLiteral("get"), QStringLiteral("operation")), 0);  // not yet online
        gw.stream()->push(QStringLiteral("heartbeat"));
        gw.stream()->push(QStringLiteral("heartbeat"));
        ASSERT_TRUE(waitUntil([&] { return gw.count(QStringLiteral("get"), QStringLiteral("operation")) == 1; }));
        spin(30ms);
        EXPECT_EQ(gw.count(QStringLiteral("get"), QStringLiteral("operation")), 1) << status;
        EXPECT_EQ(gw.count(QStringLiteral("post")), 0) << status;  // never a re-send
        EXPECT_EQ(ws->pending().has_value(), QByteArray(status) == "unknown") << status;
        if (ws->pending())
            QCoro::waitFor(ws->logout());
    }
}

TEST_F(WorkspaceFixture, DeleteInventoryOmitsAnEmptyVersion)
{
    gw.replies[QStringLiteral("actions/inventory-delete")] = QJsonObject{{"ok", true}};
    gw.replies[QStringLiteral("actions/inventory-batch")] = QJsonObject{{"ok", true}};
    goOnline();
    EXPECT_TRUE(QCoro::waitFor(ws->deleteInventory(QStringLiteral("i1"))));
    EXPECT_TRUE(QCoro::waitFor(ws->deleteInventory(QStringLiteral("i2"), QString())));
    EXPECT_TRUE(QCoro::waitFor(ws->deleteInventory(QStringLiteral("i3"), QStringLiteral("v7"))));
    EXPECT_TRUE(QCoro::waitFor(ws->batchAddInventory(QJsonArray{QJsonObject{{"name", "x"}}})));
    const auto posts = gw.callsOf(QStringLiteral("post"));
    ASSERT_EQ(posts.size(), 4);
    EXPECT_FALSE(posts[0].body.contains(u"expectedUpdateVersion"));
    EXPECT_FALSE(posts[1].body.contains(u"expectedUpdateVersion"));
    EXPECT_EQ(posts[2].body.value(u"expectedUpdateVersion").toString(), u"v7");
    EXPECT_EQ(posts[2].body.value(u"inventoryId").toString(), u"i3");
    EXPECT_EQ(posts[3].path, u"inventory-batch");
    EXPECT_EQ(posts[3].body.value(u"items").toArray().size(), 1);
}

TEST_F(WorkspaceFixture, ActiveOrdersCountSkipsClosedStatuses)
{
    gw.replies[QStringLiteral("orders")] = envelope({order("a", "pending"), order("b", "completed"), order("c", "cancelled"),
                                                     order("d", "not_found"), order("e", "ready"), QJsonObject{{"id", "f"}}});
    goOnline();
    EXPECT_EQ(ws->activeOrdersCount(), 3);
}

TEST_F(WorkspaceFixture, VerifyOnline)
{
    goOnline();
    EXPECT_TRUE(QCoro::waitFor(ws->verifyOnline()));
    gw.failures[QStringLiteral("health")] = failure(kConnection, QStringLiteral("لا اتصال"));
    EXPECT_FALSE(QCoro::waitFor(ws->verifyOnline()));
    EXPECT_EQ(ws->phase(), ConnectionPhase::disconnected);
    EXPECT_EQ(ws->errorMessage(), u"لا اتصال");
    EXPECT_FALSE(QCoro::waitFor(ws->verifyOnline()));  // no canAct, nothing asked
}

// ---- notifications and alerts ----

class Alerts : public WorkspaceFixture
{
protected:
    void deliver(const Rows &rows, const QJsonValue &cursor = QJsonValue())
    {
        gw.replies[QStringLiteral("notifications")] = envelope(rows, cursor);
        QCoro::waitFor(ws->refresh({Resource::notifications}));
    }
    QStringList alertIds() const
    {
        QStringList ids;
        for (const auto &a : ws->alerts())
            ids.append(a.value(u"id").toString());
        return ids;
    }
};

TEST_F(Alerts, FirstReplyIsOnlyTheBaseline)
{
    gw.replies[QStringLiteral("notifications")] = envelope({notification("n1", "A"), notification("n2", "B"),
        notification("n3", "C"), notification("n4", "D"), notification("n5", "E")});
    goOnline();
    EXPECT_EQ(ws->notifications().size(), 5);
    EXPECT_EQ(ws->unreadNotifications(), 5);
    EXPECT_TRUE(ws->alerts().isEmpty());
    EXPECT_EQ(ws->alertSequence(), 0);
    EXPECT_EQ(ws->newAlertCount(), 0);
    EXPECT_TRUE(ws->notificationsPrimed());
}

TEST_F(Alerts, ToneFollowsTheNewItems)
{
    goOnline();
    deliver({notification("m1", "A", false, QStringLiteral("chat_message"))});
    EXPECT_EQ(ws->newAlertCount(), 1);
    EXPECT_EQ(ws->alertTone(), AlertTone::message);
    EXPECT_EQ(ws->alertSequence(), 1);
    EXPECT_EQ(alertIds(), QStringList{"m1"});

    deliver({notification("o1", "B"), notification("m2", "C", false, QStringLiteral("message")),
             notification("m1", "A", false, QStringLiteral("chat_message"))});
    EXPECT_EQ(ws->newAlertCount(), 2);
    EXPECT_EQ(ws->alertTone(), AlertTone::brand);
    EXPECT_EQ(ws->alertSequence(), 2);

    // Nothing new: the counters say so, the sequence stays.
    deliver({notification("o1", "B"), notification("m2", "C", false, QStringLiteral("message"))});
    EXPECT_EQ(ws->newAlertCount(), 0);
    EXPECT_EQ(ws->alertTone(), AlertTone::brand);
    EXPECT_EQ(ws->alertSequence(), 2);
    // m1 is gone from the reply, so its alert went with it.
    EXPECT_EQ(alertIds(), (QStringList{"o1", "m2"}));
}

TEST_F(Alerts, NewerAlertOfAnOrderReplacesItsOlderOneAndFiveRemain)
{
    goOnline();
    Rows rows;
    for (int i = 1; i <= 6; ++i)
        rows.prepend(notification(QStringLiteral("n%1").arg(i), QStringLiteral("O%1").arg(i)));
    deliver({});
    deliver(rows);  // n6 .. n1, newest first
    EXPECT_EQ(alertIds(), (QStringList{"n6", "n5", "n4", "n3", "n2"}));

    rows.prepend(notification(QStringLiteral("n7"), QStringLiteral("O3")));
    deliver(rows);
    // n7 folds n3 into it in the list; as an alert it replaces n3.
    EXPECT_EQ(alertIds(), (QStringList{"n7", "n6", "n5", "n4", "n2"}));
    EXPECT_EQ(ws->notifications().size(), 6);
    EXPECT_EQ(ws->notifications()[0].value(u"eventCount").toInteger(), 2);
}

TEST_F(Alerts, ReadElsewhereDropsTheAlert)
{
    goOnline();
    deliver({});
    deliver({notification("n1", "A"), notification("n2", "B")});
    EXPECT_EQ(alertIds(), (QStringList{"n1", "n2"}));
    deliver({notification("n1", "A", true), notification("n2", "B")});
    EXPECT_EQ(alertIds(), QStringList{"n2"});
    EXPECT_EQ(ws->alertSequence(), 1);
}

TEST_F(Alerts, LockResetsTheBaselineButNotTheSequence)
{
    goOnline();
    deliver({});
    deliver({notification("n1", "A")});
    ASSERT_EQ(ws->alertSequence(), 1);
    ws->lock();
    EXPECT_TRUE(ws->alerts().isEmpty());
    EXPECT_FALSE(ws->notificationsPrimed());
    gw.replies[QStringLiteral("notifications")] = envelope({notification("n2", "B"), notification("n1", "A")});
    goOnline();
    EXPECT_TRUE(ws->alerts().isEmpty());  // a new baseline
    EXPECT_EQ(ws->alertSequence(), 1);
}

TEST_F(Alerts, DismissingAnAlertHidesItsOrder)
{
    goOnline();
    deliver({});
    deliver({notification("n1", "A"), notification("n2", "B"), notification("n3", QString()),
             notification("n4", QString())});
    ws->alerts();
    // Two alerts of one order only arise across replies; make one.
    deliver({notification("n5", "A"), notification("n1", "A"), notification("n2", "B"),
             notification("n3", QString()), notification("n4", QString())});
    ASSERT_EQ(alertIds(), (QStringList{"n5", "n2", "n3", "n4"}));
    ws->dismissAlert(QStringLiteral("n3"));
    EXPECT_EQ(alertIds(), (QStringList{"n5", "n2", "n4"}));
    ws->dismissAlert(QStringLiteral("n5"));
    EXPECT_EQ(alertIds(), (QStringList{"n2", "n4"}));
    QSignalSpy changes(ws.get(), &PharmacyWorkspace::changed);
    ws->dismissAlertsForOrder(QStringLiteral("  "));
    ws->dismissAlertsForOrder(QStringLiteral("Z"));
    EXPECT_EQ(changes.count(), 0);
    ws->dismissAlertsForOrder(QStringLiteral(" B "));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(alertIds(), QStringList{"n4"});
    ws->dismissAlert();
    EXPECT_TRUE(ws->alerts().isEmpty());
}

TEST_F(Alerts, ConfirmedQuoteDropsTheOrdersAlerts)
{
    goOnline();
    gw.replies[QStringLiteral("actions/quote")] = QJsonObject{{"ok", true}};
    deliver({});
    deliver({notification("n1", "A"), notification("n2", "B")});
    gw.hold(QStringLiteral("notifications"));  // the reload after the action comes later
    auto quoting = ws->mutate(Action::quote, QJsonObject{{"orderId", "A"}});
    QSignalSpy changes(ws.get(), &PharmacyWorkspace::changed);
    ASSERT_TRUE(waitUntil([&] { return gw.waiting(QStringLiteral("notifications")) == 1; }));
    EXPECT_EQ(alertIds(), QStringList{"n2"});
    gw.releaseAll(QStringLiteral("notifications"));
    EXPECT_TRUE(QCoro::waitFor(quoting));
}

TEST_F(Alerts, FocusOrderFetchesAnUnloadedOrderAndMarksRead)
{
    gw.replies[QStringLiteral("orders")] = envelope({order("o1")});
    gw.replies[QStringLiteral("orders/o9")] = order("o9", "ready");
    gw.replies[QStringLiteral("actions/notification-read")] = QJsonObject{{"ok", true}};
    goOnline();
    deliver({});
    deliver({notification("n1", "o9")});
    EXPECT_FALSE(QCoro::waitFor(ws->focusOrder(QStringLiteral("  "))));
    EXPECT_TRUE(QCoro::waitFor(ws->focusOrder(QStringLiteral(" o9 "), QStringLiteral("n1"))));
    EXPECT_EQ(ws->selectedOrderId(), u"o9");
    EXPECT_TRUE(ws->alerts().isEmpty());
    ASSERT_EQ(ws->orders().size(), 2);
    EXPECT_EQ(ws->orders()[0].value(u"id").toString(), u"o9");
    ASSERT_TRUE(waitUntil([&] { return gw.count(QStringLiteral("post"), QStringLiteral("notification-read")) == 1 && ws->canAct(); }));
    EXPECT_EQ(gw.callsOf(QStringLiteral("post"))[0].body.value(u"notificationId").toString(), u"n1");
}

TEST_F(Alerts, FocusOrderStillSelectsWhenTheFetchFails)
{
    goOnline();
    gw.failures[QStringLiteral("orders/o5")] = failure(kConnection);
    EXPECT_TRUE(QCoro::waitFor(ws->focusOrder(QStringLiteral("o5"))));
    EXPECT_EQ(ws->selectedOrderId(), u"o5");
    EXPECT_EQ(ws->phase(), ConnectionPhase::online);
    EXPECT_EQ(gw.count(QStringLiteral("post")), 0);
}

TEST_F(Alerts, OlderPagesFoldIntoShownEntriesAndRaiseNothing)
{
    goOnline();
    deliver({});
    deliver({notification("n1", "A"), notification("n2", "B")}, QStringLiteral("page2"));
    const qint64 sequence = ws->alertSequence();
    const QStringList alertsBefore = alertIds();
    gw.replies[QStringLiteral("notifications")] = envelope({notification("n0", "A"), notification("n-1", "C")});
    gw.forget();
    QCoro::waitFor(ws->moreNotifications());
    EXPECT_EQ(gw.calls[0].queryValue(QStringLiteral("cursor")), u"page2");
    ASSERT_EQ(ws->notifications().size(), 3);
    EXPECT_EQ(ws->notifications()[0].value(u"eventCount").toInteger(), 2);
    EXPECT_EQ(ws->alertSequence(), sequence);
    EXPECT_EQ(alertIds(), alertsBefore);
    EXPECT_TRUE(ws->seenNotificationIds().contains(QStringLiteral("n-1")));
    EXPECT_TRUE(ws->notificationsCursor().isEmpty());
}

TEST_F(Alerts, MarkAllReadEmptiesAlertsOnlyWhenConfirmed)
{
    goOnline();
    deliver({});
    deliver({notification("n1", "A")});
    gw.failures[QStringLiteral("actions/notification-read-all")] = failure(QStringLiteral("failed-precondition"));
    EXPECT_FALSE(QCoro::waitFor(ws->markAllNotificationsRead()));
    EXPECT_EQ(alertIds(), QStringList{"n1"});
    gw.failures.clear();
    gw.replies[QStringLiteral("actions/notification-read-all")] = QJsonObject{{"ok", true}};
    EXPECT_TRUE(QCoro::waitFor(ws->markAllNotificationsRead()));
    EXPECT_TRUE(ws->alerts().isEmpty());
    EXPECT_EQ(gw.callsOf(QStringLiteral("post")).last().body.keys(), QStringList{"requestId"});
}

// ---- live stream ----

TEST_F(WorkspaceFixture, InvalidationsFoldIntoOneRefreshOfTheNamedEndpoints)
{
    goOnline();
    gw.forget();
    gw.stream()->push(QStringLiteral("invalidate"), QJsonObject{{"resource", "returnRequests"}});
    for (int i = 0; i < 10; ++i)
        gw.stream()->push(QStringLiteral("invalidate"), QJsonObject{{"resource", "chats"}});
    EXPECT_EQ(ws->pendingInvalidations().size(), 3);
    ASSERT_TRUE(waitUntil([&] { return !reads().isEmpty(); }));
    spin(100ms);
    EXPECT_EQ(reads(), (QStringList{"orders", "chats", "finance"}));
    EXPECT_TRUE(ws->pendingInvalidations().isEmpty());

    gw.forget();
    gw.stream()->push(QStringLiteral("invalidate"), QJsonValue(QStringLiteral("not an object")));
    ASSERT_TRUE(waitUntil([&] { return reads().size() == 6; }));
    EXPECT_EQ(reads(), allSixPaths);
}

TEST_F(WorkspaceFixture, EventsTheClientDoesNotKnowAreIgnored)
{
    const char *unknown[] = {"", "ping", "Heartbeat", "LOCKED", "invalidate ", "rotate-now",
                             "\xd8\xaa\xd8\xad\xd8\xaf\xd9\x8a\xd8\xab"};
    // While connecting none of them counts as the first heartbeat.
    QCoro::waitFor(ws->reconnect());
    for (const char *event : unknown)
        gw.stream()->push(QString::fromUtf8(event), QJsonObject{{"resource", "orders"}});
    EXPECT_EQ(ws->phase(), ConnectionPhase::connecting);
    EXPECT_FALSE(ws->streamLive());

    // Online, none of them locks, reopens the stream or reloads anything.
    gw.stream()->push(QStringLiteral("heartbeat"));
    ASSERT_EQ(ws->phase(), ConnectionPhase::online);
    gw.forget();
    for (const char *event : unknown) {
        gw.stream()->push(QString::fromUtf8(event), QJsonObject{{"resource", "orders"}});
        EXPECT_EQ(ws->phase(), ConnectionPhase::online) << event;
        EXPECT_TRUE(ws->pendingInvalidations().isEmpty()) << event;
    }
    spin(120ms);
    EXPECT_TRUE(gw.calls.isEmpty());
    EXPECT_TRUE(gw.stream()->started);
    EXPECT_FALSE(gw.stream()->cancelled);
}

TEST_F(WorkspaceFixture, InvalidationsWhileConnectingAreIgnored)
{
    QCoro::waitFor(ws->reconnect());
    gw.forget();
    gw.stream()->push(QStringLiteral("invalidate"), QJsonObject{{"resource", "orders"}});
    EXPECT_TRUE(ws->pendingInvalidations().isEmpty());
    EXPECT_FALSE(ws->streamLive());
    spin(120ms);
    EXPECT_TRUE(gw.calls.isEmpty());
}

TEST_F(WorkspaceFixture, ThreeStreamFailuresWithoutHeartbeatLock)
{
    goOnline();
    gw.stream()->fail();
    EXPECT_EQ(ws->streamFailures(), 1);
    ASSERT_TRUE(waitUntil([&] { return gw.streams.size() == 2 && gw.stream()->started; }));
    gw.stream()->fail();
    ASSERT_TRUE(waitUntil([&] { return gw.streams.size() == 3 && gw.stream()->started; }));
    EXPECT_EQ(ws->phase(), ConnectionPhase::online);
    gw.stream()->fail();
    EXPECT_EQ(ws->phase(), ConnectionPhase::disconnected);
    EXPECT_EQ(ws->errorMessage(), PharmacyWorkspace::defaultLockMessage);
    spin(150ms);
    EXPECT_EQ(gw.streams.size(), 3);  // nothing reopens after the lock
}

TEST_F(WorkspaceFixture, HeartbeatBetweenFailuresResetsTheCount)
{
    goOnline();
    gw.stream()->fail();
    ASSERT_TRUE(waitUntil([&] { return gw.streams.size() == 2; }));
    gw.stream()->push(QStringLiteral("heartbeat"));
    EXPECT_EQ(ws->streamFailures(), 0);
    gw.stream()->fail();
    ASSERT_TRUE(waitUntil([&] { return gw.streams.size() == 3; }));
    gw.stream()->fail();
    ASSERT_TRUE(waitUntil([&] { return gw.streams.size() == 4; }));
    EXPECT_EQ(ws->phase(), ConnectionPhase::online);
    EXPECT_EQ(ws->streamFailures(), 2);
}

TEST_F(WorkspaceFixture, NormalEndAndRotationReopenWithoutCounting)
{
    goOnline();
    for (int i = 0; i < 4; ++i) {
        if (i % 2)
            gw.stream()->push(QStringLiteral("rotate"));
        else
            gw.stream()->end();
        EXPECT_FALSE(ws->hasEventSubscription());
        ASSERT_TRUE(waitUntil([&] { return gw.streams.size() == i + 2 && gw.stream()->started; }));
    }
    EXPECT_EQ(ws->streamFailures(), 0);
    EXPECT_EQ(ws->phase(), ConnectionPhase::online);
}

TEST_F(WorkspaceFixture, LockedEventLocksAtOnceAlsoWhileConnecting)
{
    QCoro::waitFor(ws->reconnect());
    gw.stream()->push(QStringLiteral("locked"));
    EXPECT_EQ(ws->phase(), ConnectionPhase::disconnected);
    EXPECT_EQ(ws->errorMessage(), PharmacyWorkspace::streamLockedMessage);
}

TEST_F(WorkspaceFixture, SilenceCountsAsAFailure)
{
    goOnline();
    clock.advance(34'999);
    spin(60ms);
    EXPECT_EQ(gw.streams.size(), 1);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return ws->streamFailures() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return gw.streams.size() == 2; }));
}

TEST_F(WorkspaceFixture, OldStreamCallbacksAreHarmless)
{
    goOnline();
    QPointer<ScriptedSubscription> old = gw.stream();
    QCoro::waitFor(ws->reconnect(QStringLiteral("p2")));
    ASSERT_TRUE(old.isNull() || old->cancelled);
    EXPECT_EQ(ws->phase(), ConnectionPhase::connecting);
    EXPECT_EQ(gw.stream()->pharmacyId, u"p2");
}

TEST(PollTimer, ReloadsOnlyWhenTheStreamIsQuietOrTheLoadIsOld)
{
    ScriptedGateway gw;
    ManualClock clock;
    Timings timings = scriptedTimings();
    timings.pollInterval = 40ms;
    gw.replies[QStringLiteral("bootstrap")] = QJsonObject{{"pharmacies", QJsonArray{QJsonObject{{"id", "p1"}}}}, {"uid", "u"}};
    for (const QString &e : allSixPaths)
        gw.replies[e] = envelope({});
    PharmacyWorkspace ws(gw, timings, clock);
    QCoro::waitFor(ws.reconnect());
    gw.stream()->push(QStringLiteral("heartbeat"));
    gw.forget();
    clock.advance(100'000);
    spin(150ms);
    EXPECT_EQ(gw.count(QStringLiteral("get")), 0);
    clock.advance(20'000);
    ASSERT_TRUE(waitUntil([&] {
        return gw.count(QStringLiteral("get")) == 7;
    })); // the orders twice: active set and page
    spin(30ms);
}

TEST_F(WorkspaceFixture, ReopeningWaitsTheConfiguredDelays)
{
    timings.streamReopenImmediate = 80ms;
    timings.streamReopenAfterFirstFailure = 160ms;
    timings.streamReopenAfterSecondFailure = 240ms;
    ws = std::make_unique<PharmacyWorkspace>(gw, timings, clock);
    goOnline();
    struct Step {
        std::function<void()> close;
        std::chrono::milliseconds atLeast;
    };
    const std::vector<Step> steps{
        {[&] { gw.stream()->end(); }, 80ms},
        {[&] { gw.stream()->fail(); }, 160ms},
        {[&] { gw.stream()->fail(); }, 240ms},
    };
    for (const Step &step : steps) {
        const auto opened = gw.streams.size();
        QElapsedTimer elapsed;
        elapsed.start();
        step.close();
        ASSERT_TRUE(waitUntil([&] { return gw.streams.size() == opened + 1; }));
        EXPECT_GE(elapsed.elapsed(), step.atLeast.count());
    }
    EXPECT_EQ(ws->streamFailures(), 2);
}

TEST_F(WorkspaceFixture, ConnectivityMonitorStartsWithOrWithoutABackend)
{
    workspace::ConnectivityMonitor monitor(*ws);
    const bool listening = monitor.start();
    EXPECT_EQ(monitor.listening(), listening);
    monitor.stop();
    EXPECT_FALSE(monitor.listening());
    EXPECT_EQ(ws->phase(), ConnectionPhase::login);
}

TEST_F(WorkspaceFixture, RestoreWhileTheBackEndIsDownEndsOnTheOfflinePanelWithTheFailure)
{
    gw.storedToken = true;
    gw.failures[QStringLiteral("bootstrap")] = failure(kConnection, QStringLiteral("انقطع الاتصال"));
    const PhaseLog phaseLog(*ws);
    QCoro::waitFor(ws->restore());
    EXPECT_EQ(phaseLog.phases, (QList<ConnectionPhase>{ConnectionPhase::connecting, ConnectionPhase::disconnected}));
    EXPECT_EQ(ws->errorMessage(), u"انقطع الاتصال");  // not the restore message
}

struct OperationFailure {
    const char *name;
    const char *failingPath;
    std::function<void(PharmacyWorkspace &)> run;
};

class FailuresLock : public WorkspaceFixture, public ::testing::WithParamInterface<OperationFailure> {};

TEST_P(FailuresLock, WithTheFailuresText)
{
    gw.replies[QStringLiteral("orders")] = envelope({order("o1")}, QStringLiteral("more"));
    gw.replies[QStringLiteral("notifications")] = envelope({}, QStringLiteral("older"));
    gw.replies[QStringLiteral("orders/o1")] = order("o1");
    goOnline();
    gw.failures[QString::fromUtf8(GetParam().failingPath)] = failure(kConnection, QStringLiteral("تعذر"));
    GetParam().run(*ws);
    EXPECT_EQ(ws->phase(), ConnectionPhase::disconnected);
    EXPECT_EQ(ws->errorMessage(), u"تعذر");
}

INSTANTIATE_TEST_SUITE_P(Operations, FailuresLock, ::testing::Values(
    OperationFailure{"loadMore", "orders", [](PharmacyWorkspace &w) { QCoro::waitFor(w.loadMore(Resource::orders)); }},
    OperationFailure{"openChat", "chats/c1/messages", [](PharmacyWorkspace &w) { QCoro::waitFor(w.openChat(QStringLiteral("c1"))); }},
    OperationFailure{"prescriptionRecord", "orders/o1", [](PharmacyWorkspace &w) { QCoro::waitFor(w.loadPrescription(QStringLiteral("o1"))); }},
    OperationFailure{"prescriptionImage", "prescription", [](PharmacyWorkspace &w) { QCoro::waitFor(w.loadPrescription(QStringLiteral("o1"))); }},
    OperationFailure{"moreNotifications", "notifications", [](PharmacyWorkspace &w) { QCoro::waitFor(w.moreNotifications()); }},
    OperationFailure{"checkPending", "operation", [](PharmacyWorkspace &w) {
         // Make an operation pending first, then check it while the back end fails.
         auto &gw = dynamic_cast<ScriptedGateway &>(w.gateway());
         gw.failures[QStringLiteral("actions/quote")] = ApiFailure(QStringLiteral("connection"), QStringLiteral("x"));
         QCoro::waitFor(w.mutate(Action::quote, {}));
         gw.failures.remove(QStringLiteral("actions/quote"));
         QCoro::waitFor(w.reconnect());
         gw.stream()->push(QStringLiteral("heartbeat"));
         EXPECT_EQ(QCoro::waitFor(w.checkPending()), workspace::OperationStatus::unavailable);
     }}),
    [](const auto &info) { return std::string(info.param.name); });
