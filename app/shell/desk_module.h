#pragma once

#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace selvaro {
class Clock;
struct Timings;
namespace channel {
class BinaryMessenger;
}
namespace platform {
struct Services;
}
namespace workspace {
class PharmacyWorkspace;
}
} // namespace selvaro

namespace selvaro::shell {

// Everything the sign-in screen does without: the back-end client and the rest of the online
// core (connectivity, the release check), and the desk with every screen in it, which bring
// Qt Network, Qt Charts and Qt Print Support. The shell's start reaches it through this table
// only. On Linux it is a library of its own, data/libselvaro_desk.so, loaded once the first
// frame is on screen, so that frame waits for none of it; on Windows, and in the tests, it is
// linked in (linkedDeskModule).
struct DeskModule {
    // Gives the workspace its gateway to the back end over the host's channel, and the release
    // check it runs after every reconnect.
    void (*connectWorkspace)(workspace::PharmacyWorkspace &workspace,
                             channel::BinaryMessenger *messenger, const Timings &timings,
                             Clock &clock);
    // Starts watching the system's connectivity reports for the workspace; the watcher lives
    // as a child of `owner`.
    void (*watchConnectivity)(workspace::PharmacyWorkspace &workspace, QObject *owner);
    // The desk frame, with the theme it starts in and how it asks to switch the theme.
    QWidget *(*createDesk)(workspace::PharmacyWorkspace &workspace, bool darkMode,
                           std::function<void()> toggleTheme, const platform::Services &services,
                           QWidget *parent);
    void (*setDeskDarkMode)(QWidget *desk, bool darkMode);
    // Empties the desk's own caches of decoded images.
    void (*clearImageCaches)();
};

// The table of the desk linked into this binary (not in the Linux application library).
const DeskModule &linkedDeskModule();

// The desk module's file, which the application library looks for beside itself.
inline constexpr char kDeskModuleFileName[] = "libselvaro_desk.so";
// The symbol it resolves there: const DeskModule *selvaro_desk_module().
inline constexpr char kDeskModuleSymbol[] = "selvaro_desk_module";

// Loads the desk module from beside the application library, once; later calls answer the
// same. nullptr
// when it cannot be loaded, with the file's path in `error` (the system's reason goes to the
// program's diagnostics).
const DeskModule *loadDeskModule(QString *error);

} // namespace selvaro::shell
