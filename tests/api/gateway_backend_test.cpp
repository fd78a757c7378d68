// RestPharmacyGateway against the running local back end over HTTPS: the identity flows, reads
// with paging, an action, the event stream and the back end's own throttling.
#include "api/gateway_fixture.h"
#include "platform/session_vault.h"
#include "support/backend_suite.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSet>
#include <QUuid>

using namespace selvaro;
using namespace selvaro::api;
using namespace selvaro::test;
using namespace Qt::StringLiterals;

namespace {

class GatewayBackend : public BackendSuiteTest
{
protected:
    void SetUp() override
    {
        BackendSuiteTest::SetUp();
        if (HasFatalFailure())
            return;
        gateway = makeGateway(vault);
    }

    std::unique_ptr<RestPharmacyGateway> makeGateway(ScriptedVault &v)
    {
        DeploymentSettings s = DeploymentSettings::builtIn();
        s.backendUrl = backend().value("SELVARO_BACKEND_URL");
        s.identityUrl = backend().value("SELVARO_IDENTITY_URL");
        s.tokenUrl = backend().value("SELVARO_TOKEN_URL");
        s.apiKey = backend().value("SELVARO_API_KEY");
        s.caFile = backend().value("SELVARO_CA_FILE");
        return std::make_unique<RestPharmacyGateway>(
            std::make_unique<platform::SessionVault>(&v.messenger()), s, Timings{}, clock);
    }

    void signIn(bool remember = true)
    {
        const Captured<void> done =
            run(gateway->signIn(backend().email(), backend().password(), remember));
        ASSERT_TRUE(done.value) << (done.failure ? done.failure->message().toStdString() : "");
    }

    QString pharmacy() const { return backend().pharmacyId(); }

    ManualClock clock;
    ScriptedVault vault;
    std::unique_ptr<RestPharmacyGateway> gateway;
};

} // namespace

TEST_F(GatewayBackend, SignInReadsBootstrapAndRefusesAWrongPassword)
{
    signIn(true);
    ASSERT_TRUE(vault.stored);
    EXPECT_FALSE(vault.stored->isEmpty());
    const Captured<QJsonObject> boot = run(gateway->get(u"bootstrap"_s));
    ASSERT_TRUE(boot.value) << boot.failure->message().toStdString();
    QStringList ids;
    for (const QJsonValue &p : boot.value->value("pharmacies"_L1).toArray())
        ids.append(p.toObject().value("id"_L1).toString());
    EXPECT_TRUE(ids.contains(pharmacy()));

    ScriptedVault otherVault;
    auto other = makeGateway(otherVault);
    const Captured<void> refused = run(other->signIn(backend().email(), u"not the password"_s, true));
    ASSERT_TRUE(refused.failure);
    EXPECT_EQ(refused.failure->code(), u"unauthenticated"_s);
    EXPECT_EQ(refused.failure->message(),
              u"تعذر تسجيل الدخول. راجع البريد وكلمة المرور أو حالة الحساب."_s);
    EXPECT_TRUE(otherVault.log.isEmpty());
}

