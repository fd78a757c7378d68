#include "api/identity_session.h"

#include "api/api_texts.h"
#include "common/json_fields.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

#include <algorithm>

using namespace Qt::StringLiterals;

// co_return is only given locals or temporaries: QCoro's promise moves out of any lvalue it
// receives, members included (docs/CONTRIBUTING.md, "Coroutines").

namespace selvaro::api {

namespace {

std::optional<QString> textOf(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

QJsonObject decodeSuccess(const HttpResponse &response)
{
    std::optional<QJsonObject> object = parseJsonObject(response.body);
    if (!object)
        throw unreadableReplyFailure();
    return *object;
}

} // namespace

IdentitySession::IdentitySession(HttpTransport &transport, SessionStore &vault,
                                 const DeploymentSettings &settings, const Timings &timings,
                                 Clock &clock, std::function<void()> stopEvents)
    : m_transport(transport)
    , m_vault(vault)
    , m_identityUrl(settings.identityUrl)
    , m_tokenUrl(settings.tokenUrl)
    , m_apiKey(settings.apiKey)
    , m_timings(timings)
    , m_clock(clock)
    , m_stopEvents(std::move(stopEvents))
    , m_tokenExpiry(QDateTime::fromSecsSinceEpoch(0, Qt::UTC))
    , m_vaultQueue(Step::create())
{
    // The queue starts with a step that has already finished.
    m_vaultQueue->resolve();
}

QDateTime IdentitySession::expiryAfter(double seconds) const
{
    // A lifetime beyond a century is read as a century: the milliseconds must fit the clock's
    // count (an overflowing conversion would put the expiry in the past, or anywhere).
    constexpr double kLongestLifetime = 100.0 * 365 * 24 * 3600;
    const double lifetime = std::clamp(seconds, 0.0, kLongestLifetime);
    return m_clock.now().addMSecs(qint64(lifetime * 1000) - m_timings.tokenRefreshMargin.count());
}

QCoro::Task<HttpResponse> IdentitySession::postJson(QString url, QByteArray body)
{
    const QUrl address = withQuery(QUrl(url), {{u"key"_s, m_apiKey}});
    RequestMaker make = [this, address, body](QNetworkAccessManager &manager) {
        QNetworkRequest request = m_transport.request(address);
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
        return manager.post(request, body);
    };
    HttpResponse response = co_await m_transport.send(std::move(make), false, m_timings.readTimeout);
    co_return response;
}

QCoro::Task<void> IdentitySession::signIn(QString email, QString password, bool remember)
{
    const qint64 epoch = ++m_sessionEpoch;
    m_sessionNotRemembered.reset();
    const QJsonObject payload{{u"email"_s, email.trimmed()},
                              {u"password"_s, password},
                              {u"returnSecureToken"_s, true}};
    QString url = m_identityUrl + u"/v1/accounts:signInWithPassword"_s;
    QByteArray body = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    const HttpResponse response = co_await postJson(std::move(url), std::move(body));
    if (m_sessionEpoch != epoch)
        throw sessionChangedFailure();
    // The identity service's own error text is not shown.
    if (response.status != 200)
        throw signInRefusedFailure();

    const QJsonObject reply = decodeSuccess(response);
    std::optional<QString> idToken = textOf(reply, "idToken"_L1);
    std::optional<QString> refreshToken = textOf(reply, "refreshToken"_L1);
    if (!idToken || !refreshToken)
        throw unreadableReplyFailure();
    m_idToken = std::move(idToken);
    m_refreshToken = std::move(refreshToken);
    m_rememberSession = remember;
    m_tokenExpiry = expiryAfter(numberOf(reply.value("expiresIn"_L1)));

    // Signing in without remembering also removes a session stored earlier.
    std::optional<QString> kept;
    if (remember)
        kept = m_refreshToken;
    try {
        co_await persistSession(epoch, std::move(kept));
    } catch (const ApiFailure &failure) {
        // A system without any credential store: the pharmacist works on, and only this
        // session is not remembered. Every other vault failure fails the sign-in.
        if (!remember || failure.code() != kVaultMissingCode)
            throw;
        if (m_sessionEpoch == epoch) {
            m_rememberSession = false;
            m_sessionNotRemembered = failure;
        }
    }
    if (m_sessionEpoch != epoch)
        throw sessionChangedFailure();
}

QCoro::Task<bool> IdentitySession::restore()
{
    const qint64 epoch = ++m_sessionEpoch;
    m_sessionNotRemembered.reset();
    // Read only what every earlier write or clear has left behind.
    co_await m_vaultQueue->settledWait();
    const std::optional<QString> stored = co_await m_vault.read();
    if (m_sessionEpoch != epoch)
        throw sessionChangedFailure();
    m_refreshToken = stored;
    m_rememberSession = stored.has_value();
    co_return stored.has_value();
}

void IdentitySession::forget()
{
    m_renewalInFlight.reset();
    if (m_stopEvents)
        m_stopEvents();
    m_idToken.reset();
    m_refreshToken.reset();
    m_tokenExpiry = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    m_rememberSession = false;
    m_sessionNotRemembered.reset();
}

QCoro::Task<void> IdentitySession::signOut()
{
    const qint64 epoch = ++m_sessionEpoch;
    forget();
    std::optional<QString> none;
    co_await persistSession(epoch, std::move(none));
}

QCoro::Task<void> IdentitySession::sendPasswordReset(QString email)
{
    const QJsonObject payload{{u"requestType"_s, u"PASSWORD_RESET"_s},
                              {u"email"_s, email.trimmed()}};
    QString url = m_identityUrl + u"/v1/accounts:sendOobCode"_s;
    QByteArray body = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    const HttpResponse response = co_await postJson(std::move(url), std::move(body));
    if (response.status == 200)
        co_return;
    // An unknown address gets the same confirmation as a known one.
    const QJsonObject reply = decodeSuccess(response);
    const QJsonValue error = reply.value("error"_L1);
    if (error.isObject() && error.toObject().value("message"_L1) == u"EMAIL_NOT_FOUND"_s)
        co_return;
    throw resetRefusedFailure();
}

QCoro::Task<void> IdentitySession::persistSession(qint64 epoch, std::optional<QString> token)
{
    std::shared_ptr<Step> previous = m_vaultQueue;
    std::shared_ptr<Step> step = Step::create();
    m_vaultQueue = step;
    // The step runs on its own, so the queue carries on even if this caller stops waiting.
    runVaultStep(std::move(previous), step, epoch, std::move(token));
    co_await step->wait();
}

QCoro::Task<void> IdentitySession::runVaultStep(std::shared_ptr<Step> previous,
                                                std::shared_ptr<Step> step, qint64 epoch,
                                                std::optional<QString> token)
{
    co_await previous->settledWait();
    // A newer sign-in or sign-out has won: its own step decides what the vault holds.
    if (token && m_sessionEpoch != epoch) {
        step->resolve();
        co_return;
    }
    try {
        if (token) {
            QString text = *token;
            co_await m_vault.write(std::move(text));
        } else {
            co_await m_vault.clear();
        }
    } catch (...) {
        step->fail(std::current_exception());
        co_return;
    }
    step->resolve();
}

QCoro::Task<void> IdentitySession::_ensureToken()
{
    if (m_idToken && m_clock.now() < m_tokenExpiry)
        co_return;
    if (!m_refreshToken)
        throw signInFirstFailure();
    if (m_renewalInFlight) {
        std::shared_ptr<Step> running = m_renewalInFlight;
        co_await running->wait();
        co_return;
    }
    std::shared_ptr<Step> renewal = Step::create();
    m_renewalInFlight = renewal;
    runRenewal(renewal);
    co_await renewal->wait();
}

QCoro::Task<void> IdentitySession::runRenewal(std::shared_ptr<Step> renewal)
{
    std::exception_ptr failure;
    try {
        co_await _renew();
    } catch (...) {
        failure = std::current_exception();
    }
    // Forget the renewal before its waiters resume, so they see the settled session.
    if (m_renewalInFlight == renewal)
        m_renewalInFlight.reset();
    if (failure)
        renewal->fail(failure);
    else
        renewal->resolve();
}

QCoro::Task<void> IdentitySession::_renew()
{
    const qint64 epoch = m_sessionEpoch;
    const QUrl address = withQuery(QUrl(m_tokenUrl + u"/v1/token"_s), {{u"key"_s, m_apiKey}});
    const QByteArray form = "grant_type=refresh_token&refresh_token="
                            + QUrl::toPercentEncoding(m_refreshToken.value_or(QString()));
    RequestMaker make = [this, address, form](QNetworkAccessManager &manager) {
        QNetworkRequest request = m_transport.request(address);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          u"application/x-www-form-urlencoded"_s);
        return manager.post(request, form);
    };
    const HttpResponse response =
        co_await m_transport.send(std::move(make), false, m_timings.readTimeout);

