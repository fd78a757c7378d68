// The event-stream client against a scripted HTTPS peer: the line rules end to end, the open
// and silence time-outs, a refused open, and closing from outside.
#include "api/api_texts.h"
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

// Everything one subscription emitted.
struct Listener {
    // Signals are connected here, before start() can be called, so a failure that comes at once is
    // still recorded. The slots capture this, so a Listener has to stay where it was built for as
    // long as its subscription lives.
    explicit Listener(std::unique_ptr<EventSubscription> s) : subscription(std::move(s))
    {
        QObject::connect(subscription.get(), &EventSubscription::received,
                         [this](const EventRecord &r) {
                             // The data may be a bare string as well as an object, and
                             // QJsonDocument holds only an array or an object. Wrapping it in a
                             // one-element array lets both kinds print, so a heartbeat becomes
                             // heartbeat=[{}].
                             records.append(r.event + u"="_s
                                            + QString::fromUtf8(QJsonDocument(QJsonArray{r.data})
                                                                    .toJson(QJsonDocument::Compact)));
                         });
        QObject::connect(subscription.get(), &EventSubscription::failed,
                         [this](const ApiFailure &f) { failures.push_back(f); });
        QObject::connect(subscription.get(), &EventSubscription::ended, [this] { ++ends; });
    }
    // Either kind of ending counts, so waitClosed() returns as soon as one arrives and the test
    // then checks which it was.
    bool closed() const { return ends + int(failures.size()) > 0; }
    bool waitClosed() { return waitUntil([this] { return closed(); }, std::chrono::seconds(30)); }

    std::unique_ptr<EventSubscription> subscription;
    QStringList records;
    std::vector<ApiFailure> failures;
    int ends = 0;
};

Timings streamTimings(Ms head, Ms silence)
{
    Timings t;
    t.streamHeadTimeout = head;
    t.streamSilenceTimeout = silence;
    return t;
}

// Only the time-out a case is about is short; the others stay generous, so a slow machine
// cannot turn one failure into another.
constexpr Ms kShort{400};
// At 20 s this stays below the 30 s that waitClosed() allows, so a long time-out that does fire is
// still seen as a failure and not as a wait that ran out.
constexpr Ms kLong{20'000};

// The handler outlives this call, so it holds its own copy of the chunks and plays the same ones
// to every request. The raw peer pointer relies on g staying alive while requests are served.
void serveStream(PeerGateway &g, std::vector<std::string> chunks, bool holdOpen)
{
    HttpsPeer *peer = &g.peer;
    g.peer.on("GET", PeerGateway::api("stream"),
              [peer, chunks, holdOpen](const httplib::Request &, httplib::Response &r, int) {
                  HttpsPeer::stream(r, chunks, holdOpen, peer);
              });
}

} // namespace

TEST(EventStream, DeliversRecordsByTheLineRulesThenEnds)
{
    PeerGateway g;
    g.signIn();
    // A data line is delivered as soon as it ends, and the name then falls back to message. A
    // blank line does not reset the name, so invalidate still applies to the inventory record.
    // "event:rotate", with no space after the colon, sets no name, so its {} arrives as message.
    // The last two records are cut in the middle of a line and must be joined across chunks, with
    // the \r before \n dropped.
    serveStream(g,
                {"event: heartbeat\ndata: {}\n\n",
                 "data: {\"resource\":\"orders\"}\n\n",
                 "event: invalidate\n\ndata: {\"resource\":\"inventory\"}\n\n",
                 "event:rotate\ndata: {}\n",
                 "event: inval", "idate\r\ndata: {\"resource\":", "\"chats\"}\r\n",
                 "event: locked\ndata: \"\xd9\x85", "\xd9\x82\xd9\x81\xd9\x84\"\n"},
                false);
    Listener l(g.gateway->events(u"ph-1"_s));
    EXPECT_EQ(g.peer.hits(PeerGateway::api("stream")), 0); // nothing before start()
    l.subscription->start();
    ASSERT_TRUE(l.waitClosed());
    EXPECT_EQ(l.ends, 1);
    EXPECT_TRUE(l.failures.empty());
    EXPECT_EQ(l.records, (QStringList{u"heartbeat=[{}]"_s, u"message=[{\"resource\":\"orders\"}]"_s,
                                      u"invalidate=[{\"resource\":\"inventory\"}]"_s, u"message=[{}]"_s,
                                      u"invalidate=[{\"resource\":\"chats\"}]"_s, u"locked=[\"مقفل\"]"_s}));
    const std::vector<HttpsPeer::Seen> opened = g.peer.seen(PeerGateway::api("stream"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].header("Authorization"), "Bearer id-1");
    EXPECT_EQ(opened[0].param("pharmacyId"), "ph-1");
    EXPECT_EQ(g.gateway->eventStream().eventsClient(), nullptr);
}

