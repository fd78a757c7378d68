#include "api/http_transport.h"

#include "api/api_texts.h"
#include "common/api_failure.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QSslSocket>
#include <QThreadPool>
#include <QTimer>

#include <memory>

Q_LOGGING_CATEGORY(lcTransport, "selvaro.api.transport")

namespace selvaro::api {

QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QSslConfiguration HttpTransport::makeSslConfiguration(const QString &caFile)
{
    // Peer verification stays at Qt's default (VerifyPeer, host name checked); we only add
    // one more trust anchor when the deployment names one.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (!caFile.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (extra.isEmpty())
            qCWarning(lcTransport) << "No certificate could be read from the CA file" << caFile;
        else
            ssl.addCaCertificates(extra);
    }
    return ssl;
}

void HttpTransport::warmUpTls()
{
    // Qt loads the backend once, under its own lock; a request that comes first simply does it.
    QThreadPool::globalInstance()->start([] { QSslSocket::supportsSsl(); });
}

HttpTransport::HttpTransport(const DeploymentSettings &settings, const Timings &timings)
    : m_caFile(settings.caFile), m_retryDelay(timings.readRetryDelay)
{
}

const QSslConfiguration &HttpTransport::sslConfiguration() const
{
    if (!m_ssl)
        m_ssl = makeSslConfiguration(m_caFile);
    return *m_ssl;
}

QNetworkRequest HttpTransport::request(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setSslConfiguration(sslConfiguration());
    // A redirect to another host must not carry our bearer token along.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

QCoro::Task<std::optional<HttpResponse>> HttpTransport::attempt(const RequestMaker &make,
                                                                 Ms timeout)
{
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        make(m_manager), [](QNetworkReply *r) { r->deleteLater(); });

    // The time-out bounds the whole exchange, not only the silence between bytes.
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early and give up on an action that was still in time.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
        timedOut = true;
        r->abort();
    });
    timer.start(timeout);

    co_await reply.get();
    timer.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Errors below 200 are the network's (refused, reset, TLS, time-out, proxy); from 200 on
    // Qt reports HTTP statuses, which are answers like any other.
    const bool transportError = error != QNetworkReply::NoError && int(error) < 200;
    if (timedOut || transportError || !status.isValid())
        co_return std::nullopt;

    HttpResponse response;
    response.status = status.toInt();
    response.body = reply->readAll();
    response.headers = reply->rawHeaderPairs();
    co_return response;
}

QCoro::Task<HttpResponse> HttpTransport::send(RequestMaker make, bool retry, Ms timeout)
{
    for (int attemptNo = 0;; ++attemptNo) {
        std::optional<HttpResponse> response = co_await attempt(make, timeout);
        if (response)
            co_return std::move(*response);
        if (!retry || attemptNo > 0)
            throw connectionLostFailure();
        co_await QCoro::sleepFor(m_retryDelay);
    }
}

} // namespace selvaro::api

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>

namespace selvaro::api {

std::optional<QJsonObject> parseJsonObject(QByteArrayView body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QUrl withQuery(QUrl url, const QList<std::pair<QString, QString>> &items)
{
    QByteArray query;
    for (const auto &[name, value] : items) {
        if (!query.isEmpty())
            query.append('&');
        query.append(QUrl::toPercentEncoding(name));
        query.append('=');
        query.append(QUrl::toPercentEncoding(value));
    }
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    if (items.isEmpty())
        url.setQuery(QString());
    return url;
}

} // namespace selvaro::api
