// The connection layer against hostile clients: requests no route serves and oversized heads
// refused from the head, bodies that inflate past their cap, slow heads and bodies that must
// not hold the workers, clients that drop TLS halfway while others act, and sign-ins bounded
// before the key derivation. Each case checks the answer, and where it matters the resident
// memory, the stored state and that "health" still answers.
#include "backend_fixture.h"
#include "raw_tls.h"

#include <zlib.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

namespace selvaro::test {
namespace {

[[maybe_unused]] const bool ignoreBrokenPipes = (std::signal(SIGPIPE, SIG_IGN), true);

const std::string api = "/desktopPharmacyApi/v1/";

int64_t residentBytes(HttpsClient &http, const char *which = "residentBytes")
{
    return http.admin("GET", "state").body.value(which, int64_t(0));
}

// A gzip stream that inflates to `inflated` zero bytes, made without holding them.
std::string gzipOfZeros(size_t inflated)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    for (size_t done = 0; done < inflated || z.avail_in > 0;) {
        const bool last = done + zeros.size() >= inflated;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.data()));
        z.avail_in = static_cast<uInt>(std::min(zeros.size(), inflated - done));
        done += z.avail_in;
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
        if (last)
            break;
    }
    deflateEnd(&z);
    return out;
}

std::string bearer(const std::string &token)
{
    return "Authorization: Bearer " + token + "\r\n";
}

// One request over a fresh connection: the head, then the body right behind it, as an
// impatient client sends it; the reply (status 0 when the connection ended without one).
RawReply exchange(int port, const std::string &head, const std::string &body = {},
                  int millis = 15000)
{
    RawTls c(port);
    if (!c.handshake() || !c.send(head))
        return {};
    for (size_t at = 0; at < body.size(); at += 16384) {
        if (!c.send(body.substr(at, 16384)))
            break; // refused: the server stopped reading
    }
    return c.reply(millis);
}

class ConnectionLayerTest : public BackendTest
{
};

