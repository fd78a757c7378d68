// The gateway's requests against a scripted HTTPS peer: what the real back end does not do on
// demand (stalls, broken bodies, throttling replies of every shape).
#include "api/gateway_fixture.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <thread>

using namespace selvaro;
using namespace selvaro::api;
using namespace selvaro::test;
using namespace Qt::StringLiterals;

namespace {

QJsonObject jsonOf(const std::string &text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

const QString kConnectionLost = u"انقطع الاتصال بالخادم. أعد الاتصال للتحقق من البيانات."_s;
const QString kUnreadable = u"تعذر الوصول إلى خدمة الصيدلية"_s;
const QString kOperationFailed = u"تعذر تنفيذ العملية"_s;

} // namespace

TEST(GatewayRequests, SignInThenReadWithBearerTokenAndQueryInOrder)
{
    PeerGateway g;
    g.peer.json("GET", PeerGateway::api("orders"), 200, R"({"rows":[{"id":"o1"}],"nextCursor":null})");
    const Captured<void> signedIn =
        run(g.gateway->signIn(u"  pharmacist@example.com \n"_s, u" pass word "_s, false));
    ASSERT_TRUE(signedIn.value);

    const std::vector<HttpsPeer::Seen> signIns = g.peer.seen(PeerGateway::kSignInPath);
    ASSERT_EQ(signIns.size(), 1u);
    EXPECT_EQ(signIns[0].param("key"), "test-api-key-0123456789-0123456789abcd");
    EXPECT_EQ(signIns[0].header("Content-Type"), "application/json");
    const QJsonObject body = jsonOf(signIns[0].body);
    EXPECT_EQ(body.value("email"_L1).toString(), u"pharmacist@example.com"_s);
    EXPECT_EQ(body.value("password"_L1).toString(), u" pass word "_s); // exactly as typed
    EXPECT_EQ(body.value("returnSecureToken"_L1), QJsonValue(true));

    const Captured<QJsonObject> rows = run(g.gateway->get(
        u"orders"_s, u"ph 1"_s, {{u"cursor"_s, u"c+1&x=2"_s}, {u"limit"_s, 25}}));
    ASSERT_TRUE(rows.value);
    EXPECT_EQ(rows.value->value("rows"_L1).toArray().size(), 1);

    const std::vector<HttpsPeer::Seen> reads = g.peer.seen(PeerGateway::api("orders"));
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].header("Authorization"), "Bearer id-1");
    EXPECT_EQ(reads[0].param("pharmacyId"), "ph 1");
    EXPECT_EQ(reads[0].param("cursor"), "c+1&x=2");
    EXPECT_EQ(reads[0].param("limit"), "25");
}

TEST(GatewayRequests, AddressesPutPharmacyFirstAndReplaceThePathsQuery)
{
    PeerGateway g;
    const QString base = g.peer.url() + u"/desktopPharmacyApi/v1/"_s;
    EXPECT_EQ(g.gateway->uri(u"health"_s).toString(), base + u"health"_s);
    EXPECT_EQ(g.gateway->uri(u"orders?stale=1"_s, u"p1"_s, {{u"cursor"_s, u"a b"_s}, {u"on"_s, true}})
                  .toString(QUrl::FullyEncoded),
              base + u"orders?pharmacyId=p1&cursor=a%20b&on=true"_s);
    EXPECT_EQ(g.gateway->uri(u"inventory-search"_s, {}, {{u"q"_s, u"C++"_s}}).toString(QUrl::FullyEncoded),
              base + u"inventory-search?q=C%2B%2B"_s);
}

TEST(GatewayRequests, CertificatesAreCheckedAndOnlyTheConfiguredCaIsTrusted)
{
    PeerGateway g(testTimings(), /*trustPeer=*/false);
    const Captured<void> signedIn = run(g.gateway->signIn(u"a@b.c"_s, u"x"_s, false));
    ASSERT_TRUE(signedIn.failure);
    EXPECT_EQ(signedIn.failure->code(), u"connection"_s);
    EXPECT_EQ(signedIn.failure->message(), kConnectionLost);
    EXPECT_EQ(g.peer.hits(PeerGateway::kSignInPath), 0);
}

