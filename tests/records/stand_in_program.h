#pragma once

#include <QString>

namespace selvaro::test {

// A stand-in program at <folder>/bin/selvaro_pharmacy that writes "<name> <its own path>" to
// `marker`, so a test sees which installation the update helper started.
void writeStandInProgram(const QString &folder, const QString &marker, const QString &name);

// The id of a process that has already ended.
qint64 endedProcessId();

} // namespace selvaro::test