namespace {

struct StreamFailureCase {
    const char *name;
    int status;                     // 0: stall before answering at all
    std::vector<std::string> chunks;
    bool holdOpen;
    QString message;
    int recordsBefore;
    // A case that names no time-out gets the long one for both, so the failure it sees has to come
    // from the response itself.
    Ms head = kLong;
    Ms silence = kLong;
};

class StreamFailures : public ::testing::TestWithParam<StreamFailureCase> {};

} // namespace

TEST_P(StreamFailures, EndTheStreamWithOneFailure)
{
    const StreamFailureCase &c = GetParam();
    PeerGateway g(streamTimings(c.head, c.silence));
    g.signIn();
    HttpsPeer *peer = &g.peer;
    g.peer.on("GET", PeerGateway::api("stream"), [peer, c](const httplib::Request &, httplib::Response &r, int) {
        // Stalling here means that not even a status line leaves the peer, so the head time-out is
        // the one that has to fire.
        if (c.status == 0) {
            peer->stall();
            return;
        }
        // The body carries a code of its own, unauthenticated, yet the test expects connection: a
        // refused open is reported as a connection failure whatever the body says.
        if (c.status != 200) {
            r.status = c.status;
            r.set_content(R"({"error":{"code":"unauthenticated","message":"x"}})", "application/json");
            return;
        }
        HttpsPeer::stream(r, c.chunks, c.holdOpen, peer);
    });
    Listener l(g.gateway->events(u"ph-1"_s));
    l.subscription->start();
    ASSERT_TRUE(l.waitClosed());
    EXPECT_EQ(l.ends, 0);
    ASSERT_EQ(l.failures.size(), 1u);
    EXPECT_EQ(l.failures[0].code(), u"connection"_s);
    EXPECT_EQ(l.failures[0].message(), c.message);
    EXPECT_EQ(l.records.size(), c.recordsBefore);
    EXPECT_EQ(g.gateway->eventStream().eventsClient(), nullptr);
    // Waits a little longer after the close, so that a second failure for the same stream would
    // show up in the count below.
    spin(Ms(100));
    EXPECT_EQ(l.failures.size(), 1u);
}

