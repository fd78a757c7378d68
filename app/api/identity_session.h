#pragma once

#include "api/http_transport.h"
#include "api/shared_outcome.h"
#include "common/api_failure.h"
#include "common/clock.h"
#include "common/deployment_settings.h"
#include "common/session_store.h"
#include "common/timings.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace selvaro::api {

// The identity side of the gateway: signs in against the identity service, keeps a short-lived
// ID token fresh from the long-lived refresh token, remembers the refresh token in the session
// vault when asked, restores it at start and signs out.
//
// The session epoch orders everything: signIn, restore and signOut bump it, and any step that
// started under an older epoch fails with "session changed" or, for a vault write, is skipped.
// Vault steps run strictly one after another, in call order, through vaultQueue; concurrent
// callers share one renewal through renewalInFlight.
//
// Nothing of the password or the tokens is ever logged.
class IdentitySession
{
public:
    IdentitySession(HttpTransport &transport, SessionStore &vault,
                    const DeploymentSettings &settings, const Timings &timings, Clock &clock,
                    std::function<void()> stopEvents);
    IdentitySession(const IdentitySession &) = delete;
    IdentitySession &operator=(const IdentitySession &) = delete;

    QCoro::Task<void> signIn(QString email, QString password, bool remember);
    QCoro::Task<bool> restore();
    QCoro::Task<void> signOut();
    QCoro::Task<void> sendPasswordReset(QString email);

    // The guard of every authenticated request: the ID token to send, or the session-changed
    // failure when a sign-in, restore or sign-out happened while the token was being fetched.
    QCoro::Task<QString> authorize();
    // Queues a vault write (token) or clear (none) behind the steps queued before it.
    QCoro::Task<void> persistSession(qint64 epoch, std::optional<QString> token);

    qint64 sessionEpoch() const { return m_sessionEpoch; }
    bool hasRefreshToken() const { return m_refreshToken.has_value(); }
    bool hasIdToken() const { return m_idToken.has_value(); }
    bool rememberSession() const { return m_rememberSession; }
    bool renewalRunning() const { return m_renewalInFlight != nullptr; }
    QDateTime tokenExpiry() const { return m_tokenExpiry; }
    const std::optional<QString> &idToken() const { return m_idToken; }
    // Set when the last sign-in asked to remember the session and the system has no
    // credential store to keep it in (the host's "vault-missing"); the sign-in itself
    // succeeded. Cleared by the next sign-in, restore or sign-out.
    const std::optional<ApiFailure> &sessionNotRemembered() const { return m_sessionNotRemembered; }

private:
    using Step = SharedOutcome<void>;

    // Returns once a fresh ID token is held (renewing it if needed).
    QCoro::Task<void> _ensureToken();
    QCoro::Task<void> _renew();
    QCoro::Task<void> runRenewal(std::shared_ptr<Step> renewal);
    QCoro::Task<void> runVaultStep(std::shared_ptr<Step> previous, std::shared_ptr<Step> step,
                                   qint64 epoch, std::optional<QString> token);
    QCoro::Task<HttpResponse> postJson(QString url, QByteArray body);
    void forget();
    QDateTime expiryAfter(double seconds) const;

    HttpTransport &m_transport;
    SessionStore &m_vault;
    QString m_identityUrl;
    QString m_tokenUrl;
    QString m_apiKey;
    Timings m_timings;
    Clock &m_clock;
    std::function<void()> m_stopEvents;

    std::optional<QString> m_idToken;
    std::optional<QString> m_refreshToken;
    QDateTime m_tokenExpiry;
    qint64 m_sessionEpoch = 0;
    bool m_rememberSession = false;
    std::shared_ptr<Step> m_vaultQueue;
    std::shared_ptr<Step> m_renewalInFlight;
    std::optional<ApiFailure> m_sessionNotRemembered;
};

// The host's code for a system without any credential store.
inline constexpr QLatin1StringView kVaultMissingCode{"vault-missing"};

} // namespace selvaro::api
