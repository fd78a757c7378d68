// The workspace end to end against the local back end over HTTPS, with the back end's fault
// switches standing in for lost replies, refusals, throttling and broken streams.
#include "phase_log.h"
#include "support/event_loop.h"
#include "support/online_workspace.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using selvaro::test::PhaseLog;
using selvaro::test::spin;
using selvaro::test::waitUntil;
using selvaro::workspace::ConnectionPhase;
using selvaro::workspace::PharmacyWorkspace;
using selvaro::workspace::Action;
using selvaro::workspace::OperationStatus;
using selvaro::workspace::Resource;

class WorkspaceBackend : public selvaro::test::OnlineWorkspaceTest
{
protected:
    WorkspaceBackend()
    {
        shortenStreamRecovery();
        signInOnSetUp = false;
    }

    void SetUp() override
    {
        OnlineWorkspaceTest::SetUp();
        if (HasFatalFailure())
            return;
        p1 = backend().pharmacyId(0, 0);
        p2 = backend().pharmacyId(0, 1);
    }

    // The newest sequence number of the back end's request log.
    qint64 lastRequest()
    {
        const QJsonArray rows = backend().admin("GET", QStringLiteral("requests")).value(u"rows").toArray();
        qint64 seq = 0;
        for (const auto &r : rows)
            seq = std::max<qint64>(seq, r.toObject().value(u"seq").toInteger());
        return seq;
    }

    // GET paths the back end received after the given sequence number, without the stream.
    QStringList readsSince(qint64 seq)
    {
        QStringList paths;
        const QJsonArray rows = backend().admin("GET", QStringLiteral("requests?since=%1").arg(seq)).value(u"rows").toArray();
        for (const auto &r : rows) {
            const QJsonObject o = r.toObject();
            if (o.value(u"seq").toInteger() > seq && o.value(u"method").toString() == u"GET"
                && o.value(u"path").toString() != u"stream")
                paths.append(o.value(u"path").toString());
        }
        return paths;
    }

    QJsonObject actionRecord(const QString &requestId)
    {
        return backend().admin("GET", QStringLiteral("actions?requestId=") + requestId);
    }

    QStringList outcomes(const QJsonObject &record)
    {
        QStringList out;
        for (const auto &r : record.value(u"rows").toArray())
            out.append(r.toObject().value(u"outcome").toString());
        return out;
    }

    int streamsOpen(const QString &pharmacy)
    {
        return backend().admin("GET", QStringLiteral("streams?pharmacyId=") + pharmacy).value(u"count").toInt();
    }

    QString p1, p2;
};

TEST_F(WorkspaceBackend, SignInGoesOnlineAtTheFirstHeartbeatAndFoldsInvalidations)
{
    const PhaseLog phaseLog(*ws);
    signIn();
    EXPECT_EQ(phaseLog.phases, (QList<ConnectionPhase>{ConnectionPhase::connecting, ConnectionPhase::online}));
    EXPECT_FALSE(ws->orders().isEmpty());
    EXPECT_FALSE(ws->inventory().isEmpty());
    EXPECT_FALSE(ws->profile().isEmpty());
    EXPECT_TRUE(ws->streamLive());
    EXPECT_TRUE(ws->canAct());

    const qint64 seq = lastRequest();
    const auto push = [&](const char *resource) {
        backend().admin("POST", QStringLiteral("stream/event"),
                        QJsonObject{{"pharmacyId", ws->pharmacyId()}, {"event", "invalidate"},
                                    {"data", QJsonObject{{"resource", resource}}}});
    };
    push("returnRequests");
    push("chats");
    push("chats");
    ASSERT_TRUE(waitUntil([&] { return readsSince(seq).size() >= 3; }));
    spin(1000ms);  // nothing else follows
    QStringList reads = readsSince(seq);
    reads.sort();
    reads.removeDuplicates(); // the orders are read as the active set and the newest page
    EXPECT_EQ(reads, (QStringList{"chats", "finance", "orders"}));
    EXPECT_EQ(ws->phase(), ConnectionPhase::online);
}

