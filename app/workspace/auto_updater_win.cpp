// The application update's Windows side: the installer's name, the user's own temporary
// folder it is written to, and the command script that hands over to the Windows Installer.
#include "workspace/auto_updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace selvaro::workspace {

using namespace Qt::StringLiterals;

QString installerFileName(const QJsonObject &manifest)
{
    return u"Selvaro-Pharmacy-Setup-"_s + installerVersionTag(manifest) + u".msi"_s;
}

// The user's own temporary folder, <local application data>\Temp, which only that user (and
// administrators) may write: it comes from the user's profile, not from TEMP or TMP, which a
// launcher may point at a folder every user can write (the system's Windows\Temp), where
// another user could swap the installer between its check and the installation.
QString updateFolder()
{
    const QString local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString temporary = local.isEmpty() ? QDir::tempPath() : QDir(local).filePath(u"Temp"_s);
    return QDir::toNativeSeparators(QDir(temporary).filePath(u"SelvaroUpdate"_s));
}

bool prepareUpdateFolder(const QString &folder)
{
    return QDir().mkpath(folder);
}

InstallTarget InstallTarget::current()
{
    InstallTarget target;
    target.programPath = QCoreApplication::applicationFilePath();
    target.processId = QCoreApplication::applicationPid();
    return target;
}

bool AutoUpdater::startHelper(const QString &installer, const QString &fingerprint,
                              const InstallTarget &target) const
{
    if (!holdsInstaller(installer))
        return false;
    const QString folder = QDir::toNativeSeparators(QFileInfo(installer).absolutePath());
    const QString scriptPath = folder + u"\\apply_selvaro_update.cmd"_s;
    const QString script = buildMsiUpdateHelperScript(QDir::toNativeSeparators(target.programPath),
                                                      QDir::toNativeSeparators(installer),
                                                      target.processId, fingerprint);
    QSaveFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0 || !file.commit())
        return false;
    return QProcess::startDetached(u"cmd.exe"_s, {u"/c"_s, scriptPath}, folder);
}

} // namespace selvaro::workspace
