#include "platform/desktop_notifier.h"
#include "platform/freedesktop_notifier.h"

namespace selvaro::platform {

std::unique_ptr<DesktopNotifier> makeSystemNotifier(QObject *parent)
{
    return std::make_unique<FreedesktopNotifier>(QDBusConnection::sessionBus(), parent);
}

} // namespace selvaro::platform