TEST_F(WorkspaceBackend, LostReplyAfterCommitIsCheckedNotRepeated)
{
    signIn();
    switchTo(p2);
    backend().admin("POST", QStringLiteral("faults/drop-next-reply"), QJsonObject{{"action", "notification-read-all"}});
    EXPECT_FALSE(QCoro::waitFor(ws->markAllNotificationsRead()));
    EXPECT_EQ(ws->phase(), ConnectionPhase::disconnected);
    EXPECT_EQ(ws->errorMessage(), PharmacyWorkspace::checkingMessage);
    ASSERT_TRUE(ws->pending().has_value());
    const QString requestId = ws->pending()->requestId();

    // Asked for the other pharmacy, the workspace returns to the operation's.
    QCoro::waitFor(ws->reconnect(p1));
    ASSERT_TRUE(waitUntil([&] { return ws->phase() == ConnectionPhase::online; }));
    EXPECT_EQ(ws->pharmacyId(), p2);
    EXPECT_FALSE(ws->canAct());

    const qint64 seq = lastRequest();
    EXPECT_EQ(QCoro::waitFor(ws->checkPending()), OperationStatus::committed);
    EXPECT_FALSE(ws->pending().has_value());
    EXPECT_TRUE(ws->canAct());
    EXPECT_TRUE(ws->errorMessage().isEmpty());
    QStringList reads = readsSince(seq);
    for (const char *e : {"orders", "inventory", "chats", "finance", "notifications", "profile"})
        EXPECT_TRUE(reads.contains(QString::fromUtf8(e))) << e;
    EXPECT_EQ(ws->unreadNotifications(), 0);

    const QJsonObject record = actionRecord(requestId);
    EXPECT_EQ(record.value(u"applied").toInt(), 1);
    // One arrival, carried out, its reply cut off; nothing was sent again.
    const QStringList seen = outcomes(record);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].contains(u"reply-dropped")) << qPrintable(seen[0]);
}

TEST_F(WorkspaceBackend, ARefusalFoundByTheCheckNamesWhatWasRefused)
{
    signIn();
    const struct {
        Action action;
        const char *name;     // the back end's
        QJsonObject body;
        const char *reason;   // part of the back end's own message; none for the pickup
    } cases[] = {
        {Action::complete, "complete", QJsonObject{{"orderId", "no-such-order"}, {"otpCode", "1234"}, {"paymentChannel", "cash"},
                                 {"paymentReceived", true}}, nullptr},
        {Action::cancel, "cancel", QJsonObject{{"orderId", "no-such-order"}, {"reason", "المريض ألغى الطلب"}}, "غير موجود"},
        {Action::inventory, "inventory", QJsonObject{{"medicineName", "ـــ"}, {"stock", 1}, {"sellingPrice", 2}}, nullptr},
    };
    for (const auto &c : cases) {
        backend().admin("POST", QStringLiteral("faults/drop-next-reply"),
                        QJsonObject{{"action", QString::fromUtf8(c.name)}});
        EXPECT_FALSE(QCoro::waitFor(ws->mutate(c.action, c.body))) << c.name;
        ASSERT_TRUE(ws->pending().has_value()) << c.name;
        QCoro::waitFor(ws->reconnect());
        ASSERT_TRUE(waitUntil([&] { return ws->phase() == ConnectionPhase::online; })) << c.name;
        EXPECT_EQ(QCoro::waitFor(ws->checkPending()), OperationStatus::rejected) << c.name;
        const QString shown = ws->errorMessage();
        if (c.action == Action::complete) {
            EXPECT_EQ(shown, PharmacyWorkspace::pickupRejectedMessage);
            continue;
        }
        // Not a pickup code: the refusal and that nothing was recorded, then the server's reason.
        EXPECT_TRUE(shown.startsWith(PharmacyWorkspace::operationRejectedMessage + u" السبب: ")) << qPrintable(shown);
        EXPECT_GT(shown.size(), PharmacyWorkspace::operationRejectedMessage.size() + 8) << qPrintable(shown);
        if (c.reason) {
            EXPECT_TRUE(shown.contains(QString::fromUtf8(c.reason))) << qPrintable(shown);
        }
        EXPECT_FALSE(shown.contains(u"رمز الاستلام")) << c.name;
        EXPECT_TRUE(ws->canAct());
    }
}

TEST_F(WorkspaceBackend, ActionLostBeforeCommitIsResentWithTheSameRequestId)
{
    signIn();
    backend().admin("POST", QStringLiteral("faults/drop-next-action"), QJsonObject{{"action", "notification-read-all"}});
    EXPECT_FALSE(QCoro::waitFor(ws->markAllNotificationsRead()));
    ASSERT_EQ(ws->phase(), ConnectionPhase::disconnected);
    ASSERT_TRUE(ws->pending().has_value());
    const QString requestId = ws->pending()->requestId();

    QCoro::waitFor(ws->reconnect());
    ASSERT_TRUE(waitUntil([&] { return ws->phase() == ConnectionPhase::online; }));
    EXPECT_EQ(QCoro::waitFor(ws->checkPending()), OperationStatus::unknown);
    ASSERT_TRUE(ws->pending().has_value());
    EXPECT_TRUE(QCoro::waitFor(ws->retryPending()));
    EXPECT_FALSE(ws->pending().has_value());
    EXPECT_EQ(ws->unreadNotifications(), 0);

    const QJsonObject record = actionRecord(requestId);
    EXPECT_EQ(record.value(u"applied").toInt(), 1);
    EXPECT_EQ(outcomes(record), (QStringList{"dropped-before-commit", "applied"}));
}

