#include "workspace/auto_updater.h"

#include "api/http_transport.h"
#include "common/json_fields.h"
#include "common/sha256.h"
#include "workspace/pharmacy_workspace.h"

#include <selvaro/build_settings.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <QCoroNetworkReply>
#include <QCoroSignal>

#include <algorithm>
#include <memory>

namespace selvaro::workspace {

using namespace Qt::Literals::StringLiterals;

const QString UpdateTexts::untrustedAddress = u"رابط التحديث غير موثوق أو غير متوفر."_s;
const QString UpdateTexts::missingFingerprint = u"بصمة التحقق SHA-256 غير متوفرة للتحديث الآمن."_s;
const QString UpdateTexts::fingerprintMismatch =
    u"فشل التحقق الأمني (SHA-256) لملف التحديث؛ أُلغي التثبيت تلقائياً."_s;
const QString UpdateTexts::downloadInterrupted =
    u"انقطع تنزيل التحديث قبل اكتماله؛ أعد المحاولة."_s;
const QString UpdateTexts::downloadStalled =
    u"توقف تنزيل التحديث دون تقدّم لمدة طويلة؛ أعد المحاولة."_s;
const QString UpdateTexts::downloadCancelled =
    u"أُلغي تنزيل التحديث لانقطاع الاتصال بالخادم؛ أعد المحاولة بعد عودة الاتصال."_s;
const QString UpdateTexts::unsafeFolder =
    u"مجلد تنزيل التحديث غير آمن (يملكه مستخدم آخر أو يمكن لغيرك الكتابة فيه)؛ لم يُنزَّل التحديث."_s;
const QString UpdateTexts::helperFailed = u"تعذر تشغيل أداة تثبيت التحديث."_s;

QString UpdateTexts::downloadFailed(int status)
{
    return u"فشل تحميل التحديث (رمز "_s + QString::number(status) + u")"_s;
}

// ---------------------------------------------------------------------------------------------
// Versions

namespace {

QList<qint64> versionParts(const QString &version)
{
    QList<qint64> parts;
    const QString numbers = version.section(u'+', 0, 0);
    for (const QString &part : numbers.split(u'.')) {
        bool ok = false;
        const qint64 value = part.trimmed().toLongLong(&ok);
        parts.append(ok ? value : 0);
    }
    return parts;
}

std::optional<qint64> buildAfterPlus(const QString &version)
{
    const qsizetype plus = version.lastIndexOf(u'+');
    if (plus < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 value = version.mid(plus + 1).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

bool isNewerVersion(const QString &version, std::optional<qint64> build)
{
    return isNewerVersion(version, build, QString::fromLatin1(build::versionText));
}

bool isNewerVersion(const QString &version, std::optional<qint64> build, const QString &running)
{
    const QList<qint64> release = versionParts(version);
    const QList<qint64> current = versionParts(running);
    const qsizetype length = std::max(release.size(), current.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 a = i < release.size() ? release.at(i) : 0;
        const qint64 b = i < current.size() ? current.at(i) : 0;
        if (a != b)
            return a > b;
    }
    if (!build && version.contains(u'+'))
        build = buildAfterPlus(version);
    const qint64 runningBuild = buildAfterPlus(running).value_or(0);
    return build.has_value() && *build > runningBuild;
}

// ---------------------------------------------------------------------------------------------
// Trusted addresses

bool isTrustedUpdateUri(const QString &address, const DeploymentSettings &settings)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return false;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty())
        return false;
    const QString host = url.host().toLower();
    const QString path = url.path(QUrl::FullyEncoded);
    // "." and ".." segments would let a path leave the bucket once the server resolves them.
    if (url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded) != path)
        return false;
    const QString bucket = settings.storageBucket.trimmed();
    if (!settings.storageHost.isEmpty() && host == settings.storageHost.toLower())
        return !bucket.isEmpty() && path.startsWith(u"/v0/b/"_s + bucket + u"/o/"_s);
    if (!settings.storageDownloadHost.isEmpty() && host == settings.storageDownloadHost.toLower()) {
        return !bucket.isEmpty()
               && (path.startsWith(u"/"_s + bucket + u"/"_s)
                   || path.startsWith(u"/download/storage/v1/b/"_s + bucket + u"/"_s));
    }
    return settings.trustedUpdateHosts.contains(host);
}

// ---------------------------------------------------------------------------------------------
// Files

QString installerVersionTag(const QJsonObject &manifest)
{
    const QJsonValue value = manifest.value(u"version"_s);
    QString version = value.isString() ? value.toString() : u"latest"_s;
    static const QRegularExpression unsafe(u"[^0-9A-Za-z._-]"_s);
    version.remove(unsafe);
    return version;
}

// ---------------------------------------------------------------------------------------------
// Helper scripts

namespace {

// The fingerprint as the helpers compare it: hexadecimal digits in lower case, and nothing at all
// unless it is a whole SHA-256 digest, so a malformed one can never match nor reach a script.
QString digestHex(const QString &fingerprint)
{
    QString sha = fingerprint.trimmed().toLower();
    static const QRegularExpression notHex(u"[^0-9a-f]"_s);
    sha.remove(notHex);
    return sha.size() == 64 ? sha : QString();
}

} // namespace

QString buildMsiUpdateHelperScript(const QString &programPath, const QString &installerPath,
                                   qint64 processId, const QString &fingerprint)
{
    QString app = programPath;
    QString msi = installerPath;
    app.remove(u'"');
    msi.remove(u'"');
    const QString pid = QString::number(processId);
    const QString sha = digestHex(fingerprint);
    const QStringList lines = {
        u"@echo off"_s,
        u"chcp 65001 >nul"_s,
        u"set \"MSI_FILE="_s + msi + u"\""_s,
        u"set \"APP_EXE="_s + app + u"\""_s,
        u"set /a COUNT=0"_s,
        u":wait_loop"_s,
        u"tasklist /FI \"PID eq "_s + pid + u"\" 2>nul | find \""_s + pid + u"\" >nul"_s,
        u"if %ERRORLEVEL%==0 ("_s,
        u"  if %COUNT% GEQ 45 goto run_install"_s,
        u"  set /a COUNT+=1"_s,
        u"  timeout /t 1 /nobreak >nul"_s,
        u"  goto wait_loop"_s,
        u")"_s,
        u":run_install"_s,
        // The installer is checked again right before it runs: certutil prints the digest on a
        // line of its own, which must be the whole expected one (an empty fingerprint never is).
        u"set \"MSI_SHA256="_s + sha + u"\""_s,
        u"if not defined MSI_SHA256 goto restart"_s,
        u"certutil -hashfile \"%MSI_FILE%\" SHA256 2>nul | findstr /i /x /c:\"%MSI_SHA256%\" >nul"_s,
        u"if errorlevel 1 goto restart"_s,
        u"msiexec /i \"%MSI_FILE%\" /passive /norestart"_s,
        u":restart"_s,
        u"if exist \"%APP_EXE%\" start \"\" \"%APP_EXE%\""_s,
        u"del /q \"%~f0\" >nul 2>&1"_s,
    };
    QString script;
    for (const QString &line : lines)
        script += line + u'\n';
    return script;
}

namespace {

// One shell word: inside single quotes nothing is special, and a single quote is written as
// '\'' (close, an escaped quote, open again).
QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(u"'"_s, u"'\\''"_s);
    return u"'"_s + quoted + u"'"_s;
}

} // namespace

