// A full load of the six workspace resources from the local back end over HTTPS: what a
// reconnect, a poll or the refresh after every action costs end to end.
#include "api/rest_pharmacy_gateway.h"
#include "channel/method_channel.h"
#include "channel/method_dispatcher.h"
#include "common/deployment_settings.h"
#include "platform/session_vault.h"
#include "support/backend_process.h"
#include "support/event_loop.h"
#include "workspace/pharmacy_workspace.h"


#include <benchmark/benchmark.h>

#include <cstdio>

using namespace std::chrono_literals;
using selvaro::workspace::ConnectionPhase;
using selvaro::workspace::PharmacyWorkspace;

namespace {

struct Session {
    selvaro::test::BackendProcess backend{{QStringLiteral("demo"), 15, 3600,
                                           {QStringLiteral("--reads-per-minute"), QStringLiteral("0")}}};
    selvaro::channel::MethodDispatcher dispatcher;
    selvaro::channel::LocalMessenger messenger;
    selvaro::Timings timings;
    std::unique_ptr<selvaro::api::RestPharmacyGateway> gateway;
    std::unique_ptr<PharmacyWorkspace> ws;
    QString error;

    Session()
    {
        // The client's own request limits would throttle a loop of loads; they are measured
        // elsewhere.
        timings.rateWindow = 1ms;
        timings.pollInterval = 1h;
        for (const QString &m : {QStringLiteral("read"), QStringLiteral("write"), QStringLiteral("clear")})
            dispatcher.addMethod(m, [](const QVariant &, selvaro::channel::PendingReply reply) {
                reply.send(selvaro::channel::Reply::success());
            });
        messenger.setDispatcher(QString::fromLatin1(selvaro::channel::kSessionVaultChannel), &dispatcher);
        if (!backend.start(&error))
            return;
        backend.applyEnvironment();
        gateway = std::make_unique<selvaro::api::RestPharmacyGateway>(
            std::make_unique<selvaro::platform::SessionVault>(&messenger),
            selvaro::DeploymentSettings::fromEnvironment(), timings,
            selvaro::SystemClock::instance());
        ws = std::make_unique<PharmacyWorkspace>(*gateway, timings, selvaro::SystemClock::instance());
        QCoro::waitFor(ws->login(backend.email(), backend.password(), false));
        if (!selvaro::test::waitUntil([&] { return ws->phase() == ConnectionPhase::online; }))
            error = QStringLiteral("not online: ") + ws->errorMessage();
    }
    ~Session()
    {
        if (ws) {
            ws->lock();
            selvaro::test::waitUntil([&] { return !ws->refreshing(); });
            selvaro::test::spin(100ms);
        }
        ws.reset();
        gateway.reset();
    }
};

void BM_FullLoadFromBackend(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("SELVARO_BACKEND_BIN")) {
        state.SkipWithError("SELVARO_BACKEND_BIN is not set");
        return;
    }
    Session session;
    if (!session.error.isEmpty()) {
        state.SkipWithError(session.error.toUtf8().constData());
        return;
    }
    PharmacyWorkspace &ws = *session.ws;
    for (auto _ : state) {
        QCoro::waitFor(ws.refresh());
        if (ws.phase() != ConnectionPhase::online || !ws.loadError().isEmpty()) {
            state.SkipWithError("the load failed");
            break;
        }
    }
    state.counters["orders"] = double(ws.orders().size());
    state.counters["inventory"] = double(ws.inventory().size());
    state.counters["notifications"] = double(ws.notifications().size());
}
BENCHMARK(BM_FullLoadFromBackend)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

} // namespace
