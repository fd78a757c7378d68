#include "notification_service.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>

namespace selvaro::test {

namespace {

const QString kName = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

const char kConfig[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

PrivateBus::PrivateBus()
{
    if (!m_dir.isValid())
        return;
    const QString configPath = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(QString::fromLatin1(kConfig).arg(m_dir.path()).toUtf8());
    config.close();
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000))
        return;
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    for (const QString &name : m_names)
        QDBusConnection::disconnectFromBus(name);
    m_daemon.terminate();
    m_daemon.waitForFinished(5000);
}

QDBusConnection PrivateBus::connect(const QString &name) const
{
    const_cast<PrivateBus *>(this)->m_names.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

NotificationService::NotificationService(QDBusConnection connection, QStringList capabilities)
    : m_connection(std::move(connection)), m_capabilities(std::move(capabilities))
{}

NotificationService::~NotificationService()
{
    stop();
}

bool NotificationService::start()
{
    return m_connection.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
           m_connection.registerService(kName);
}

void NotificationService::stop()
{
    m_connection.unregisterService(kName);
    m_connection.unregisterObject(kPath);
}

void NotificationService::invoke(uint id, const QString &actionKey, const QString &activationToken)
{
    if (!activationToken.isEmpty()) {
        QDBusMessage token =
            QDBusMessage::createSignal(kPath, kName, QStringLiteral("ActivationToken"));
        token << id << activationToken;
        m_connection.send(token);
    }
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kName, QStringLiteral("ActionInvoked"));
    signal << id << actionKey;
    m_connection.send(signal);
}

uint NotificationService::Notify(const QString &appName, uint replacesId, const QString &,
                                 const QString &summary, const QString &body,
                                 const QStringList &actions, const QVariantMap &hints, int)
{
    if (failNext > 0) {
        --failNext;
        sendErrorReply(QDBusError::Failed, QStringLiteral("refused"));
        return 0;
    }
    const uint id = replacesId != 0 ? replacesId : m_nextId++;
    calls.append({appName, replacesId, summary, body, actions, hints, id});
    return id;
}

QStringList NotificationService::GetCapabilities()
{
    return m_capabilities;
}

void NotificationService::CloseNotification(uint)
{}

QString NotificationService::GetServerInformation(QString &vendor, QString &version,
                                                  QString &protocolVersion)
{
    vendor = QStringLiteral("test");
    version = QStringLiteral("1");
    protocolVersion = QStringLiteral("1.2");
    return QStringLiteral("test notifications");
}

} // namespace selvaro::test
