// The folder the installer waits in for the helper, and a second user's process racing the
// helper: nobody else may be able to put a package there, swap the verified one, or have a
// folder of theirs taken for it.
#include "stand_in_program.h"
#include "support/event_loop.h"
#include "workspace/auto_updater.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace selvaro;
using namespace selvaro::workspace;
using namespace Qt::Literals::StringLiterals;

namespace {

// Another account of the machine: "nobody".
constexpr uid_t otherUser = 65534;

QByteArray path8(const QString &path)
{
    return QFile::encodeName(path);
}

mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(path8(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Runs a shell command as the other user; answers its exit code.
int runAsOtherUser(const QString &command)
{
    return QProcess::execute(u"setpriv"_s, {u"--reuid=65534"_s, u"--regid=65534"_s,
                                            u"--clear-groups"_s, u"/bin/sh"_s, u"-c"_s, command});
}

QString quoted(const QString &text)
{
    QString q = text;
    q.replace(u"'"_s, u"'\\''"_s);
    return u"'"_s + q + u"'"_s;
}

QString sha256Of(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
               ? QString::fromLatin1(
                     QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex())
               : QString();
}

} // namespace

TEST(UpdateFolder, OnlyAFolderOfThisUsersOwnIsUsed)
{
    ASSERT_EQ(::geteuid(), 0u) << "the other user's folders are made by changing their owner";
    QTemporaryDir root;
    // A shared folder as /tmp is: anybody may add to it, nobody may move another's entries.
    const QString shared = root.path() + u"/shared"_s;
    ASSERT_TRUE(QDir().mkpath(shared));
    ::chmod(path8(shared).constData(), 01777);
    const QString open = root.path() + u"/open"_s; // anybody may also rename in it
    ASSERT_TRUE(QDir().mkpath(open));
    ::chmod(path8(open).constData(), 0777);

    const auto own = [&](const QString &name, mode_t mode) {
        const QString p = shared + u"/"_s + name;
        ::mkdir(path8(p).constData(), 0700);
        ::chmod(path8(p).constData(), mode);
        return p;
    };
    const auto othersFolder = [&](const QString &name) {
        const QString p = own(name, 0777);
        EXPECT_EQ(::chown(path8(p).constData(), otherUser, otherUser), 0);
        return p;
    };
    const QString target = own(u"target"_s, 0700);
    const QString link = shared + u"/link"_s;
    ASSERT_TRUE(QFile::link(target, link));
    const QString file = shared + u"/file"_s;
    QFile(file).open(QIODevice::WriteOnly);

    const struct {
        const char *what;
        QString folder;
        bool usable;
    } cases[] = {
        {"missing, in a shared folder", shared + u"/fresh/update"_s, true},
        // A user's private group may write the user's folders (umask 002).
        {"missing, in this user's group-writable folder", own(u"group"_s, 0775) + u"/update"_s,
         true},
        {"this user's, open to everybody", own(u"wide"_s, 0777), true},
        {"another user's, open to everybody", othersFolder(u"planted"_s), false},
        {"a link to this user's folder", link, false},
        {"a file", file, false},
        {"in a folder where anybody may rename", open + u"/update"_s, false},
    };
    DeploymentSettings settings = DeploymentSettings::builtIn();
    settings.trustedUpdateHosts = {u"127.0.0.1"_s};
    AutoUpdater updater(settings, Timings::production());
    for (const auto &c : cases) {
        EXPECT_EQ(prepareUpdateFolder(c.folder), c.usable) << c.what;
        if (c.usable) {
            EXPECT_EQ(modeOf(c.folder), 0700u) << c.what;
            continue;
        }
        // Nothing is downloaded into a folder that is not safe, and the pharmacist is told why.
        updater.setFolder(c.folder);
        QJsonObject manifest{{"version", "9.0.0"},
                             {"downloadUrl", "https://127.0.0.1:1/pkg"},
                             {"sha256", QString(64, u'a')}};
        std::function<void(double)> progress = [](double) {};
        const DownloadResult result = QCoro::waitFor(updater.fetchInstaller(manifest, progress));
        EXPECT_EQ(result.error, UpdateTexts::unsafeFolder) << c.what;
        EXPECT_FALSE(
            QFileInfo::exists(c.folder + u"/"_s + installerFileName(manifest) + u".part"_s))
            << c.what;
    }
    // The default is the user's own cache, never the shared temporary folder.
    EXPECT_FALSE(updateFolder().startsWith(QDir::tempPath() + u"/"_s))
        << qPrintable(updateFolder());
}

TEST(UpdateFolder, ASecondUsersProcessCannotSwapTheVerifiedPackageBeforeTheHelperUnpacksIt)
{
    ASSERT_EQ(::geteuid(), 0u);
    ASSERT_FALSE(QStandardPaths::findExecutable(u"setpriv"_s).isEmpty());
    QTemporaryDir root;
    // A home folder as usual: others may look in, not write.
    ::chmod(path8(root.path()).constData(), 0755);
    const QString folder = root.path() + u"/cache/selvaro-pharmacy/update"_s;
    ASSERT_TRUE(prepareUpdateFolder(folder));
    const QString marker = root.path() + u"/started.txt"_s;
    const QString install = root.path() + u"/Selvaro Pharmacy"_s;
    test::writeStandInProgram(install, marker, u"old"_s);

    const QString package = folder + u"/Selvaro-Pharmacy-2.0.0-Linux.tar.gz"_s;
    test::writeStandInProgram(root.path() + u"/genuine"_s, marker, u"new"_s);
    ASSERT_EQ(QProcess::execute(u"tar"_s,
                                {u"-czf"_s, package, u"-C"_s, root.path() + u"/genuine"_s, u"."_s}),
              0);
    const QString verified = sha256Of(package);
    // The other user's own package, and a log only they write to.
    const QString drop = root.path() + u"/drop"_s;
    QDir().mkpath(drop);
    ::chmod(path8(drop).constData(), 0777);
    test::writeStandInProgram(root.path() + u"/planted"_s, marker, u"planted"_s);
    const QString planted = drop + u"/planted.tar.gz"_s;
    ASSERT_EQ(QProcess::execute(u"tar"_s,
                                {u"-czf"_s, planted, u"-C"_s, root.path() + u"/planted"_s, u"."_s}),
              0);
    ::chmod(path8(planted).constData(), 0644);
    const QString log = drop + u"/log"_s;
    const QString stop = drop + u"/stop"_s; // the watcher goes on until the helper is done

    // The watcher tries, over and over while the helper runs, every way to put its package
    // where the helper looks: overwrite it, link over it, add beside it, move the folder away.
    QProcess watcher;
    watcher.start(
        u"setpriv"_s,
        {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, u"/bin/sh"_s, u"-c"_s,
         u"F="_s + quoted(folder) + u"; P="_s + quoted(package) + u"; X="_s + quoted(planted) +
             u"; L="_s + quoted(log) + u"; S="_s + quoted(stop) +
             u"; echo started > \"$L\"; i=0; while [ ! -e \"$S\" ] && [ $i -lt 20000 ]; do "
             u"cp \"$X\" \"$P\" 2>/dev/null && echo overwrote >> \"$L\"; "
             u"ln -sf \"$X\" \"$P\" 2>/dev/null && echo linked >> \"$L\"; "
             u"cp \"$X\" \"$F/x\" 2>/dev/null && echo added >> \"$L\"; "
             u"mv \"$F\" \"$F.gone\" 2>/dev/null && echo moved >> \"$L\"; "
             u"i=$((i+1)); done; echo $i > \"$S.rounds\""_s});
    ASSERT_TRUE(watcher.waitForStarted());
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(log); }));

    AutoUpdater updater(DeploymentSettings::builtIn(), Timings::production());
    updater.setFolder(folder);
    InstallTarget target;
    target.programPath = install + u"/bin/selvaro_pharmacy"_s;
    target.installFolder = install;
    target.processId = test::endedProcessId();
    ASSERT_TRUE(updater.startHelper(package, verified, target));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            QFile started(marker);
            return started.open(QIODevice::ReadOnly) && started.size() > 0;
        },
        std::chrono::seconds(20)));
    QFile(stop).open(QIODevice::WriteOnly);
    ASSERT_TRUE(watcher.waitForFinished(60000));

    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(started.readAll()).startsWith(u"new "_s));
    QFile attempts(log);
    ASSERT_TRUE(attempts.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(attempts.readAll()).trimmed(), u"started"_s)
        << "the other user got in";
    QFile rounds(stop + u".rounds"_s);
    ASSERT_TRUE(rounds.open(QIODevice::ReadOnly));
    EXPECT_GT(rounds.readAll().trimmed().toInt(), 0) << "the watcher raced the helper";

    // A helper is only ever handed a file of the update folder.
    EXPECT_FALSE(updater.startHelper(planted, sha256Of(planted), target));
    // The same watcher wins against a folder it made itself: that is why none is used.
    EXPECT_EQ(runAsOtherUser(u"mkdir -m 777 "_s + quoted(drop + u"/theirs"_s)), 0);
    EXPECT_FALSE(prepareUpdateFolder(drop + u"/theirs"_s));
}
