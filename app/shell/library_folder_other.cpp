#include "shell/library_folder.h"

#include <QCoreApplication>
#include <QDir>

namespace selvaro::shell {

QString libraryFolder()
{
    // The application library lies in data/ beside the program.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
}

} // namespace selvaro::shell
