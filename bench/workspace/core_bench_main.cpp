// The main of the workspace benchmarks: the workspace needs a Qt event loop to run on. After
// the runs it prints the list rules at 10,000 rows next to only copying the same rows.
#include "ratios.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    using selvaro::bench::Ratio;
    return selvaro::bench::runBenchmarksWithRatios(
        argc, argv,
        {Ratio{"merge, 10,000 + 5,000 rows / copying them", "BM_Merge/10000",
               "BM_CopyRowsOnly/10000", Ratio::Goal::TimeBelowMs, 5},
         Ratio{"notification folding, 10,000 rows / copying", "BM_CollapseOrderNotifications/10000",
               "BM_CopyRowsOnly/10000", Ratio::Goal::TimeBelowMs, 5}});
}
