#pragma once

#include "channel/method_channel.h"
#include "common/alert_tone.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace selvaro::platform {
class AlertClient;
}
namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::shell {

// The desk's side of live alerts: it hears the workspace's alert sequence move, joins every
// change of one event-loop turn into one announcement, and asks the host to flash the window
// and play the tone, with the sound switch, the tone choice and the cool-down between tones.
class AlertPlayer final : public QObject
{
    Q_OBJECT
public:
    // announce(text, durationMs, actionText, action): the desk's floating message.
    using Announce = std::function<void(const QString &text, int durationMs,
                                        const QString &actionText, std::function<void()> action)>;

    AlertPlayer(workspace::PharmacyWorkspace &workspace, platform::AlertClient &alerts,
                std::chrono::milliseconds cooldown, Announce announce,
                std::function<void()> showNotifications, QObject *parent = nullptr);

    bool soundOn() const { return m_soundOn; }
    void setSoundOn(bool on) { m_soundOn = on; }
    ToneChoice tone() const { return m_tone; }
    void setTone(ToneChoice tone) { m_tone = tone; }
    bool playing() const { return m_playing; }
    bool cooldownActive() const { return m_cooldown.isActive(); }
    // Number of host "alert" calls made.
    int hostCalls() const { return m_hostCalls; }

    // Plays (or, with sound off, only flashes) an alert through the host.
    QCoro::Task<> play(bool sound, bool test = false);
    // The reminder of waiting orders: rings like an alert, with the sound switch, the chosen
    // tone (automatic gives the tone of orders) and the cool-down. False when the cool-down or a
    // call still out kept it from ringing.
    bool ringReminder();

Q_SIGNALS:
    // One batch of live alerts was announced (count new items), after the message was shown.
    void announced(int count);

private:
    QCoro::Task<> _play(bool sound, bool test, AlertTone autoTone);
    bool _refused(bool sound) const;
    void _onAlerts();
    void _announce();
    void _afterCall(const channel::Reply &reply, bool test);
    bool _online() const;

    workspace::PharmacyWorkspace &m_workspace;
    platform::AlertClient &m_alerts;
    Announce m_announceMessage;
    std::function<void()> m_showNotifications;
    bool m_soundOn = true;
    ToneChoice m_tone = ToneChoice::automatic;
    qint64 m_lastSeenAlert = 0;
    int m_pendingCount = 0;
    bool m_scheduled = false;
    bool m_playing = false;
    QTimer m_cooldown;
    int m_hostCalls = 0;
};

} // namespace selvaro::shell
