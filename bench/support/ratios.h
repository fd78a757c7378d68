#pragma once

#include <string>
#include <vector>

namespace selvaro::bench {

// A figure the benchmarks are held to: the time of one benchmark next to another's from the
// same run (the yardstick), printed as one line after all benchmarks have run.
struct Ratio {
    enum class Goal {
        SpeedAtLeast, // the yardstick's time / the measured time must be at least `goal`
        TimeBelowMs,  // the measured time must stay below `goal` milliseconds
    };
    std::string label;    // what is measured, as the line shows it
    std::string measured; // full benchmark names, for example "BM_Merge/10000"
    std::string yardstick;
    Goal kind = Goal::SpeedAtLeast;
    double goal = 0;
};

// Runs the benchmarks chosen on the command line with the usual console output, then one line
// per ratio whose two benchmarks both ran. Answers the process exit code.
int runBenchmarksWithRatios(int argc, char **argv, const std::vector<Ratio> &ratios);

} // namespace selvaro::bench
