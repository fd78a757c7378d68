#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

int runTests(int argc, char **argv)
{
    QApplication app(argc, argv);
#if defined(Q_OS_WIN)
    // Windows keeps settings in the user's registry, and drops every write of a program that
    // names no organization. The tests keep theirs in files of their own instead.
    QCoreApplication::setOrganizationName(QStringLiteral("SelvaroTests"));
    QTemporaryDir settings;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
#endif
    return RUN_ALL_TESTS();
}

} // namespace

// Every test executable gets a QApplication (offscreen under ctest), so screens, timers and
// network replies all work on the test's thread.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int result = runTests(argc, argv);
#if defined(Q_OS_WIN)
    // Once the application is gone the process ends without the libraries' static clean-up:
    // under Wine a test program that had run an HTTPS peer otherwise never ended after main
    // returned, and ctest saw a time-out instead of the result.
    std::fflush(nullptr);
    std::_Exit(result);
#else
    return result;
#endif
}
