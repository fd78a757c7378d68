// Start-up of selvaro_pharmacy:
//   1. the launch arguments, as UTF-8;
//   2. the audio self-test when an argument asks for it (no window, no application logic);
//      otherwise, with --version, the program's name and version on standard output;
//   3. the application logic from data/ beside the executable, found from the executable's
//      own path so the current folder does not matter;
//   4. COM for the window's thread (Windows), then the one window, hidden, with the native channel it owns (the system's font
//      configuration is read on a thread of its own meanwhile, from before step 3, and
//      waited for by the application in step 5 before it first needs a font);
//   5. the application's root view, given the channel and the remaining arguments;
//   6. the window shown once its first frame is ready (then its icon), and the event loop
//      until it closes.
#include "host_program.h"

#include "app_entry.h"
#include "com_apartment.h"
#include "font_warm_up.h"
#include "host_window.h"
#include "self_test.h"
#include "sound.h"

#include <selvaro/build_settings.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLibrary>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#if defined(Q_OS_WIN)
#include <windows.h>

#include <io.h>
#include <shellapi.h>
#endif

namespace selvaro::host {

namespace {

#if defined(Q_OS_WIN)
// A window program has no console of its own. Started from a command prompt, its diagnostics
// go to that prompt's console; under a debugger without one, to a new console. A stream the
// parent redirected (to a file or a pipe) stays where it was sent.
bool goesNowhere(FILE *stream)
{
    const int descriptor = _fileno(stream);
    if (descriptor < 0)
        return true;
    const intptr_t handle = _get_osfhandle(descriptor);
    return handle == -1 || handle == -2;
}

void attachConsole()
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && !(IsDebuggerPresent() && AllocConsole()))
        return;
    FILE *reopened = nullptr;
    if (goesNowhere(stdout) && freopen_s(&reopened, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (goesNowhere(stderr) && freopen_s(&reopened, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
}
#endif

int fail(const QString &message)
{
    std::fprintf(stderr, "selvaro_pharmacy: %s\n", message.toUtf8().constData());
    std::fflush(stderr);
    return 1;
}

void describeProgram()
{
    QCoreApplication::setOrganizationName(QStringLiteral("سلفارو"));
    QCoreApplication::setApplicationName(QStringLiteral("selvaro_pharmacy"));
    QCoreApplication::setApplicationVersion(QLatin1String(build::versionText));
}

// The application icon at every size the resources hold.
QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString path = QStringLiteral(":/icons/app-icon-%1.png").arg(size);
        if (QFile::exists(path))
            icon.addFile(path, QSize(size, size));
    }
    return icon;
}

// Sound outputs are handed back with deleteLater(); once the event loop has ended nothing
// would run those deletions, and Qt Multimedia's own clean-up at exit then trips over the
// outputs still open. They are deleted here, while the application object still exists.
void releaseAudioOutputs()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

QByteArray versionLine()
{
    return QByteArray(build::programName) + ' ' + build::versionText;
}

QStringList launchArguments(int argc, char **argv)
{
    QStringList arguments;
#if defined(Q_OS_WIN)
    // argv holds the arguments in the ANSI code page, which loses letters outside it; the
    // system's own UTF-16 command line keeps them all. Once the application object exists,
    // its list is that command line without the options Qt took for itself.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    if (QCoreApplication::instance()) {
        arguments = QCoreApplication::arguments();
        if (!arguments.isEmpty())
            arguments.removeFirst();
        return arguments;
    }
    int count = 0;
    if (LPWSTR *split = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            arguments.append(QString::fromWCharArray(split[i]));
        LocalFree(split);
    }
#else
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromUtf8(argv[i]));
#endif
    return arguments;
}

namespace {

int runWindow(QApplication &application, int argc, char **argv)
{
    describeProgram();
    QApplication::setLayoutDirection(Qt::RightToLeft);

    // QApplication has taken out its own options; the rest belongs to the application.
    QStringList arguments = launchArguments(argc, argv);
    const bool exitAfterFirstFrame = arguments.removeAll(QLatin1String(kExitAfterFirstFrameOption)) > 0;

    const QString programFolder = QCoreApplication::applicationDirPath();
    if (programFolder.isEmpty())
        return fail(QStringLiteral("cannot read the program's own path"));
    const QString libraryPath = QDir(programFolder).filePath(QLatin1String(kAppLibraryRelativePath));
    if (!QFileInfo(libraryPath).isFile())
        return fail(QStringLiteral("the application logic is missing: %1").arg(libraryPath));

    // Never unloaded: the widgets it creates live until the process ends.
    QLibrary library(libraryPath);
    const auto entry = reinterpret_cast<AppEntryFunction>(library.resolve(kAppEntrySymbol));
    if (!entry)
        return fail(QStringLiteral("cannot load the application logic %1: %2")
                        .arg(libraryPath, library.errorString()));

    HostWindow window;
    // The application waits for the font configuration itself, once it has done what needs
    // no font; whatever it did, the reading is over when the root view is there.
    const AppStartup startup{window.messenger(), arguments, &window, &finishWarmingFontConfiguration};
    QWidget *rootView = entry(&startup);
    finishWarmingFontConfiguration();
    if (!rootView)
        return fail(QStringLiteral("the application logic did not create its view"));
    window.setRootView(rootView);

    // The benchmark times start-up to the first frame: the run ends right there, before
    // anything the frame let wait, and without tearing down (as the minimal Qt program it is
    // compared with does not either).
    if (exitAfterFirstFrame)
        QObject::connect(&window, &HostWindow::firstFrameShown, &application, [] {
            std::fflush(nullptr);
            std::_Exit(0);
        });
    // The icon follows the first frame: reading it makes Qt scan every image-format plug-in,
    // which would otherwise hold up the first frame for nothing the user can see yet.
    QObject::connect(
        &window, &HostWindow::firstFrameShown, &application,
        [] {
            if (const QIcon icon = applicationIcon(); !icon.isNull())
                QApplication::setWindowIcon(icon);
        },
        Qt::QueuedConnection);
    window.showWhenReady();
    return application.exec() == 0 ? 0 : 1;
}

} // namespace

int runHostProgram(int argc, char **argv)
{
    if (const std::optional<QString> reportPath = selfTestReportPath(launchArguments(argc, argv))) {
        QCoreApplication application(argc, argv);
        describeProgram();
        int exitCode = 1;
        {
            TonePlayer player;
            exitCode = runAudioSelfTest(player, *reportPath);
        }
        releaseAudioOutputs();
        return exitCode;
    }

#if defined(Q_OS_WIN)
    attachConsole();
#endif
    if (launchArguments(argc, argv).contains(QLatin1String(kVersionOption))) {
        std::printf("%s\n", versionLine().constData());
        return 0;
    }

    // The window's thread is a single-threaded COM apartment until the application is gone.
    const ComApartment apartment;
    // QApplication sets the C locale from the environment; it is set here first, so the font
    // configuration, read on a thread of its own from now on, never reads it while it changes.
    std::setlocale(LC_ALL, "");
    startWarmingFontConfiguration();
    QApplication application(argc, argv);
    const int exitCode = runWindow(application, argc, argv);
    releaseAudioOutputs();
    return exitCode;
}

} // namespace selvaro::host
