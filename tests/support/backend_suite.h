#pragma once

#include "common/deployment_settings.h"
#include "support/backend_process.h"

#include <gtest/gtest.h>

#include <memory>

namespace selvaro::test {

// One local back end for a whole suite: started before its first test, stopped after its last,
// its connection details in the environment and in settings(). Every test starts and ends with
// the fault switches off; a back end that did not start fails every test of the suite.
//
// A suite that wants other back-end options starts it itself:
//     static void SetUpTestSuite() { startBackend({.extraArgs = {u"--page-size"_s, u"100"_s}}); }
class BackendSuiteTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { startBackend(); }
    static void TearDownTestSuite() { stopBackend(); }
    static void startBackend(BackendProcess::Options options = {});
    static void stopBackend();

    void SetUp() override;
    void TearDown() override;

    // The back end answers the next request to that path with this error (and its own
    // message for the code when none is given).
    static void failNext(const QString &path, int status, const QString &code,
                         const QString &message = {});

    static BackendProcess &backend() { return *s_backend; }
    static const DeploymentSettings &settings() { return *s_settings; }

private:
    static inline std::unique_ptr<BackendProcess> s_backend;
    static inline std::unique_ptr<DeploymentSettings> s_settings;
    static inline QString s_startError;
};

} // namespace selvaro::test