TEST_F(GatewayBackend, RenewalStoresTheRotatedRefreshTokenAndTheOldOneIsSpent)
{
    signIn(true);
    const QString first = *vault.stored;
    ASSERT_TRUE(run(gateway->get(u"health"_s, pharmacy())).value);

    clock.advance(59 * 60'000); // the ID token is now due for renewal
    const Captured<QJsonObject> health = run(gateway->get(u"health"_s, pharmacy()));
    ASSERT_TRUE(health.value) << health.failure->message().toStdString();
    ASSERT_TRUE(vault.stored);
    EXPECT_NE(*vault.stored, first); // the back end rotated it, and the vault holds the new one

    // A later start restored from the vault works with the stored token...
    ScriptedVault restartedVault;
    restartedVault.stored = vault.stored;
    auto restarted = makeGateway(restartedVault);
    ASSERT_TRUE(run(restarted->restore()).value);
    ASSERT_TRUE(run(restarted->get(u"health"_s, pharmacy())).value);
    EXPECT_NE(restartedVault.stored, vault.stored); // rotated again on its own renewal

    // ...while the spent first token ends the session and clears that vault.
    ScriptedVault staleVault;
    staleVault.stored = first;
    auto stale = makeGateway(staleVault);
    ASSERT_TRUE(run(stale->restore()).value);
    const Captured<QJsonObject> refused = run(stale->get(u"health"_s, pharmacy()));
    ASSERT_TRUE(refused.failure);
    EXPECT_EQ(refused.failure->message(), u"انتهت جلسة الدخول؛ سجّل الدخول مجددًا"_s);
    EXPECT_FALSE(staleVault.stored);
    EXPECT_FALSE(stale->hasRefreshToken());
}

TEST_F(GatewayBackend, SignOutClearsTheVaultAndLaterRequestsAskToSignIn)
{
    signIn(true);
    ASSERT_TRUE(vault.stored);
    ASSERT_TRUE(run(gateway->signOut()).value);
    EXPECT_FALSE(vault.stored);
    EXPECT_EQ(vault.log.last(), u"clear"_s);
    const Captured<QJsonObject> read = run(gateway->get(u"orders"_s, pharmacy()));
    ASSERT_TRUE(read.failure);
    EXPECT_EQ(read.failure->message(), u"سجّل الدخول أولًا"_s);
}

TEST_F(GatewayBackend, ResetMailIsConfirmedForKnownAndUnknownAddresses)
{
    const int before = backend().admin("GET", u"outbox"_s).value("rows"_L1).toArray().size();
    EXPECT_TRUE(run(gateway->sendPasswordReset(u"  "_s + backend().email() + u" "_s)).value);
    EXPECT_TRUE(run(gateway->sendPasswordReset(u"nobody-here@selvaro.ly"_s)).value);
    const QJsonArray rows = backend().admin("GET", u"outbox"_s).value("rows"_L1).toArray();
    EXPECT_EQ(rows.size(), before + 1); // only the known address got a mail
}

TEST_F(GatewayBackend, ReadsPageThroughOrdersWithTheCursor)
{
    signIn(false);
    QSet<QString> seen;
    QString cursor;
    int pages = 0;
    do {
        Query query;
        if (!cursor.isEmpty())
            query.append({u"cursor"_s, cursor});
        const Captured<QJsonObject> page = run(gateway->get(u"orders"_s, pharmacy(), query));
        ASSERT_TRUE(page.value) << page.failure->message().toStdString();
        const QJsonArray rows = page.value->value("rows"_L1).toArray();
        ASSERT_FALSE(rows.isEmpty());
        for (const QJsonValue &row : rows) {
            const QString id = row.toObject().value("id"_L1).toString();
            EXPECT_FALSE(seen.contains(id)) << id.toStdString();
            seen.insert(id);
        }
        cursor = page.value->value("nextCursor"_L1).toString();
        ++pages;
    } while (!cursor.isEmpty() && pages < 200);   // the demo keeps a year of orders
    EXPECT_GE(pages, 2);
    EXPECT_TRUE(cursor.isEmpty());

    // A path the back end does not know comes back as its failure, not as a lock.
    const Captured<QJsonObject> missing = run(gateway->get(u"orders/no-such-order"_s, pharmacy()));
    ASSERT_TRUE(missing.failure);
    EXPECT_EQ(missing.failure->code(), u"not-found"_s);
    EXPECT_FALSE(missing.failure->connection());
}

TEST_F(GatewayBackend, AnActionIsCarriedOutOnceAndItsOperationIsKnown)
{
    signIn(false);
    const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const Captured<QJsonObject> done = run(gateway->post(
        u"notification-read-all"_s, pharmacy(), QJsonObject{{u"requestId"_s, requestId}}));
    ASSERT_TRUE(done.value) << done.failure->message().toStdString();
    EXPECT_EQ(done.value->value("ok"_L1), QJsonValue(true));

    const Captured<QJsonObject> operation =
        run(gateway->get(u"operation"_s, pharmacy(), {{u"requestId"_s, requestId}}));
    ASSERT_TRUE(operation.value);
    EXPECT_EQ(operation.value->value("status"_L1).toString(), u"committed"_s);

    // A reply lost after the back end committed the action: the caller learns nothing more
    // than "connection", and the action is not sent again.
    backend().admin("POST", u"faults/drop-next-reply"_s,
                   QJsonObject{{u"action"_s, u"notification-read-all"_s}});
    const QString lostId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const Captured<QJsonObject> lost = run(gateway->post(
        u"notification-read-all"_s, pharmacy(), QJsonObject{{u"requestId"_s, lostId}}));
    ASSERT_TRUE(lost.failure);
    EXPECT_EQ(lost.failure->code(), u"connection"_s);
    EXPECT_EQ(lost.failure->message(), u"انقطع الاتصال بالخادم. أعد الاتصال للتحقق من البيانات."_s);
    const QJsonArray attempts =
        backend().admin("GET", u"actions"_s + u"?requestId="_s + lostId).value("rows"_L1).toArray();
    EXPECT_EQ(attempts.size(), 1);
    const Captured<QJsonObject> lostOperation =
        run(gateway->get(u"operation"_s, pharmacy(), {{u"requestId"_s, lostId}}));
    ASSERT_TRUE(lostOperation.value);
    EXPECT_EQ(lostOperation.value->value("status"_L1).toString(), u"committed"_s);

    // A refusal of the back end arrives with its code and Arabic message.
    const Captured<QJsonObject> refused = run(gateway->post(
        u"cancel"_s, pharmacy(), QJsonObject{{u"requestId"_s, QUuid::createUuid().toString()},
                                             {u"orderId"_s, u"no-such-order"_s},
                                             {u"reason"_s, u"اختبار"_s}}));
    ASSERT_TRUE(refused.failure);
    EXPECT_FALSE(refused.failure->connection());
    EXPECT_FALSE(refused.failure->message().isEmpty());
}

TEST_F(GatewayBackend, TheStreamDeliversHeartbeatsAndInvalidations)
{
    signIn(false);
    std::unique_ptr<EventSubscription> stream = gateway->events(pharmacy());
    QStringList names;
    QStringList resources;
    int ends = 0;
    std::optional<ApiFailure> failure;
    QObject::connect(stream.get(), &EventSubscription::received, [&](const EventRecord &r) {
        names.append(r.event);
        if (r.event == u"invalidate")
            resources.append(r.data.toObject().value("resource"_L1).toString());
    });
    QObject::connect(stream.get(), &EventSubscription::failed, [&](const ApiFailure &f) { failure = f; });
    QObject::connect(stream.get(), &EventSubscription::ended, [&] { ++ends; });
    stream->start();
    ASSERT_TRUE(waitUntil([&] { return names.contains(u"heartbeat"_s) || failure; }));
    ASSERT_FALSE(failure) << failure->message().toStdString();

    // A patient's new order is announced.
    backend().admin("POST", u"patient/order"_s, QJsonObject{{u"pharmacyId"_s, pharmacy()}});
    ASSERT_TRUE(waitUntil([&] { return resources.contains(u"orders"_s); }));

    backend().admin("POST", u"stream/end"_s, QJsonObject{{u"pharmacyId"_s, pharmacy()}});
    ASSERT_TRUE(waitUntil([&] { return ends > 0 || failure; }));
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(failure);
    EXPECT_EQ(gateway->eventStream().eventsClient(), nullptr);
}

TEST_F(GatewayBackend, TheBackEndsThrottleStartsTheCooldown)
{
    signIn(false);
    backend().admin("POST", u"faults/rate-limit"_s,
                   QJsonObject{{u"path"_s, u"inventory"_s}, {u"retryAfter"_s, 30}, {u"times"_s, 1}});
    const Captured<QJsonObject> throttled = run(gateway->get(u"inventory"_s, pharmacy()));
    ASSERT_TRUE(throttled.failure);
    EXPECT_TRUE(throttled.failure->rateLimited());
    EXPECT_EQ(throttled.failure->retryAfter(), 30);
    EXPECT_EQ(gateway->limiter().remainingCooldownSeconds(), 30);

    // During the cool-down nothing reaches the back end.
    backend().admin("POST", u"logs/clear"_s);
    const Captured<QJsonObject> refused = run(gateway->get(u"orders"_s, pharmacy()));
    ASSERT_TRUE(refused.failure);
    EXPECT_EQ(refused.failure->message(),
              u"تم تفعيل الحد الوقائي للطلبات لحماية النظام؛ انتظر 30 ثانيةً."_s);
    const QJsonArray requests =
        backend().admin("GET", u"requests"_s).value("rows"_L1).toArray();
    for (const QJsonValue &r : requests)
        EXPECT_FALSE(r.toObject().value("path"_L1).toString().contains(u"orders"_s));

    clock.advance(30'000);
    EXPECT_TRUE(run(gateway->get(u"orders"_s, pharmacy())).value);
}

namespace {

// One stream of the test, with what it delivered.
struct OpenStream {
    explicit OpenStream(RestPharmacyGateway &gateway, const QString &pharmacyId)
        : subscription(gateway.events(pharmacyId))
    {
        QObject::connect(subscription.get(), &EventSubscription::received,
                         [this](const EventRecord &r) { names.append(r.event); });
        QObject::connect(subscription.get(), &EventSubscription::failed,
                         [this](const ApiFailure &f) { failure = f; });
        QObject::connect(subscription.get(), &EventSubscription::ended, [this] { ++ends; });
        subscription->start();
    }
    bool open() { return waitUntil([this] { return names.contains(u"heartbeat"_s) || closed(); }); }
    bool closed() const { return ends > 0 || failure.has_value(); }

    std::unique_ptr<EventSubscription> subscription;
    QStringList names;
    std::optional<ApiFailure> failure;
    int ends = 0;
};

} // namespace

TEST_F(GatewayBackend, TheStreamFailsOnABrokenOrCorruptBodyAndEndsAfterLocked)
{
    signIn(false);
    const QJsonObject only{{u"pharmacyId"_s, pharmacy()}};

    OpenStream corrupt(*gateway, pharmacy());
    ASSERT_TRUE(corrupt.open());
    backend().admin("POST", u"stream/corrupt"_s, QJsonObject{{u"pharmacyId"_s, pharmacy()}, {u"kind"_s, u"utf8"_s}});
    ASSERT_TRUE(waitUntil([&] { return corrupt.closed(); }));
    ASSERT_TRUE(corrupt.failure);
    EXPECT_EQ(corrupt.failure->message(), u"تعذر الوصول إلى خدمة الصيدلية"_s);

    OpenStream broken(*gateway, pharmacy());
    ASSERT_TRUE(broken.open());
    backend().admin("POST", u"stream/break"_s, only);
    ASSERT_TRUE(waitUntil([&] { return broken.closed(); }));
    ASSERT_TRUE(broken.failure);
    EXPECT_EQ(broken.failure->code(), u"connection"_s);

    OpenStream locked(*gateway, pharmacy());
    ASSERT_TRUE(locked.open());
    backend().admin("POST", u"stream/locked"_s, only);
    ASSERT_TRUE(waitUntil([&] { return locked.closed(); }));
    EXPECT_TRUE(locked.names.contains(u"locked"_s));
    EXPECT_EQ(locked.ends, 1);
    EXPECT_FALSE(locked.failure);
}
