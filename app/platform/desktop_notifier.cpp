#include "platform/desktop_notifier.h"

namespace selvaro::platform {

QString DesktopNotifier::actionLabel()
{
    return QStringLiteral("عرض الطلب");
}

} // namespace selvaro::platform
