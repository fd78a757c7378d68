#pragma once

#include <QStringList>

class QWidget;

namespace selvaro::channel {
class BinaryMessenger;
}

#if defined(SELVARO_APP_BUILDING) && defined(_WIN32)
#define SELVARO_APP_EXPORT __declspec(dllexport)
#elif defined(SELVARO_APP_BUILDING)
#define SELVARO_APP_EXPORT __attribute__((visibility("default")))
#else
#define SELVARO_APP_EXPORT
#endif

namespace selvaro {

// What the host hands the application logic when it loads it.
struct AppStartup {
    channel::BinaryMessenger *messenger = nullptr; // the host's end of "selvaro/session_vault"
    QStringList arguments;                          // launch arguments after the program path
    QWidget *window = nullptr;                      // the host window the root view lives in
    // Waits until the system's font configuration is read, which the host starts on a thread
    // of its own; the application calls it before it first registers or measures a font, and
    // does what needs none before. None: the configuration is there already.
    void (*awaitFontConfiguration)() = nullptr;
};

// The symbol the host resolves in the library (host_program.h: kAppLibraryRelativePath).
inline constexpr char kAppEntrySymbol[] = "selvaro_app_create";
using AppEntryFunction = QWidget *(*)(const AppStartup *);

} // namespace selvaro

// Builds the application's root view for the host window. Called once, on the UI thread,
// after QApplication exists. The arguments are accepted and ignored by the application.
extern "C" SELVARO_APP_EXPORT QWidget *selvaro_app_create(const selvaro::AppStartup *startup);