namespace {

struct DecodeCase {
    const char *name;
    int status;
    std::string retryAfterHeader; // empty: none
    std::string body;
    const char *code;
    QString message;
    std::optional<int> retryAfter;
    int cooldown;                 // seconds of cool-down started, 0 for none
};

class ErrorReplies : public ::testing::TestWithParam<DecodeCase> {};

} // namespace

TEST_P(ErrorReplies, DecodeToOneFailure)
{
    const DecodeCase &c = GetParam();
    PeerGateway g;
    g.signIn();
    g.peer.on("GET", PeerGateway::api("finance"),
              [c](const httplib::Request &, httplib::Response &response, int) {
                  response.status = c.status;
                  if (!c.retryAfterHeader.empty())
                      response.set_header("Retry-After", c.retryAfterHeader);
                  response.set_content(c.body, "application/json");
              });
    const Captured<QJsonObject> read = run(g.gateway->get(u"finance"_s, u"p1"_s));
    ASSERT_TRUE(read.failure);
    EXPECT_EQ(read.failure->code(), QString::fromLatin1(c.code));
    EXPECT_EQ(read.failure->message(), c.message);
    EXPECT_EQ(read.failure->retryAfter(), c.retryAfter);
    EXPECT_EQ(g.gateway->limiter().remainingCooldownSeconds(), c.cooldown);
    EXPECT_EQ(g.peer.hits(PeerGateway::api("finance")), 1); // answers are not retried
}

