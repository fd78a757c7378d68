#pragma once

#include "api/event_stream_client.h"
#include "api/http_transport.h"
#include "api/identity_session.h"
#include "api/pharmacy_gateway.h"
#include "api/request_rate_limiter.h"
#include "api/shared_outcome.h"
#include "common/clock.h"
#include "common/deployment_settings.h"
#include "common/session_store.h"
#include "common/timings.h"

#include <QHash>
#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

namespace selvaro::api {

// The client of the pharmacy back end and its identity service: every screen and the
// workspace reach the back end through this one object. Behind it, by concern:
//  - IdentitySession: sign-in, token renewal, the remembered session, sign-out;
//  - the requests here: addresses (uri), sending with time-outs and the one retry of reads
//    (_send), decoding replies and error replies (_decode), and shared identical reads;
//  - RequestRateLimiter: the client-side limits every read and action passes;
//  - EventStreamClient: the server-sent event stream on a connection of its own.
//
// Construction does no I/O. Everything runs on the thread that created it.
//
// Decisions taken here:
//  - TLS is always verified; the deployment's CA file is trusted in addition to the system's.
//    Redirects are followed only within the same origin, so the bearer token never travels to
//    another host.
//  - The event stream asks for an uncompressed body (a compressor would hold heartbeats back).
//  - A sign-in or renewal answered 200 without the tokens is the unreadable-reply failure.
//    A renewal answer without a new refresh token keeps the one held.
//  - The session vault's errors keep the host's code ("vault") and message.
class RestPharmacyGateway final : public QObject, public PharmacyGateway
{
    Q_OBJECT
public:
    // The vault keeps the remembered session (the host's: platform::SessionVault).
    explicit RestPharmacyGateway(std::unique_ptr<SessionStore> vault,
                                 const DeploymentSettings &settings = deploymentSettings(),
                                 const Timings &timings = Timings::production(),
                                 Clock &clock = SystemClock::instance(), QObject *parent = nullptr);
    ~RestPharmacyGateway() override;

    QCoro::Task<void> signIn(QString email, QString password, bool remember) override;
    QCoro::Task<bool> restore() override;
    QCoro::Task<void> signOut() override;
    QCoro::Task<void> sendPasswordReset(QString email) override;
    bool hasRefreshToken() const override;
    qint64 sessionEpoch() const override;
    QString sessionNotRememberedMessage() const override;

    QCoro::Task<QJsonObject> get(QString path, QString pharmacyId = {}, Query query = {}) override;
    QCoro::Task<QJsonObject> post(QString action, QString pharmacyId, QJsonObject body) override;
    QCoro::Task<QByteArray> prescription(QString orderId, QString pharmacyId) override;

    std::unique_ptr<EventSubscription> events(QString pharmacyId) override;
    void stopEvents() override;

    // The address of a back-end path: base + "/v1/" + path, then "pharmacyId" (when given)
    // and the query in order, replacing any query the path carried.
    QUrl uri(const QString &path, const QString &pharmacyId = {}, const Query &query = {}) const;

    // What the pieces hold, for the screens that show it and for tests.
    IdentitySession &identity() { return *m_identity; }
    RequestRateLimiter &limiter() { return m_limiter; }
    EventStreamClient &eventStream() { return *m_events; }
    int inFlightReadCount() const { return int(m_inFlightReads.size()); }

private:
    using ReadOutcome = SharedOutcome<QJsonObject>;

    QCoro::Task<HttpResponse> _send(RequestMaker make, bool retry, Ms timeout);
    QJsonObject _decode(const HttpResponse &response);
    QCoro::Task<void> runRead(QString key, std::shared_ptr<ReadOutcome> outcome, QString path,
                              QUrl address);
    QCoro::Task<QJsonObject> read(QString path, QUrl address);
    RequestMaker authorizedGet(QUrl address) const;

    DeploymentSettings m_settings;
    Timings m_timings;
    Clock &m_clock;
    QString m_baseAddress;
    HttpTransport m_transport;
    RequestRateLimiter m_limiter;
    std::unique_ptr<SessionStore> m_vault;
    std::unique_ptr<IdentitySession> m_identity;
    std::unique_ptr<EventStreamClient> m_events;
    // Keyed by session epoch and address.
    QHash<QString, std::shared_ptr<ReadOutcome>> m_inFlightReads;
};

} // namespace selvaro::api
