#include "support/backend_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <QUrl>

#if defined(Q_OS_LINUX)
#include <sys/prctl.h>

#include <csignal>
#endif

namespace selvaro::test {

namespace {

// One request, waited for: the reply's body and, for a failure without an HTTP status, the
// transport's error text.
struct SyncReply {
    QByteArray body;
    QString transportError;
};

SyncReply syncRequest(QNetworkRequest request, const QByteArray &method, const QByteArray &payload)
{
    QNetworkAccessManager manager;
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(30000);
    QNetworkReply *reply = manager.sendCustomRequest(request, method, payload);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    SyncReply result{reply->readAll(), {}};
    if (reply->error() != QNetworkReply::NoError
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0)
        result.transportError = reply->errorString();
    reply->deleteLater();
    return result;
}

QJsonObject failure(const QString &text)
{
    return QJsonObject{{QStringLiteral("error"), text}};
}

QString launcherAddress()
{
    return qEnvironmentVariable("SELVARO_BACKEND_LAUNCHER");
}

} // namespace

BackendProcess::BackendProcess(Options options) : options_(std::move(options)) {}

BackendProcess::~BackendProcess()
{
    stop();
    if (!launched_.isEmpty())
        launcher(QStringLiteral("/remove"), {{QStringLiteral("id"), launched_}});
}

QStringList BackendProcess::arguments(int port) const
{
    QStringList args = {QStringLiteral("--port"), QString::number(port),
                        QStringLiteral("--seed"), options_.seed,
                        QStringLiteral("--heartbeat-seconds"), QString::number(options_.heartbeatSeconds),
                        QStringLiteral("--token-lifetime-seconds"),
                        QString::number(options_.tokenLifetimeSeconds),
                        QStringLiteral("--quiet")};
    return args + options_.extraArgs;
}

QJsonObject BackendProcess::launcher(const QString &path, const QJsonObject &body) const
{
    const SyncReply reply = syncRequest(QNetworkRequest(QUrl(launcherAddress() + path)), "POST",
                                        QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (!reply.transportError.isEmpty())
        return failure(QStringLiteral("the back end launcher did not answer: ") + reply.transportError);
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    return doc.isObject() ? doc.object() : failure(QStringLiteral("the launcher's reply is not JSON"));
}

bool BackendProcess::launch(int port, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!launcherAddress().isEmpty()) {
        const QJsonObject reply = launcher(
            launched_.isEmpty() ? QStringLiteral("/start") : QStringLiteral("/restart"),
            {{QStringLiteral("id"), launched_},
             {QStringLiteral("args"), QJsonArray::fromStringList(arguments(port))}});
        if (reply.contains(QStringLiteral("error")))
            return fail(reply.value(QStringLiteral("error")).toString());
        launched_ = reply.value(QStringLiteral("id")).toString();
        launchedDataDir_ = reply.value(QStringLiteral("dataDir")).toString();
        connection_ = reply.value(QStringLiteral("connection")).toObject();
        port_ = connection_.value(QStringLiteral("port")).toInt();
        launchedRunning_ = true;
        return true;
    }
    const QString binary = qEnvironmentVariable("SELVARO_BACKEND_BIN");
    if (binary.isEmpty())
        return fail(QStringLiteral("SELVARO_BACKEND_BIN is not set"));
    const QString file = dir_->path() + QStringLiteral("/connection.json");
    QFile::remove(file);
    const QStringList args = QStringList{QStringLiteral("--data-dir"), dir_->path()} + arguments(port);
    process_ = std::make_unique<QProcess>();
#if defined(Q_OS_LINUX)
    // A test that crashes or is killed must not leave its back end running.
    process_->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->start(binary, args);
    if (!process_->waitForStarted(5000))
        return fail(QStringLiteral("cannot start ") + binary + QStringLiteral(": ") + process_->errorString());
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (process_->state() == QProcess::NotRunning)
            return fail(QStringLiteral("the back end exited with code %1").arg(process_->exitCode()));
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
            if (doc.isObject() && doc.object().contains(QStringLiteral("adminToken"))) {
                connection_ = doc.object();
                port_ = connection_.value(QStringLiteral("port")).toInt();
                return true;
            }
        }
        process_->waitForFinished(50);
    }
    stop();
    return fail(QStringLiteral("the back end did not write connection.json within 20 s"));
}

