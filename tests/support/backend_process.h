#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace selvaro::test {

// Declared outside the class so that it is complete where it serves as a default argument.
struct BackendProcessOptions {
    QString seed = QStringLiteral("demo");   // "demo" or "empty"
    int heartbeatSeconds = 15;
    int tokenLifetimeSeconds = 3600;
    QStringList extraArgs;
};

// The local back end as a child process for integration tests: a fresh data folder, a free
// port, the connection details it writes, and synchronous calls of its admin path.
//
// A Windows test program cannot start the Linux back end itself: there the back end is started
// by the launcher that runs beside the tests (scripts/backend-launcher, its address in
// SELVARO_BACKEND_LAUNCHER), which answers with the same connection details.
class BackendProcess {
public:
    using Options = BackendProcessOptions;
    explicit BackendProcess(Options options = {});
    ~BackendProcess();                       // stops the process (SIGTERM, then kill)
    bool start(QString *error = nullptr);    // $SELVARO_BACKEND_BIN, fresh temp --data-dir, --port 0; waits (<=20 s) for connection.json
    void stop();
    bool restart(QString *error = nullptr);  // same data dir and port if possible
    bool isRunning() const;
    QJsonObject connection() const;          // content of connection.json
    QString value(const char *key) const;    // e.g. value("SELVARO_BACKEND_URL")
    void applyEnvironment() const;           // qputenv of every SELVARO_* key of connection.json
    QString adminToken() const;
    QString dataDir() const;
    QString email(int account = 0) const;    // demo account e-mail / password / first pharmacy id
    QString password(int account = 0) const;
    QString pharmacyId(int account = 0, int index = 0) const;
    // Synchronous admin call (runs a local event loop, trusts the CA file), e.g.
    // admin("POST", "faults/drop-next-reply", {...}); answers the decoded JSON object; on
    // failure an object {"error": "..."}.
    QJsonObject admin(const QByteArray &method, const QString &path, const QJsonObject &body = {});

private:
    bool launch(int port, QString *error);
    QStringList arguments(int port) const;
    // The launcher's answer to POST path with body, or an object {"error": "..."}.
    QJsonObject launcher(const QString &path, const QJsonObject &body) const;

    Options options_;
    QString launched_;      // the launcher's name for the back end it started
    bool launchedRunning_ = false;
    QString launchedDataDir_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> process_;
    QJsonObject connection_;
    int port_ = 0;
};

} // namespace selvaro::test
