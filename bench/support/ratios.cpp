#include "ratios.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include <unistd.h>

namespace selvaro::bench {

namespace {

// The console reporter that also keeps the real time per iteration of every plain run.
class RecordingReporter final : public benchmark::ConsoleReporter
{
public:
    // Colours only on a terminal, as the library's own reporter does.
    RecordingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                seconds[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> seconds;
};

// benchmark_name() carries the "/real_time" and similar suffixes; a ratio may name the plain
// family and argument.
const double *find(const std::map<std::string, double> &seconds, const std::string &name)
{
    for (const auto &[key, value] : seconds) {
        if (key == name || key.rfind(name + '/', 0) == 0)
            return &value;
    }
    return nullptr;
}

} // namespace

int runBenchmarksWithRatios(int argc, char **argv, const std::vector<Ratio> &ratios)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool printedHeading = false;
    for (const Ratio &ratio : ratios) {
        const double *measured = find(reporter.seconds, ratio.measured);
        const double *yardstick = find(reporter.seconds, ratio.yardstick);
        if (!measured || !yardstick || *measured <= 0)
            continue;
        if (!printedHeading) {
            std::printf("\nratios (same run):\n");
            printedHeading = true;
        }
        const double ms = *measured * 1e3;
        const double baseMs = *yardstick * 1e3;
        if (ratio.kind == Ratio::Goal::SpeedAtLeast) {
            const double speed = *yardstick / *measured;
            std::printf("  %-44s %10.3f ms vs %10.3f ms  speed %6.2fx  (goal: at least %.2fx) %s\n",
                        ratio.label.c_str(), ms, baseMs, speed, ratio.goal,
                        speed >= ratio.goal ? "met" : "MISSED");
        } else {
            std::printf("  %-44s %10.3f ms vs %10.3f ms  time  %6.2fx  (goal: under %.1f ms) %s\n",
                        ratio.label.c_str(), ms, baseMs, ms / baseMs, ratio.goal,
                        ms < ratio.goal ? "met" : "MISSED");
        }
    }
    std::fflush(stdout);
    return 0;
}

} // namespace selvaro::bench