bool BackendProcess::start(QString *error)
{
    stop();
    if (!launched_.isEmpty()) {
        launcher(QStringLiteral("/remove"), {{QStringLiteral("id"), launched_}});
        launched_.clear();
    }
    if (!launcherAddress().isEmpty())
        return launch(0, error);
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid()) {
        if (error)
            *error = QStringLiteral("cannot create a temporary folder");
        return false;
    }
    return launch(0, error);
}

void BackendProcess::stop()
{
    if (launchedRunning_) {
        launcher(QStringLiteral("/stop"), {{QStringLiteral("id"), launched_}});
        launchedRunning_ = false;
    }
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(8000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
    }
    process_.reset();
}

bool BackendProcess::restart(QString *error)
{
    if (!dir_ && launched_.isEmpty())
        return start(error);
    const int previous = port_;
    stop();
    // The old port is usually free again at once; fall back to a new one if it is not.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (launch(previous, nullptr))
            return true;
        QThread::msleep(200);
    }
    return launch(0, error);
}

bool BackendProcess::isRunning() const
{
    return launchedRunning_ || (process_ && process_->state() == QProcess::Running);
}

QJsonObject BackendProcess::connection() const
{
    return connection_;
}

QString BackendProcess::value(const char *key) const
{
    return connection_.value(QLatin1String(key)).toVariant().toString();
}

void BackendProcess::applyEnvironment() const
{
    for (auto it = connection_.begin(); it != connection_.end(); ++it) {
        if (it.key().startsWith(QLatin1String("SELVARO_")))
            qputenv(it.key().toUtf8().constData(), it.value().toVariant().toString().toUtf8());
    }
}

QString BackendProcess::adminToken() const
{
    return value("adminToken");
}

QString BackendProcess::dataDir() const
{
    if (!launched_.isEmpty())
        return launchedDataDir_;
    return dir_ ? dir_->path() : QString();
}

QString BackendProcess::email(int account) const
{
    return connection_.value(QStringLiteral("accounts")).toArray().at(account).toObject()
        .value(QStringLiteral("email")).toString();
}

QString BackendProcess::password(int account) const
{
    return connection_.value(QStringLiteral("accounts")).toArray().at(account).toObject()
        .value(QStringLiteral("password")).toString();
}

QString BackendProcess::pharmacyId(int account, int index) const
{
    return connection_.value(QStringLiteral("accounts")).toArray().at(account).toObject()
        .value(QStringLiteral("pharmacyIds")).toArray().at(index).toString();
}

QJsonObject BackendProcess::admin(const QByteArray &method, const QString &path, const QJsonObject &body)
{
    if (!isRunning())
        return failure(QStringLiteral("the back end is not running"));
    QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:%1/admin/").arg(port_) + path));
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(ssl.caCertificates() + QSslCertificate::fromPath(value("SELVARO_CA_FILE")));
    request.setSslConfiguration(ssl);
    request.setRawHeader("X-Admin-Token", adminToken().toUtf8());
    const QByteArray payload = (method == "GET" || method == "DELETE")
        ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    const SyncReply reply = syncRequest(request, method, payload);
    if (!reply.transportError.isEmpty())
        return failure(reply.transportError);
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (!doc.isObject())
        return failure(QStringLiteral("the admin reply is not a JSON object"));
    QJsonObject object = doc.object();
    if (object.value(QStringLiteral("error")).isObject())
        return failure(object.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString());
    return object;
}

} // namespace selvaro::test