INSTANTIATE_TEST_SUITE_P(
    Gateway, ErrorReplies,
    ::testing::Values(
        DecodeCase{"arrayIsNotAnObject", 200, "", "[1,2]", "connection", kUnreadable, {}, 0},
        DecodeCase{"notJson", 200, "", "<html>", "connection", kUnreadable, {}, 0},
        DecodeCase{"invalidUtf8", 200, "", "{\"a\":\"\xff\xfe\"}", "connection", kUnreadable, {}, 0},
        DecodeCase{"emptyBody", 204, "", "", "connection", kUnreadable, {}, 0},
        DecodeCase{"headerWinsOverBody", 429, "30",
                   R"({"error":{"code":"x","message":"تمهل","retryAfter":5}})",
                   "resource-exhausted", u"تمهل"_s, 30, 30},
        DecodeCase{"bodyRetryAfterTruncated", 429, "",
                   R"({"error":{"code":"resource-exhausted","message":"m","retryAfter":5.9}})",
                   "resource-exhausted", u"m"_s, 5, 5},
        DecodeCase{"invalidHeaderFallsBackToBody", 429, "soon",
                   R"({"error":{"message":"m","retryAfter":7}})", "resource-exhausted", u"m"_s, 7, 7},
        DecodeCase{"throttleWithoutDuration", 429, "", R"({"error":{}})", "resource-exhausted",
                   kOperationFailed, {}, 15},
        DecodeCase{"throttleNotJsonStartsNoCooldown", 429, "30", "busy", "connection", kUnreadable, {}, 0},
        DecodeCase{"throttleCodeOnOtherStatus", 403, "",
                   R"({"error":{"code":"resource-exhausted","message":"m"}})", "resource-exhausted",
                   u"m"_s, {}, 15},
        DecodeCase{"internalIsAConnectionFailure", 503, "",
                   R"({"error":{"code":"internal","message":"الخدمة متوقفة"}})", "internal",
                   u"الخدمة متوقفة"_s, {}, 0},
        DecodeCase{"noErrorKey", 400, "", R"({"x":1})", "connection", kOperationFailed, {}, 0},
        DecodeCase{"errorWithoutCode", 400, "", R"({"error":{"message":"m"}})", "connection", u"m"_s, {}, 0},
        DecodeCase{"backEndCodePassesThrough", 409, "",
                   R"({"error":{"code":"failed-precondition","message":"حالة الطلب تغيرت"}})",
                   "failed-precondition", u"حالة الطلب تغيرت"_s, {}, 0},
        DecodeCase{"permissionDenied", 403, "", R"({"error":{"code":"permission-denied"}})",
                   "permission-denied", kOperationFailed, {}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(GatewayRequests, InternalFailureCountsAsConnection)
{
    EXPECT_TRUE(ApiFailure(u"internal"_s, u"m"_s).connection());
    EXPECT_TRUE(ApiFailure(u"connection"_s, u"m"_s).connection());
    EXPECT_FALSE(ApiFailure(u"permission-denied"_s, u"m"_s).connection());
}

TEST(GatewayRequests, ThrottledReplyStartsTheCooldownForEveryLaterRequest)
{
    PeerGateway g;
    g.signIn();
    g.peer.on("GET", PeerGateway::api("orders"), [](const httplib::Request &, httplib::Response &r, int) {
        r.status = 429;
        r.set_header("Retry-After", "30");
        r.set_content(R"({"error":{"code":"resource-exhausted","message":"m","retryAfter":5}})",
                      "application/json");
    });
    g.peer.json("GET", PeerGateway::api("orders/o1/prescription"), 200, "not an image");
    ASSERT_TRUE(run(g.gateway->get(u"orders"_s, u"p1"_s)).failure);
    EXPECT_EQ(g.gateway->limiter().remainingCooldownSeconds(), 30);

    const Captured<QJsonObject> inventory = run(g.gateway->get(u"inventory"_s, u"p1"_s));
    ASSERT_TRUE(inventory.failure);
    EXPECT_EQ(inventory.failure->message(),
              u"تم تفعيل الحد الوقائي للطلبات لحماية النظام؛ انتظر 30 ثانيةً."_s);
    const Captured<QJsonObject> action = run(g.gateway->post(u"order-quote"_s, u"p1"_s, {}));
    ASSERT_TRUE(action.failure && action.failure->rateLimited());
    EXPECT_EQ(g.peer.hits(PeerGateway::api("inventory")), 0);
    EXPECT_EQ(g.peer.hits(PeerGateway::api("actions/order-quote")), 0);

    // Prescriptions do not pass the limiter; a 200 answer is returned as it is, image or not.
    const Captured<QByteArray> image = run(g.gateway->prescription(u"o1"_s, u"p1"_s));
    ASSERT_TRUE(image.value);
    EXPECT_EQ(*image.value, QByteArray("not an image"));

    g.clock.advance(30'000);
    EXPECT_EQ(g.gateway->limiter().remainingCooldownSeconds(), 0);
}

TEST(GatewayRequests, PrescriptionErrorsRaiseTheBackEndsFailure)
{
    PeerGateway g;
    g.signIn();
    g.peer.json("GET", PeerGateway::api("orders/o/2/prescription"), 404,
                R"({"error":{"code":"not-found","message":"لا توجد وصفة"}})");
    const Captured<QByteArray> image = run(g.gateway->prescription(u"o/2"_s, u"p1"_s));
    ASSERT_TRUE(image.failure);
    EXPECT_EQ(image.failure->code(), u"not-found"_s);
    EXPECT_EQ(image.failure->message(), u"لا توجد وصفة"_s);
    // The order id stays one path segment.
    const std::vector<HttpsPeer::Seen> sent = g.peer.seen(PeerGateway::api("orders/o/2/prescription"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, "/desktopPharmacyApi/v1/orders/o%2F2/prescription?pharmacyId=p1");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer id-1");
}

TEST(GatewayRequests, AReadThatTimesOutIsSentOnceMoreThenFails)
{
    Timings t;
    t.readTimeout = Ms(2'500);
    t.readRetryDelay = Ms(50);
    PeerGateway g(t);
    g.signIn();
    HttpsPeer *peer = &g.peer;
    // The first attempt never answers; the second does.
    g.peer.on("GET", PeerGateway::api("health"), [peer](const httplib::Request &, httplib::Response &r, int hit) {
        if (hit == 0)
            peer->stall();
        r.set_content(R"({"ok":true})", "application/json");
    });
    const Captured<QJsonObject> health = run(g.gateway->get(u"health"_s));
    ASSERT_TRUE(health.value) << health.failure->message().toStdString();
    EXPECT_EQ(health.value->value("ok"_L1), QJsonValue(true));
    EXPECT_EQ(g.peer.hits(PeerGateway::api("health")), 2);

    // Both attempts time out: the connection failure, after exactly two requests.
    g.peer.on("GET", PeerGateway::api("operation"), [peer](const httplib::Request &, httplib::Response &r, int) {
        peer->stall();
        r.set_content("{}", "application/json");
    });
    const Captured<QJsonObject> operation = run(g.gateway->get(u"operation"_s, u"p1"_s));
    ASSERT_TRUE(operation.failure);
    EXPECT_EQ(operation.failure->code(), u"connection"_s);
    EXPECT_EQ(operation.failure->message(), kConnectionLost);
    EXPECT_EQ(g.peer.hits(PeerGateway::api("operation")), 2);
    EXPECT_EQ(g.gateway->limiter().running(), 0);
}

TEST(GatewayRequests, AnActionThatTimesOutIsNeverRepeated)
{
    Timings t;
    t.actionTimeout = Ms(300);
    t.photoUploadTimeout = Ms(20'000);
    PeerGateway g(t);
    g.signIn();
    HttpsPeer *peer = &g.peer;
    g.peer.on("POST", PeerGateway::api("actions/order-quote"),
              [peer](const httplib::Request &, httplib::Response &r, int) {
                  peer->stall();
                  r.set_content("{}", "application/json");
              });
    // Slower than an action may be, well within an upload's time.
    g.peer.on("POST", PeerGateway::api("actions/product-image"),
              [](const httplib::Request &, httplib::Response &r, int) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(700));
                  r.set_content(R"({"stored":true})", "application/json");
              });

    const Captured<QJsonObject> quote =
        run(g.gateway->post(u"order-quote"_s, u"p1"_s, QJsonObject{{u"requestId"_s, u"rq-1"_s}}));
    ASSERT_TRUE(quote.failure);
    EXPECT_EQ(quote.failure->message(), kConnectionLost);
    EXPECT_EQ(g.peer.hits(PeerGateway::api("actions/order-quote")), 1);
    const std::vector<HttpsPeer::Seen> sent = g.peer.seen(PeerGateway::api("actions/order-quote"));
    EXPECT_EQ(sent[0].param("pharmacyId"), "p1");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer id-1");
    EXPECT_EQ(jsonOf(sent[0].body).value("requestId"_L1).toString(), u"rq-1"_s);

    const Captured<QJsonObject> photo = run(g.gateway->post(u"product-image"_s, u"p1"_s, {}));
    ASSERT_TRUE(photo.value) << photo.failure->message().toStdString();
    EXPECT_EQ(photo.value->value("stored"_L1), QJsonValue(true));
}

TEST(GatewayRequests, IdenticalReadsShareOneRequestAndItsOutcome)
{
    PeerGateway g;
    g.signIn();
    g.peer.on("GET", PeerGateway::api("notifications"), [](const httplib::Request &rq, httplib::Response &r, int hit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        r.set_content(R"({"rows":[],"hit":)" + std::to_string(hit) + R"(,"cursor":")"
                          + rq.get_param_value("cursor") + R"("})",
                      "application/json");
    });
    auto a = capture(g.gateway->get(u"notifications"_s, u"p1"_s));
    auto b = capture(g.gateway->get(u"notifications"_s, u"p1"_s));
    auto other = capture(g.gateway->get(u"notifications"_s, u"p1"_s, {{u"cursor"_s, u"2"_s}}));
    EXPECT_EQ(g.gateway->inFlightReadCount(), 2);
    settle(a);
    settle(b);
    settle(other);
    ASSERT_TRUE(a->value && b->value && other->value);
    EXPECT_EQ(*a->value, *b->value);
    EXPECT_EQ(other->value->value("cursor"_L1).toString(), u"2"_s);
    EXPECT_EQ(g.peer.hits(PeerGateway::api("notifications")), 2);
    EXPECT_EQ(g.gateway->inFlightReadCount(), 0);

    // Once it has ended, the same address is read afresh.
    ASSERT_TRUE(run(g.gateway->get(u"notifications"_s, u"p1"_s)).value);
    EXPECT_EQ(g.peer.hits(PeerGateway::api("notifications")), 3);

    // A failure is shared the same way.
    g.peer.json("GET", PeerGateway::api("chats"), 503, R"({"error":{"code":"internal","message":"x"}})");
    auto c = capture(g.gateway->get(u"chats"_s, u"p1"_s));
    auto d = capture(g.gateway->get(u"chats"_s, u"p1"_s));
    settle(c);
    settle(d);
    ASSERT_TRUE(c->failure && d->failure);
    EXPECT_EQ(c->failure->code(), u"internal"_s);
    EXPECT_EQ(d->failure->code(), u"internal"_s);
    EXPECT_EQ(g.peer.hits(PeerGateway::api("chats")), 1);
}

TEST(GatewayRequests, AReadOfTheLastSessionIsNotSharedWithTheNext)
{
    PeerGateway g;
    g.signIn();
    HttpsPeer *peer = &g.peer;
    g.peer.on("GET", PeerGateway::api("orders"), [peer](const httplib::Request &rq, httplib::Response &r, int hit) {
        if (hit == 0)
            peer->stall();
        r.set_content(R"({"rows":[],"hit":)" + std::to_string(hit) + R"(,"auth":")"
                          + rq.get_header_value("Authorization") + R"("})",
                      "application/json");
    });
    auto before = capture(g.gateway->get(u"orders"_s, u"p1"_s));
    ASSERT_TRUE(waitUntil([&] { return g.peer.hits(PeerGateway::api("orders")) == 1; }));

    ASSERT_TRUE(run(g.gateway->signOut()).value);
    g.signIn();
    auto after = capture(g.gateway->get(u"orders"_s, u"p1"_s));
    // Its own request, answered while the old one is still held at the peer.
    const bool ownRead = waitUntil([&] { return after->done; });
    g.peer.release();
    ASSERT_TRUE(ownRead);
    ASSERT_TRUE(after->value);
    EXPECT_EQ(after->value->value("hit"_L1).toInt(), 1);
    EXPECT_EQ(g.peer.hits(PeerGateway::api("orders")), 2);
    settle(before);
    EXPECT_EQ(g.gateway->inFlightReadCount(), 0);
}

