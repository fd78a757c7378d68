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
    const int result = RUN_ALL_TESTS();
    // The process ends here, before the application and the libraries are torn down: under
    // Wine a test program sometimes never ended after its last test (in that tear-down), and
    // ctest saw a time-out instead of the result.
    settings.remove();
    std::fflush(nullptr);
    std::_Exit(result);
#else
    return RUN_ALL_TESTS();
#endif
}

} // namespace

// Every test executable gets a QApplication (offscreen under ctest), so screens, timers and
// network replies all work on the test's thread.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return runTests(argc, argv);
}
