#include "api/rest_pharmacy_gateway.h"

#include "api/api_texts.h"
#include "api/request_paths.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace Qt::StringLiterals;

namespace selvaro::api {

RestPharmacyGateway::RestPharmacyGateway(std::unique_ptr<SessionStore> vault,
                                         const DeploymentSettings &settings,
                                         const Timings &timings, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_timings(timings)
    , m_clock(clock)
    , m_baseAddress(settings.backendUrl)
    , m_transport(m_settings, m_timings)
    , m_limiter(m_clock, m_timings)
    , m_vault(std::move(vault))
{
    m_identity = std::make_unique<IdentitySession>(m_transport, *m_vault, m_settings,
                                                   m_timings, m_clock,
                                                   [this] { stopEvents(); });
    m_events = std::make_unique<EventStreamClient>(
        *m_identity, m_transport,
        [this](const QString &path, const QString &pharmacyId) { return uri(path, pharmacyId); },
        m_timings);
}

RestPharmacyGateway::~RestPharmacyGateway()
{
    stopEvents();
}

// Identity session.

QCoro::Task<void> RestPharmacyGateway::signIn(QString email, QString password, bool remember)
{
    return m_identity->signIn(std::move(email), std::move(password), remember);
}

QCoro::Task<bool> RestPharmacyGateway::restore()
{
    return m_identity->restore();
}

QCoro::Task<void> RestPharmacyGateway::signOut()
{
    return m_identity->signOut();
}

QCoro::Task<void> RestPharmacyGateway::sendPasswordReset(QString email)
{
    return m_identity->sendPasswordReset(std::move(email));
}

bool RestPharmacyGateway::hasRefreshToken() const
{
    return m_identity->hasRefreshToken();
}

qint64 RestPharmacyGateway::sessionEpoch() const
{
    return m_identity->sessionEpoch();
}

QString RestPharmacyGateway::sessionNotRememberedMessage() const
{
    const std::optional<ApiFailure> &failure = m_identity->sessionNotRemembered();
    return failure ? failure->message() : QString();
}

// Requests.

QUrl RestPharmacyGateway::uri(const QString &path, const QString &pharmacyId,
                               const Query &query) const
{
    QList<std::pair<QString, QString>> items;
    if (!pharmacyId.isEmpty())
        items.append({u"pharmacyId"_s, pharmacyId});
    for (const auto &[name, value] : query)
        items.append({name, value.toString()});
    return withQuery(QUrl(m_baseAddress + u"/v1/"_s + path), items);
}

QCoro::Task<HttpResponse> RestPharmacyGateway::_send(RequestMaker make, bool retry, Ms timeout)
{
    return m_transport.send(std::move(make), retry, timeout);
}

QJsonObject RestPharmacyGateway::_decode(const HttpResponse &response)
{
    std::optional<QJsonObject> object = parseJsonObject(response.body);
    // Whatever the status: a 429 whose body is not JSON does not start a cool-down.
    if (!object)
        throw unreadableReplyFailure();
    if (response.status < 400)
        return *object;

    const QJsonValue errorValue = object->value("error"_L1);
    const QJsonObject error = errorValue.toObject();
    const bool hasError = errorValue.isObject();

    std::optional<int> retryAfter;
    const QByteArray header = response.header("retry-after").trimmed();
    bool headerOk = false;
    const int headerSeconds = header.toInt(&headerOk);
    if (!header.isEmpty() && headerOk && headerSeconds >= 0)
        retryAfter = headerSeconds;
    else if (hasError && error.value("retryAfter"_L1).isDouble()) {
        const double seconds = std::trunc(error.value("retryAfter"_L1).toDouble());
        if (std::isfinite(seconds))
            retryAfter = int(std::clamp(seconds, double(INT_MIN), double(INT_MAX)));
    }

    QString code;
    if (response.status == 429)
        code = u"resource-exhausted"_s;
    else if (hasError && error.value("code"_L1).isString())
        code = error.value("code"_L1).toString();
    else
        code = u"connection"_s;

    if (code == u"resource-exhausted")
        m_limiter.recordServerThrottle(
            retryAfter.value_or(int(m_timings.serverCooldownDefault.count() / 1000)));

    const QString message = hasError && error.value("message"_L1).isString()
        ? error.value("message"_L1).toString()
        : operationFailedMessage();
    throw ApiFailure(code, message, retryAfter);
}

RequestMaker RestPharmacyGateway::authorizedGet(QUrl address) const
{
    return [this, address](QNetworkAccessManager &manager) {
        QNetworkRequest request = m_transport.request(address);
        // Built for every attempt, so a retry carries the newest ID token.
        const QString token = m_identity->idToken().value_or(QString());
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        return manager.get(request);
    };
}

QCoro::Task<QJsonObject> RestPharmacyGateway::get(QString path, QString pharmacyId, Query query)
{
    const QUrl address = uri(path, pharmacyId, query);
    // A read is shared within one session only: after a sign-out and a sign-in the same
    // address is the new session's own read, never the old one's reply.
    const QString key = QString::number(m_identity->sessionEpoch()) + u' '
        + address.toString(QUrl::FullyEncoded);
    if (std::shared_ptr<ReadOutcome> running = m_inFlightReads.value(key)) {
        QJsonObject shared = co_await running->wait();
        co_return shared;
    }
    std::shared_ptr<ReadOutcome> outcome = ReadOutcome::create();
    m_inFlightReads.insert(key, outcome);
    // The read runs on its own; every caller, this one included, waits for its outcome.
    runRead(key, outcome, path, address);
    QJsonObject result = co_await outcome->wait();
    co_return result;
}

QCoro::Task<void> RestPharmacyGateway::runRead(QString key, std::shared_ptr<ReadOutcome> outcome,
                                               QString path, QUrl address)
{
    std::optional<QJsonObject> result;
    std::exception_ptr failure;
    try {
        QJsonObject value = co_await read(std::move(path), std::move(address));
        result = std::move(value);
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_inFlightReads.value(key) == outcome)
        m_inFlightReads.remove(key);
    if (failure)
        outcome->fail(failure);
    else
        outcome->resolve(std::move(*result));
}

QCoro::Task<QJsonObject> RestPharmacyGateway::read(QString path, QUrl address)
{
    co_await m_identity->authorize();
    auto request = [this, address]() -> QCoro::Task<QJsonObject> {
        RequestMaker make = authorizedGet(address);
        const HttpResponse response = co_await _send(std::move(make), true, m_timings.readTimeout);
        co_return _decode(response);
    };
    std::optional<QString> noAction;
    QJsonObject result = co_await m_limiter.run(std::move(path), std::move(request), std::move(noAction));
    co_return result;
}

QCoro::Task<QJsonObject> RestPharmacyGateway::post(QString action, QString pharmacyId,
                                                   QJsonObject body)
{
    co_await m_identity->authorize();
    const QString path = u"actions/"_s + action;
    const QUrl address = uri(path, pharmacyId);
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const Ms timeout =
        action == u"product-image" ? m_timings.photoUploadTimeout : m_timings.actionTimeout;
    auto request = [this, address, payload, timeout]() -> QCoro::Task<QJsonObject> {
        // Never retried: a lost reply leaves the outcome unknown, and the workspace asks the
        // back end what became of the request id.
        RequestMaker make = [this, address, payload](QNetworkAccessManager &manager) {
            QNetworkRequest request = m_transport.request(address);
            const QString token = m_identity->idToken().value_or(QString());
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
            request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
            return manager.post(request, payload);
        };
        const HttpResponse response = co_await _send(std::move(make), false, timeout);
        co_return _decode(response);
    };
    QString limiterPath = path;
    std::optional<QString> writeAction = action;
    QJsonObject result =
        co_await m_limiter.run(std::move(limiterPath), std::move(request), std::move(writeAction));
    co_return result;
}

QCoro::Task<QByteArray> RestPharmacyGateway::prescription(QString orderId, QString pharmacyId)
{
    co_await m_identity->authorize();
    // The id is one path segment, whatever characters it holds.
    const QString path = orderPath(orderId) + u"/prescription"_s;
    RequestMaker make = authorizedGet(uri(path, pharmacyId));
    const HttpResponse response = co_await _send(std::move(make), true, m_timings.prescriptionTimeout);
    if (response.status != 200)
        _decode(response); // throws the back end's failure (or the unreadable-reply one)
    co_return response.body;
}

// Event stream.

std::unique_ptr<EventSubscription> RestPharmacyGateway::events(QString pharmacyId)
{
    return m_events->events(std::move(pharmacyId));
}

void RestPharmacyGateway::stopEvents()
{
    if (m_events)
        m_events->stopEvents();
}

} // namespace selvaro::api
