#include "host_program.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    const int exitCode = selvaro::host::runHostProgram(argc, argv);
    // Everything of ours has been destroyed by now. The process ends here without running the
    // libraries' static clean-up: Qt Multimedia's PulseAudio engine, torn down at exit after a
    // tone has played, races with its own PulseAudio thread and sometimes aborts, which would
    // turn a finished run into a crash.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}
