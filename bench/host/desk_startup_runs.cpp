// Start to a live desk: selvaro_pharmacy with a remembered session, from process start to the
// orders list painted with rows (--exit-when-desk-live), beside the minimal Qt window's first
// frame. Driven by bench/desk_startup.sh, which starts the local back end and the vault:
//   desk_startup_runs ROUNDS PREPARE -- DESK COMMAND... -- YARDSTICK COMMAND...
// PREPARE (a shell command) runs untimed before each run of the desk: it stores a fresh
// session, as the back end spends a refresh token at its first use. The two programs run in
// turn, round after round; the ratio printed is the median of each round's own.
#include "program_runs.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace selvaro::bench;

int main(int argc, char **argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: desk_startup_runs ROUNDS PREPARE -- DESK... -- YARDSTICK...\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const Program prepare{"prepare", QStringLiteral("/bin/sh"),
                          {QStringLiteral("-c"), QString::fromLocal8Bit(argv[2])}};
    std::vector<Program> programs{{"live desk (remembered session)", {}, {}},
                                  {"minimal label window", {}, {}}};
    std::size_t which = 0;
    for (int i = 4; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == u"--" && which == 0)
            which = 1;
        else if (programs[which].path.isEmpty())
            programs[which].path = arg;
        else
            programs[which].arguments.append(arg);
    }
    if (programs[0].path.isEmpty() || programs[1].path.isEmpty() || rounds < 1) {
        std::fprintf(stderr, "desk_startup_runs: two commands and a number of rounds, please\n");
        return 2;
    }

    constexpr int warmupRounds = 2;
    std::vector<double> desk, yardstick, ratios;
    for (int round = 0; round < warmupRounds + rounds; ++round) {
        if (runOnce(prepare).milliseconds < 0) {
            std::fprintf(stderr, "desk_startup_runs: the session could not be stored\n");
            return 1;
        }
        Run runs[2];
        for (std::size_t i = 0; i < 2; ++i) {
            const std::size_t p = (i + std::size_t(round)) % 2;
            runs[p] = runOnce(programs[p]);
            if (runs[p].milliseconds < 0) {
                std::fprintf(stderr, "desk_startup_runs: %s did not reach its moment\n",
                             programs[p].label);
                return 1;
            }
        }
        if (round < warmupRounds)
            continue;
        desk.push_back(runs[0].milliseconds);
        yardstick.push_back(runs[1].milliseconds);
        ratios.push_back(runs[0].milliseconds / runs[1].milliseconds);
    }
    std::printf("%d rounds, the programs in turn; medians over the rounds\n", rounds);
    std::printf("%-32s %11.1f ms\n", programs[0].label, median(desk));
    std::printf("%-32s %11.1f ms\n", programs[1].label, median(yardstick));
    const double ratio = median(ratios);
    std::printf("ratio %.2fx (goal: within 6x; ratio to goal %.2f)\n", ratio, ratio / 6.0);
    return 0;
}
