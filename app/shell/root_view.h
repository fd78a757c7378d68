#pragma once

class QWidget;

namespace selvaro {
struct AppStartup;
}

namespace selvaro::shell {

struct DeskModule;

// The application's root view inside the host window. The desk module is loaded once the
// first frame is on screen, unless it is linked in and given here.
QWidget *createRootView(const AppStartup &startup, const DeskModule *linkedDesk = nullptr);

} // namespace selvaro::shell
