#pragma once

// One local back end for the suite, a real gateway and workspace signed in to it, and the
// update controller the program builds.
#include "api/rest_pharmacy_gateway.h"
#include "channel/method_channel.h"
#include "channel/method_dispatcher.h"
#include "common/deployment_settings.h"
#include "shell/memory_vault.h"
#include "support/backend_process.h"
#include "support/event_loop.h"
#include "workspace/auto_updater.h"
#include "workspace/pharmacy_workspace.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <memory>

namespace selvaro::test {

using namespace std::chrono_literals;
using workspace::ConnectionPhase;
using workspace::PharmacyWorkspace;

inline Timings recordsTimings()
{
    Timings t;
    t.readRetryDelay = 50ms;
    t.actionTimeout = 5s;
    t.invalidationDelay = 50ms;
    t.streamWatchdogInterval = 200ms;
    t.pollInterval = 1h;
    t.updateHeadTimeout = 5s;
    return t;
}

class RecordsBackend : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        BackendProcess::Options options;
        options.heartbeatSeconds = 1;
        s_backend = new BackendProcess(options);
        QString error;
        if (!s_backend->start(&error)) {
            s_error = error;
            return;
        }
        s_backend->applyEnvironment();
        s_settings = new DeploymentSettings(DeploymentSettings::fromEnvironment());
    }
    static void TearDownTestSuite()
    {
        delete s_backend;
        s_backend = nullptr;
        delete s_settings;
        s_settings = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_error.isEmpty()) << qPrintable(s_error);
        backend().admin("POST", QStringLiteral("faults/clear"));
        vault.install(dispatcher);
        messenger.setDispatcher(QLatin1String(channel::kSessionVaultChannel), &dispatcher);
        gateway = std::make_unique<api::RestPharmacyGateway>(&messenger, settings(), timings,
                                                             SystemClock::instance());
        ws = std::make_unique<PharmacyWorkspace>(*gateway, timings, SystemClock::instance());
        updates = new workspace::UpdateController(*ws, settings(), timings);
        updates->updater().setFolder(updateDir.path());
    }

    void TearDown() override
    {
        backend().admin("POST", QStringLiteral("faults/clear"));
        if (ws) {
            ws->lock();
            waitUntil([&] { return !ws->refreshing() && !ws->sending(); });
            spin(50ms);
        }
        ws.reset();
        gateway.reset();
    }

    void signIn(int account = 0, const QString &pharmacy = {})
    {
        QCoro::waitFor(ws->login(backend().email(account), backend().password(account), false));
        ASSERT_TRUE(waitUntil([&] { return ws->phase() == ConnectionPhase::online; }))
            << qPrintable(ws->errorMessage());
        if (!pharmacy.isEmpty() && ws->pharmacyId() != pharmacy) {
            QCoro::waitFor(ws->reconnect(pharmacy));
            ASSERT_TRUE(waitUntil([&] { return ws->phase() == ConnectionPhase::online; }));
        }
    }

    static BackendProcess &backend() { return *s_backend; }
    static const DeploymentSettings &settings() { return *s_settings; }

    Timings timings = recordsTimings();
    MemoryVault vault;
    channel::MethodDispatcher dispatcher;
    channel::LocalMessenger messenger;
    std::unique_ptr<api::RestPharmacyGateway> gateway;
    std::unique_ptr<PharmacyWorkspace> ws;
    workspace::UpdateController *updates = nullptr;
    QTemporaryDir updateDir;

    static inline BackendProcess *s_backend = nullptr;
    static inline DeploymentSettings *s_settings = nullptr;
    static inline QString s_error;
};

} // namespace selvaro::test
