// Loopback figures of the local back end, run in-process over HTTPS: requests per second for
// "orders" pages and for actions, and the time an invalidation takes to reach 50 open streams.
#include "service.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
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
        dir = mkdtemp(pattern);
        Options o;
        o.dataDir = dir;
        o.seed = "demo";
        o.quiet = true;
        o.printConnection = false;
        o.readsPerMinute = 0;
        o.actionsPerMinute = 0;
        o.heartbeatSeconds = 15;
        service = std::make_unique<Service>(o);
        std::string error;
        if (!service->start(&error)) {
            std::fprintf(stderr, "bench: back end did not start: %s\n", error.c_str());
            std::exit(1);
        }
        port = service->port();
        ca = dir + "/ca.pem";
        thread = std::thread([this] { service->run(); });
        auto c = client();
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
        service->stop();
        thread.join();
        service->db.close();
        std::filesystem::remove_all(dir);
    }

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

Running &backend()
{
    static Running running;
    return running;
}

void BM_OrdersFirstPage(benchmark::State &state)
{
    Running &b = backend();
    auto c = b.client();
    const std::string path = "/desktopPharmacyApi/v1/orders?pharmacyId=" + b.pharmacy;
    for (auto _ : state) {
        auto r = c->Get(path.c_str(), b.auth());
        if (!r || r->status != 200)
            state.SkipWithError("orders read failed");
        benchmark::DoNotOptimize(r->body.size());
    }
    state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OrdersFirstPage)->UseRealTime()->Unit(benchmark::kMicrosecond);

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
            cursor = page["nextCursor"].is_string() ? page["nextCursor"].get<std::string>() : "";
            ++pages;
        } while (!cursor.empty());
    }
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OrdersPageWalk)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_OrdersFirstPageConcurrent(benchmark::State &state)
{
    // Eight clients at once, each on its own connection.
    Running &b = backend();
    const std::string path = "/desktopPharmacyApi/v1/orders?pharmacyId=" + b.pharmacy;
    const int clients = 8, each = 25;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int t = 0; t < clients; ++t) {
            threads.emplace_back([&] {
                auto c = b.client();
                for (int i = 0; i < each; ++i)
                    c->Get(path.c_str(), b.auth());
            });
        }
        for (auto &t : threads)
            t.join();
    }
    state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations() * clients * each),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OrdersFirstPageConcurrent)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ActionMarkNotificationRead(benchmark::State &state)
{
    Running &b = backend();
    auto c = b.client();
    auto list = c->Get(("/desktopPharmacyApi/v1/notifications?pharmacyId=" + b.pharmacy).c_str(), b.auth());
    const std::string id = json::parse(list->body)["rows"][0]["id"];
    const std::string path = "/desktopPharmacyApi/v1/actions/notification-read?pharmacyId=" + b.pharmacy;
    int64_t n = 0;
    for (auto _ : state) {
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
    auto created = c->Post(path.c_str(), b.auth(),
                           json{{"requestId", "bench_create_" + std::to_string(std::rand())},
                                {"medicineName", "Bench Item"}, {"stock", 1}, {"sellingPrice", 2}}.dump(),
                           "application/json");
    const std::string id = json::parse(created->body)["inventoryId"];
    int64_t n = 0;
    for (auto _ : state) {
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
                       if (!counted) {
                           counted = true;
                           ++open;
                       }
                       buffer.append(data, length);
                       size_t at;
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
                       if (buffer.size() > 4096)
                           buffer.erase(0, buffer.size() - 64);
                       return !stop.load();
                   });
        });
    }
    while (open < listeners)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int64_t mark = 0;
    for (auto _ : state) {
        ++mark;
        const auto start = std::chrono::steady_clock::now();
        b.service->hub.publish(b.pharmacy, "invalidate", {{"resource", "bench-" + std::to_string(mark)}});
        std::unique_lock lock(m);
        cv.wait(lock, [&] {
            for (int64_t s : seen)
                if (s < mark)
                    return false;
            return true;
        });
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    stop = true;
    // Wake the readers so they notice the stop flag.
    b.service->hub.publish(b.pharmacy, "heartbeat", json::object());
    for (auto &t : threads)
        t.join();
    state.counters["listeners"] = listeners;
}
BENCHMARK(BM_StreamFanout50)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
