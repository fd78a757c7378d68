#pragma once

class QWidget;

namespace selvaro {
struct AppStartup;
}

namespace selvaro::shell {

// The application's root view inside the host window.
QWidget *createRootView(const AppStartup &startup);

} // namespace selvaro::shell