TEST(GatewayRequests, FiveReadsTogetherSendFourThenTheFifth)
{
    PeerGateway g;
    g.signIn();
    HttpsPeer *peer = &g.peer;
    std::atomic<int> answered = 0;
    for (const char *path : {"r0", "r1", "r2", "r3", "r4"}) {
        g.peer.on("GET", PeerGateway::api(path), [peer, &answered](const httplib::Request &, httplib::Response &r, int) {
            peer->stall();
            ++answered;
            r.set_content("{}", "application/json");
        });
    }
    std::vector<std::shared_ptr<Captured<QJsonObject>>> reads;
    for (const QString &path : {u"r0"_s, u"r1"_s, u"r2"_s, u"r3"_s, u"r4"_s})
        reads.push_back(capture(g.gateway->get(path, u"p1"_s)));
    ASSERT_TRUE(waitUntil([&] { return g.peer.seen().size() >= 1 + 4; }));
    spin(Ms(200));
    EXPECT_EQ(g.peer.hits(PeerGateway::api("r4")), 0);
    EXPECT_EQ(g.gateway->limiter().waiting(), 1);
    g.peer.release();
    for (auto &r : reads)
        EXPECT_TRUE(settle(r).value);
    EXPECT_EQ(g.peer.hits(PeerGateway::api("r4")), 1);
}

TEST(GatewayRequests, ALifetimeTooLongToCountKeepsTheTokenAsLongAsTheClockGoes)
{
    // Whatever "expiresIn" claims, the expiry stays a moment the clock can reach: the token
    // is used, not renewed before every request.
    for (const char *lifetime : {R"("1e300")", "1e300", "1.7976931348623157e308"}) {
        SCOPED_TRACE(lifetime);
        PeerGateway g;
        g.peer.json("POST", PeerGateway::kSignInPath, 200,
                    std::string(R"({"idToken":"id-1","refreshToken":"r-1","expiresIn":)") + lifetime + "}");
        g.peer.json("GET", PeerGateway::api("orders"), 200, R"({"rows":[],"nextCursor":null})");
        g.signIn();
        ASSERT_TRUE(run(g.gateway->get(u"orders"_s, u"ph"_s, {})).value);
        EXPECT_EQ(g.peer.hits(PeerGateway::kTokenPath), 0);
        const std::vector<HttpsPeer::Seen> reads = g.peer.seen(PeerGateway::api("orders"));
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].header("Authorization"), "Bearer id-1");
    }
}