    if (m_sessionEpoch != epoch)
        throw sessionChangedFailure();
    if (response.status != 200) {
        // The refresh token is no longer accepted: the session is over, here and in the vault.
        try {
            co_await signOut();
        } catch (const ApiFailure &) {
            // The vault could not be cleared; the caller still has to sign in again.
        }
        throw sessionEndedFailure();
    }
    const QJsonObject reply = decodeSuccess(response);
    std::optional<QString> idToken = textOf(reply, "id_token"_L1);
    if (!idToken)
        throw unreadableReplyFailure();
    m_idToken = std::move(idToken);
    // The service may rotate the refresh token; without a new one the old one stays valid.
    if (std::optional<QString> rotated = textOf(reply, "refresh_token"_L1))
        m_refreshToken = std::move(rotated);
    m_tokenExpiry = expiryAfter(numberOf(reply.value("expires_in"_L1)));

    // The vault always holds the newest refresh token.
    if (m_rememberSession) {
        std::optional<QString> newest = m_refreshToken;
        co_await persistSession(epoch, std::move(newest));
    }
    if (m_sessionEpoch != epoch)
        throw sessionChangedFailure();
}

QCoro::Task<QString> IdentitySession::authorize()
{
    const qint64 epoch = m_sessionEpoch;
    co_await _ensureToken();
    if (m_sessionEpoch != epoch || !m_idToken)
        throw sessionChangedFailure();
    // A copy: QCoro's co_return moves out of whatever lvalue it is given.
    QString token = *m_idToken;
    co_return token;
}

} // namespace selvaro::api
