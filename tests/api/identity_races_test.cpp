// The identity session against a scripted identity service and the in-memory vault: renewal,
// the remembered session, and the races the session epoch settles.
#include "api/gateway_fixture.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QLoggingCategory>

using namespace selvaro;
using namespace selvaro::api;
using namespace selvaro::test;
using namespace Qt::StringLiterals;

namespace {

const QString kSessionChanged = u"تغيرت الجلسة؛ أعد تسجيل الدخول."_s;
const QString kSessionEnded = u"انتهت جلسة الدخول؛ سجّل الدخول مجددًا"_s;

void answerOrders(PeerGateway &g)
{
    g.peer.json("GET", PeerGateway::api("orders"), 200, R"({"rows":[]})");
    g.peer.json("GET", PeerGateway::api("inventory"), 200, R"({"rows":[]})");
}

} // namespace

TEST(IdentitySession, SignInRemembersOnlyWhenAskedAndClearsAnOlderSession)
{
    PeerGateway g;
    g.signIn(true);
    EXPECT_EQ(g.vault.stored, u"r-1"_s); // the refresh token itself, nothing else
    g.signIn(false);
    EXPECT_FALSE(g.vault.stored);
    EXPECT_EQ(g.vault.log, (QStringList{u"write:r-1"_s, u"clear"_s}));
    EXPECT_TRUE(g.gateway->hasRefreshToken());
}

TEST(IdentitySession, RefusedSignInShowsOurTextNotTheServicesOwn)
{
    PeerGateway g;
    g.peer.json("POST", PeerGateway::kSignInPath, 400,
                R"({"error":{"code":400,"message":"INVALID_PASSWORD"}})");
    const Captured<void> signedIn = run(g.gateway->signIn(u"a@b.c"_s, u"wrong"_s, true));
    ASSERT_TRUE(signedIn.failure);
    EXPECT_EQ(signedIn.failure->code(), u"unauthenticated"_s);
    EXPECT_EQ(signedIn.failure->message(),
              u"تعذر تسجيل الدخول. راجع البريد وكلمة المرور أو حالة الحساب."_s);
    EXPECT_FALSE(g.gateway->hasRefreshToken());
    EXPECT_TRUE(g.vault.log.isEmpty());
}

