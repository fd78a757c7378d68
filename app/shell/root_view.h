#pragma once

class QWidget;

namespace selvaro {
struct AppStartup;
}

namespace selvaro::shell {

struct DeskModule;

// The application's root view inside the host window. The desk module is loaded once the
// first frame is on screen, unless it is linked in and given here.
// A launch argument for the start-up benchmark: end the process once the orders list has
// painted its first rows (a remembered session, straight to the live desk).
inline constexpr char kExitWhenDeskLiveOption[] = "--exit-when-desk-live";

QWidget *createRootView(const AppStartup &startup, const DeskModule *linkedDesk = nullptr);

} // namespace selvaro::shell
