#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

// A session bus of the test's own (a dbus-daemon child with no services to activate), and a
// desktop notification service on it that records every call and can use a notification's
// action as a pharmacist would.
namespace selvaro::test {

class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    bool started() const { return !m_address.isEmpty(); }
    const QString &address() const { return m_address; }
    // A new connection of its own to the bus under this name.
    QDBusConnection connect(const QString &name) const;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

class NotificationService final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        uint replacesId;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        uint id;
    };

    explicit NotificationService(QDBusConnection connection, QStringList capabilities = {});
    ~NotificationService() override;
    // Takes the service's name on the bus.
    bool start();
    void stop();
    // The pharmacist used an action (ActionInvoked), or the notification went (closed).
    // With a token, ActivationToken comes first, as services of protocol 1.2 send it.
    void invoke(uint id, const QString &actionKey, const QString &activationToken = {});

    QList<Call> calls;
    int failNext = 0; // answer the next Notify calls with an error

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout);
    QStringList GetCapabilities();
    void CloseNotification(uint id);
    QString GetServerInformation(QString &vendor, QString &version, QString &protocolVersion);

private:
    QDBusConnection m_connection;
    QStringList m_capabilities;
    uint m_nextId = 1;
};

} // namespace selvaro::test
