#include "platform/freedesktop_notifier.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLoggingCategory>

namespace selvaro::platform {

namespace {

Q_LOGGING_CATEGORY(lcNotify, "selvaro.platform.notifications")

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kOpenAction = QStringLiteral("open");
constexpr int kIconSize = 64;

// The "image-data" hint: width, height, row stride, alpha, bits per sample, channels, bytes.
struct IconData {
    QImage image;
};

} // namespace
} // namespace selvaro::platform

Q_DECLARE_METATYPE(selvaro::platform::IconData)

namespace selvaro::platform {

namespace {

QDBusArgument &operator<<(QDBusArgument &argument, const IconData &icon)
{
    const QImage image = icon.image.convertToFormat(QImage::Format_RGBA8888);
    argument.beginStructure();
    argument << image.width() << image.height() << int(image.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char *>(image.constBits()),
                           qsizetype(image.sizeInBytes()));
    argument.endStructure();
    return argument;
}

// Only sent, never read; the meta type system asks for both directions.
const QDBusArgument &operator>>(const QDBusArgument &argument, IconData &)
{
    return argument;
}

QVariantMap hints()
{
    QVariantMap map{{QStringLiteral("category"), QStringLiteral("im.received")},
                    {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}};
    const QString desktopEntry = QGuiApplication::desktopFileName();
    if (!desktopEntry.isEmpty())
        map.insert(QStringLiteral("desktop-entry"), desktopEntry);
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QImage image = QGuiApplication::windowIcon().pixmap(kIconSize).toImage();
        if (!image.isNull())
            map.insert(QStringLiteral("image-data"), QVariant::fromValue(IconData{image}));
    }
    return map;
}

QDBusMessage call(const QString &method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QObject *parent)
    : DesktopNotifier(parent), m_bus(QString())
{
    static const bool registered = [] {
        qDBusRegisterMetaType<IconData>();
        return true;
    }();
    Q_UNUSED(registered);
}

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, QObject *parent)
    : FreedesktopNotifier(parent)
{
    attach(std::move(bus));
}

void FreedesktopNotifier::attach(QDBusConnection bus)
{
    m_attached = true;
    m_bus = std::move(bus);
    if (!m_bus.isConnected()) {
        _logOnce(QStringLiteral("no session bus"));
        m_waiting.reset();
        return;
    }
    // Naming the service here would make Qt ask the bus for its owner and wait for the
    // answer; instead every sender is heard and only the one that showed the notification
    // (the unique name that answered Notify) is believed.
    m_bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(_onActionInvoked(uint, QString, QDBusMessage)));
    m_bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(_onClosed(uint, uint, QDBusMessage)));
    m_bus.connect(QString(), kPath, kInterface, QStringLiteral("ActivationToken"), this,
                  SLOT(_onActivationToken(uint, QString, QDBusMessage)));
    if (!m_inFlight)
        _next();
}

void FreedesktopNotifier::show(const DesktopNotice &notice)
{
    if (m_attached && !m_bus.isConnected()) {
        _logOnce(QStringLiteral("no session bus"));
        return;
    }
    // A notice that arrives while a call is out (or before the bus is reached) waits; only
    // the newest one is kept.
    m_waiting = notice;
    if (m_attached && !m_inFlight)
        _next();
}

void FreedesktopNotifier::_next()
{
    if (!m_waiting)
        return;
    if (!m_bodyMarkup) {
        _askCapabilities();
        return;
    }
    const DesktopNotice notice = *m_waiting;
    m_waiting.reset();
    _sendNotify(notice);
}

void FreedesktopNotifier::_askCapabilities()
{
    m_inFlight = true;
    auto *watcher =
        new QDBusPendingCallWatcher(m_bus.asyncCall(call(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_inFlight = false;
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError()) {
            // No service (yet): this notice is dropped; the next one asks again.
            _logOnce(reply.error().name() + QStringLiteral(": ") + reply.error().message());
            m_waiting.reset();
            return;
        }
        m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        _next();
    });
}

void FreedesktopNotifier::_sendNotify(const DesktopNotice &notice)
{
    QDBusMessage message = call(QStringLiteral("Notify"));
    // A desktop that reads markup in the body would take a patient's "<" or "&" for markup.
    const QString body = *m_bodyMarkup ? notice.body.toHtmlEscaped() : notice.body;
    // Filled in two steps: GCC 12 at -O3 takes the list built inside a conditional for a
    // dangling temporary (-Werror=dangling-pointer) and fails the release build.
    QStringList actions;
    if (notice.withAction)
        actions = QStringList{kOpenAction, actionLabel()};
    message << QStringLiteral("سلفارو") << m_shownId << QString() << notice.summary << body
            << actions << hints() << int(-1);
    m_inFlight = true;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    const QVariant context = notice.withAction ? notice.context : QVariant();
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, context](QDBusPendingCallWatcher *w) { _onNotifyReply(w, context); });
}

void FreedesktopNotifier::_onNotifyReply(QDBusPendingCallWatcher *watcher, const QVariant &context)
{
    watcher->deleteLater();
    m_inFlight = false;
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError()) {
        _logOnce(reply.error().name() + QStringLiteral(": ") + reply.error().message());
        // The service may have gone: learn its capabilities again when it is back.
        m_bodyMarkup.reset();
        m_shownId = 0;
        m_shownContext = {};
        m_shownBy.clear();
    } else {
        m_shownId = reply.value();
        m_shownContext = context;
        m_shownBy = reply.reply().service();
    }
    _next();
}

void FreedesktopNotifier::_onActionInvoked(uint id, const QString &actionKey,
                                           const QDBusMessage &message)
{
    if (id == 0 || id != m_shownId || message.service() != m_shownBy || actionKey != kOpenAction ||
        !m_shownContext.isValid())
        return;
    // On Wayland a window may come forward only with the token the service handed over just
    // before the action; Qt's activation takes it from this variable.
    if (!m_activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", m_activationToken.toUtf8());
    m_activationToken.clear();
    emit actionInvoked(m_shownContext);
}

void FreedesktopNotifier::_onActivationToken(uint id, const QString &token,
                                             const QDBusMessage &message)
{
    if (id != 0 && id == m_shownId && message.service() == m_shownBy)
        m_activationToken = token;
}

void FreedesktopNotifier::_onClosed(uint id, uint reason, const QDBusMessage &message)
{
    Q_UNUSED(reason);
    if (id != m_shownId || message.service() != m_shownBy)
        return;
    // Gone from the screen: the next notification is a new one, and no action can come.
    m_shownId = 0;
    m_shownContext = {};
}

void FreedesktopNotifier::_logOnce(const QString &what)
{
    if (m_logged)
        return;
    m_logged = true;
    qCInfo(lcNotify) << "desktop notifications are not shown:" << what;
}

} // namespace selvaro::platform
