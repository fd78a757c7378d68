// Test executables that play tones end the way selvaro_pharmacy does: after main has returned
// and the QApplication is gone, the process ends before the libraries' static clean-up, where
// Qt Multimedia's PulseAudio engine sometimes aborts while tearing itself down.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool g_passed = false;

void endWithoutStaticCleanUp()
{
    std::fflush(nullptr);
    std::_Exit(g_passed ? 0 : 1);
}

class AudioExitGuard final : public ::testing::EmptyTestEventListener
{
    void OnTestProgramEnd(const ::testing::UnitTest &unitTest) override
    {
        g_passed = unitTest.Passed();
        // Registered last, so it runs first among the exit handlers.
        std::atexit(&endWithoutStaticCleanUp);
    }
};

const bool g_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new AudioExitGuard);
    return true;
}();

} // namespace
