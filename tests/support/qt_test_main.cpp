#include <gtest/gtest.h>

#include <QApplication>

// Every test executable gets a QApplication (offscreen under ctest), so screens, timers and
// network replies all work on the test's thread.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
