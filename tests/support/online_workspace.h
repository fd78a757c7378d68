#pragma once

#include "api/rest_pharmacy_gateway.h"
#include "channel/method_channel.h"
#include "channel/method_dispatcher.h"
#include "common/clock.h"
#include "common/timings.h"
#include "support/backend_process.h"
#include "support/test_services.h"
#include "workspace/pharmacy_workspace.h"

#include <gtest/gtest.h>

#include <memory>

namespace selvaro::test {

// A screen test's world: one demo back end for the suite, and per test a workspace signed in
// as the first demo account and online, with the services a screen is built with.
class OnlineWorkspaceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static BackendProcess &backend() { return *s_backend; }
    // Waits for the workspace's action to settle (sending and pending cleared).
    bool settled();

    static inline BackendProcess *s_backend = nullptr;
    static inline QString s_startError;

    Timings timings;
    channel::MethodDispatcher dispatcher;
    channel::LocalMessenger messenger;
    std::unique_ptr<TestServices> services;
    std::unique_ptr<api::RestPharmacyGateway> gateway;
    std::unique_ptr<workspace::PharmacyWorkspace> ws;
    std::optional<QString> storedSession;
};

} // namespace selvaro::test