TEST_F(ConnectionLayerTest, RequestsNoRouteServesAndOversizedHeadsAreRefusedFromTheHead)
{
    const int port = http->port;
    const int64_t before = residentBytes(*http);
    const int64_t peakBefore = residentBytes(*http, "peakResidentBytes");
    const std::string inflating = gzipOfZeros(200u << 20); // about 200 KB on the wire
    const std::string plain(2'900'000, 'x');
    const std::string gz = "Content-Encoding: gzip\r\nContent-Type: application/json\r\n";
    const auto length = [](const std::string &body) {
        return "Content-Length: " + std::to_string(body.size()) + "\r\n";
    };
    const std::string q = "?pharmacyId=" + pharmacy;
    std::string manyLines, longLines;
    for (int i = 0; i < 150; ++i)
        manyLines += "X-Line-" + std::to_string(i) + ": x\r\n";
    for (int i = 0; i < 20; ++i)
        longLines += "X-Long-" + std::to_string(i) + ": " + std::string(2000, 'y') + "\r\n";
    struct Case {
        const char *what;
        std::string head;
        std::string body;
        int status;
        bool fromHead = true; // answered before a byte of the body was sent
    };
    const std::vector<Case> cases = {
        {"gzip body to an unknown path", requestHead("POST", "/nope", gz + length(inflating)),
         inflating, 404},
        {"plain body to an unknown path", requestHead("POST", "/nope", length(plain)), plain, 404},
        {"gzip body to a read route",
         requestHead("POST", api + "orders" + q, gz + bearer(token) + length(inflating)), inflating,
         405},
        {"PUT to an action",
         requestHead("PUT", api + "actions/quote" + q, gz + bearer(token) + length(inflating)),
         inflating, 405},
        {"PATCH to the admin path", requestHead("PATCH", "/admin/state", gz + length(inflating)),
         inflating, 405},
        {"an unknown method", requestHead("BREW", api + "health" + q, bearer(token)), "", 405},
        {"a body over the route's cap",
         requestHead("POST", api + "actions/message" + q, bearer(token) + length(plain)), plain,
         413},
        {"a GET with a body",
         requestHead("GET", api + "health" + q, bearer(token) + "Content-Length: 5\r\n"), "hello",
         400},
        {"150 header lines", requestHead("GET", api + "health" + q, bearer(token) + manyLines), "",
         431},
        {"40 KB of headers", requestHead("GET", api + "health" + q, bearer(token) + longLines), "",
         431},
        {"a 9,000-character address",
         requestHead("GET", api + "health?q=" + std::string(9000, 'a')), "", 414},
        {"a length and a chunked encoding",
         requestHead("POST", api + "actions/message" + q,
                     bearer(token) + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n"),
         "0\r\n\r\n", 400},
        {"two lengths",
         requestHead("POST", api + "actions/message" + q,
                     bearer(token) + "Content-Length: 5\r\nContent-Length: 6\r\n"),
         "hello", 400},
        // Routed and within its compressed cap, but 200 MiB once inflated: cut as it inflates.
        {"gzip body inflating past an action's cap",
         requestHead("POST", api + "actions/message" + q, gz + bearer(token) + length(inflating)),
         inflating, 413, false},
    };
    for (const Case &c : cases) {
        if (c.fromHead) {
            RawTls early(port);
            ASSERT_TRUE(early.handshake());
            ASSERT_TRUE(early.send(c.head));
            EXPECT_EQ(early.reply(3000).status, c.status) << c.what << ", before its body";
        }
        // And as a client sends it that does not wait: the whole body right behind its head.
        const RawReply r = exchange(port, c.head, c.body);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        if (r.status >= 400) {
            EXPECT_NE(r.body.find("\"message\""), std::string::npos) << c.what;
        }
    }
    // Headers that keep coming are cut at the cap, not kept.
    {
        RawTls c(port);
        ASSERT_TRUE(c.handshake());
        c.send(requestHead("GET", api + "health" + q, "").substr(0, 40));
        bool cut = false;
        for (int i = 0; i < 2000 && !cut; ++i)
            cut = !c.send("X-More-" + std::to_string(i) + ": " + std::string(100, 'z') + "\r\n");
        EXPECT_TRUE(cut || c.reply(5000).status == 431);
    }
    EXPECT_EQ(http->read("health", pharmacy, token).status, 200);
    EXPECT_LT(residentBytes(*http) - before, 64 << 20);
    EXPECT_LT(residentBytes(*http, "peakResidentBytes") - peakBefore, 64 << 20);
}

TEST_F(ConnectionLayerTest, ChunkedBodiesAreReadWholeAndCappedByTheirData)
{
    const std::string q = "?pharmacyId=" + pharmacy;
    const std::string id = newRequestId();
    const std::string body = json{{"requestId", id}}.dump();
    // Split into chunks of seven bytes, sent as separate records.
    std::string chunked;
    for (size_t at = 0; at < body.size(); at += 7) {
        const std::string part = body.substr(at, 7);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", part.size());
        chunked += std::string(size) + "\r\n" + part + "\r\n";
    }
    chunked += "0\r\n\r\n";
    const RawReply ok = exchange(
        http->port,
        requestHead("POST", api + "actions/notification-read-all" + q,
                    bearer(token) +
                        "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n"),
        chunked);
    EXPECT_EQ(ok.status, 200) << ok.body;
    EXPECT_EQ(http->admin("GET", "actions?requestId=" + id).body.value("applied", 0), 1);

    // 300 KB of data in chunks is over an action's cap, whatever the framing says.
    std::string large;
    for (int i = 0; i < 30; ++i)
        large += "2800\r\n" + std::string(0x2800, 'a') + "\r\n";
    large += "0\r\n\r\n";
    const RawReply refused = exchange(http->port,
                                      requestHead("POST", api + "actions/message" + q,
                                                  bearer(token) + "Transfer-Encoding: chunked\r\n"),
                                      large);
    EXPECT_EQ(refused.status, 413);
}

// Health answered within a bound no loaded machine misses unless the workers are all held.
void expectHealthAnswers(HttpsClient &http, const std::string &pharmacy, const std::string &token,
                         const char *what)
{
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const Reply r = http.read("health", pharmacy, token);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(r.status, 200) << what;
        EXPECT_LT(took, std::chrono::seconds(3)) << what;
    }
}