QString buildPosixUpdateHelperScript(const QString &installFolder, const QString &programRelative,
                                     const QString &packagePath, qint64 processId,
                                     const QString &fingerprint)
{
    QString folder = installFolder;
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    const QString sha = digestHex(fingerprint);
    const QStringList lines = {
        u"#!/bin/sh"_s,
        u"# Replaces the installation with the verified package once the program has ended."_s,
        u"APP_DIR="_s + shellQuoted(folder),
        u"APP_REL="_s + shellQuoted(programRelative),
        u"PACKAGE="_s + shellQuoted(packagePath),
        u"APP_PID="_s + QString::number(processId),
        u"SHA256="_s + shellQuoted(sha),
        u"NEW_DIR=\"$APP_DIR.update-$APP_PID\""_s,
        u"OLD_DIR=\"$APP_DIR.old-$APP_PID\""_s,
        u"COUNT=0"_s,
        u"while kill -0 \"$APP_PID\" 2>/dev/null; do"_s,
        u"  if [ \"$COUNT\" -ge 45 ]; then break; fi"_s,
        u"  COUNT=$((COUNT + 1))"_s,
        u"  sleep 1"_s,
        u"done"_s,
        u"rm -rf -- \"$NEW_DIR\""_s,
        u"# The package is checked again right before it is unpacked."_s,
        u"SUM=$(sha256sum < \"$PACKAGE\" 2>/dev/null | cut -d ' ' -f 1)"_s,
        u"if [ ${#SHA256} -eq 64 ] && [ \"$SUM\" = \"$SHA256\" ] \\"_s,
        u"    && mkdir -p -- \"$NEW_DIR\" && tar -xzf \"$PACKAGE\" -C \"$NEW_DIR\" \\"_s,
        u"    && [ -f \"$NEW_DIR/$APP_REL\" ] && [ -x \"$NEW_DIR/$APP_REL\" ] \\"_s,
        u"    && mv -- \"$APP_DIR\" \"$OLD_DIR\"; then"_s,
        u"  if mv -- \"$NEW_DIR\" \"$APP_DIR\"; then"_s,
        u"    rm -rf -- \"$OLD_DIR\""_s,
        u"  else"_s,
        u"    mv -- \"$OLD_DIR\" \"$APP_DIR\""_s,
        u"  fi"_s,
        u"fi"_s,
        u"rm -rf -- \"$NEW_DIR\""_s,
        u"cd / && \"$APP_DIR/$APP_REL\" </dev/null >/dev/null 2>&1 &"_s,
        u"rm -f -- \"$0\""_s,
    };
    QString script;
    for (const QString &line : lines)
        script += line + u'\n';
    return script;
}

