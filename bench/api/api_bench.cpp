// The back-end client's hot paths:
//  - cutting and decoding a 50 MB event stream, next to a plain memchr line split of the same
//    bytes (the floor any line splitter stands on); once as the back end repeats its lines, and
//    once with a different time in every heartbeat (no two heartbeat data texts alike);
//  - what the request rate limiter adds to one request;
//  - 100 identical reads sharing one request, end to end over HTTPS on loopback, next to a
//    single read.
#include "api/event_stream_parser.h"
#include "api/request_rate_limiter.h"
#include "api/rest_pharmacy_gateway.h"
#include "api/shared_outcome.h"
#include "platform/session_vault.h"
#include "ratios.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>
#include <memory>
#include <thread>

using namespace selvaro;
using namespace selvaro::api;
using namespace Qt::StringLiterals;

namespace {

// A stream shaped like the back end's: heartbeats, invalidations, the odd comment and Arabic
// text, with LF and CR LF line ends. With distinctHeartbeats every heartbeat carries its own
// time, as a real stream's do.
QByteArray makeStream(bool distinctHeartbeats)
{
    const QByteArray pieces[] = {
        "event: heartbeat\ndata: {\"at\":\"2026-03-05T08:07:00.000Z\"}\n\n",
        "event: invalidate\ndata: {\"resource\":\"orders\"}\n\n",
        "event: invalidate\r\ndata: {\"resource\":\"notifications\",\"title\":\"\xd8\xb7\xd9\x84\xd8\xa8 \xd8\xac\xd8\xaf\xd9\x8a\xd8\xaf\"}\r\n\r\n",
        ": keep-alive comment\nid: 42\n\n",
    };
    QByteArray out;
    out.reserve(50 * 1000 * 1000 + 256);
    for (int i = 0; out.size() < 50 * 1000 * 1000; ++i) {
        if (distinctHeartbeats && i % 4 == 0) {
            const int second = i / 4;
            out.append(QByteArrayLiteral("event: heartbeat\ndata: {\"at\":\"2026-03-")
                       + QByteArray::number(5 + second / 86400).rightJustified(2, '0') + 'T'
                       + QByteArray::number(second / 3600 % 24).rightJustified(2, '0') + ':'
                       + QByteArray::number(second / 60 % 60).rightJustified(2, '0') + ':'
                       + QByteArray::number(second % 60).rightJustified(2, '0') + ".000Z\"}\n\n");
        } else {
            out.append(pieces[i % 4]);
        }
    }
    return out;
}

const QByteArray &syntheticStream()
{
    static const QByteArray stream = makeStream(false);
    return stream;
}

const QByteArray &distinctHeartbeatStream()
{
    static const QByteArray stream = makeStream(true);
    return stream;
}

constexpr qsizetype kChunk = 16 * 1024; // about what one network read hands over

void parseStream(benchmark::State &state, const QByteArray &stream)
{
    qint64 records = 0;
    for (auto _ : state) {
        EventStreamParser parser;
        const EventStreamParser::Sink sink = [&records](EventRecord &&r) {
            benchmark::DoNotOptimize(r);
            ++records;
        };
        for (qsizetype at = 0; at < stream.size(); at += kChunk)
            parser.feed(QByteArrayView(stream).sliced(at, qMin(kChunk, stream.size() - at)), sink);
        parser.finish(sink);
        if (parser.status() != EventStreamParser::Status::Ok)
            state.SkipWithError("the synthetic stream did not parse");
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["records"] = benchmark::Counter(double(records) / double(state.iterations()));
}

void memchrLineSplit(benchmark::State &state, const QByteArray &stream)
{
    for (auto _ : state) {
        qint64 lines = 0;
        const char *p = stream.constData();
        const char *end = p + stream.size();
        while (const char *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)))) {
            ++lines;
            p = lf + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}

void BM_EventStreamParse(benchmark::State &state)
{
    parseStream(state, syntheticStream());
}
BENCHMARK(BM_EventStreamParse)->MinWarmUpTime(0.5)->Unit(benchmark::kMillisecond);

void BM_MemchrLineSplit(benchmark::State &state)
{
    memchrLineSplit(state, syntheticStream());
}
BENCHMARK(BM_MemchrLineSplit)->MinWarmUpTime(0.5)->Unit(benchmark::kMillisecond);

void BM_EventStreamParseDistinctHeartbeats(benchmark::State &state)
{
    parseStream(state, distinctHeartbeatStream());
}
BENCHMARK(BM_EventStreamParseDistinctHeartbeats)->MinWarmUpTime(0.5)->Unit(benchmark::kMillisecond);

void BM_MemchrLineSplitDistinctHeartbeats(benchmark::State &state)
{
    memchrLineSplit(state, distinctHeartbeatStream());
}
BENCHMARK(BM_MemchrLineSplitDistinctHeartbeats)->MinWarmUpTime(0.5)->Unit(benchmark::kMillisecond);


QCoro::Task<int> answerAtOnce()
{
    co_return 1;
}

QCoro::Task<void> drive(RequestRateLimiter &limiter, int &sum)
{
    sum += co_await limiter.run(u"orders"_s, [] { return answerAtOnce(); });
}

QCoro::Task<void> driveDirect(int &sum)
{
    sum += co_await answerAtOnce();
}

// The limiter's own cost per request: checks, the four windows and the place, around a
// request that answers at once. The clock moves 600 ms per request, so the window stays
// below its limits, as in use.
void BM_LimiterPerRequest(benchmark::State &state)
{
    ManualClock clock;
    Timings timings;
    RequestRateLimiter limiter(clock, timings);
    int sum = 0;
    for (auto _ : state) {
        clock.advance(600);
        drive(limiter, sum);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_LimiterPerRequest);

void BM_RequestWithoutLimiter(benchmark::State &state)
{
    int sum = 0;
    for (auto _ : state)
        driveDirect(sum);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_RequestWithoutLimiter);

// A small HTTPS server for the end-to-end sharing figure.
struct LoopbackServer {
    QTemporaryDir dir;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    std::atomic<int> reads = 0;

    LoopbackServer()
    {
        const QString d = dir.path();
        auto run = [&](QStringList args) {
            QProcess p;
            p.setWorkingDirectory(d);
            p.start(u"openssl"_s, args);
            p.waitForFinished(60'000);
        };
        QFile ext(d + u"/ext.cnf"_s);
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=IP:127.0.0.1\n");
        ext.close();
        run({u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
             u"-nodes"_s, u"-keyout"_s, u"ca.key"_s, u"-out"_s, u"ca.pem"_s, u"-days"_s, u"2"_s,
             u"-subj"_s, u"/CN=Bench CA"_s, u"-addext"_s, u"basicConstraints=critical,CA:TRUE"_s});
        run({u"req"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s,
             u"-keyout"_s, u"key.pem"_s, u"-out"_s, u"req.csr"_s, u"-subj"_s, u"/CN=127.0.0.1"_s});
        run({u"x509"_s, u"-req"_s, u"-in"_s, u"req.csr"_s, u"-CA"_s, u"ca.pem"_s, u"-CAkey"_s, u"ca.key"_s,
             u"-CAcreateserial"_s, u"-out"_s, u"cert.pem"_s, u"-days"_s, u"2"_s, u"-extfile"_s, u"ext.cnf"_s});
        server = std::make_unique<httplib::SSLServer>(QString(d + u"/cert.pem"_s).toStdString().c_str(),
                                                      QString(d + u"/key.pem"_s).toStdString().c_str());
        server->set_tcp_nodelay(true);
        server->Post(".*", [](const httplib::Request &, httplib::Response &r) {
            r.set_content(R"({"idToken":"id","refreshToken":"r","expiresIn":"360000"})",
                          "application/json");
        });
        server->Get(".*", [this](const httplib::Request &, httplib::Response &r) {
            ++reads;
            std::string rows = R"({"rows":[)";
            for (int i = 0; i < 25; ++i)
                rows += std::string(i ? "," : "") + R"({"id":"o)" + std::to_string(i)
                    + R"(","status":"pending","patientName":"مريض"})";
            rows += R"(],"nextCursor":"c2"})";
            r.set_content(rows, "application/json");
        });
        port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server->listen_after_bind(); });
        while (!server->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer()
    {
        server->stop();
        thread.join();
    }
    QString url() const { return u"https://127.0.0.1:"_s + QString::number(port); }
    QString caFile() const { return dir.path() + u"/ca.pem"_s; }
};

