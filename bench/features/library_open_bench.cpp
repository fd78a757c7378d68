// The library section opened against the local back end: the time from opening the section to
// its first rows painted, with the first page in the catalogue cache (warm) and without it
// (cold); and the GUI thread's longest stall while the cache decodes a page of 200 entries on
// its worker.
#include "api/rest_pharmacy_gateway.h"
#include "channel/method_channel.h"
#include "channel/method_dispatcher.h"
#include "common/deployment_settings.h"
#include "features/medicine_library.h"
#include "platform/alert_client.h"
#include "platform/photo_picker.h"
#include "platform/services.h"
#include "platform/session_vault.h"
#include "support/backend_process.h"
#include "support/event_loop.h"
#include "workspace/catalog_cache_store.h"
#include "workspace/pharmacy_workspace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using selvaro::workspace::ConnectionPhase;

namespace {

struct Session {
    selvaro::test::BackendProcess backend{{u"demo"_s, 15, 3600, {u"--reads-per-minute"_s, u"0"_s}}};
    selvaro::channel::MethodDispatcher dispatcher;
    selvaro::channel::LocalMessenger messenger;
    selvaro::Timings timings;
    selvaro::platform::AlertClient alerts{&messenger};
    selvaro::platform::PhotoPicker photos{&messenger};
    std::unique_ptr<selvaro::platform::Services> services;
    std::unique_ptr<selvaro::api::RestPharmacyGateway> gateway;
    std::unique_ptr<selvaro::workspace::PharmacyWorkspace> ws;
    QTemporaryDir dir;
    selvaro::workspace::CatalogCacheStore *cache = nullptr; // owned by the workspace
    QString error;

    Session()
    {
        timings.rateWindow = 1ms;
        timings.pollInterval = 1h;
        for (const QString &m : {u"read"_s, u"write"_s, u"clear"_s})
            dispatcher.addMethod(m, [](const QVariant &, selvaro::channel::PendingReply reply) {
                reply.send(selvaro::channel::Reply::success());
            });
        messenger.setDispatcher(QString::fromLatin1(selvaro::channel::kSessionVaultChannel),
                                &dispatcher);
        if (!backend.start(&error))
            return;
        backend.applyEnvironment();
        services = std::make_unique<selvaro::platform::Services>(
            selvaro::platform::Services{selvaro::deploymentSettings(), timings,
                                        selvaro::SystemClock::instance(), alerts, photos, true});
        gateway = std::make_unique<selvaro::api::RestPharmacyGateway>(
            std::make_unique<selvaro::platform::SessionVault>(&messenger),
            selvaro::DeploymentSettings::fromEnvironment(), timings,
            selvaro::SystemClock::instance());
        ws = std::make_unique<selvaro::workspace::PharmacyWorkspace>(
            *gateway, timings, selvaro::SystemClock::instance());
        cache = new selvaro::workspace::CatalogCacheStore(false, dir.path(), ws.get());
        QCoro::waitFor(ws->login(backend.email(), backend.password(), false));
        if (!selvaro::test::waitUntil(
                [&] { return ws->phase() == ConnectionPhase::online && !ws->refreshing(); }))
            error = u"not online: "_s + ws->errorMessage();
    }
    ~Session()
    {
        if (ws) {
            ws->lock();
            selvaro::test::waitUntil([&] { return !ws->refreshing(); });
            selvaro::test::spin(100ms);
        }
        ws.reset();
    }
};

std::unique_ptr<Session> g_session; // ended before the application object

Session &session()
{
    if (!g_session)
        g_session = std::make_unique<Session>();
    return *g_session;
}

// Milliseconds from opening the section to its first rows painted.
double openOnce(Session &s, bool warm)
{
    s.ws->setCatalogCache(warm ? s.cache : nullptr);
    QElapsedTimer clock;
    clock.start();
    selvaro::features::MedicineLibrary screen(*s.ws, *s.services);
    screen.resize(1000, 800);
    screen.show();
    double painted = -1;
    QObject::connect(&screen, &selvaro::features::MedicineLibrary::rowsShown, &screen, [&] {
        if (painted < 0) {
            screen.findChild<QListView *>(u"libraryList"_s)->viewport()->repaint();
            painted = double(clock.nsecsElapsed()) / 1e6;
        }
    });
    selvaro::test::waitUntil([&] { return painted >= 0 && !screen.loading(); }, 20s);
    return painted;
}

void BM_LibraryFirstRows(benchmark::State &state)
{
    Session &s = session();
    if (!s.error.isEmpty()) {
        state.SkipWithError(qPrintable(s.error));
        return;
    }
    openOnce(s, true); // fills the cache
    selvaro::test::waitUntil([&] { return QFile::exists(s.cache->cacheFile(u"unified"_s)); });
    // A network answer that takes 150 ms, as over a real link: the warm open paints before it.
    s.backend.admin("POST", u"faults/path"_s,
                    {{u"path"_s, u"catalog"_s}, {u"delayMs"_s, 150}, {u"times"_s, -1}});
    std::vector<double> warm, cold;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            warm.push_back(openOnce(s, true));
            cold.push_back(openOnce(s, false));
        }
    }
    s.backend.admin("POST", u"faults/clear"_s);
    std::sort(warm.begin(), warm.end());
    std::sort(cold.begin(), cold.end());
    const double w = warm[warm.size() / 2], c = cold[cold.size() / 2];
    state.counters["warm_ms"] = w;
    state.counters["cold_ms"] = c;
    std::printf("library opened, first rows painted (median of %zu):\n", warm.size());
    std::printf(
        "  warm cache: %.1f ms (worst %.1f ms; target < 50 ms, before the network answers)\n", w,
        warm.back());
    std::printf("  cold open:  %.1f ms (worst %.1f ms), the catalogue answering in 150 ms\n", c,
                cold.back());
    std::printf("  cold / warm: %.1fx\n", c / std::max(w, 1e-6));
}
BENCHMARK(BM_LibraryFirstRows)->Iterations(1)->Unit(benchmark::kMillisecond);

