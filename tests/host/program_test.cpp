// The real selvaro_pharmacy executable as a child process: the audio self-test and start-up.
#include "host_program.h"
#include "host_test_support.h"
#include "self_test.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace selvaro::host;
using namespace selvaro::host::test;
using namespace Qt::StringLiterals;

namespace {

const QString kProgram = QString::fromUtf8(SELVARO_PHARMACY_BIN);

// The version text as every report shows it, made here from the CMake project version
// (major.minor.patch.build becomes major.minor.patch+build).
QByteArray versionText()
{
    QByteArray version(SELVARO_PROJECT_VERSION);
    const qsizetype lastDot = version.lastIndexOf('.');
    return lastDot < 0 ? QByteArray() : version.replace(lastDot, 1, "+");
}

QByteArray reportStart()
{
    return R"({"version":")" + versionText() + '"';
}

// --- the option ----------------------------------------------------------------------------

struct OptionCase {
    const char *name;
    QStringList arguments;
    std::optional<QString> path;
};

class SelfTestOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(SelfTestOption, FirstArgumentBeginningWithThePrefixCounts)
{
    EXPECT_EQ(selfTestReportPath(GetParam().arguments), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SelfTestOption,
    ::testing::Values(
        OptionCase{"None", {}, std::nullopt},
        OptionCase{"Path", {u"--audio-self-test=/tmp/r.json"_s}, u"/tmp/r.json"_s},
        OptionCase{"EmptyPath", {u"--audio-self-test="_s}, u""_s},
        OptionCase{"ArabicPath", {u"--audio-self-test=/tmp/تقرير.json"_s}, u"/tmp/تقرير.json"_s},
        OptionCase{"FirstWins", {u"x"_s, u"--audio-self-test=a"_s, u"--audio-self-test=b"_s}, u"a"_s},
        OptionCase{"PrefixInside", {u"x--audio-self-test=a"_s}, std::nullopt},
        OptionCase{"OtherCase", {u"--Audio-Self-Test=a"_s}, std::nullopt},
        OptionCase{"WithoutEquals", {u"--audio-self-test"_s}, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SelfTestReport, KeysInTheirOrderOnOneLine)
{
    const AudioProbeResult alert{true, 2, true, u""_s};
    const AudioProbeResult message{true, 2, true, u""_s};
    EXPECT_EQ(selfTestReport(alert, message),
              QByteArray(reportStart() + R"(,"resourcePresent":true,"deviceCount":2,)"
                         R"("playbackAccepted":true,"messagePlaybackAccepted":true,"errorCode":"",)"
                         R"("audibilityRequiresDeviceCheck":true})"));
    const AudioProbeResult missing{false, 0, false, u"audio-resource"_s};
    const AudioProbeResult noDevice{true, 0, false, u"audio-device"_s};
    EXPECT_EQ(selfTestReport(missing, noDevice),
              QByteArray(reportStart() + R"(,"resourcePresent":false,"deviceCount":0,)"
                         R"("playbackAccepted":false,"messagePlaybackAccepted":false,)"
                         R"("errorCode":"audio-resource","audibilityRequiresDeviceCheck":true})"));
}

#if !defined(Q_OS_WIN)
// On Windows the arguments come from the system's UTF-16 command line, not from argv.
TEST(LaunchArguments, AreDecodedAsUtf8AfterTheProgramPath)
{
    QByteArray program("selvaro_pharmacy");
    QByteArray arabic("--\xd8\xb5\xd9\x8a\xd8\xaf\xd9\x84\xd9\x8a\xd8\xa9=1"); // --صيدلية=1
    QByteArray plain("--verbose");
    char *argv[] = {program.data(), arabic.data(), plain.data(), nullptr};
    EXPECT_EQ(launchArguments(3, argv), (QStringList{u"--صيدلية=1"_s, u"--verbose"_s}));
}
#endif

// --- --version -------------------------------------------------------------------------------

// No window and no display: a platform plug-in that does not exist would end any run that
// started the GUI with an error.
TEST(VersionOption, PrintsTheNameAndTheProjectVersionWithoutAWindow)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"no-such-platform"_s);
    environment.remove(u"DISPLAY"_s);
    for (const QStringList &arguments : {QStringList{u"--version"_s}, QStringList{u"x"_s, u"--version"_s}}) {
        SCOPED_TRACE(qPrintable(arguments.join(u' ')));
        const ProcessResult run = runProgram(kProgram, arguments, {}, environment);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.standardError.constData();
        // Standard output is in text mode on Windows: its line ends in CR LF there.
#if defined(Q_OS_WIN)
        const QByteArray lineEnd = "\r\n";
#else
        const QByteArray lineEnd = "\n";
#endif
        EXPECT_EQ(run.standardOutput, "Selvaro Pharmacy " + versionText() + lineEnd);
        EXPECT_EQ(versionLine(), "Selvaro Pharmacy " + versionText());
    }
}

// --- the self-test run ----------------------------------------------------------------------

TEST(AudioSelfTest, WritesTheReportAndSaysWhetherBothTonesPlayed)
{
    const quint32 outputs = TonePlayer::platformOutputCount();
    if (outputs == 0 && testServicesExpected())
        FAIL() << "scripts/test started no sound server with an output";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString report = folder.filePath(u"report.json"_s);
    QFile stale(report);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(500, 'x')); // an older, longer report is replaced, not overwritten
    stale.close();

