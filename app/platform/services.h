#pragma once

namespace selvaro {
struct DeploymentSettings;
struct Timings;
class Clock;
}

namespace selvaro::platform {

class AlertClient;
class DesktopNotifier;
class PhotoPicker;

// Everything a screen may need from the program around it, built once by the shell and handed
// to every screen: the deployment settings, the durations, the clock and the typed clients of
// the host. Screens read nothing from the environment themselves.
struct Services {
    const DeploymentSettings &settings;
    const Timings &timings;
    const Clock &clock;
    AlertClient &alerts;
    PhotoPicker &photos;
    // Under the test runner: the live pill does not pulse and the catalogue cache is off.
    bool testRun = false;
    // The desktop's notifications; none where the program shows none (tests, screenshots).
    DesktopNotifier *notifier = nullptr;
};

} // namespace selvaro::platform
