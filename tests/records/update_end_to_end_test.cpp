// The update end to end on Linux: `cmake --install` writes the program into a temporary
// prefix, the same tree is packed as the release package and published by the local back
// end with a newer version; the program runs from the prefix; accepting the update downloads
// and verifies the package, the helper waits for the program to end, swaps the folders and
// starts the program again from the swapped folder, which answers --version.
#include "platform/session_vault.h"
#include "records_fixture.h"

#include <selvaro/build_settings.h>

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

using namespace selvaro;
using namespace selvaro::test;
using namespace Qt::Literals::StringLiterals;

namespace {

bool run(const QString &program, const QStringList &arguments, QString *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    const bool ok = p.waitForFinished(120'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return ok;
}

bool installInto(const QString &prefix, QString *output)
{
    return run(QStringLiteral(SELVARO_CMAKE),
               {u"--install"_s, QStringLiteral(SELVARO_BUILD_DIR), u"--prefix"_s, prefix}, output);
}

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Processes whose executable is this file, other than the one given.
QList<qint64> processesOf(const QString &executable, qint64 except)
{
    QList<qint64> found;
    const QString wanted = QFileInfo(executable).canonicalFilePath();
    // While the helper swaps the folders the program's path does not exist; an empty path
    // would match every kernel thread (they have no executable).
    if (wanted.isEmpty())
        return found;
    for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == except)
            continue;
        if (QFileInfo(u"/proc/"_s + entry + u"/exe"_s).symLinkTarget() == wanted)
            found.append(pid);
    }
    return found;
}

} // namespace

TEST(UpdateEndToEnd, ThePackageReplacesTheInstallationAndTheProgramStartsAgain)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString base = root.path() + u"/apps 'n' \"things\""_s;
    const QString prefix = base + u"/Selvaro Pharmacy"_s;
    const QString stage = root.path() + u"/stage"_s;
    const QString package = root.path() + u"/Selvaro-Pharmacy-1.5.12-Linux.tar.gz"_s;
    QString output;

    // The installed program, and the next release's tree packed the way CPack packs it: the
    // install tree's contents without a top-level folder.
    ASSERT_TRUE(installInto(prefix, &output)) << qPrintable(output);
    ASSERT_TRUE(installInto(stage, &output)) << qPrintable(output);
    for (const QString &file : {u"bin/selvaro_pharmacy"_s, u"bin/data/libselvaro_app.so"_s,
                                u"bin/data/libselvaro_tones.so"_s,
                                u"share/applications/selvaro-pharmacy.desktop"_s,
                                u"share/icons/hicolor/48x48/apps/selvaro-pharmacy.png"_s,
                                workspace::InstallTarget::markerPath})
        ASSERT_TRUE(QFile::exists(prefix + u"/"_s + file)) << qPrintable(file);
    touch(prefix + u"/share/selvaro-pharmacy/old-release"_s);
    touch(stage + u"/share/selvaro-pharmacy/new-release"_s);
    ASSERT_TRUE(run(u"tar"_s, {u"-czf"_s, package, u"-C"_s, stage, u"."_s}, &output)) << qPrintable(output);

    BackendProcess::Options options;
    options.extraArgs = {u"--installer"_s, package, u"--release-version"_s, u"1.5.12"_s,
                         u"--release-build"_s, u"1"_s};
    BackendProcess backend(options);
    QString error;
    ASSERT_TRUE(backend.start(&error)) << qPrintable(error);
    backend.applyEnvironment();
    const DeploymentSettings settings = DeploymentSettings::fromEnvironment();

    // The program as the pharmacist runs it, from the prefix.
    QProcess program;
    program.setProgram(prefix + u"/bin/selvaro_pharmacy"_s);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start();
    ASSERT_TRUE(program.waitForStarted());
    const qint64 oldPid = program.processId();

    // Accepting the update. The program ending is the test ending that process.
    Timings timings = recordsTimings();
    MemoryVault vault;
    channel::MethodDispatcher dispatcher;
    channel::LocalMessenger messenger;
    vault.install(dispatcher);
    messenger.setDispatcher(QLatin1String(channel::kSessionVaultChannel), &dispatcher);
    api::RestPharmacyGateway gateway(std::make_unique<platform::SessionVault>(&messenger), settings,
                                     timings, SystemClock::instance());
    PharmacyWorkspace ws(gateway, timings, SystemClock::instance());
    auto *updates = new workspace::UpdateController(ws, settings, timings);
    updates->updater().setFolder(root.path() + u"/SelvaroUpdate"_s);
    updates->setInstallTarget({prefix + u"/bin/selvaro_pharmacy"_s, prefix, oldPid});
    bool quit = false;
    updates->setQuit([&] {
        quit = true;
        program.terminate();
    });
    QCoro::waitFor(ws.login(backend.email(), backend.password(), false));
    ASSERT_TRUE(waitUntil([&] { return ws.update().availableUpdate.has_value(); }, 20s));
    EXPECT_EQ(ws.update().availableUpdate->value("version"), "1.5.12");
    ASSERT_TRUE(QCoro::waitFor(updates->installAvailableUpdate())) << qPrintable(ws.update().updateError);
    EXPECT_TRUE(quit);
    ASSERT_TRUE(program.waitForFinished(10'000));

    // The helper swapped the folders and started the new installation's program.
    QList<qint64> started;
    ASSERT_TRUE(waitUntil([&] {
        started = processesOf(prefix + u"/bin/selvaro_pharmacy"_s, oldPid);
        return !started.isEmpty();
    }, 30s)) << "no program started from the swapped folder";
    EXPECT_TRUE(QFile::exists(prefix + u"/share/selvaro-pharmacy/new-release"_s));
    EXPECT_FALSE(QFile::exists(prefix + u"/share/selvaro-pharmacy/old-release"_s));
    ASSERT_TRUE(waitUntil([&] {
        return QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot) == QStringList{u"Selvaro Pharmacy"_s};
    })) << qPrintable(QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot).join(u", "_s));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(root.path() + u"/SelvaroUpdate/apply_selvaro_update.sh"_s); }))
        << "the helper removes itself";
    // Ends what the helper started (only processes running this test's own prefix).
    const auto endStarted = [&] {
        for (qint64 pid : processesOf(prefix + u"/bin/selvaro_pharmacy"_s, 0))
            ::kill(pid_t(pid), SIGTERM);
        return processesOf(prefix + u"/bin/selvaro_pharmacy"_s, 0).isEmpty();
    };
    EXPECT_TRUE(waitUntil(endStarted));

    // The swapped installation's program answers for itself.
    ASSERT_TRUE(run(prefix + u"/bin/selvaro_pharmacy"_s, {u"--version"_s}, &output)) << qPrintable(output);
    EXPECT_EQ(output.trimmed(), QLatin1String(build::programName) + u' ' + QLatin1String(build::versionText));
    EXPECT_TRUE(waitUntil(endStarted));
}
