#include "platform/desktop_notifier.h"

namespace selvaro::platform {

// Windows has no notifier in the core: the desk shows its notifications as messages of its
// tray icon, which Windows turns into toasts (shell/tray_notifier). Toasts of their own, with
// the "عرض الطلب" button, would need the WinRT toast API and the AppUserModelID that the
// installer registers for the program.
std::unique_ptr<DesktopNotifier> makeSystemNotifier(QObject *)
{
    return nullptr;
}

} // namespace selvaro::platform
