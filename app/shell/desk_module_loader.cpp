#include "shell/desk_module.h"

#include "shell/library_folder.h"

#include <QDir>
#include <QLibrary>

namespace selvaro::shell {

const DeskModule *loadDeskModule(QString *error)
{
    static const DeskModule *module = nullptr;
    static QString failure;
    if (!module && failure.isEmpty()) {
        const QString path = QDir(libraryFolder()).filePath(QLatin1String(kDeskModuleFileName));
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
