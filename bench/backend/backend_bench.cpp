// Loopback figures of the local back end, run in-process over HTTPS: requests per second for
// "orders" pages (one reader, and eight at once) and for actions, the time an invalidation takes
// to reach 50 open streams, and how fast "health" and an orders page answer while 1,000 idle
// connections and 300 stream attempts are open, and while 200 slow bodies of one account and
// 1,000 slow heads trickle in.
#include "service.h"
#include "raw_tls.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using selvaro::backend::json;
using selvaro::backend::Options;
using selvaro::backend::Service;

namespace {

// A slow client whose connection the server cut must not end the program on its next write.
[[maybe_unused]] const bool ignoreBrokenPipes = (std::signal(SIGPIPE, SIG_IGN), true);

// One in-process back end with its own data directory, serving on its own thread, plus the sign-in
// token that the benchmarks send. It is shared through backend(), so records that one benchmark
// writes are still there for the next.
struct Running {
    std::string dir;
    std::unique_ptr<Service> service;
    std::thread thread;
    std::string token;
    std::string pharmacy = "ph-shifa";
    std::string ca;
    int port = 0;

    Running()
    {
        char pattern[] = "/tmp/selvaro-bench-XXXXXX";
        // mkdtemp fills in the X characters in place and creates the directory, so the pattern has
        // to be a writable array and runs side by side do not share data.
        dir = mkdtemp(pattern);
        Options o;
        o.dataDir = dir;
        o.seed = "demo";
        o.quiet = true;
        o.printConnection = false;
        o.readsPerMinute = 0;
        o.actionsPerMinute = 0;
        o.heartbeatSeconds = 15;
        o.threads = 160;
        o.streamsPerAccount = 50;   // the fan-out below opens 50 streams of one account
        service = std::make_unique<Service>(o);
        std::string error;
        // The port and the connection details are read only after a successful start. A failure
        // ends the process, because no benchmark here can work without the back end.
        if (!service->start(&error)) {
            std::fprintf(stderr, "bench: back end did not start: %s\n", error.c_str());
            std::exit(1);
        }
        port = service->port();
        ca = dir + "/ca.pem";
        // run() gets a thread of its own so that the constructor can go on and sign in over the
        // network like any client.
        thread = std::thread([this] { service->run(); });
        auto c = client();
        // Tries until a sign-in succeeds, with 50 ms between attempts, so a server thread that is
        // not answering yet costs a short wait. With 100 tries the pauses add up to 5 s at most.
        // Each try reads the account list again and uses its first entry.
        for (int i = 0; i < 100 && token.empty(); ++i) {
            json accounts = service->connectionInfo()["accounts"];
            auto r = c->Post(("/identity/v1/accounts:signInWithPassword?key=" + service->apiKey).c_str(),
                             json{{"email", accounts[0]["email"]}, {"password", accounts[0]["password"]}}.dump(),
                             "application/json");
            if (r && r->status == 200)
                token = json::parse(r->body)["idToken"];
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    ~Running()
    {
        // The order matters: the serving thread must have ended before the database closes under
        // it, and the database must be closed before its directory is deleted.
        service->stop();
        thread.join();
        service->db.close();
        std::filesystem::remove_all(dir);
    }

    // Makes a client that has not connected yet, since the connection and TLS handshake happen on
    // its first request. It checks the server against the CA file in the data directory. Callers
    // that need other timeouts or no keep-alive change them afterwards, as timeUnderLoad does.
    std::unique_ptr<httplib::SSLClient> client() const
    {
        auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
        c->set_ca_cert_path(ca.c_str());
        c->enable_server_certificate_verification(true);
        c->set_keep_alive(true);
        c->set_tcp_nodelay(true);
        c->set_read_timeout(30);
        return c;
    }

    httplib::Headers auth() const { return {{"Authorization", "Bearer " + token}}; }
};

// Starts the back end on the first call and keeps it until the process exits. The benchmarks call
// it before their timed loop, so starting up is not measured.
Running &backend()
{
    static Running running;
    return running;
}

void BM_OrdersFirstPage(benchmark::State &state)
{
    Running &b = backend();
    // One client serves the whole run, so with keep-alive the handshake falls on the first request
    // and the rest time the read alone.
    auto c = b.client();
    const std::string path = "/desktopPharmacyApi/v1/orders?pharmacyId=" + b.pharmacy;
    for (auto _ : state) {
        auto r = c->Get(path.c_str(), b.auth());
        if (!r || r->status != 200)
            state.SkipWithError("orders read failed");
        benchmark::DoNotOptimize(r->body.size());
    }
    // The library divides a rate counter by the elapsed time, here wall time: 2,000 iterations in
    // 4 s show as 500 requests/s.
    state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OrdersFirstPage)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One iteration reads the whole order list from first page to last, passing each page's nextCursor
// to the next request.
void BM_OrdersPageWalk(benchmark::State &state)
{
    Running &b = backend();
    auto c = b.client();
    int64_t pages = 0;
    for (auto _ : state) {
        std::string cursor;
        do {
            std::string path = "/desktopPharmacyApi/v1/orders?pharmacyId=" + b.pharmacy;
            if (!cursor.empty())
                path += "&cursor=" + cursor;
            auto r = c->Get(path.c_str(), b.auth());
            if (!r || r->status != 200) {
                state.SkipWithError("orders page failed");
                break;
            }
            json page = json::parse(r->body);
            // A nextCursor that is not a string, such as null, becomes an empty cursor, and that
            // is what ends the walk.
            cursor = page["nextCursor"].is_string() ? page["nextCursor"].get<std::string>() : "";
            ++pages;
        } while (!cursor.empty());
    }
    // Counts pages, not iterations, because one iteration fetches as many pages as the list has.
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OrdersPageWalk)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_OrdersFirstPageConcurrent(benchmark::State &state)
{
    // Eight readers at once, each on its own kept-alive connection, against one reader above.
    Running &b = backend();
    const std::string path = "/desktopPharmacyApi/v1/orders?pharmacyId=" + b.pharmacy;
    const int clients = 8, each = 25;
    std::vector<std::unique_ptr<httplib::SSLClient>> connections;
    for (int t = 0; t < clients; ++t) {
        connections.push_back(b.client());
        // One untimed request per client opens its connection in advance, so the eight handshakes
        // stay out of the measured part.
        connections.back()->Get(path.c_str(), b.auth());
    }
    // The workers only count failures, and the benchmark state is told after the joins, on the
    // thread that owns it.
    std::atomic<int64_t> failures{0};
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int t = 0; t < clients; ++t) {
            // The index is captured by value because the loop changes it while the threads start.
            // Each thread uses only the client at its own index, so no connection is shared.
            threads.emplace_back([&, t] {
                for (int i = 0; i < each; ++i) {
                    auto r = connections[t]->Get(path.c_str(), b.auth());
                    if (!r || r->status != 200)
                        ++failures;
                }
            });
        }
        for (auto &t : threads)
            t.join();
    }
    if (failures > 0)
        state.SkipWithError("orders read failed");
    state.counters["readers"] = clients;
    // Each iteration makes 8 x 25 = 200 requests, so ten iterations in one second show as 2,000
    // requests/s. Starting and joining the threads is part of the measured time.
    state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations() * clients * each),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OrdersFirstPageConcurrent)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ActionMarkNotificationRead(benchmark::State &state)
{
    Running &b = backend();
    auto c = b.client();
    auto list = c->Get(("/desktopPharmacyApi/v1/notifications?pharmacyId=" + b.pharmacy).c_str(), b.auth());
    // The id is looked up once, so every iteration marks the same notification and the figure is
    // that of repeating the action on one record.
    const std::string id = json::parse(list->body)["rows"][0]["id"];
    const std::string path = "/desktopPharmacyApi/v1/actions/notification-read?pharmacyId=" + b.pharmacy;
    int64_t n = 0;
    for (auto _ : state) {
        // The library may call this function several times to settle the iteration count, and n
        // starts at 0 each time. The random part, which runs on through the process, keeps the
        // request ids of those calls apart.
        const json body = {{"requestId", "bench_" + std::to_string(n++) + "_" + std::to_string(std::rand())},
                           {"notificationId", id}};
        auto r = c->Post(path.c_str(), b.auth(), body.dump(), "application/json");
        if (!r || r->status != 200)
            state.SkipWithError("action failed");
    }
    state.counters["actions/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ActionMarkNotificationRead)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ActionStockEdit(benchmark::State &state)
{
    Running &b = backend();
    auto c = b.client();
    const std::string path = "/desktopPharmacyApi/v1/actions/inventory?pharmacyId=" + b.pharmacy;
    // Creates an item of its own to edit, so the demo's stock records are left as they are. This
    // happens outside the timed loop.
    auto created = c->Post(path.c_str(), b.auth(),
                           json{{"requestId", "bench_create_" + std::to_string(std::rand())},
                                {"medicineName", "Bench Item"}, {"stock", 1}, {"sellingPrice", 2}}.dump(),
                           "application/json");
    const std::string id = json::parse(created->body)["inventoryId"];
    int64_t n = 0;
    for (auto _ : state) {
        // Braced lists are evaluated from left to right, so the request id uses n before n++ in
        // the stock raises it: n = 105 gives bench_edit_105_ and stock 5. The stock runs through 0
        // to 99, so each edit sets a value other than the one before.
        const json body = {{"requestId", "bench_edit_" + std::to_string(n) + "_" + std::to_string(std::rand())},
                           {"inventoryId", id}, {"stock", n++ % 100}};
        auto r = c->Post(path.c_str(), b.auth(), body.dump(), "application/json");
        if (!r || r->status != 200)
            state.SkipWithError("action failed");
    }
    state.counters["actions/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ActionStockEdit)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Fan-out: 50 open streams of one pharmacy; each iteration publishes one invalidation and
// measures until the last stream has received it.
void BM_StreamFanout50(benchmark::State &state)
{
    Running &b = backend();
    constexpr int listeners = 50;
    std::mutex m;
    std::condition_variable cv;
    // The last mark each listener has received, guarded by m. It starts at -1, below the first
    // mark of 1, so nobody counts as served too early.
    std::vector<int64_t> seen(listeners, -1);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    std::atomic<int> open{0};
    for (int i = 0; i < listeners; ++i) {
        threads.emplace_back([&, i] {
            auto c = b.client();
            std::string buffer;
            bool counted = false;
            c->Get(("/desktopPharmacyApi/v1/stream?pharmacyId=" + b.pharmacy).c_str(), b.auth(),
                   [&](const char *data, size_t length) {
                       // A stream counts as open when its first bytes arrive, not when the request
                       // is sent. Publishing before that could miss a listener, and the wait for
                       // its mark would not end.
                       if (!counted) {
                           counted = true;
                           ++open;
                       }
                       buffer.append(data, length);
                       size_t at;
                       // The network may cut the text anywhere, so bytes are gathered until a
                       // whole quoted mark is there. In "bench-12" the digits start 7 characters
                       // in and end at the closing quote, giving 12. If that quote has not
                       // arrived, the loop stops and the next read goes on from the same place.
                       while ((at = buffer.find("\"bench-")) != std::string::npos) {
                           const size_t end = buffer.find('"', at + 7);
                           if (end == std::string::npos)
                               break;
                           const int64_t mark = std::stoll(buffer.substr(at + 7, end - at - 7));
                           buffer.erase(0, end);
                           std::lock_guard guard(m);
                           seen[i] = mark;
                           cv.notify_all();
                       }
                       // Keeps the buffer small on a long run. The last 64 bytes stay because a
                       // mark may have been cut at the end, and even one with 19 digits is only 27
                       // characters long.
                       if (buffer.size() > 4096)
                           buffer.erase(0, buffer.size() - 64);
                       return !stop.load();
                   });
        });
    }
    // Waits until all 50 streams have received something, so that the first timed publish reaches
    // every one of them.
    while (open < listeners)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int64_t mark = 0;
    for (auto _ : state) {
        ++mark;
        const auto start = std::chrono::steady_clock::now();
        b.service->hub.publish(b.pharmacy, "invalidate", {{"resource", "bench-" + std::to_string(mark)}});
        std::unique_lock lock(m);
        // The condition reads the stored marks, so a stream that received its mark before this
        // wait began is not missed. The slowest of the 50 decides the time, and the next mark is
        // published only after all have this one.
        cv.wait(lock, [&] {
            for (int64_t s : seen)
                if (s < mark)
                    return false;
            return true;
        });
        // The time runs from just before publish to the wake-up of this thread, so it includes
        // sending, decryption and the search for the mark in each listener.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Set before the publish below, so a reader woken by that heartbeat already finds the flag and
    // ends its request.
    stop = true;
    // Wake the readers so they notice the stop flag.
    b.service->hub.publish(b.pharmacy, "heartbeat", json::object());
    for (auto &t : threads)
        t.join();
    state.counters["listeners"] = listeners;
}
BENCHMARK(BM_StreamFanout50)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Hostile load: 1,000 TCP connections that never send a byte and 300 stream attempts of one
// account stay open while each iteration times one "health" read and one orders page, each on a
// fresh connection (a desk that connects now). Requests that get no answer within 5 s count as
// failures and are timed at 5 s.
struct Load {
    std::vector<int> idle;
    std::vector<std::thread> streams;
    std::vector<std::shared_ptr<httplib::SSLClient>> streamClients;
    // Streams that got response headers, split into status 200 and all others. An attempt still
    // waiting for an answer is in none of the three. They are atomic because the stream threads
    // raise them.
    std::atomic<int> answered{0}, refused{0}, open{0};
    std::atomic<bool> stop{false};

    explicit Load(Running &b)
    {
        // Plain TCP connects with no TLS handshake after them, so the server holds connections on
        // which nothing arrives. Only descriptors that connected are kept, so the idle list gives
        // the real number even if the system allows fewer than 1,000.
        for (int i = 0; i < 1000; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(b.port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
                idle.push_back(fd);
            else if (fd >= 0)
                ::close(fd);
        }
        const std::string path = "/desktopPharmacyApi/v1/stream?pharmacyId=" + b.pharmacy;
        for (int i = 0; i < 300; ++i) {
            // The client is held both by its thread and by the list, so the destructor can stop it
            // from outside while the thread is still inside Get.
            std::shared_ptr<httplib::SSLClient> c = b.client();
            c->set_read_timeout(60);
            streamClients.push_back(c);
            streams.emplace_back([this, c, path, &b] {
                // The first callback sees the headers and sorts the attempt, the second receives
                // the body and throws it away. Returning false from either ends the request, which
                // is how a stream notices the stop flag.
                c->Get(path.c_str(), b.auth(),
                       [&](const httplib::Response &response) {
                           ++answered;
                           if (response.status == 200) {
                               ++open;
                           } else {
                               ++refused;
                           }
                           return !stop.load();
                       },
                       [&](const char *, size_t) { return !stop.load(); });
            });
        }
        // Give the attempts a moment to arrive (or to queue up behind the idle connections).
        for (int i = 0; i < 100 && answered < 300; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    ~Load()
    {
        // The flag comes first, then stopping the clients breaks off requests that wait for data,
        // and only then can the joins return.
        stop = true;
        for (auto &c : streamClients)
            c->stop();
        for (auto &t : streams)
            t.join();
        for (int fd : idle)
            ::close(fd);
    }
};

Load &load()
{
    // The argument is evaluated first, so the back end is complete before the load is and is
    // destroyed after it. The stream threads use it by reference and need that order. Once made,
    // the load stays until the process exits.
    static Load l(backend());
    return l;
}

// Times one read per iteration, each on a fresh connection (a desk that connects now).
void timeReads(benchmark::State &state, const std::string &path, int pauseMillis = 0)
{
    Running &b = backend();
    std::vector<double> millis;
    int64_t failures = 0;
    for (auto _ : state) {
        auto c = b.client();
        c->set_connection_timeout(5);
        c->set_read_timeout(5);
        c->set_keep_alive(false);
        const auto start = std::chrono::steady_clock::now();
        auto r = c->Get(path.c_str(), b.auth());
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!r || r->status != 200) {
            ++failures;
            millis.push_back(std::max(ms, 5000.0));
        } else {
            millis.push_back(ms);
        }
        state.SetIterationTime(millis.back() / 1000.0);
        if (pauseMillis > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMillis));
    }
    std::sort(millis.begin(), millis.end());
    state.counters["failures"] = static_cast<double>(failures);
    if (!millis.empty()) {
        state.counters["median_ms"] = millis[millis.size() / 2];
        state.counters["max_ms"] = millis.back();
    }
}

void timeUnderLoad(benchmark::State &state, const std::string &path)
{
    Load &l = load();
    timeReads(state, path);
    state.counters["idle_connections"] = static_cast<double>(l.idle.size());
    state.counters["streams_open"] = l.open.load();
    state.counters["streams_refused"] = l.refused.load();
    state.counters["streams_unanswered"] = 300 - l.answered.load();
}

void BM_HealthUnderLoad(benchmark::State &state)
{
    timeUnderLoad(state, "/desktopPharmacyApi/v1/health?pharmacyId=" + backend().pharmacy);
}
// The count is fixed because a failing request can take 5 s or more. Twenty of them bound the run,
// where a count chosen by the library would not be known in advance.
BENCHMARK(BM_HealthUnderLoad)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_OrdersPageUnderLoad(benchmark::State &state)
{
    timeUnderLoad(state, "/desktopPharmacyApi/v1/orders?pharmacyId=" + backend().pharmacy);
}
BENCHMARK(BM_OrdersPageUnderLoad)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Slow clients: 200 connections of one account that send an action's head and then its body
// a byte a second, and 1,000 that send a request head a byte a second. The server keeps at most
// its bounds of them (per account and per address) and closes or refuses the rest, which come
// back a second later, so the bounds are always full while health is timed.
struct SlowLoad {
    struct Client {
        std::unique_ptr<selvaro::test::RawTls> c;
        bool body = false;
    };
    std::vector<std::thread> drivers;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> connects{0}, dropped{0};
    std::atomic<int> bodiesOpen{0}, headsOpen{0};

    explicit SlowLoad(Running &b)
    {
        const std::string q = "?pharmacyId=" + b.pharmacy;
        const std::string bodyHead = selvaro::test::requestHead(
            "POST", "/desktopPharmacyApi/v1/actions/notification-read-all" + q,
            "Authorization: Bearer " + b.token + "\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n");
        const std::string headStart = "GET /desktopPharmacyApi/v1/health" + q + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        constexpr int driverCount = 4;
        for (int d = 0; d < driverCount; ++d) {
            drivers.emplace_back([this, &b, d, bodyHead, headStart] {
                std::vector<Client> clients;
                for (int i = d; i < 1200; i += driverCount)
                    clients.push_back({nullptr, i < 200});
                while (!stop) {
                    const auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                    for (Client &client : clients) {
                        if (stop)
                            break;
                        if (!client.c) {
                            client.c = std::make_unique<selvaro::test::RawTls>(b.port);
                            ++connects;
                            if (!client.c->handshake() || !client.c->send(client.body ? bodyHead + "{" : headStart)) {
                                client.c.reset();
                                continue;
                            }
                            ++(client.body ? bodiesOpen : headsOpen);
                        } else if (!client.c->send("a")) {
                            client.c.reset();
                            ++dropped;
                            --(client.body ? bodiesOpen : headsOpen);
                        }
                    }
                    std::this_thread::sleep_until(next);
                }
            });
        }
        // Every client connected once and sent its first bytes.
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }

    ~SlowLoad()
    {
        stop = true;
        for (auto &t : drivers)
            t.join();
    }
};

void BM_HealthWithSlowClients(benchmark::State &state)
{
    static SlowLoad slow(backend());
    // Spread over about ten seconds, while the clients cut at their bounds keep coming back.
    timeReads(state, "/desktopPharmacyApi/v1/health?pharmacyId=" + backend().pharmacy, 100);
    state.counters["slow_connects"] = static_cast<double>(slow.connects.load());
    state.counters["slow_cut"] = static_cast<double>(slow.dropped.load());
}
BENCHMARK(BM_HealthWithSlowClients)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