// The bad-content cases hold the stream open, so the failure must come from the content and not
// from the body ending. In invalidUtf8, \xc3 opens a two-byte character but \x28 cannot continue
// it. The bytes sit on a line starting with a colon, which delivers no record, so the encoding is
// checked there too. The heartbeat before them still counts, hence 1 record, while the broken JSON
// is the first line and leaves 0.
INSTANTIATE_TEST_SUITE_P(
    Stream, StreamFailures,
    ::testing::Values(
        StreamFailureCase{"refusedWith401", 401, {}, false, u"تعذر إنشاء الاتصال المباشر"_s, 0},
        StreamFailureCase{"noHeadInTime", 0, {}, false,
                          u"انقطع الاتصال بالخادم. أعد الاتصال للتحقق من البيانات."_s, 0, kShort, kLong},
        StreamFailureCase{"silence", 200, {"event: heartbeat\ndata: {}\n"}, true,
                          u"انقطع الاتصال بالخادم. أعد الاتصال للتحقق من البيانات."_s, 1, kLong, kShort},
        StreamFailureCase{"invalidUtf8", 200, {"event: heartbeat\ndata: {}\n", ": \xc3\x28\n"}, true,
                          u"تعذر الوصول إلى خدمة الصيدلية"_s, 1},
        StreamFailureCase{"invalidJson", 200, {"data: {oops}\n"}, true, u"تعذر الوصول إلى خدمة الصيدلية"_s, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// What matters is the gap between bytes, not the age of the stream: each 400 ms pause is a fifth
// of the 2,000 ms limit, so the silence count has to restart with every beat for the stream to
// reach its tenth.
TEST(EventStream, HeartbeatsKeepASilentTimeoutAway)
{
    PeerGateway g(streamTimings(kLong, Ms(2'000)));
    g.signIn();
    HttpsPeer *peer = &g.peer;
    g.peer.on("GET", PeerGateway::api("stream"), [peer](const httplib::Request &, httplib::Response &r, int) {
        r.set_chunked_content_provider("text/event-stream", [peer](size_t, httplib::DataSink &sink) {
            // Ten heartbeats 400 ms apart: 4 s in all, twice the silence time-out.
            for (int i = 0; i < 10; ++i) {
                const std::string beat = "event: heartbeat\ndata: {}\n\n";
                // A failed write means the client has gone, and returning false stops the provider
                // instead of sleeping through the remaining beats.
                if (!sink.write(beat.data(), beat.size()))
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
            }
            (void)peer;
            // Finishes the chunked body properly, which is what makes the client report ended and
            // not failed.
            sink.done();
            return true;
        });
    });
    Listener l(g.gateway->events(u"ph-1"_s));
    l.subscription->start();
    ASSERT_TRUE(l.waitClosed());
    EXPECT_EQ(l.ends, 1);
    EXPECT_EQ(l.records.size(), 10);
}

TEST(EventStream, StopEventsClosesTheOpenStreamAndANewStreamReplacesTheOld)
{
    PeerGateway g;
    g.signIn();
    serveStream(g, {"event: heartbeat\ndata: {}\n"}, true);
    Listener first(g.gateway->events(u"ph-1"_s));
    first.subscription->start();
    ASSERT_TRUE(waitUntil([&] { return first.records.size() == 1; }));
    EXPECT_NE(g.gateway->eventStream().eventsClient(), nullptr);

    // The second stream is for another pharmacy and still closes the first, so the limit is one
    // open stream for the gateway and not one for each pharmacy.
    Listener second(g.gateway->events(u"ph-2"_s));
    second.subscription->start();
    ASSERT_TRUE(first.waitClosed()); // opening the second closed the first
    // The peer holds both streams open, so this close came from the client side. The subscription
    // that lost its stream hears of it as a failure, not as an end.
    ASSERT_EQ(first.failures.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return second.records.size() == 1; }));
    EXPECT_FALSE(second.closed());

    g.gateway->stopEvents();
    ASSERT_TRUE(second.waitClosed());
    EXPECT_EQ(second.failures.size(), 1u);
    EXPECT_EQ(g.gateway->eventStream().eventsClient(), nullptr);
}

TEST(EventStream, ACancelledSubscriptionIsSilentAndSignOutClosesTheStream)
{
    PeerGateway g;
    g.signIn();
    serveStream(g, {"event: heartbeat\ndata: {}\n"}, true);
    Listener cancelled(g.gateway->events(u"ph-1"_s));
    cancelled.subscription->start();
    ASSERT_TRUE(waitUntil([&] { return cancelled.records.size() == 1; }));
    // Cancelling is the subscriber's own choice and gives neither failed nor ended. The short spin
    // leaves time for a late signal to arrive before that is checked.
    cancelled.subscription->cancel();
    spin(Ms(100));
    EXPECT_FALSE(cancelled.closed());
    EXPECT_EQ(g.gateway->eventStream().eventsClient(), nullptr);

    Listener open(g.gateway->events(u"ph-1"_s));
    open.subscription->start();
    ASSERT_TRUE(waitUntil([&] { return open.records.size() == 1; }));
    // Unlike cancel(), signing out is not done through the subscription, so its owner is told with
    // a failure.
    ASSERT_TRUE(run(g.gateway->signOut()).value);
    ASSERT_TRUE(open.waitClosed());
    EXPECT_EQ(open.failures.size(), 1u);

    // Signed out: opening fails before anything is sent.
    const int opened = g.peer.hits(PeerGateway::api("stream"));
    Listener refused(g.gateway->events(u"ph-1"_s));
    refused.subscription->start();
    ASSERT_TRUE(refused.waitClosed());
    ASSERT_EQ(refused.failures.size(), 1u);
    EXPECT_EQ(refused.failures[0].message(), u"سجّل الدخول أولًا"_s);
    EXPECT_EQ(g.peer.hits(PeerGateway::api("stream")), opened);
}

TEST(EventStream, ASessionChangeWhileTheTokenIsFetchedFailsTheStream)
{
    PeerGateway g;
    // Restoring leaves the gateway with a refresh token but no ID token, so start() has to ask the
    // token route before it can open the stream.
    g.vault.stored = u"r-stored"_s;
    ASSERT_TRUE(run(g.gateway->restore()).value);
    HttpsPeer *peer = &g.peer;
    g.peer.on("POST", PeerGateway::kTokenPath, [peer](const httplib::Request &, httplib::Response &r, int) {
        // The answer is filled in only after release(), so it reaches the client when the session
        // it was requested for has already been replaced.
        peer->stall();
        r.set_content(R"({"id_token":"late","refresh_token":"r-late","expires_in":3600})", "application/json");
    });
    Listener l(g.gateway->events(u"ph-1"_s));
    l.subscription->start();
    // The sign-in has to wait until the token request is on its way. Otherwise the stream could
    // start with the new session's token and the change would go untested.
    ASSERT_TRUE(waitUntil([&] { return g.peer.hits(PeerGateway::kTokenPath) == 1; }));
    auto signIn = capture(g.gateway->signIn(u"a@b.c"_s, u"x"_s, false));
    ASSERT_TRUE(settle(signIn).value);
    g.peer.release();
    ASSERT_TRUE(l.waitClosed());
    ASSERT_EQ(l.failures.size(), 1u);
    EXPECT_EQ(l.failures[0].message(), u"تغيرت الجلسة؛ أعد تسجيل الدخول."_s);
    // The late token must not be used to open a stream, so the route sees no request at all.
    EXPECT_EQ(g.peer.hits(PeerGateway::api("stream")), 0);
}

TEST(EventStream, DeletingTheSubscriptionFromItsOwnSlotIsSafe)
{
    PeerGateway g;
    g.signIn();
    // Both heartbeats travel in one chunk, so the second may already be with the client when the
    // first one's slot deletes the subscription. It must then be dropped, which is why seen stays
    // at 1.
    serveStream(g, {"event: heartbeat\ndata: {}\nevent: heartbeat\ndata: {}\n"}, true);
    std::unique_ptr<EventSubscription> s = g.gateway->events(u"ph-1"_s);
    int seen = 0;
    QObject::connect(s.get(), &EventSubscription::received, [&](const EventRecord &) {
        ++seen;
        // Destroys the sender while its signal is still being delivered, so this has to stay the
        // slot's last statement.
        s.reset();
    });
    s->start();
    ASSERT_TRUE(waitUntil([&] { return seen > 0; }));
    spin(Ms(100));
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(g.gateway->eventStream().eventsClient(), nullptr);
}
