#pragma once

#include "common/deployment_settings.h"
#include "platform/alert_client.h"
#include "platform/photo_picker.h"
#include "platform/services.h"

namespace selvaro::test {

// The services value the shell builds, over a messenger of the test's own (or none). A suite
// with a back end of its own passes that back end's settings: the program-wide value is read
// from the environment once, for the first suite of the test program.
struct TestServices {
    TestServices(channel::BinaryMessenger *messenger, const Timings &timings, const Clock &clock,
                 const DeploymentSettings &settings = deploymentSettings())
        : alerts(messenger)
        , photos(messenger)
        , services{settings, timings, clock, alerts, photos, true}
    {}

    platform::AlertClient alerts;
    platform::PhotoPicker photos;
    platform::Services services;
};

} // namespace selvaro::test
