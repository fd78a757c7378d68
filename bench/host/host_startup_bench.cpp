// Start-up of selvaro_pharmacy next to a minimal Qt Widgets program: the time from process
// start to the first frame on screen (every program ends at its first frame) and the resident
// memory at that point (the peak resident set of each run, read back with wait4).
//
// The programs run in turn, round after round (after a few rounds not counted), so a machine
// whose speed drifts during the measurement slows all of them alike; each round gives each
// program's ratio to the minimal program of the same round, and the figures printed are the
// medians over the rounds. The goal is at most 1.5x. A third row runs the host with a stand-in
// application that builds one label, which separates the host's own cost from the
// application logic's.
#include "program_runs.h"

#include <cstdio>
#include <vector>

using namespace selvaro::bench;

int main()
{
    const std::vector<Program> programs{
        {"selvaro_pharmacy", QStringLiteral(SELVARO_PHARMACY_BIN), {QStringLiteral("--exit-after-first-frame")}},
        {"host, stand-in app", QStringLiteral(HOST_ALONE_BIN), {QStringLiteral("--exit-after-first-frame")}},
        {"minimal label window", QStringLiteral(MINIMAL_WINDOW_BIN), {}},
    };
    constexpr int warmupRounds = 3;
    constexpr int rounds = 60;
    const std::size_t base = programs.size() - 1;

    std::vector<std::vector<double>> milliseconds(programs.size()), timeRatios(programs.size());
    std::vector<std::vector<double>> kib(programs.size()), memoryRatios(programs.size());
    for (int round = 0; round < warmupRounds + rounds; ++round) {
        std::vector<Run> runs(programs.size());
        // Each program takes each place in the round in turn.
        for (std::size_t i = 0; i < programs.size(); ++i) {
            const std::size_t which = (i + std::size_t(round)) % programs.size();
            runs[which] = runOnce(programs[which]);
            if (runs[which].milliseconds < 0) {
                std::fprintf(stderr, "bench_host_startup: %s did not reach its first frame\n",
                             programs[which].label);
                return 1;
            }
        }
        if (round < warmupRounds)
            continue;
        for (std::size_t i = 0; i < programs.size(); ++i) {
            milliseconds[i].push_back(runs[i].milliseconds);
            kib[i].push_back(double(runs[i].residentKiB));
            timeRatios[i].push_back(runs[i].milliseconds / runs[base].milliseconds);
            memoryRatios[i].push_back(double(runs[i].residentKiB) / double(runs[base].residentKiB));
        }
    }

    std::printf("%d rounds, the programs in turn; medians over the rounds\n\n", rounds);
    std::printf("%-22s %14s %8s %16s %8s\n", "", "first frame", "ratio", "resident", "ratio");
    for (std::size_t i = 0; i < programs.size(); ++i)
        std::printf("%-22s %11.1f ms %7.2fx %12.1f MiB %7.2fx\n", programs[i].label,
                    median(milliseconds[i]), median(timeRatios[i]), median(kib[i]) / 1024.0,
                    median(memoryRatios[i]));
    std::printf("(goal: selvaro_pharmacy within 1.5x of the minimal label window)\n");
    return 0;
}
