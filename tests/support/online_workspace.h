#pragma once

#include "api/rest_pharmacy_gateway.h"
#include "channel/method_channel.h"
#include "channel/method_dispatcher.h"
#include "common/timings.h"
#include "shell/memory_vault.h"
#include "support/backend_suite.h"
#include "support/test_services.h"
#include "workspace/pharmacy_workspace.h"

#include <memory>

namespace selvaro::test {

// The client's world over the suite's back end: per test a real gateway and workspace, the
// session vault in memory, the services a screen is built with, and the workspace signed in
// as the first demo account and online.
//
// What a fixture may change:
//   - in its constructor: `timings` (already short: quick retries, actions, no polling),
//     `signInOnSetUp = false` for tests that sign in themselves with signIn();
//   - SetUp/TearDown: build its own objects after OnlineWorkspaceTest::SetUp() (return first
//     if HasFatalFailure()), and drop them before OnlineWorkspaceTest::TearDown();
//   - the back end's options: see BackendSuiteTest.
class OnlineWorkspaceTest : public BackendSuiteTest
{
protected:
    OnlineWorkspaceTest();
    void SetUp() override;
    void TearDown() override;

    // Signs in as a demo account (at that pharmacy if one is named) and waits until the
    // workspace is online with nothing refreshing.
    void signIn(int account = 0, const QString &pharmacy = {});
    // Moves to another pharmacy of the account and waits until it is online there.
    void switchTo(const QString &pharmacy);
    // Waits for the workspace's action to settle (sending and pending cleared).
    bool settled();
    // Short stream recovery and server cool-downs, for tests that break the stream or throttle.
    void shortenStreamRecovery();

    Timings timings;
    bool signInOnSetUp = true;
    MemoryVault vault;
    channel::MethodDispatcher dispatcher;
    channel::LocalMessenger messenger;
    std::unique_ptr<TestServices> services;
    std::unique_ptr<api::RestPharmacyGateway> gateway;
    std::unique_ptr<workspace::PharmacyWorkspace> ws;

private:
    void waitOnline();
};

} // namespace selvaro::test