    const ProcessResult run = runProgram(kProgram, {u"ignored"_s, u"--audio-self-test="_s + report,
                                                    u"--audio-self-test=/elsewhere"_s});
    ASSERT_TRUE(run.finished);
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    if (outputs > 0) {
        EXPECT_EQ(run.exitCode, 0) << run.standardError.constData();
        EXPECT_EQ(text, reportStart() + R"(,"resourcePresent":true,"deviceCount":)"
                            + QByteArray::number(outputs)
                            + R"(,"playbackAccepted":true,"messagePlaybackAccepted":true,)"
                              R"("errorCode":"","audibilityRequiresDeviceCheck":true})");
    } else {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(text, QByteArray(reportStart() + R"(,"resourcePresent":true,"deviceCount":0,)"
                                   R"("playbackAccepted":false,"messagePlaybackAccepted":false,)"
                                   R"("errorCode":"audio-device","audibilityRequiresDeviceCheck":true})"));
    }
}

TEST(AudioSelfTest, ReportThatCannotBeWrittenEndsWithOne)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString missingFolder = folder.filePath(u"no-such-folder/report.json"_s);
    for (const QString &path : {QString(), missingFolder, folder.path()}) {
        SCOPED_TRACE(qPrintable(path));
        const ProcessResult run = runProgram(kProgram, {u"--audio-self-test="_s + path});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 1);
    }
    EXPECT_FALSE(QFile::exists(missingFolder));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// --- start-up --------------------------------------------------------------------------------

// A copy of the executable in a fresh folder, with or without an application library.
class StartUp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        copy = folder.filePath(u"selvaro_pharmacy"_s);
        ASSERT_TRUE(QFile::copy(kProgram, copy));
    }

    QTemporaryDir folder;
    QString copy;
};

TEST_F(StartUp, MissingApplicationLogicEndsWithOneAndSaysWhere)
{
    const ProcessResult run = runProgram(copy, {});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.standardError.contains("application logic is missing"))
        << run.standardError.constData();
    EXPECT_TRUE(run.standardError.contains(
        QDir(folder.path()).filePath(QLatin1String(kAppLibraryRelativePath)).toUtf8()));
}

TEST_F(StartUp, UnloadableApplicationLogicEndsWithOne)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"data"_s));
    QFile library(folder.filePath(QLatin1String(kAppLibraryRelativePath)));
    ASSERT_TRUE(library.open(QIODevice::WriteOnly));
    library.write("not a shared library");
    library.close();
    const ProcessResult run = runProgram(copy, {});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.standardError.contains("cannot load the application logic"))
        << run.standardError.constData();
}

TEST(StartUpFromElsewhere, FindsDataBesideTheExecutableAndShowsTheWindow)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const ProcessResult run = runProgram(kProgram, {QLatin1String(kExitAfterFirstFrameOption)},
                                         elsewhere.path());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.standardError.constData();
}

} // namespace
