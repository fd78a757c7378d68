/*
 * Keeps the session token in the host by sending one method call per operation over the session
 * vault channel. Each coroutine waits for the single reply and passes it through requireSuccess(),
 * so a refusal, an unreadable reply or an absent host reaches the caller as an ApiFailure.
 */
#include "api/windows_session_vault.h"

#include "api/api_failure.h"

using namespace Qt::StringLiterals;

namespace selvaro::api {

namespace {

const QString kVaultCode = u"vault"_s;

// Throws unless the host answered with success.
void requireSuccess(const channel::Reply &reply)
{
    // An error keeps its own code, such as "channel" for a malformed reply; "vault" only fills in
    // an empty one.
    switch (reply.kind) {
    case channel::Reply::Kind::Success:
        return;
    case channel::Reply::Kind::Error:
        throw ApiFailure(reply.code.isEmpty() ? kVaultCode : reply.code, reply.message);
    case channel::Reply::Kind::NotImplemented:
        throw ApiFailure(kVaultCode, u"The host does not provide the session vault"_s);
    }
}

} // namespace

WindowsSessionVault::WindowsSessionVault(channel::BinaryMessenger *messenger)
    : m_channel(messenger, QString::fromLatin1(channel::kSessionVaultChannel))
{
}

QCoro::Task<std::optional<QString>> WindowsSessionVault::read()
{
    const channel::Reply reply = co_await m_channel.call(u"read"_s);
    // This must come before the null test: an error reply carries no value and would otherwise
    // pass for an empty vault. An empty text still counts as a stored session.
    requireSuccess(reply);
    if (!reply.value.isValid() || reply.value.isNull())
        co_return std::nullopt;
    if (reply.value.typeId() != QMetaType::QString)
        throw ApiFailure(kVaultCode, u"The stored session is not a text"_s);
    co_return reply.value.toString();
}

QCoro::Task<void> WindowsSessionVault::write(QString token)
{
    QVariant argument(std::move(token));
    const channel::Reply reply = co_await m_channel.call(u"write"_s, std::move(argument));
    requireSuccess(reply);
}

QCoro::Task<void> WindowsSessionVault::clear()
{
    const channel::Reply reply = co_await m_channel.call(u"clear"_s);
    requireSuccess(reply);
}

} // namespace selvaro::api
