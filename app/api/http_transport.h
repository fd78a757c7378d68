#pragma once

#include "common/deployment_settings.h"
#include "common/timings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QUrl>
#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <functional>
#include <optional>
#include <utility>

class QNetworkReply;

namespace selvaro::api {

// One complete HTTP answer, whatever its status.
struct HttpResponse {
    int status = 0;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;

    // The first header of that name (compared without case), empty when absent.
    QByteArray header(QByteArrayView name) const;
};

// Builds and starts one request on the given manager. Called again for a retry, so that the
// retry carries the newest bearer token.
using RequestMaker = std::function<QNetworkReply *(QNetworkAccessManager &)>;

// The HTTPS side shared by every request of the gateway: one network manager for the whole
// process (connections stay open between requests), certificate checks always on, and the
// extra CA of the deployment settings trusted on top of the system's.
class HttpTransport
{
public:
    HttpTransport(const DeploymentSettings &settings, const Timings &timings);
    HttpTransport(const HttpTransport &) = delete;
    HttpTransport &operator=(const HttpTransport &) = delete;

    // The TLS configuration every request (and the event stream) uses. Built on first use:
    // loading the TLS backend and reading the trust store is I/O, which construction must
    // not do (it would also delay the program's first frame).
    const QSslConfiguration &sslConfiguration() const;
    // A request for url with our TLS configuration and redirect policy.
    QNetworkRequest request(const QUrl &url) const;

    // Sends through make and waits for the whole answer, at most timeout per attempt (the
    // reply is aborted after that). A transport failure or time-out is retried once after the
    // retry delay when retry is on; what still fails becomes the "connection" failure.
    QCoro::Task<HttpResponse> send(RequestMaker make, bool retry, Ms timeout);

    static QSslConfiguration makeSslConfiguration(const QString &caFile);
    // Loads the TLS backend on a worker thread, so that the first request, made a moment
    // later on the UI thread, finds it ready instead of loading it there.
    static void warmUpTls();

private:
    QCoro::Task<std::optional<HttpResponse>> attempt(const RequestMaker &make, Ms timeout);

    QNetworkAccessManager m_manager;
    QString m_caFile;
    mutable std::optional<QSslConfiguration> m_ssl;
    Ms m_retryDelay;
};

} // namespace selvaro::api

namespace selvaro::api {

// Strict reading of a reply body: UTF-8 (an invalid sequence is an error), then JSON; none
// unless the value is a JSON object.
std::optional<QJsonObject> parseJsonObject(QByteArrayView body);

// Appends name=value pairs to a URL, each part percent-encoded (so "+", "&" and "=" in a value
// reach the server as they were), replacing any query the URL had.
QUrl withQuery(QUrl url, const QList<std::pair<QString, QString>> &items);

} // namespace selvaro::api
