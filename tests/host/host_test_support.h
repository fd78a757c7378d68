#pragma once

#include "channel/method_channel.h"
#include "support/event_loop.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace selvaro::host::test {

// One call on the host channel as the application makes it, with every reply it received.
struct CallRecord {
    int answers = 0;
    channel::Reply reply;
};

inline std::shared_ptr<CallRecord> callHost(channel::BinaryMessenger *messenger,
                                            const QString &method, const QVariant &argument = {})
{
    auto record = std::make_shared<CallRecord>();
    channel::MethodChannel channel(messenger, QLatin1String(channel::kSessionVaultChannel));
    channel.invokeMethod(method, argument, [record](channel::Reply reply) {
        ++record->answers;
        record->reply = std::move(reply);
    });
    return record;
}

// Calls and waits for the answer (generously: the Secret Service answers over D-Bus).
inline std::optional<channel::Reply> callHostAndWait(channel::BinaryMessenger *messenger,
                                                     const QString &method,
                                                     const QVariant &argument = {})
{
    const auto record = callHost(messenger, method, argument);
    if (!selvaro::test::waitUntil([&] { return record->answers > 0; }, std::chrono::seconds(30)))
        return std::nullopt;
    return record->reply;
}

// True inside scripts/test, which starts a Secret Service and a sound server for the tests;
// there a missing service is a failure, elsewhere a reason to skip.
inline bool testServicesExpected()
{
    return qEnvironmentVariableIsSet("SELVARO_TEST_SERVICES");
}

// A small file for the photo dialog to choose: its path, empty when it cannot be written.
inline QString writePickableFile(const QTemporaryDir &folder)
{
    const QString path = QDir::toNativeSeparators(folder.filePath(QStringLiteral("photo.png")));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("png") != 3)
        return {};
    return path;
}

struct ProcessResult {
    bool finished = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

inline ProcessResult runProgram(const QString &program, const QStringList &arguments,
                                const QString &workingFolder = {},
                                const QProcessEnvironment &environment =
                                    QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start();
    ProcessResult result;
    result.finished = process.waitForFinished(60000);
    if (!result.finished)
        process.kill();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

} // namespace selvaro::host::test
