// The application update's rules: versions, trusted addresses, file names and the two helper
// scripts (the POSIX one run for real on a folder of the test's own).
#include "common/sha256.h"
#include "stand_in_program.h"
#include "support/event_loop.h"
#include "workspace/auto_updater.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <selvaro/build_settings.h>

using namespace selvaro::workspace;
using namespace Qt::Literals::StringLiterals;
using selvaro::test::waitUntil;

// The package's fingerprint: known digests, and the same digest whatever the pieces.
TEST(UpdateFingerprint, Sha256OfKnownTextsAndOfPieces)
{
    EXPECT_EQ(selvaro::Sha256::hash("").toHex(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(selvaro::Sha256::hash("abc").toHex(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    QByteArray large(3 * 1024 * 1024 + 7, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i * 31 % 251);
    selvaro::Sha256 pieces;
    for (qsizetype at = 0; at < large.size(); at += 100003)
        pieces.addData(QByteArrayView(large).sliced(at, std::min<qsizetype>(100003, large.size() - at)));
    EXPECT_EQ(pieces.result(), QCryptographicHash::hash(large, QCryptographicHash::Sha256));
}

TEST(UpdateVersion, AgainstTheRunningBuild)
{
    const QString running = u"1.5.11+20"_s;
    const struct {
        QString version;
        std::optional<qint64> build;
        bool newer;
    } cases[] = {
        {u"1.5.12"_s, std::nullopt, true},
        {u"1.5.11"_s, 21, true},
        {u"1.5.11"_s, 20, false},
        {u"1.5.11"_s, std::nullopt, false},
        {u"1.5.11+21"_s, std::nullopt, true},
        {u"1.5.11+20"_s, std::nullopt, false},
        {u"1.5.11+abc"_s, std::nullopt, false},
        {u"1.6"_s, std::nullopt, true},
        {u"1.5.10.9"_s, std::nullopt, false},
        {u"v2"_s, std::nullopt, false},
        {u"1.6.0 rc/2"_s, std::nullopt, true},
        {u" 1 . 5 . 12 "_s, std::nullopt, true},
        {u"1.5.11.0"_s, std::nullopt, false},
        {u"2"_s, std::nullopt, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isNewerVersion(c.version, c.build, running), c.newer) << qPrintable(c.version);
    // The build's own version is never newer than itself.
    EXPECT_FALSE(isNewerVersion(QString::fromLatin1(selvaro::build::versionNumber),
                                selvaro::build::buildNumber));
    EXPECT_FALSE(isNewerVersion(QString::fromLatin1(selvaro::build::versionNumber), std::nullopt));
}

TEST(UpdateAddress, TrustedHostsAndBucket)
{
    selvaro::DeploymentSettings s;
    s.storageHost = u"objects.example"_s;
    s.storageDownloadHost = u"files.example"_s;
    s.storageBucket = u"proj.appspot.com"_s;
    s.trustedUpdateHosts = {u"selvaro.example"_s, u"www.selvaro.example"_s, u"proj.web.example"_s};
    const struct {
        QString address;
        bool trusted;
    } cases[] = {
        {u"https://selvaro.example/download/setup.msi"_s, true},
        {u"https://WWW.Selvaro.example/any/path"_s, true},
        {u"https://proj.web.example:8443/x"_s, true},
        {u"http://selvaro.example/setup.msi"_s, false},
        {u"ftp://selvaro.example/setup.msi"_s, false},
        {u"https://evil.example/setup.msi"_s, false},
        {u"https://selvaro.example.evil.example/x"_s, false},
        {u"https://selvaro.example@evil.example/x"_s, false},
        {u""_s, false},
        {u"not an address"_s, false},
        {u"https://objects.example/v0/b/proj.appspot.com/o/releases%2Fsetup.msi?alt=media"_s, true},
        {u"https://objects.example/v0/b/other.appspot.com/o/releases%2Fsetup.msi"_s, false},
        {u"https://objects.example/v0/b/proj.appspot.com.evil/o/x"_s, false},
        {u"https://objects.example/v0/b/proj.appspot.com/o/../../other/o/x"_s, false},
        {u"https://objects.example/releases/setup.msi"_s, false},
        {u"https://files.example/proj.appspot.com/releases/setup.msi"_s, true},
        {u"https://files.example/download/storage/v1/b/proj.appspot.com/o/setup.msi"_s, true},
        {u"https://files.example/other.appspot.com/setup.msi"_s, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isTrustedUpdateUri(c.address, s), c.trusted) << qPrintable(c.address);
}

TEST(UpdateFiles, InstallerNameKeepsSafeCharactersOnly)
{
    EXPECT_EQ(installerVersionTag(QJsonObject{{"version", "1.6.0 rc/2"}}), u"1.6.0rc2"_s);
    EXPECT_EQ(installerVersionTag(QJsonObject{{"version", "../../x;y"}}), u"....xy"_s);
    EXPECT_EQ(installerVersionTag(QJsonObject{}), u"latest"_s);
#ifdef Q_OS_WIN
    EXPECT_EQ(installerFileName(QJsonObject{{"version", "1.5.12"}}), u"Selvaro-Pharmacy-Setup-1.5.12.msi"_s);
#else
    EXPECT_EQ(installerFileName(QJsonObject{{"version", "1.5.12"}}), u"Selvaro-Pharmacy-1.5.12-Linux.tar.gz"_s);
#endif
}

TEST(UpdateHelper, WindowsScriptLineByLine)
{
    const struct {
        QString program, installer;
        qint64 pid;
        QString fingerprint;
        QString line3, line4, line7, digestLine;
    } cases[] = {
        {uR"(C:\Program Files\Selvaro\selvaro.exe)"_s, uR"(C:\Temp\SelvaroUpdate\Selvaro-Pharmacy-Setup-1.5.12.msi)"_s, 4242,
         u" 5891B5B522D5DF086D0FF0B110FBD9D21BB4FC7163AF34D08286A2E846F6BE03\n"_s,
         uR"(set "MSI_FILE=C:\Temp\SelvaroUpdate\Selvaro-Pharmacy-Setup-1.5.12.msi")"_s,
         uR"(set "APP_EXE=C:\Program Files\Selvaro\selvaro.exe")"_s,
         uR"(tasklist /FI "PID eq 4242" 2>nul | find "4242" >nul)"_s,
         uR"(set "MSI_SHA256=5891b5b522d5df086d0ff0b110fbd9d21bb4fc7163af34d08286a2e846f6be03")"_s},
        // A fingerprint that is no whole digest leaves nothing to compare: the script installs
        // nothing and starts the program it has.
        {uR"(C:\a"b\s.exe)"_s, uR"(C:\t\"x".msi)"_s, 7, u"5891b5b5\" & del *"_s,
         uR"(set "MSI_FILE=C:\t\x.msi")"_s, uR"(set "APP_EXE=C:\ab\s.exe")"_s,
         uR"(tasklist /FI "PID eq 7" 2>nul | find "7" >nul)"_s, uR"(set "MSI_SHA256=")"_s},
    };
    for (const auto &c : cases) {
        const QString script = buildMsiUpdateHelperScript(c.program, c.installer, c.pid, c.fingerprint);
        ASSERT_TRUE(script.endsWith(u'\n'));
        const QStringList lines = script.chopped(1).split(u'\n');
        ASSERT_EQ(lines.size(), 22);
        EXPECT_EQ(lines.at(0), u"@echo off"_s);
        EXPECT_EQ(lines.at(1), u"chcp 65001 >nul"_s);
        EXPECT_EQ(lines.at(2), c.line3);
        EXPECT_EQ(lines.at(3), c.line4);
        EXPECT_EQ(lines.at(4), u"set /a COUNT=0"_s);
        EXPECT_EQ(lines.at(5), u":wait_loop"_s);
        EXPECT_EQ(lines.at(6), c.line7);
        EXPECT_EQ(lines.at(7), u"if %ERRORLEVEL%==0 ("_s);
        EXPECT_EQ(lines.at(8), u"  if %COUNT% GEQ 45 goto run_install"_s);
        EXPECT_EQ(lines.at(9), u"  set /a COUNT+=1"_s);
        EXPECT_EQ(lines.at(10), u"  timeout /t 1 /nobreak >nul"_s);
        EXPECT_EQ(lines.at(11), u"  goto wait_loop"_s);
        EXPECT_EQ(lines.at(12), u")"_s);
        EXPECT_EQ(lines.at(13), u":run_install"_s);
        EXPECT_EQ(lines.at(14), c.digestLine);
        EXPECT_EQ(lines.at(15), u"if not defined MSI_SHA256 goto restart"_s);
        EXPECT_EQ(lines.at(16),
                  uR"(certutil -hashfile "%MSI_FILE%" SHA256 2>nul | findstr /i /x /c:"%MSI_SHA256%" >nul)"_s);
        EXPECT_EQ(lines.at(17), u"if errorlevel 1 goto restart"_s);
        EXPECT_EQ(lines.at(18), uR"(msiexec /i "%MSI_FILE%" /passive /norestart)"_s);
        EXPECT_EQ(lines.at(19), u":restart"_s);
        EXPECT_EQ(lines.at(20), uR"(if exist "%APP_EXE%" start "" "%APP_EXE%")"_s);
        EXPECT_EQ(lines.at(21), uR"(del /q "%~f0" >nul 2>&1)"_s);
    }
}

#ifndef Q_OS_WIN
TEST(UpdateHelper, AProgramOutsideAnInstallationIsNeverReplaced)
{
    // This test runs from the build tree: no installation marker beside it.
    const InstallTarget target = InstallTarget::current();
    EXPECT_TRUE(target.installFolder.isEmpty());
    EXPECT_EQ(target.processId, QCoreApplication::applicationPid());
    QTemporaryDir folder;
    AutoUpdater updater(selvaro::DeploymentSettings::builtIn(), selvaro::Timings::production());
    updater.setFolder(folder.path());
    EXPECT_FALSE(updater.startHelper(folder.filePath(u"package.tar.gz"_s), QString(64, u'0'), target));
    EXPECT_FALSE(QFile::exists(folder.filePath(u"apply_selvaro_update.sh"_s)));
}

TEST(UpdateHelper, PosixScriptSwapsTheInstallationOrKeepsTheOldOne)
{
    // tampered: the package changed after it was verified, so its fingerprint no longer holds.
    enum class Package { good, notTarball, noProgram, tampered };
    const struct {
        Package package;
        QString expectedStart;
    } cases[] = {{Package::good, u"new"_s}, {Package::notTarball, u"old"_s}, {Package::noProgram, u"old"_s},
                 {Package::tampered, u"old"_s}};
    for (const auto &c : cases) {
        QTemporaryDir root;
        // Spaces and quotes in every path the script handles.
        const QString base = root.path() + u"/a dir 'with' \"quotes\""_s;
        const QString install = base + u"/Selvaro Pharmacy"_s;
        const QString marker = root.path() + u"/started.txt"_s;
        selvaro::test::writeStandInProgram(install, marker, u"old"_s);
        QFile old(install + u"/old-only.txt"_s);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.close();
        const QString packagePath = base + u"/pkg $x.tar.gz"_s;
        const QString staging = root.path() + u"/staging"_s;
        if (c.package == Package::good || c.package == Package::tampered)
            selvaro::test::writeStandInProgram(staging, marker, u"new"_s);
        else
            QDir().mkpath(staging + u"/share"_s);
        if (c.package == Package::notTarball) {
            QFile junk(packagePath);
            ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
            junk.write("not a tarball");
        } else {
            ASSERT_EQ(QProcess::execute(u"tar"_s, {u"-czf"_s, packagePath, u"-C"_s, staging, u"."_s}), 0);
        }
        QFile package(packagePath);
        ASSERT_TRUE(package.open(QIODevice::ReadWrite));
        const QString verified = QString::fromLatin1(
            QCryptographicHash::hash(package.readAll(), QCryptographicHash::Sha256).toHex());
        if (c.package == Package::tampered)
            package.write("x");   // still unpacks, but is no longer the verified file
        package.close();
        const QString scriptPath = base + u"/apply_selvaro_update.sh"_s;
        QFile script(scriptPath);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(buildPosixUpdateHelperScript(install, u"bin/selvaro_pharmacy"_s, packagePath,
                                                  selvaro::test::endedProcessId(), verified.toUpper()).toUtf8());
        script.close();

        ASSERT_EQ(QProcess::execute(u"/bin/sh"_s, {scriptPath}), 0);
        // The started program may have made the file and not written it yet: read it afresh.
        QString line;
        ASSERT_TRUE(waitUntil([&] {
            QFile started(marker);
            if (started.open(QIODevice::ReadOnly))
                line = QString::fromUtf8(started.readAll()).trimmed();
            return !line.isEmpty();
        }));
        EXPECT_EQ(line, c.expectedStart + u" "_s + install + u"/bin/selvaro_pharmacy"_s);
        // The swapped installation is the package's alone; a failed one is untouched.
        EXPECT_EQ(QFile::exists(install + u"/old-only.txt"_s), c.package != Package::good);
        EXPECT_FALSE(QFile::exists(scriptPath)) << "the helper removes itself";
        const QStringList left = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        EXPECT_EQ(left, QStringList{u"Selvaro Pharmacy"_s}) << qPrintable(left.join(u", "_s));
    }
}
#endif