const QString InstallTarget::markerPath = u"share/selvaro-pharmacy/installation"_s;

// ---------------------------------------------------------------------------------------------
// Download

AutoUpdater::AutoUpdater(const DeploymentSettings &settings, const Timings &timings)
    : m_settings(settings), m_timings(timings), m_folder(updateFolder())
{
}

QCoro::Task<QString> AutoUpdater::downloadAndVerifyInstaller(QJsonObject manifest,
                                                             std::function<void(double)> progress)
{
    const DownloadResult result = co_await fetchInstaller(manifest, progress);
    if (!result.error.isEmpty())
        throw UpdateFailure(result.error);
    co_return result.path;
}

// No exception crosses a suspension point here: every failure is a result.
QCoro::Task<DownloadResult> AutoUpdater::fetchInstaller(QJsonObject manifest,
                                                        std::function<void(double)> progress)
{
    QStringList candidates;
    for (const QString &key : {u"downloadUrl"_s, u"webUrl"_s}) {
        const QString url = stringOf(manifest, key).trimmed();
        if (isTrustedUpdateUri(url, m_settings))
            candidates.append(url);
    }
    if (candidates.isEmpty())
        co_return DownloadResult{{}, UpdateTexts::untrustedAddress};
    const QString fingerprint = stringOf(manifest, u"sha256"_s).trimmed();
    if (fingerprint.isEmpty())
        co_return DownloadResult{{}, UpdateTexts::missingFingerprint};

    // The helper later unpacks what lies there, so nobody else may be able to put it there.
    if (!prepareUpdateFolder(m_folder))
        co_return DownloadResult{{}, UpdateTexts::unsafeFolder};
    m_cancelled = false;
    const QString target = QDir(m_folder).filePath(installerFileName(manifest));
    const qint64 manifestSize = intOf(manifest, u"size"_s, 0);

    DownloadResult result;
    for (const QString &url : candidates) {
        result = co_await _downloadOne(url, target, fingerprint, manifestSize, progress);
        if (result.error.isEmpty() || m_cancelled)
            break;
    }
    co_return result;
}

void AutoUpdater::cancel()
{
    m_cancelled = true;
    if (QNetworkReply *r = m_current.data()) {
        QMetaObject::invokeMethod(
            r, [r] { if (!r->isFinished()) r->abort(); }, Qt::QueuedConnection);
    }
}

