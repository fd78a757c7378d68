// The application update's POSIX side: the package's name, where it is written, what the
// helper replaces, and the helper that unpacks it in place of the installation.
#include "workspace/auto_updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

namespace selvaro::workspace {

using namespace Qt::StringLiterals;

QString installerFileName(const QJsonObject &manifest)
{
    return u"Selvaro-Pharmacy-"_s + installerVersionTag(manifest) + u"-Linux.tar.gz"_s;
}

QString updateFolder()
{
    return QDir(QDir::tempPath()).filePath(u"SelvaroUpdate"_s);
}

InstallTarget InstallTarget::current()
{
    InstallTarget target;
    target.programPath = QCoreApplication::applicationFilePath();
    QDir folder(QCoreApplication::applicationDirPath());
    if (folder.dirName() == u"bin" && folder.cdUp() && QFile::exists(folder.filePath(markerPath)))
        target.installFolder = folder.absolutePath();
    target.processId = QCoreApplication::applicationPid();
    return target;
}

bool AutoUpdater::startHelper(const QString &installer, const InstallTarget &target) const
{
    if (target.installFolder.isEmpty() || target.programPath.isEmpty())
        return false;
    const QString folder = QFileInfo(installer).absolutePath();
    const QString scriptPath = QDir(folder).filePath(u"apply_selvaro_update.sh"_s);
    const QString relative = QDir(target.installFolder).relativeFilePath(target.programPath);
    const QString script = buildPosixUpdateHelperScript(target.installFolder, relative,
                                                        QFileInfo(installer).absoluteFilePath(),
                                                        target.processId);
    QSaveFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0 || !file.commit())
        return false;
    return QProcess::startDetached(u"/bin/sh"_s, {scriptPath}, folder);
}

} // namespace selvaro::workspace
