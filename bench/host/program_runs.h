#pragma once

// Timed runs of whole programs for the start-up benchmarks: each run from process start to
// the program's own end (every program measured ends at the moment being timed), with its
// peak resident memory read back with wait4.
#include <QString>
#include <QStringList>

#include <vector>

namespace selvaro::bench {

struct Program {
    const char *label;
    QString path;
    QStringList arguments;
};

struct Run {
    double milliseconds = -1;
    long residentKiB = -1;
};

// One run to its end, its output thrown away; a negative time when it failed.
Run runOnce(const Program &program);
double median(std::vector<double> values);

} // namespace selvaro::bench
