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

#include <sys/prctl.h>

#include <csignal>

namespace selvaro::test {

BackendProcess::BackendProcess(Options options) : options_(std::move(options)) {}

BackendProcess::~BackendProcess()
{
    stop();
}

bool BackendProcess::launch(int port, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QString binary = qEnvironmentVariable("SELVARO_BACKEND_BIN");
    if (binary.isEmpty())
        return fail(QStringLiteral("SELVARO_BACKEND_BIN is not set"));
    const QString file = dir_->path() + QStringLiteral("/connection.json");
    QFile::remove(file);
    QStringList args = {QStringLiteral("--data-dir"), dir_->path(),
                        QStringLiteral("--port"), QString::number(port),
                        QStringLiteral("--seed"), options_.seed,
                        QStringLiteral("--heartbeat-seconds"), QString::number(options_.heartbeatSeconds),
                        QStringLiteral("--token-lifetime-seconds"),
                        QString::number(options_.tokenLifetimeSeconds),
                        QStringLiteral("--quiet")};
    args += options_.extraArgs;
    process_ = std::make_unique<QProcess>();
    // A test that crashes or is killed must not leave its back end running.
    process_->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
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
    if (!dir_)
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
    return process_ && process_->state() == QProcess::Running;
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
    auto failure = [](const QString &text) { return QJsonObject{{QStringLiteral("error"), text}}; };
    if (!isRunning())
        return failure(QStringLiteral("the back end is not running"));
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:%1/admin/").arg(port_) + path));
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(ssl.caCertificates() + QSslCertificate::fromPath(value("SELVARO_CA_FILE")));
    request.setSslConfiguration(ssl);
    request.setRawHeader("X-Admin-Token", adminToken().toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(30000);
    const QByteArray payload = (method == "GET" || method == "DELETE")
        ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    QNetworkReply *reply = manager.sendCustomRequest(request, method, payload);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray data = reply->readAll();
    const QString errorText = reply->errorString();
    const bool transportError = reply->error() != QNetworkReply::NoError
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0;
    reply->deleteLater();
    if (transportError)
        return failure(errorText);
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (!doc.isObject())
        return failure(QStringLiteral("the admin reply is not a JSON object"));
    QJsonObject object = doc.object();
    if (object.value(QStringLiteral("error")).isObject())
        return failure(object.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString());
    return object;
}

} // namespace selvaro::test
