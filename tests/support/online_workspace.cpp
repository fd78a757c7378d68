#include "support/online_workspace.h"

#include "common/clock.h"
#include "platform/session_vault.h"
#include "support/event_loop.h"

#include <QCoroTask>

using namespace std::chrono_literals;

namespace selvaro::test {

using workspace::ConnectionPhase;

OnlineWorkspaceTest::OnlineWorkspaceTest()
{
    timings.readRetryDelay = 50ms;
    timings.actionTimeout = 5s;
    timings.librarySearchDebounce = 20ms;
    timings.pollInterval = 1h; // only the stream and the test start refreshes
}

void OnlineWorkspaceTest::shortenStreamRecovery()
{
    timings.streamWatchdogInterval = 200ms;
    timings.streamReopenAfterFirstFailure = 150ms;
    timings.streamReopenAfterSecondFailure = 300ms;
    timings.serverCooldownMin = 100ms;
    timings.serverCooldownDefault = 200ms;
}

void OnlineWorkspaceTest::SetUp()
{
    BackendSuiteTest::SetUp();
    if (HasFatalFailure())
        return;
    vault.install(dispatcher);
    messenger.setDispatcher(QLatin1String(channel::kSessionVaultChannel), &dispatcher);
    services =
        std::make_unique<TestServices>(&messenger, timings, SystemClock::instance(), settings());
    gateway = std::make_unique<api::RestPharmacyGateway>(
        std::make_unique<platform::SessionVault>(&messenger), settings(), timings,
        SystemClock::instance());
    ws = std::make_unique<workspace::PharmacyWorkspace>(*gateway, timings, SystemClock::instance());
    if (signInOnSetUp)
        signIn();
}

void OnlineWorkspaceTest::TearDown()
{
    BackendSuiteTest::TearDown(); // the faults go first, so that signing out meets none
    if (ws) {
        ws->lock();
        waitUntil([&] { return !ws->refreshing() && !ws->sending(); });
        spin(50ms);
    }
    ws.reset();
    gateway.reset();
    services.reset();
}

void OnlineWorkspaceTest::signIn(int account, const QString &pharmacy)
{
    QCoro::waitFor(ws->login(backend().email(account), backend().password(account), false));
    waitOnline();
    if (!HasFatalFailure() && !pharmacy.isEmpty() && ws->pharmacyId() != pharmacy)
        switchTo(pharmacy);
}

void OnlineWorkspaceTest::switchTo(const QString &pharmacy)
{
    QCoro::waitFor(ws->reconnect(pharmacy));
    waitOnline();
    ASSERT_EQ(ws->pharmacyId(), pharmacy);
}

void OnlineWorkspaceTest::waitOnline()
{
    ASSERT_TRUE(
        waitUntil([&] { return ws->phase() == ConnectionPhase::online && !ws->refreshing(); }, 30s))
        << qPrintable(workspace::phaseName(ws->phase())) << " " << qPrintable(ws->errorMessage());
}

bool OnlineWorkspaceTest::settled()
{
    return waitUntil([&] { return !ws->sending() && !ws->pending(); });
}

} // namespace selvaro::test