TEST(BackendSlowClients, HeadsAndBodiesArriveInTheWaitingRoomBoundedPerAddressAndAccount)
{
    // Fewer workers than slow clients: were a worker held by one, health would wait.
    BackendProcess backend(
        {QStringLiteral("demo"),
         15,
         3600,
         {QStringLiteral("--threads"), QStringLiteral("8"), QStringLiteral("--idle-seconds"),
          QStringLiteral("20"), QStringLiteral("--slow-per-address"), QStringLiteral("40"),
          QStringLiteral("--slow-per-account"), QStringLiteral("5")}});
    ASSERT_TRUE(backend.start());
    HttpsClient http(backend);
    const std::string token =
        http.signIn(backend.email().toStdString(), backend.password().toStdString());
    const std::string pharmacy = backend.pharmacyId().toStdString();
    const std::string q = "?pharmacyId=" + pharmacy;
    ASSERT_FALSE(token.empty());

    std::vector<std::unique_ptr<RawTls>> heads;
    for (int i = 0; i < 30; ++i) {
        auto c = std::make_unique<RawTls>(http.port);
        ASSERT_TRUE(c->handshake());
        ASSERT_TRUE(c->send("GET " + api + "health" + q + " HTTP/1.1\r\nHost: 1"));
        heads.push_back(std::move(c));
    }
    // Bodies of one account: five are let in, the sixth on is refused with 429.
    struct Slow {
        std::unique_ptr<RawTls> c;
        std::string id, rest;
    };
    std::vector<Slow> bodies;
    int admitted = 0, refused = 0;
    for (int i = 0; i < 8; ++i) {
        Slow s{std::make_unique<RawTls>(http.port), newRequestId(), {}};
        const std::string body = json{{"requestId", s.id}}.dump();
        ASSERT_TRUE(s.c->handshake());
        s.c->send(requestHead("POST", api + "actions/notification-read-all" + q,
                              bearer(token) + "Content-Type: application/json\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n") +
                  body.substr(0, 5));
        s.rest = body.substr(5);
        const RawReply early = s.c->reply(300);
        if (early.status == 429) {
            ++refused;
            EXPECT_FALSE(early.header("Retry-After").empty());
        } else {
            EXPECT_EQ(early.status, 0) << early.body;
            ++admitted;
            bodies.push_back(std::move(s));
        }
    }
    EXPECT_EQ(admitted, 5);
    EXPECT_EQ(refused, 3);
    expectHealthAnswers(http, pharmacy, token, "30 slow heads and 5 slow bodies");

    // A body from a made-up account is not kept waiting.
    const RawReply stranger = [&] {
        RawTls c(http.port);
        c.handshake();
        c.send(requestHead("POST", api + "actions/notification-read-all" + q,
                           bearer("sid.none") + "Content-Length: 100\r\n") +
               "{");
        return c.reply(5000);
    }();
    EXPECT_EQ(stranger.status, 401);

    // The address holds 35 slow requests of its 40: five more heads wait, the rest are closed.
    int kept = 0;
    std::vector<std::unique_ptr<RawTls>> more;
    for (int i = 0; i < 10; ++i) {
        auto c = std::make_unique<RawTls>(http.port);
        ASSERT_TRUE(c->handshake());
        c->send("GET /desk");
        kept += c->closedWithin(500) ? 0 : 1;
        more.push_back(std::move(c));
    }
    EXPECT_EQ(kept, 5);
    // Another address is not affected.
    RawTls elsewhere(http.port, "127.0.0.2");
    ASSERT_TRUE(elsewhere.handshake());
    ASSERT_TRUE(elsewhere.send("GET /desk"));
    EXPECT_FALSE(elsewhere.closedWithin(500));
    expectHealthAnswers(http, pharmacy, token, "with the address at its bound");

    // A slow body that ends is answered and carried out once.
    for (Slow &s : bodies) {
        ASSERT_TRUE(s.c->send(s.rest));
        const RawReply r = s.c->reply(10000);
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(http.admin("GET", "actions?requestId=" + s.id).body.value("applied", 0), 1);
    }
    EXPECT_EQ(http.admin("GET", "state").status, 200);
}