TEST(IdentitySession, RestoredSessionRenewsOnFirstUseAndStoresTheRotatedToken)
{
    PeerGateway g;
    answerOrders(g);
    g.vault.stored = u"r-stored"_s;
    const Captured<bool> restored = run(g.gateway->restore());
    ASSERT_TRUE(restored.value);
    EXPECT_TRUE(*restored.value);
    EXPECT_EQ(g.peer.hits(PeerGateway::kTokenPath), 0); // no token fetched yet

    ASSERT_TRUE(run(g.gateway->get(u"orders"_s, u"p1"_s)).value);
    const std::vector<HttpsPeer::Seen> renewals = g.peer.seen(PeerGateway::kTokenPath);
    ASSERT_EQ(renewals.size(), 1u);
    EXPECT_EQ(renewals[0].param("key"), "test-api-key-0123456789-0123456789abcd");
    EXPECT_EQ(renewals[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(renewals[0].body, "grant_type=refresh_token&refresh_token=r-stored");
    EXPECT_EQ(g.peer.seen(PeerGateway::api("orders"))[0].header("Authorization"), "Bearer id-2");
    EXPECT_EQ(g.vault.stored, u"r-2"_s);
    EXPECT_EQ(g.vault.log, (QStringList{u"read"_s, u"write:r-2"_s}));
}

TEST(IdentitySession, RestoreWithNothingStoredAnswersFalseAndRequestsAskToSignIn)
{
    PeerGateway g;
    const Captured<bool> restored = run(g.gateway->restore());
    ASSERT_TRUE(restored.value);
    EXPECT_FALSE(*restored.value);
    const Captured<QJsonObject> read = run(g.gateway->get(u"orders"_s, u"p1"_s));
    ASSERT_TRUE(read.failure);
    EXPECT_EQ(read.failure->code(), u"unauthenticated"_s);
    EXPECT_EQ(read.failure->message(), u"سجّل الدخول أولًا"_s);
    EXPECT_EQ(g.peer.seen().size(), 0u);
}

TEST(IdentitySession, TheIdTokenIsRenewedFromOneMinuteBeforeItExpires)
{
    PeerGateway g;
    answerOrders(g);
    g.signIn(false);
    g.clock.advance(58 * 60'000);
    ASSERT_TRUE(run(g.gateway->get(u"orders"_s, u"p1"_s)).value);
    EXPECT_EQ(g.peer.hits(PeerGateway::kTokenPath), 0);
    g.clock.advance(60'000); // 59 minutes after signing in
    ASSERT_TRUE(run(g.gateway->get(u"inventory"_s, u"p1"_s)).value);
    EXPECT_EQ(g.peer.hits(PeerGateway::kTokenPath), 1);
    EXPECT_EQ(g.peer.seen(PeerGateway::api("inventory"))[0].header("Authorization"), "Bearer id-2");
    EXPECT_TRUE(g.vault.log == QStringList{u"clear"_s}); // not remembered: nothing written
}

TEST(IdentitySession, TwoCallersNeedingATokenShareOneRenewal)
{
    PeerGateway g;
    answerOrders(g);
    g.vault.stored = u"r-stored"_s;
    ASSERT_TRUE(run(g.gateway->restore()).value);
    auto a = capture(g.gateway->get(u"orders"_s, u"p1"_s));
    auto b = capture(g.gateway->get(u"inventory"_s, u"p1"_s));
    auto c = capture(g.gateway->post(u"order-quote"_s, u"p1"_s, {}));
    EXPECT_TRUE(g.gateway->identity().renewalRunning());
    settle(a);
    settle(b);
    settle(c);
    EXPECT_TRUE(a->value && b->value);
    EXPECT_EQ(g.peer.hits(PeerGateway::kTokenPath), 1);
    EXPECT_FALSE(g.gateway->identity().renewalRunning());
    EXPECT_EQ(g.vault.log, (QStringList{u"read"_s, u"write:r-2"_s}));
}

TEST(IdentitySession, ARefusedRenewalSignsOutAndClearsTheVault)
{
    PeerGateway g;
    answerOrders(g);
    g.signIn(true);
    g.peer.json("POST", PeerGateway::kTokenPath, 400, R"({"error":{"message":"TOKEN_EXPIRED"}})");
    g.clock.advance(3'600'000);
    auto a = capture(g.gateway->get(u"orders"_s, u"p1"_s));
    auto b = capture(g.gateway->get(u"inventory"_s, u"p1"_s));
    for (auto *r : {&a, &b}) {
        ASSERT_TRUE(settle(*r).failure);
        EXPECT_EQ((*r)->failure->code(), u"unauthenticated"_s);
        EXPECT_EQ((*r)->failure->message(), kSessionEnded);
    }
    EXPECT_EQ(g.peer.hits(PeerGateway::kTokenPath), 1);
    EXPECT_FALSE(g.gateway->hasRefreshToken());
    EXPECT_FALSE(g.vault.stored);
    EXPECT_EQ(g.vault.log, (QStringList{u"write:r-1"_s, u"clear"_s}));
    EXPECT_EQ(g.peer.hits(PeerGateway::api("orders")), 0);
}

TEST(IdentitySession, SigningOutDuringARenewalDropsItsResult)
{
    PeerGateway g;
    answerOrders(g);
    g.vault.stored = u"r-stored"_s;
    ASSERT_TRUE(run(g.gateway->restore()).value);
    HttpsPeer *peer = &g.peer;
    g.peer.on("POST", PeerGateway::kTokenPath, [peer](const httplib::Request &, httplib::Response &r, int) {
        peer->stall();
        r.set_content(R"({"id_token":"late","refresh_token":"r-late","expires_in":3600})",
                      "application/json");
    });
    auto read = capture(g.gateway->get(u"orders"_s, u"p1"_s));
    ASSERT_TRUE(waitUntil([&] { return g.peer.hits(PeerGateway::kTokenPath) == 1; }));

    ASSERT_TRUE(run(g.gateway->signOut()).value);
    EXPECT_FALSE(g.gateway->identity().renewalRunning());
    g.peer.release(); // the renewal's answer arrives after the sign-out

    ASSERT_TRUE(settle(read).failure);
    EXPECT_EQ(read->failure->message(), kSessionChanged);
    EXPECT_FALSE(g.gateway->hasRefreshToken());
    EXPECT_FALSE(g.gateway->identity().hasIdToken());
    spin(Ms(100));
    EXPECT_EQ(g.vault.log, (QStringList{u"read"_s, u"clear"_s})); // no write of "r-late"
    EXPECT_FALSE(g.vault.stored);
    EXPECT_EQ(g.peer.hits(PeerGateway::api("orders")), 0);
}

TEST(IdentitySession, AVaultWriteQueuedBeforeANewerSignInIsSkipped)
{
    PeerGateway g;
    IdentitySession &session = g.gateway->identity();
    const qint64 epoch = session.sessionEpoch();
    g.vault.hold = true;
    auto first = capture(session.persistSession(epoch, std::nullopt)); // held at the host
    auto stale = capture(session.persistSession(epoch, u"r-stale"_s)); // queued behind it
    auto newer = capture(g.gateway->signIn(u"a@b.c"_s, u"x"_s, true)); // bumps the epoch now
    ASSERT_TRUE(waitUntil([&] { return g.vault.heldCount() == 1; }));
    g.vault.answerHeld();

    EXPECT_TRUE(settle(first).value);
    EXPECT_TRUE(settle(stale).value); // skipped is not a failure
    EXPECT_TRUE(settle(newer).value);
    EXPECT_EQ(g.vault.log, (QStringList{u"clear"_s, u"write:r-1"_s}));
    EXPECT_EQ(g.vault.stored, u"r-1"_s);
}

TEST(IdentitySession, VaultStepsRunInCallOrderAndAFailureStaysWithItsCaller)
{
    PeerGateway g;
    IdentitySession &session = g.gateway->identity();
    const qint64 epoch = session.sessionEpoch();
    g.vault.hold = true;
    auto s1 = capture(session.persistSession(epoch, u"one"_s));
    auto s2 = capture(session.persistSession(epoch, std::nullopt));
    auto s3 = capture(session.persistSession(epoch, u"two"_s));
    auto s4 = capture(session.persistSession(epoch, u"three"_s));
    ASSERT_TRUE(waitUntil([&] { return g.vault.heldCount() == 1; }));
    spin(Ms(50));
    EXPECT_EQ(g.vault.heldCount(), 1); // one step at a time
    g.vault.failNext = true;           // the first step fails at the host
    g.vault.answerHeld();
    for (auto *s : {&s1, &s2, &s3, &s4})
        settle(*s);
    ASSERT_TRUE(s1->failure);
    EXPECT_EQ(s1->failure->code(), u"vault"_s);
    EXPECT_TRUE(s2->value && s3->value && s4->value);
    EXPECT_EQ(g.vault.log, (QStringList{u"write:failed"_s, u"clear"_s, u"write:two"_s, u"write:three"_s}));
    EXPECT_EQ(g.vault.stored, u"three"_s);
}

TEST(IdentitySession, RestoreReadsOnlyAfterQueuedStepsAndLosesToANewerSignIn)
{
    PeerGateway g;
    g.vault.stored = u"r-old"_s;
    g.vault.hold = true;
    auto out = capture(g.gateway->signOut()); // its clear is held
    auto restored = capture(g.gateway->restore());
    ASSERT_TRUE(waitUntil([&] { return g.vault.heldCount() == 1; }));
    g.vault.answerHeld();
    ASSERT_TRUE(settle(restored).value);
    EXPECT_FALSE(*restored->value); // it read what the sign-out left: nothing
    EXPECT_EQ(g.vault.log, (QStringList{u"clear"_s, u"read"_s}));
    EXPECT_TRUE(settle(out).value);

    // A sign-in while a restoration reads wins over it.
    g.vault.stored = u"r-old"_s;
    g.vault.hold = true;
    auto late = capture(g.gateway->restore());
    ASSERT_TRUE(waitUntil([&] { return g.vault.heldCount() == 1; }));
    auto signIn = capture(g.gateway->signIn(u"a@b.c"_s, u"x"_s, false));
    g.vault.answerHeld();
    ASSERT_TRUE(settle(late).failure);
    EXPECT_EQ(late->failure->message(), kSessionChanged);
    ASSERT_TRUE(settle(signIn).value);
    EXPECT_EQ(g.gateway->identity().idToken(), u"id-1"_s);
}

TEST(IdentitySession, AVaultErrorFailsTheCallButKeepsTheTokensInMemory)
{
    PeerGateway g;
    answerOrders(g);
    g.vault.failNext = true;
    const Captured<void> signedIn = run(g.gateway->signIn(u"a@b.c"_s, u"x"_s, true));
    ASSERT_TRUE(signedIn.failure);
    EXPECT_EQ(signedIn.failure->code(), u"vault"_s);
    EXPECT_TRUE(g.gateway->hasRefreshToken());
    EXPECT_TRUE(run(g.gateway->get(u"orders"_s, u"p1"_s)).value);

    g.vault.failNext = true;
    const Captured<bool> restored = run(g.gateway->restore());
    ASSERT_TRUE(restored.failure);
    EXPECT_EQ(restored.failure->code(), u"vault"_s);
}

// A remembered sign-in on a system without any credential store goes on unremembered; any
// other vault failure still fails it.
TEST(IdentitySession, OnlyAMissingCredentialStoreLetsARememberedSignInGoOn)
{
    struct Case {
        const char *code;
        bool signedIn;
    };
    for (const Case c : {Case{"vault-missing", true}, Case{"vault", false}}) {
        SCOPED_TRACE(c.code);
        PeerGateway g;
        answerOrders(g);
        g.vault.failNext = true;
        g.vault.failCode = QString::fromLatin1(c.code);
        const Captured<void> signedIn = run(g.gateway->signIn(u"a@b.c"_s, u"x"_s, true));
        EXPECT_EQ(signedIn.value.has_value(), c.signedIn);
        EXPECT_FALSE(g.vault.stored);
        EXPECT_TRUE(run(g.gateway->get(u"orders"_s, u"p1"_s)).value);
        if (c.signedIn) {
            EXPECT_FALSE(g.gateway->identity().rememberSession());
            EXPECT_FALSE(g.gateway->sessionNotRememberedMessage().isEmpty());
            // Not remembered, so a renewal writes nothing either.
            g.clock.advance(3600 * 1000);
            EXPECT_TRUE(run(g.gateway->get(u"orders"_s, u"p1"_s)).value);
            EXPECT_EQ(g.vault.log, QStringList{u"write:failed"_s});
            // Signing in without remembering clears the notice.
            g.signIn(false);
            EXPECT_TRUE(g.gateway->sessionNotRememberedMessage().isEmpty());
        } else {
            ASSERT_TRUE(signedIn.failure);
            EXPECT_EQ(signedIn.failure->code(), u"vault"_s);
            EXPECT_TRUE(g.gateway->sessionNotRememberedMessage().isEmpty());
        }
    }
}

namespace {

struct ResetCase {
    const char *name;
    int status;
    std::string body;
    const char *failureCode; // "" for success
};

class PasswordReset : public ::testing::TestWithParam<ResetCase> {};

} // namespace

TEST_P(PasswordReset, ConfirmsKnownAndUnknownAddressesAlike)
{
    const ResetCase &c = GetParam();
    PeerGateway g;
    g.peer.json("POST", PeerGateway::kResetPath, c.status, c.body);
    const Captured<void> sent = run(g.gateway->sendPasswordReset(u" who@example.com "_s));
    if (*c.failureCode) {
        ASSERT_TRUE(sent.failure);
        EXPECT_EQ(sent.failure->code(), QString::fromLatin1(c.failureCode));
        if (sent.failure->code() == u"reset-failed") {
            EXPECT_EQ(sent.failure->message(), u"تعذر إرسال رابط الاستعادة. حاول لاحقًا."_s);
        }
    } else {
        EXPECT_TRUE(sent.value);
    }
    const std::vector<HttpsPeer::Seen> seen = g.peer.seen(PeerGateway::kResetPath);
    ASSERT_EQ(seen.size(), 1u);
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(seen[0].body)).object();
    EXPECT_EQ(body, (QJsonObject{{u"requestType"_s, u"PASSWORD_RESET"_s}, {u"email"_s, u"who@example.com"_s}}));
    EXPECT_EQ(seen[0].param("key"), "test-api-key-0123456789-0123456789abcd");
    EXPECT_EQ(g.gateway->sessionEpoch(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Identity, PasswordReset,
    ::testing::Values(ResetCase{"sent", 200, R"({"email":"who@example.com"})", ""},
                      ResetCase{"unknownAddress", 400, R"({"error":{"code":400,"message":"EMAIL_NOT_FOUND"}})", ""},
                      ResetCase{"otherRefusal", 400, R"({"error":{"code":400,"message":"TOO_MANY_ATTEMPTS_TRY_LATER"}})", "reset-failed"},
                      ResetCase{"errorNotAnObject", 400, R"({"error":"EMAIL_NOT_FOUND"})", "reset-failed"},
                      ResetCase{"notJson", 502, "Bad gateway", "connection"}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

QStringList *capturedLog = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (capturedLog)
        capturedLog->append(message);
}

} // namespace

TEST(IdentitySession, NeitherThePasswordNorATokenReachesTheLogOrAFailure)
{
    QStringList log;
    capturedLog = &log;
    QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    QLoggingCategory::setFilterRules(u"*.debug=true"_s);

    std::vector<QString> failures;
    {
        PeerGateway g;
        answerOrders(g);
        const Captured<void> in =
            run(g.gateway->signIn(u"a@b.c"_s, u"pass-w0rd-secret"_s, true));
        EXPECT_TRUE(in.value);
        g.clock.advance(3'600'000);
        EXPECT_TRUE(run(g.gateway->get(u"orders"_s, u"p1"_s)).value); // renews: id-2 / r-2
        g.peer.json("POST", PeerGateway::kTokenPath, 400, R"({"error":{"message":"r-2 is spent"}})");
        g.clock.advance(3'600'000);
        const Captured<QJsonObject> ended = run(g.gateway->get(u"orders"_s, u"p1"_s));
        ASSERT_TRUE(ended.failure);
        failures.push_back(ended.failure->message() + QString::fromUtf8(ended.failure->what()));
    }

    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    capturedLog = nullptr;
    for (const QString &text : log + QStringList(failures.begin(), failures.end())) {
        for (const QString &secret : {u"pass-w0rd-secret"_s, u"id-1"_s, u"r-1"_s, u"id-2"_s, u"r-2"_s})
            EXPECT_FALSE(text.contains(secret)) << text.toStdString();
    }
}