QCoro::Task<DownloadResult> AutoUpdater::_downloadOne(QString url, QString target,
                                                      QString fingerprint, qint64 manifestSize,
                                                      std::function<void(double)> progress)
{
    // The body goes to a file beside the installer; only a verified file is renamed to the
    // installer's name, so the helper never finds an unchecked one.
    const QString partial = target + u".part"_s;
    QFile::remove(partial);
    auto file = std::make_unique<QFile>(partial);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        co_return DownloadResult{{}, UpdateTexts::downloadFailed(0)};

    QNetworkRequest request(QUrl(url, QUrl::StrictMode));
    request.setSslConfiguration(api::HttpTransport::makeSslConfiguration(m_settings.caFile));
    // A redirect could lead off the trusted hosts: none is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        m_network.get(request), [](QNetworkReply *r) { r->deleteLater(); });
    reply->setReadBufferSize(1 << 20);
    m_current = reply.get();

    Sha256 hash;
    int status = 0;
    bool headSeen = false;
    bool timedOut = false;
    bool stalled = false;
    bool writeFailed = false;
    qint64 expected = 0;
    qint64 received = 0;
    QTimer headTimer;
    headTimer.setSingleShot(true);
    // Restarted by every piece of the body: a body that makes no progress for this long is
    // given up, whatever its length.
    QTimer stallTimer;
    stallTimer.setSingleShot(true);
    QNetworkReply *r = reply.get();
    // Aborting finishes the reply, which resumes this coroutine: never from inside one of
    // the reply's own signals.
    const auto abortSoon = [r] {
        QMetaObject::invokeMethod(
            r, [r] { if (!r->isFinished()) r->abort(); }, Qt::QueuedConnection);
    };
    QObject::connect(&headTimer, &QTimer::timeout, r, [&] {
        timedOut = true;
        abortSoon();
    });
    QObject::connect(&stallTimer, &QTimer::timeout, r, [&] {
        stalled = true;
        abortSoon();
    });
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&] {
        if (headSeen)
            return;
        headSeen = true;
        headTimer.stop();
        stallTimer.start(m_timings.updateStallTimeout);
        status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200) {
            abortSoon();
            return;
        }
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        expected = length.isValid() ? length.toLongLong() : manifestSize;
    });
    QObject::connect(r, &QNetworkReply::readyRead, r, [&] {
        if (!headSeen || status != 200 || writeFailed)
            return;
        stallTimer.start(m_timings.updateStallTimeout);
        while (r->bytesAvailable() > 0) {
            const QByteArray chunk = r->read(256 * 1024);
            if (chunk.isEmpty())
                break;
            hash.addData(chunk);
            if (file->write(chunk) != chunk.size()) {
                writeFailed = true;
                abortSoon();
                return;
            }
            received += chunk.size();
        }
        if (expected >= 1 && progress)
            progress(std::clamp(double(received) / double(expected), 0.0, 1.0));
    });
    headTimer.start(m_timings.updateHeadTimeout);

    if (!r->isFinished())
        co_await qCoro(r, &QNetworkReply::finished);
    headTimer.stop();
    stallTimer.stop();
    m_current.clear();
    // The handlers above refer to this frame: none may run once it is gone.
    r->disconnect();

    const auto fail = [&](const QString &message) {
        file->close();
        QFile::remove(partial);
        return DownloadResult{{}, message};
    };
    if (m_cancelled)
        co_return fail(UpdateTexts::downloadCancelled);
    if (stalled)
        co_return fail(UpdateTexts::downloadStalled);
    if (headSeen && status != 200)
        co_return fail(UpdateTexts::downloadFailed(status));
    if (timedOut || !headSeen || r->error() != QNetworkReply::NoError || writeFailed)
        co_return fail(status == 0 ? UpdateTexts::downloadFailed(0) : UpdateTexts::downloadInterrupted);

    static const QRegularExpression hex64(u"^[a-f0-9]{64}$"_s);
    const QString wanted = fingerprint.toLower();
    const QString digest = QString::fromLatin1(hash.result().toHex());
    if (!hex64.match(wanted).hasMatch() || digest != wanted)
        co_return fail(UpdateTexts::fingerprintMismatch);
    if (!file->flush() || (file->close(), file->error() != QFileDevice::NoError))
        co_return fail(UpdateTexts::downloadInterrupted);
    QFile::remove(target);
    if (!QFile::rename(partial, target))
        co_return fail(UpdateTexts::downloadInterrupted);
    if (progress)
        progress(1.0);
    co_return DownloadResult{target, {}};
}

