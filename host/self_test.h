#pragma once

#include "sound.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace selvaro::host {

inline constexpr char kSelfTestOption[] = "--audio-self-test=";

// The report path of the first argument that begins with the option (case-sensitive); none
// when no argument does. The path may be empty.
std::optional<QString> selfTestReportPath(const QStringList &arguments);

// The one-line JSON report, keys in their fixed order, no line break.
QByteArray selfTestReport(const AudioProbeResult &alert, const AudioProbeResult &message);

// Plays both tones to their end, writes the report and answers the exit code: 0 only when the
// report was written in full and both tones were accepted.
int runAudioSelfTest(TonePlayer &player, const QString &reportPath);

} // namespace selvaro::host
