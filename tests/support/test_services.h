#pragma once

#include "common/deployment_settings.h"
#include "platform/alert_client.h"
#include "platform/photo_picker.h"
#include "platform/services.h"

namespace selvaro::test {

// The services value the shell builds, over a messenger of the test's own (or none).
struct TestServices {
    TestServices(channel::BinaryMessenger *messenger, const Timings &timings, const Clock &clock)
        : alerts(messenger)
        , photos(messenger)
        , services{deploymentSettings(), timings, clock, alerts, photos, true}
    {
    }

    platform::AlertClient alerts;
    platform::PhotoPicker photos;
    platform::Services services;
};

} // namespace selvaro::test
