#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace selvaro {

// Where the identity session keeps the refresh token between runs, as plain text. The
// program's is the host's session vault (platform::SessionVault); the back-end client knows
// only this interface, so it needs nothing of the host's clients. Failures are thrown as
// api::ApiFailure.
class SessionStore
{
public:
    virtual ~SessionStore() = default;

    // The stored text, or none when nothing is stored.
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    virtual QCoro::Task<void> write(QString token) = 0;
    virtual QCoro::Task<void> clear() = 0;
};

} // namespace selvaro
