#include "support/online_workspace.h"

#include "common/deployment_settings.h"
#include "support/event_loop.h"

#include <QCoroTask>

using namespace std::chrono_literals;

namespace selvaro::test {

void OnlineWorkspaceTest::SetUpTestSuite()
{
    s_backend = new BackendProcess();
    QString error;
    if (!s_backend->start(&error)) {
        s_startError = error;
        return;
    }
    s_backend->applyEnvironment();
}

void OnlineWorkspaceTest::TearDownTestSuite()
{
    delete s_backend;
    s_backend = nullptr;
}

void OnlineWorkspaceTest::SetUp()
{
    ASSERT_TRUE(s_startError.isEmpty()) << qPrintable(s_startError);
    backend().admin("POST", QStringLiteral("faults/clear"));
    timings.readRetryDelay = 50ms;
    timings.actionTimeout = 5s;
    timings.librarySearchDebounce = 20ms;
    timings.pollInterval = 1h;
    using channel::PendingReply;
    using channel::Reply;
    for (const char *method : {"read", "write", "clear"}) {
        dispatcher.addMethod(QString::fromLatin1(method),
                             [this, method](const QVariant &arg, PendingReply reply) {
                                 if (QLatin1StringView(method) == QLatin1StringView("write"))
                                     storedSession = arg.toString();
                                 reply.send(Reply::success());
                             });
    }
    messenger.setDispatcher(QString::fromLatin1(channel::kSessionVaultChannel), &dispatcher);
    services = std::make_unique<TestServices>(&messenger, timings, SystemClock::instance());
    gateway = std::make_unique<api::RestPharmacyGateway>(
        &messenger, DeploymentSettings::fromEnvironment(), timings, SystemClock::instance());
    ws = std::make_unique<workspace::PharmacyWorkspace>(*gateway, timings, SystemClock::instance());
    QCoro::waitFor(ws->login(backend().email(), backend().password(), false));
    ASSERT_TRUE(waitUntil([&] {
        return ws->phase() == workspace::ConnectionPhase::online && !ws->refreshing();
    })) << qPrintable(ws->errorMessage());
}

void OnlineWorkspaceTest::TearDown()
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

bool OnlineWorkspaceTest::settled()
{
    return waitUntil([&] { return !ws->sending() && !ws->pending(); });
}

} // namespace selvaro::test
