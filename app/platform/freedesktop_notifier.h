#pragma once

#include "platform/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <optional>

class QDBusPendingCallWatcher;

namespace selvaro::platform {

// Desktop notifications through the notification service of the session bus
// (org.freedesktop.Notifications), which every Linux desktop provides. Every call is
// asynchronous: the interface thread never waits on the bus. Calls are made one after the
// other, so each notification names the one before it in replaces_id. A missing service, an
// error reply or a service that goes away costs nothing and is logged once.
class FreedesktopNotifier final : public DesktopNotifier
{
    Q_OBJECT
public:
    explicit FreedesktopNotifier(QDBusConnection bus, QObject *parent = nullptr);
    // Without a bus yet: notices wait (the newest one) until attach().
    explicit FreedesktopNotifier(QObject *parent = nullptr);
    void attach(QDBusConnection bus);

    void show(const DesktopNotice &notice) override;

    // For the desk's own checks: the id the service gave the notification shown last.
    uint shownId() const { return m_shownId; }

private Q_SLOTS:
    void _onActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message);
    void _onActivationToken(uint id, const QString &token, const QDBusMessage &message);
    void _onClosed(uint id, uint reason, const QDBusMessage &message);

private:
    void _next();
    void _askCapabilities();
    void _sendNotify(const DesktopNotice &notice);
    void _onNotifyReply(QDBusPendingCallWatcher *watcher, const QVariant &context);
    void _logOnce(const QString &what);

    QDBusConnection m_bus;
    bool m_attached = false;
    std::optional<DesktopNotice> m_waiting; // the newest notice not sent yet
    bool m_inFlight = false;
    std::optional<bool> m_bodyMarkup; // unknown until the service has answered
    uint m_shownId = 0;
    QVariant m_shownContext;
    QString m_shownBy;         // the unique bus name of the service that showed it
    QString m_activationToken; // given with the action, for the window to come forward
    bool m_logged = false;
};

} // namespace selvaro::platform
