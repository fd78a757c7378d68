/*
 * Turns a command-line option into a report path, plays both tones through the blocking player
 * call and writes their results to that path as JSON. A refused tone still leaves a report, but
 * makes the exit code 1.
 */
#include "self_test.h"

#include <selvaro/build_settings.h>

#include <QFile>

namespace selvaro::host {

namespace {

QByteArray jsonBool(bool value)
{
    return value ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}

} // namespace

std::optional<QString> selfTestReportPath(const QStringList &arguments)
{
    const QLatin1String prefix(kSelfTestOption);
    for (const QString &argument : arguments) {
        // "--audio-self-test=out.json" gives "out.json"; later matches are ignored.
        if (argument.startsWith(prefix, Qt::CaseSensitive))
            return argument.mid(prefix.size());
    }
    return std::nullopt;
}

QByteArray selfTestReport(const AudioProbeResult &alert, const AudioProbeResult &message)
{
    // The error code is one of a few fixed ASCII words; nothing in it needs escaping.
    QByteArray report;
    report += "{\"version\":\"";
    report += build::versionText;
    report += "\",\"resourcePresent\":" + jsonBool(alert.resourcePresent);
    report += ",\"deviceCount\":" + QByteArray::number(alert.deviceCount);
    report += ",\"playbackAccepted\":" + jsonBool(alert.playbackAccepted);
    report += ",\"messagePlaybackAccepted\":" + jsonBool(message.playbackAccepted);
    // Describes the alert alone: if just the message tone is refused, this stays empty and
    // messagePlaybackAccepted is false.
    report += ",\"errorCode\":\"" + alert.errorCode.toLatin1() + '"';
    report += ",\"audibilityRequiresDeviceCheck\":true}";
    return report;
}

int runAudioSelfTest(TonePlayer &player, const QString &reportPath)
{
    // Waiting matters: starting the message tone would cut off an alert still playing.
    const AudioProbeResult alert = player.PlayAlertResource(true, int(Tone::Alert));
    const AudioProbeResult message = player.PlayAlertResource(true, int(Tone::Message));

    if (reportPath.isEmpty())
        return 1;
    QFile file(reportPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    const QByteArray report = selfTestReport(alert, message);
    // A short write counts as failure, and flushing brings out errors that buffering would hide.
    const bool written = file.write(report) == report.size() && file.flush();
    file.close();
    const bool closedCleanly = file.error() == QFileDevice::NoError;
    return written && closedCleanly && alert.playbackAccepted && message.playbackAccepted ? 0 : 1;
}

} // namespace selvaro::host
