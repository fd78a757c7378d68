#pragma once

#include "channel/binary_messenger.h"
#include "channel/method_channel.h"
#include "common/alert_tone.h"

#include <QCoroTask>
#include <QString>

namespace selvaro::platform {

// The host's "alert" method: flash the window and, when asked, play one of its two tones.
// The reply is handed back as it came, since what a failure means for the pharmacist depends
// on the code (no output device, unknown tone, no host at all).
class AlertClient
{
public:
    explicit AlertClient(channel::BinaryMessenger *messenger);

    // False when the application runs without a host (tests, screenshots).
    bool hostConnected() const { return m_connected; }
    // sound: play the tone as well as flashing.
    QCoro::Task<channel::Reply> alert(bool sound, AlertTone tone);

private:
    channel::MethodChannel m_channel;
    bool m_connected;
};

} // namespace selvaro::platform
