#include "shell/desk_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#if __has_include(<dlfcn.h>)
#include <dlfcn.h>
#endif

namespace selvaro::shell {

namespace {

// The folder of the library this code was loaded from: the desk module lies beside it.
QString ownFolder()
{
#if __has_include(<dlfcn.h>)
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&loadDeskModule), &info) != 0 && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
}

} // namespace

const DeskModule *loadDeskModule(QString *error)
{
    static const DeskModule *module = nullptr;
    static QString failure;
    if (!module && failure.isEmpty()) {
        const QString path = QDir(ownFolder()).filePath(QLatin1String(kDeskModuleFileName));
        // Never unloaded: the desk's widgets and the workspace's gateway live until the end.
        QLibrary library(path);
        using Entry = const DeskModule *(*)();
        if (const auto entry = reinterpret_cast<Entry>(library.resolve(kDeskModuleSymbol)))
            module = entry();
        if (!module) {
            failure = path;
            qWarning("desk module: %ls", qUtf16Printable(library.errorString()));
        }
    }
    if (!module && error)
        *error = failure;
    return module;
}

} // namespace selvaro::shell