bool AutoUpdater::holdsInstaller(const QString &installer) const
{
    // Only a file of the update folder, where nobody else can change it, is handed over.
    return QFileInfo(installer).absolutePath() == QFileInfo(m_folder).absoluteFilePath();
}

// ---------------------------------------------------------------------------------------------
// The workspace's update

UpdateController::UpdateController(PharmacyWorkspace &workspace, const DeploymentSettings &settings,
                                   const Timings &timings)
    : QObject(&workspace), m_workspace(workspace), m_settings(settings), m_updater(settings, timings)
{
    setObjectName(u"updateController"_s);
    workspace.setUpdateCheck([this] { checkAppUpdate(); });
}

UpdateController *UpdateController::of(const PharmacyWorkspace &workspace)
{
    return workspace.findChild<UpdateController *>(QString(), Qt::FindDirectChildrenOnly);
}

QCoro::Task<> UpdateController::checkAppUpdate()
{
    UpdateState state = m_workspace.update();
    const QString pharmacyId = m_workspace.pharmacyId();
    if (state.checkingUpdate || pharmacyId.isEmpty())
        co_return;
    state.checkingUpdate = true;
    m_workspace.setUpdate(state);
    QPointer<UpdateController> self(this);
    std::optional<QJsonObject> found;
    try {
        const QJsonObject manifest = co_await m_workspace.gateway().get(u"app-release"_s, pharmacyId);
        const QString version = stringOf(manifest, u"version"_s).trimmed();
        const QJsonValue build = manifest.value(u"build"_s);
        const std::optional<qint64> number = isInt(build) ? std::optional<qint64>(intOf(build))
                                                          : std::nullopt;
        if (!version.isEmpty() && isNewerVersion(version, number))
            found = manifest;
    } catch (...) {
        // A failed check is silent: the next reconnect asks again.
    }
    if (!self)
        co_return;
    state = m_workspace.update();
    state.checkingUpdate = false;
    if (found) {
        state.availableUpdate = found;
        state.updateDismissed = false;
    }
    m_workspace.setUpdate(state);
}

QCoro::Task<bool> UpdateController::installAvailableUpdate()
{
    UpdateState state = m_workspace.update();
    if (!state.availableUpdate || state.installingUpdate)
        co_return false;
    state.installingUpdate = true;
    state.updateProgress = 0.0;
    state.updateError.clear();
    m_workspace.setUpdate(state);
    const QJsonObject manifest = *state.availableUpdate;
    QPointer<UpdateController> self(this);
    std::function<void(double)> progress = [self](double value) {
        if (!self)
            return;
        UpdateState s = self->m_workspace.update();
        s.updateProgress = value;
        self->m_workspace.setUpdate(s);
    };
    // A lock (the desk is closed) ends the download; the banner is free again once it is back.
    const QMetaObject::Connection onLock =
        connect(&m_workspace, &PharmacyWorkspace::phaseChanged, this, [this] {
            if (m_workspace.phase() != ConnectionPhase::online)
                m_updater.cancel();
        });
    const DownloadResult result = co_await m_updater.fetchInstaller(manifest, progress);
    if (!self)
        co_return false;
    disconnect(onLock);
    QString error = result.error;
    if (error.isEmpty()) {
        const QString fingerprint = stringOf(manifest, u"sha256"_s).trimmed();
        if (m_updater.startHelper(result.path, fingerprint, m_target.value_or(InstallTarget::current()))) {
            if (m_quit)
                m_quit();
            else
                QCoreApplication::exit(0);
            co_return true;
        }
        error = UpdateTexts::helperFailed;
    }
    state = m_workspace.update();
    state.installingUpdate = false;
    state.updateError = error;
    m_workspace.setUpdate(state);
    co_return false;
}

void UpdateController::dismissUpdate()
{
    UpdateState state = m_workspace.update();
    state.updateDismissed = true;
    m_workspace.setUpdate(state);
}

} // namespace selvaro::workspace
