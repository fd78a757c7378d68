#pragma once

// One local back end for the suite, a real gateway and workspace signed in to it, and the
// update controller the program builds.
#include "support/event_loop.h"
#include "support/online_workspace.h"
#include "workspace/auto_updater.h"

#include <QJsonArray>
#include <QTemporaryDir>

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

// Signed in by each test (signIn()), so that the update check runs on signing in.
class RecordsBackend : public OnlineWorkspaceTest
{
protected:
    RecordsBackend()
    {
        timings = recordsTimings();
        signInOnSetUp = false;
    }
    static void SetUpTestSuite()
    {
        BackendProcess::Options options;
        options.heartbeatSeconds = 1;
        startBackend(options);
    }

    void SetUp() override
    {
        OnlineWorkspaceTest::SetUp();
        if (HasFatalFailure())
            return;
        updates = new workspace::UpdateController(*ws, settings(), timings);
        updates->updater().setFolder(updateDir.path());
    }

    workspace::UpdateController *updates = nullptr; // the workspace's child
    QTemporaryDir updateDir;
};

} // namespace selvaro::test
