#include "platform/desktop_notifier.h"

namespace selvaro::platform {

namespace {

// Windows shows its notifications as toasts through the WinRT toast API, which needs the
// program's AppUserModelID registered by the installer. Until the installer does that, the
// Windows build shows no desktop notification: the banner, the tone, the flashing taskbar
// button and the tray badge still reach the pharmacist.
class NoToastNotifier final : public DesktopNotifier
{
public:
    using DesktopNotifier::DesktopNotifier;
    void show(const DesktopNotice &) override {}
};

} // namespace

std::unique_ptr<DesktopNotifier> makeSystemNotifier(QObject *parent)
{
    return std::make_unique<NoToastNotifier>(parent);
}

} // namespace selvaro::platform
