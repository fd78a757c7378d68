#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace selvaro::api {

// The one failure of every back-end call. Thrown out of gateway coroutines; screens show
// `message` unchanged. The host's clients (platform/) throw it too, for the host's error
// replies: it sits here, below both, so neither of them includes the other.
class ApiFailure : public std::exception
{
public:
    ApiFailure(QString code, QString message, std::optional<int> retryAfter = std::nullopt);

    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    std::optional<int> retryAfter() const { return m_retryAfter; }

    // The outcome is unknown or the back end broke down: "connection" or "internal".
    bool connection() const;
    // "resource-exhausted": refused by our limiter or throttled by the back end.
    bool rateLimited() const;
    // A read that fails so locks the desk: a connection failure, or a session or access that
    // ended ("unauthenticated", "permission-denied").
    bool locksWorkspace() const;

    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_code;
    QString m_message;
    std::optional<int> m_retryAfter;
    QByteArray m_what;
};

// The ApiFailure a caught failure holds; none for any other exception (a fault of ours).
std::optional<ApiFailure> apiFailureOf(std::exception_ptr failure);

} // namespace selvaro::api