QCoro::Task<void> readInto(RestPharmacyGateway &gateway, int &done)
{
    try {
        const QJsonObject page = co_await gateway.get(u"orders"_s, u"p1"_s);
        benchmark::DoNotOptimize(page);
    } catch (const ApiFailure &) {
    }
    ++done;
}

void waitFor(const int &done, int count)
{
    QEventLoop loop;
    while (done < count)
        loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void sharedReads(benchmark::State &state, int callers)
{
    static LoopbackServer server;
    ManualClock clock;
    DeploymentSettings settings = DeploymentSettings::builtIn();
    settings.backendUrl = server.url() + u"/desktopPharmacyApi"_s;
    settings.identityUrl = server.url() + u"/identity"_s;
    settings.tokenUrl = server.url() + u"/securetoken"_s;
    settings.caFile = server.caFile();
    RestPharmacyGateway gateway(std::make_unique<selvaro::platform::SessionVault>(nullptr),
                                settings, Timings{}, clock);
    int signedIn = 0;
    [](RestPharmacyGateway &g, int &flag) -> QCoro::Task<void> {
        try {
            co_await g.signIn(u"bench@example.com"_s, u"x"_s, false);
        } catch (const ApiFailure &) {
        }
        ++flag;
    }(gateway, signedIn);
    waitFor(signedIn, 1);

    const int before = server.reads;
    for (auto _ : state) {
        clock.advance(1'000); // keeps the limiter's minute below its 120 reads
        int done = 0;
        for (int i = 0; i < callers; ++i)
            readInto(gateway, done);
        waitFor(done, callers);
    }
    state.counters["requests/batch"] =
        benchmark::Counter(double(server.reads - before) / double(state.iterations()));
    state.counters["callers"] = callers;
}

void BM_SharedReads100Callers(benchmark::State &state)
{
    sharedReads(state, 100);
}
BENCHMARK(BM_SharedReads100Callers)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SingleRead(benchmark::State &state)
{
    sharedReads(state, 1);
}
BENCHMARK(BM_SingleRead)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The fan-out alone: 100 waiters on one outcome, resolved with a 25-row page.
QCoro::Task<void> waitOn(std::shared_ptr<SharedOutcome<QJsonObject>> outcome, int &done)
{
    const QJsonObject page = co_await outcome->wait();
    benchmark::DoNotOptimize(page);
    ++done;
}

void BM_SharedOutcomeFanOut100(benchmark::State &state)
{
    QJsonArray rows;
    for (int i = 0; i < 25; ++i)
        rows.append(QJsonObject{{u"id"_s, QString::number(i)}});
    const QJsonObject page{{u"rows"_s, rows}};
    for (auto _ : state) {
        auto outcome = SharedOutcome<QJsonObject>::create();
        int done = 0;
        for (int i = 0; i < 100; ++i)
            waitOn(outcome, done);
        outcome->resolve(page);
        benchmark::DoNotOptimize(done);
    }
}
BENCHMARK(BM_SharedOutcomeFanOut100);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    using selvaro::bench::Ratio;
    return selvaro::bench::runBenchmarksWithRatios(
        argc, argv,
        {Ratio{"event-stream parsing / memchr line split", "BM_EventStreamParse", "BM_MemchrLineSplit",
               Ratio::Goal::SpeedAtLeast, 0.3},
         Ratio{"the same, every heartbeat distinct", "BM_EventStreamParseDistinctHeartbeats",
               "BM_MemchrLineSplitDistinctHeartbeats", Ratio::Goal::SpeedAtLeast, 0.3}});
}
