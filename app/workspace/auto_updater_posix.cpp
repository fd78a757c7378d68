// The application update's POSIX side: the package's name, the user's own folder it is written
// to, what the helper replaces, and the helper that checks it again and unpacks it in place of
// the installation.
#include "workspace/auto_updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace selvaro::workspace {

using namespace Qt::StringLiterals;

QString installerFileName(const QJsonObject &manifest)
{
    return u"Selvaro-Pharmacy-"_s + installerVersionTag(manifest) + u"-Linux.tar.gz"_s;
}

QString updateFolder()
{
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        cache = QDir::homePath() + u"/.cache"_s;
    return QDir(cache).filePath(u"selvaro-pharmacy/update"_s);
}

bool prepareUpdateFolder(const QString &folder)
{
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    const QString parent = QFileInfo(absolute).absolutePath();
    // A parent made here is the user's alone too.
    const QByteArray parentPath = QFile::encodeName(parent);
    if (!QDir().mkpath(QFileInfo(parent).absolutePath())
        || (::mkdir(parentPath.constData(), 0700) != 0 && errno != EEXIST))
        return false;
    // The parent may be shared (a sticky folder such as /tmp) but not open to renames by
    // everybody.
    struct stat up;
    if (::stat(parentPath.constData(), &up) != 0 || !S_ISDIR(up.st_mode)
        || (up.st_uid != ::geteuid() && up.st_uid != 0)
        || ((up.st_mode & S_IWOTH) != 0 && (up.st_mode & S_ISVTX) == 0))
        return false;

    const QByteArray path = QFile::encodeName(absolute);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // Opened without following a link, so what is checked is what is used.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat own;
    bool safe = ::fstat(fd, &own) == 0 && S_ISDIR(own.st_mode) && own.st_uid == ::geteuid();
    if (safe && (own.st_mode & 077) != 0)
        safe = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return safe;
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

bool AutoUpdater::startHelper(const QString &installer, const QString &fingerprint,
                              const InstallTarget &target) const
{
    if (target.installFolder.isEmpty() || target.programPath.isEmpty() || !holdsInstaller(installer))
        return false;
    const QString folder = QFileInfo(installer).absolutePath();
    const QString scriptPath = QDir(folder).filePath(u"apply_selvaro_update.sh"_s);
    const QString relative = QDir(target.installFolder).relativeFilePath(target.programPath);
    const QString script = buildPosixUpdateHelperScript(target.installFolder, relative,
                                                        QFileInfo(installer).absoluteFilePath(),
                                                        target.processId, fingerprint);
    QSaveFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0 || !file.commit())
        return false;
    return QProcess::startDetached(u"/bin/sh"_s, {scriptPath}, folder);
}

} // namespace selvaro::workspace
