#include "shell/alert_player.h"

#include "common/json_fields.h"
#include "platform/alert_client.h"
#include "rules/alert_rules.h"
#include "workspace/pharmacy_workspace.h"

#include <QPointer>

namespace selvaro::shell {

using namespace Qt::Literals::StringLiterals;
using workspace::ConnectionPhase;

AlertPlayer::AlertPlayer(workspace::PharmacyWorkspace &workspace, platform::AlertClient &alerts,
                         std::chrono::milliseconds cooldown, Announce announce,
                         std::function<void()> showNotifications, QObject *parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_alerts(alerts)
    , m_announceMessage(std::move(announce))
    , m_showNotifications(std::move(showNotifications))
{
    // Alerts that arrived before the desk was shown never sound.
    m_lastSeenAlert = m_workspace.alertSequence();
    m_cooldown.setSingleShot(true);
    m_cooldown.setInterval(cooldown);
    connect(&m_workspace, &workspace::PharmacyWorkspace::alertsChanged, this, &AlertPlayer::_onAlerts);
    connect(&m_workspace, &workspace::PharmacyWorkspace::phaseChanged, this, &AlertPlayer::_onAlerts);
}

bool AlertPlayer::_online() const
{
    return m_workspace.phase() == ConnectionPhase::online;
}

void AlertPlayer::_onAlerts()
{
    if (!_online()) {
        m_pendingCount = 0;
        return;
    }
    if (m_workspace.alertSequence() == m_lastSeenAlert)
        return;
    m_lastSeenAlert = m_workspace.alertSequence();
    m_pendingCount += m_workspace.newAlertCount();
    if (m_scheduled)
        return;
    m_scheduled = true;
    // After the current frame: every change of this event-loop turn joins one announcement.
    QTimer::singleShot(0, this, &AlertPlayer::_announce);
}

void AlertPlayer::_announce()
{
    m_scheduled = false;
    const int count = m_pendingCount;
    m_pendingCount = 0;
    if (!_online() || count == 0)
        return;
    const auto first = m_workspace.activeAlert();
    const QString title = first ? stringOf(*first, u"title"_s) : QString();
    m_announceMessage(desk::alertAnnouncement(count, title), 0, u"عرض"_s, m_showNotifications);
    play(m_soundOn);
    emit announced(count);
}

bool AlertPlayer::_refused(bool sound) const
{
    return m_playing || (sound && m_cooldown.isActive());
}

QCoro::Task<> AlertPlayer::play(bool sound, bool test)
{
    return _play(sound, test, m_workspace.alertTone());
}

bool AlertPlayer::ringReminder()
{
    if (_refused(m_soundOn))
        return false;
    _play(m_soundOn, false, AlertTone::brand);
    return true;
}

QCoro::Task<> AlertPlayer::_play(bool sound, bool test, AlertTone autoTone)
{
    if (_refused(sound))
        co_return;
    m_playing = true;
    if (sound)
        m_cooldown.start();
    const AlertTone tone = desk::chooseAlertTone(m_tone, test, autoTone);
    QPointer<AlertPlayer> self(this);
    ++m_hostCalls;
    const channel::Reply reply = co_await m_alerts.alert(sound, tone);
    if (!self)
        co_return;
    _afterCall(reply, test);
}

void AlertPlayer::_afterCall(const channel::Reply &reply, bool test)
{
    const bool connected = m_alerts.hostConnected();
    if (desk::alertCallOutcome(reply, connected) == desk::AlertCallOutcome::Played) {
        if (test && _online())
            m_announceMessage(desk::alertTestPlayedMessage(), 4000, {}, {});
    } else {
        m_cooldown.stop();
        if (_online())
            m_announceMessage(desk::alertFailureMessage(reply, connected), 4000, {}, {});
    }
    m_playing = false;
}

} // namespace selvaro::shell