TEST_F(WorkspaceBackend, RefusalsLockOnlyForPermissionDenied)
{
    signIn();
    // A refusal of the back end's own rules: shown, nothing pending, still online.
    EXPECT_FALSE(QCoro::waitFor(ws->mutate(Action::advance,
                                           QJsonObject{{"orderId", "no-such-order"}, {"status", "ready"}})));
    EXPECT_EQ(ws->phase(), ConnectionPhase::online);
    EXPECT_FALSE(ws->errorMessage().isEmpty());
    EXPECT_FALSE(ws->pending().has_value());
    EXPECT_TRUE(ws->canAct());

    failNext(QStringLiteral("actions/notification-read-all"), 403,
             QStringLiteral("permission-denied"), QStringLiteral("لا تملك صلاحية هذه العملية."));
    EXPECT_FALSE(QCoro::waitFor(ws->markAllNotificationsRead()));
    EXPECT_EQ(ws->phase(), ConnectionPhase::disconnected);
    EXPECT_EQ(ws->errorMessage(), u"لا تملك صلاحية هذه العملية.");
    EXPECT_FALSE(ws->pending().has_value());
}

TEST_F(WorkspaceBackend, RateLimitedRefreshStaysOnline)
{
    signIn();
    backend().admin("POST", QStringLiteral("faults/rate-limit"),
                    QJsonObject{{"path", "finance"}, {"retryAfter", 1}, {"times", 1}});
    QCoro::waitFor(ws->refresh());
    EXPECT_EQ(ws->phase(), ConnectionPhase::online);
    EXPECT_FALSE(ws->loadError().isEmpty());
    // After the cool-down a refresh goes through again and clears the message.
    spin(1200ms);
    QCoro::waitFor(ws->refresh());
    EXPECT_TRUE(ws->loadError().isEmpty()) << qPrintable(ws->loadError());
    EXPECT_EQ(ws->phase(), ConnectionPhase::online);
}

TEST_F(WorkspaceBackend, StreamRecovery)
{
    signIn();
    // A normal end reopens after 250 ms and counts nothing.
    backend().admin("POST", QStringLiteral("stream/end"), QJsonObject{{"pharmacyId", ws->pharmacyId()}});
    ASSERT_TRUE(waitUntil([&] { return !ws->hasEventSubscription(); }, 5s));
    ASSERT_TRUE(waitUntil([&] { return ws->hasEventSubscription() && streamsOpen(ws->pharmacyId()) == 1; }, 10s));
    EXPECT_EQ(ws->streamFailures(), 0);
    EXPECT_EQ(ws->phase(), ConnectionPhase::online);

    // Three failures in a row without a heartbeat between them lock.
    backend().admin("POST", QStringLiteral("faults/path"),
                    QJsonObject{{"path", "stream"}, {"status", 503}, {"code", "unavailable"}});
    backend().admin("POST", QStringLiteral("stream/break"), QJsonObject{{"pharmacyId", ws->pharmacyId()}});
    ASSERT_TRUE(waitUntil([&] { return ws->phase() == ConnectionPhase::disconnected; }, 20s));
    EXPECT_EQ(ws->errorMessage(), PharmacyWorkspace::defaultLockMessage);
}

TEST_F(WorkspaceBackend, LockedEventLocksAtOnce)
{
    signIn();
    backend().admin("POST", QStringLiteral("stream/locked"), QJsonObject{{"pharmacyId", ws->pharmacyId()}});
    ASSERT_TRUE(waitUntil([&] { return ws->phase() != ConnectionPhase::online; }));
    EXPECT_EQ(ws->phase(), ConnectionPhase::disconnected);
    EXPECT_EQ(ws->errorMessage(), PharmacyWorkspace::streamLockedMessage);
}

TEST_F(WorkspaceBackend, LateRepliesChangeNothing)
{
    signIn();
    // After a lock.
    backend().admin("POST", QStringLiteral("faults/path"), QJsonObject{{"path", "orders"}, {"delayMs", 800}, {"times", 1}});
    auto late = ws->refresh({Resource::orders});
    spin(200ms);
    ws->lock(QStringLiteral("مقفل"));
    QCoro::waitFor(late);
    EXPECT_TRUE(ws->orders().isEmpty());
    EXPECT_EQ(ws->phase(), ConnectionPhase::disconnected);
    EXPECT_EQ(ws->errorMessage(), u"مقفل");

    // After a pharmacy switch: the first pharmacy's orders never show under the second.
    QCoro::waitFor(ws->reconnect(p1));
    ASSERT_TRUE(waitUntil([&] { return ws->phase() == ConnectionPhase::online; }));
    backend().admin("POST", QStringLiteral("faults/path"), QJsonObject{{"path", "chats"}, {"delayMs", 800}, {"times", 1}});
    auto old = ws->refresh({Resource::chats});
    spin(200ms);
    QCoro::waitFor(ws->reconnect(p2));
    const PharmacyWorkspace::Rows chatsOfP2 = ws->chats();
    QCoro::waitFor(old);
    EXPECT_EQ(ws->pharmacyId(), p2);
    EXPECT_EQ(ws->chats(), chatsOfP2);
    for (const auto &chat : ws->chats()) {
        const QJsonValue pid = chat.value(u"pharmacyId");
        if (pid.isString()) {
            EXPECT_EQ(pid.toString(), p2);
        }
    }
}
