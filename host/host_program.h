#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace selvaro::host {

// Where the application logic is expected, under the executable's own folder.
#if defined(Q_OS_WIN)
inline constexpr char kAppLibraryRelativePath[] = "data/selvaro_app.dll";
#else
inline constexpr char kAppLibraryRelativePath[] = "data/libselvaro_app.so";
#endif

// Used by the start-up benchmark only: end the program once the first frame is on screen.
inline constexpr char kExitAfterFirstFrameOption[] = "--exit-after-first-frame";

// Prints versionLine() and ends without a window or the application logic.
inline constexpr char kVersionOption[] = "--version";

// The program's name, a space and its version text, both from the build settings.
QByteArray versionLine();

// The launch arguments after the program path: decoded as UTF-8, or on Windows read from the
// system's UTF-16 command line.
QStringList launchArguments(int argc, char **argv);

// The whole program: the audio self-test when asked for, otherwise the window with the
// application logic inside it until the window is closed. Answers the exit code.
int runHostProgram(int argc, char **argv);

} // namespace selvaro::host