QCoro::Task<> readOnce(const selvaro::workspace::CatalogCacheStore *store, bool *done)
{
    const QString key = QStringLiteral("unified");
    const auto doc = co_await store->readAsync(key);
    benchmark::DoNotOptimize(doc.has_value());
    *done = true;
}

void BM_CachedPageDecodeStall(benchmark::State &state)
{
    QTemporaryDir dir;
    selvaro::workspace::CatalogCacheStore store(false, dir.path());
    QJsonArray rows;
    for (int i = 0; i < 200; ++i)
        rows.append(QJsonObject{{u"id"_s, u"cat%1"_s.arg(i)},
                                {u"name"_s, u"Panadol Extra %1"_s.arg(i)},
                                {u"nameAr"_s, u"بنادول إكسترا %1"_s.arg(i)},
                                {u"genericName"_s, u"Paracetamol"_s},
                                {u"strength"_s, u"500 mg"_s},
                                {u"dosageForm"_s, u"أقراص"_s},
                                {u"packSize"_s, u"24 قرص"_s},
                                {u"manufacturer"_s, u"GSK"_s},
                                {u"description"_s, QString(u"وصف طويل للصنف "_s).repeated(12)},
                                {u"barcode"_s, u"62210000%1"_s.arg(i)},
                                {u"sellingPrice"_s, 6.5}});
    QCoro::waitFor(store.write(
        u"unified"_s, {{u"rows"_s, rows}, {u"nextCursor"_s, u"200"_s}, {u"count"_s, 12000}}));
    double longest = 0, total = 0;
    int reads = 0;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer gap;
            double worst = 0;
            QTimer ticker;
            ticker.setInterval(1);
            QObject::connect(&ticker, &QTimer::timeout, [&] {
                worst = std::max(worst, double(gap.nsecsElapsed()) / 1e6);
                gap.restart();
            });
            bool done = false;
            QElapsedTimer whole;
            whole.start();
            gap.start();
            ticker.start();
            readOnce(&store, &done);
            selvaro::test::waitUntil([&] { return done; }, 10s);
            ticker.stop();
            total += double(whole.nsecsElapsed()) / 1e6;
            ++reads;
            longest = std::max(longest, worst);
        }
    }
    state.counters["stall_ms"] = longest;
    std::printf("cached page of 200 entries read and decoded: %.1f ms each on average;\n",
                total / reads);
    std::printf("  the GUI thread's longest stall meanwhile: %.2f ms (target < 8 ms)\n", longest);
}
BENCHMARK(BM_CachedPageDecodeStall)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_session.reset();
    return 0;
}
