#pragma once

#include "channel/binary_messenger.h"
#include "channel/method_channel.h"
#include "common/session_store.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace selvaro::platform {

// The application's side of the host's session vault: "read", "write" and "clear" over the
// native channel. What is stored is the refresh token as plain text; the host keeps it in the
// operating system's credential store. It holds no state of its own. Every error reply of the
// host (code "vault", or "vault-missing" for a system without a credential store), a reply
// the channel cannot decode, or an answer of the wrong kind is thrown as an ApiFailure
// carrying the host's code and an Arabic sentence for it (hostFailureText).
class SessionVault final : public SessionStore
{
public:
    explicit SessionVault(channel::BinaryMessenger *messenger);

    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<void> write(QString token) override;
    QCoro::Task<void> clear() override;

private:
    channel::MethodChannel m_channel;
};

} // namespace selvaro::platform
