#pragma once

#include "common/deployment_settings.h"
#include "common/timings.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace selvaro::workspace {

class PharmacyWorkspace;

// ---- rules of the update, without any I/O ----

// Whether a release (its "version" text and "build", when the manifest has one) is newer than
// the running build. `running` is the build's own version text ("1.5.11+20": the numbers, then
// "+" and the build number).
bool isNewerVersion(const QString &version, std::optional<qint64> build);
bool isNewerVersion(const QString &version, std::optional<qint64> build, const QString &running);

// Whether an installer may be downloaded from this address: https only, and one of the
// trusted hosts of the settings; the storage's two download hosts only for the configured
// bucket's paths.
bool isTrustedUpdateUri(const QString &address, const DeploymentSettings &settings);

// The manifest's version as it may appear in a file name ("latest" when it has none).
QString installerVersionTag(const QJsonObject &manifest);
// "Selvaro-Pharmacy-Setup-<version>.msi" (Windows) or "Selvaro-Pharmacy-<version>-Linux.tar.gz".
QString installerFileName(const QJsonObject &manifest);
// The folder installers are written to, one only this user can write: the user's cache folder
// on Linux, the user's own temporary folder under the profile on Windows, whatever TEMP says.
QString updateFolder();
// Creates the folder when missing and answers whether it is safe to put an installer in for
// the helper: a real folder (not a link), owned by this user, that nobody else can write, in a
// parent of this user or the system's that not everybody can rename in (unless it is sticky). A folder of this user with wider rights is
// narrowed to the owner's.
bool prepareUpdateFolder(const QString &folder);

// The Windows helper: waits for the program to end, checks the installer's SHA-256 against
// `fingerprint` once more (with the system's certutil), runs it passively when it matches and
// starts the program again either way. Double quotes are taken out of both paths.
QString buildMsiUpdateHelperScript(const QString &programPath, const QString &installerPath,
                                   qint64 processId, const QString &fingerprint);

// The POSIX helper: waits for the program to end (once a second, 45 checks at most), checks
// the package's SHA-256 against `fingerprint` once more, unpacks it into a new folder beside
// the installation, swaps the two folders by renaming, starts the program from the new folder
// and removes the old folder and itself. When the package's fingerprint differs or it does not
// unpack into an installation holding the program, the old installation is kept and started
// again. `programRelative` is the program's path inside the installation.
QString buildPosixUpdateHelperScript(const QString &installFolder, const QString &programRelative,
                                     const QString &packagePath, qint64 processId,
                                     const QString &fingerprint);

// ---- the texts of the update ----
struct UpdateTexts {
    static const QString untrustedAddress;
    static const QString missingFingerprint;
    static const QString fingerprintMismatch;
    static const QString downloadInterrupted;
    static const QString downloadStalled;
    static const QString downloadCancelled;
    static const QString unsafeFolder;
    static const QString helperFailed;
    // "فشل تحميل التحديث (رمز N)"
    static QString downloadFailed(int status);
};

// Where the running program is installed, for the helper.
struct InstallTarget {
    QString programPath;     // the executable
    QString installFolder;   // the folder the package replaces (Linux)
    qint64 processId = 0;    // the helper waits until this process has ended

    // The running program: its executable, the folder above its bin/ folder, and its process
    // id. The folder is left empty unless it holds the installation marker that
    // `cmake --install` writes (share/selvaro-pharmacy/installation): a program run from its
    // build tree is never replaced.
    static InstallTarget current();
    static const QString markerPath;  // relative to the installation folder
};

// What a download ended with: the installer's path, or the failure's text.
struct DownloadResult {
    QString path;
    QString error;
};

// Downloads and applies installers. Holds only the network manager of the download.
class AutoUpdater
{
public:
    AutoUpdater(const DeploymentSettings &settings, const Timings &timings);

    // Tries "downloadUrl", then "webUrl" (trusted ones only); streams the body to a file
    // beside the installer while hashing it, and puts it in place only when its SHA-256
    // matches. Answers the installer's path; throws UpdateFailure with the last failure.
    QCoro::Task<QString> downloadAndVerifyInstaller(QJsonObject manifest,
                                                    std::function<void(double)> progress);
    // The same, answering the failure instead of throwing it.
    QCoro::Task<DownloadResult> fetchInstaller(QJsonObject manifest,
                                               std::function<void(double)> progress);

    // Ends the download under way, which then fails with downloadCancelled.
    void cancel();

    // Writes the helper beside the installer and starts it, detached; the helper checks the
    // installer against `fingerprint` again before it unpacks it. Answers false (nothing
    // started) when the installer is not in the update folder or the helper could not be
    // written or started; the caller then ends the program.
    bool startHelper(const QString &installer, const QString &fingerprint,
                     const InstallTarget &target) const;

    // The folder installers are written to (updateFolder() by default).
    void setFolder(QString folder) { m_folder = std::move(folder); }
    const QString &folder() const { return m_folder; }

private:
    bool holdsInstaller(const QString &installer) const;
    QCoro::Task<DownloadResult> _downloadOne(QString url, QString target, QString fingerprint,
                                             qint64 manifestSize,
                                             std::function<void(double)> progress);

    const DeploymentSettings &m_settings;
    Timings m_timings;
    QString m_folder;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_current;
    bool m_cancelled = false;
};

// Why a download was not accepted; the message is shown as it stands.
class UpdateFailure : public std::exception
{
public:
    explicit UpdateFailure(QString message) : m_message(std::move(message)), m_bytes(m_message.toUtf8()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_bytes.constData(); }

private:
    QString m_message;
    QByteArray m_bytes;
};

// The application update's behaviour over the workspace's update fields: the release check
// after every successful reconnect, installing and dismissing. Owned by the workspace (its
// child), found again with of().
class UpdateController : public QObject
{
    Q_OBJECT
public:
    UpdateController(PharmacyWorkspace &workspace, const DeploymentSettings &settings,
                     const Timings &timings);
    static UpdateController *of(const PharmacyWorkspace &workspace);

    QCoro::Task<> checkAppUpdate();
    // False when there was nothing to install, an installation is running, or it failed.
    QCoro::Task<bool> installAvailableUpdate();
    void dismissUpdate();

    AutoUpdater &updater() { return m_updater; }
    // The product's download page, opened by the banner when an offer names no address.
    const QString &downloadPage() const { return m_settings.downloadUrl; }
    // What the helper replaces, and how the program ends once it runs (the running program
    // and QCoreApplication::exit(0) unless a test says otherwise).
    void setInstallTarget(InstallTarget target) { m_target = std::move(target); }
    void setQuit(std::function<void()> quit) { m_quit = std::move(quit); }

private:
    PharmacyWorkspace &m_workspace;
    const DeploymentSettings &m_settings;
    AutoUpdater m_updater;
    std::optional<InstallTarget> m_target;
    std::function<void()> m_quit;
};

} // namespace selvaro::workspace
