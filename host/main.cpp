#include "app_entry.h"
#include "channel/method_dispatcher.h"
#include "channel/method_channel.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMainWindow>

#include <cstdio>

namespace {

constexpr char kAppLibraryName[] = "libselvaro_app.so";

int fail(const QString &message)
{
    std::fprintf(stderr, "selvaro_pharmacy: %s\n", message.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    // The data folder sits beside the executable, found from its own path.
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (exeDir.isEmpty())
        return fail(QStringLiteral("cannot read the program's own path"));
    const QString libraryPath = QDir(exeDir).filePath(QStringLiteral("data/") + QLatin1String(kAppLibraryName));
    if (!QFileInfo::exists(libraryPath))
        return fail(QStringLiteral("application logic not found at %1").arg(libraryPath));

    QLibrary library(libraryPath);
    auto entry = reinterpret_cast<selvaro::AppEntryFunction>(library.resolve(selvaro::kAppEntrySymbol));
    if (!entry)
        return fail(QStringLiteral("cannot load the application logic: %1").arg(library.errorString()));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("سلفارو للصيدلي"));
    window.setGeometry(10, 10, 1280, 720);
    window.setMinimumSize(960, 640);

    selvaro::channel::MethodDispatcher dispatcher;
    selvaro::channel::LocalMessenger messenger;
    messenger.setDispatcher(QLatin1String(selvaro::channel::kSessionVaultChannel), &dispatcher);

    selvaro::AppStartup startup{&messenger, arguments, &window};
    window.setCentralWidget(entry(&startup));
    window.show();
    return application.exec();
}