TEST(BackendBrokenTls, ClientsDroppingHalfwayLeaveTheActionsOfOthersIntact)
{
    // Few workers, so the threads that saw the broken connections serve the good ones.
    BackendProcess backend({QStringLiteral("empty"),
                            15,
                            3600,
                            {QStringLiteral("--threads"), QStringLiteral("8"),
                             QStringLiteral("--actions-per-minute"), QStringLiteral("0")}});
    ASSERT_TRUE(backend.start());
    HttpsClient http(backend);
    const std::string token =
        http.signIn(backend.email().toStdString(), backend.password().toStdString());
    const std::string pharmacy = backend.pharmacyId().toStdString();
    const std::string path = api + "actions/notification-read-all?pharmacyId=" + pharmacy;
    ASSERT_FALSE(token.empty());

    using Breaker = void (*)(int port, const std::string &path, const std::string &token);
    const std::vector<std::pair<const char *, Breaker>> breakers = {
        {"reset in the handshake",
         [](int port, const std::string &, const std::string &) {
             RawTls c(port);
             c.startHandshake();
             c.abort();
         }},
        {"not TLS at all",
         [](int port, const std::string &, const std::string &) {
             RawTls c(port);
             c.sendPlain("GET / HTTP/1.1\r\n\r\n");
             c.closedWithin(200);
         }},
        {"reset in the body",
         [](int port, const std::string &p, const std::string &t) {
             RawTls c(port);
             if (c.handshake())
                 c.send(requestHead("POST", p, bearer(t) + "Content-Length: 400\r\n") +
                        "{\"requestId\":");
             c.abort();
         }},
        {"closed in a record",
         [](int port, const std::string &p, const std::string &t) {
             RawTls c(port);
             if (c.handshake()) {
                 c.send(requestHead("POST", p, bearer(t) + "Content-Length: 400\r\n"));
                 c.sendPlain(std::string("\x17\x03\x03\x00\x40", 5) + "truncated");
             }
         }},
    };
    // Kept-alive clients whose requests land on whichever worker is free, each body in a TLS
    // record of its own after its head, so the worker reads it with nothing there yet.
    std::vector<std::unique_ptr<RawTls>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<RawTls>(http.port));
        ASSERT_TRUE(clients.back()->handshake());
    }
    int good = 0, bad = 0;
    for (int round = 0; round < 20; ++round) {
        for (const auto &[what, breaker] : breakers)
            breaker(http.port, path, token);
        for (auto &c : clients) {
            const std::string body = json{{"requestId", newRequestId()}}.dump();
            c->send(requestHead("POST", path,
                                bearer(token) +
                                    "Content-Type: application/json\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n"));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            c->send(body);
            const RawReply r = c->reply(10000);
            (r.status == 200 ? good : bad) += 1;
            EXPECT_EQ(r.status, 200) << "round " << round << ": " << r.body;
        }
    }
    EXPECT_EQ(good, 80);
    EXPECT_EQ(bad, 0);
}

TEST(BackendSignInBounds, AttemptsAreBoundedPerAddressAndInAllWithRetryAfter)
{
    BackendProcess backend({QStringLiteral("empty"),
                            15,
                            3600,
                            {QStringLiteral("--sign-ins-per-address"), QStringLiteral("4"),
                             QStringLiteral("--sign-ins-total"), QStringLiteral("7"),
                             QStringLiteral("--sign-in-tries"), QStringLiteral("0")}});
    ASSERT_TRUE(backend.start());
    HttpsClient http(backend);
    const std::string path = "/identity/v1/accounts:signInWithPassword?key=" + http.apiKey;
    const std::string body = json{
        {"email", backend.email().toStdString()},
        {"password", "wrong"},
        {"returnSecureToken",
         true}}.dump();
    struct Case {
        const char *from;
        int status;
        const char *message;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", 400, "INVALID_LOGIN_CREDENTIALS"},
        {"127.0.0.1", 400, "INVALID_LOGIN_CREDENTIALS"},
        {"127.0.0.1", 400, "INVALID_LOGIN_CREDENTIALS"},
        {"127.0.0.1", 400, "INVALID_LOGIN_CREDENTIALS"},
        {"127.0.0.1", 429, "TOO_MANY_ATTEMPTS_TRY_LATER"}, // the address's fifth
        {"127.0.0.2", 400, "INVALID_LOGIN_CREDENTIALS"},
        {"127.0.0.2", 400, "INVALID_LOGIN_CREDENTIALS"},
        {"127.0.0.2", 400, "INVALID_LOGIN_CREDENTIALS"},
        {"127.0.0.2", 429, "TOO_MANY_ATTEMPTS_TRY_LATER"}, // the eighth in all
        {"127.0.0.3", 429, "TOO_MANY_ATTEMPTS_TRY_LATER"},
    };
    for (const Case &c : cases) {
        RawTls client(http.port, c.from);
        ASSERT_TRUE(client.handshake()) << c.from;
        client.send(requestHead("POST", path,
                                "Content-Type: application/json\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n") +
                    body);
        const RawReply r = client.reply();
        EXPECT_EQ(r.status, c.status) << c.from;
        EXPECT_NE(r.body.find(c.message), std::string::npos) << c.from << ": " << r.body;
        if (c.status == 429) {
            const int retryAfter = std::atoi(r.header("Retry-After").c_str());
            EXPECT_GE(retryAfter, 1) << c.from;
            EXPECT_LE(retryAfter, 10) << c.from;
        }
    }
}

} // namespace
} // namespace selvaro::test
