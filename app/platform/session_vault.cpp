#include "platform/session_vault.h"

#include "platform/host_reply.h"

using namespace Qt::StringLiterals;

namespace selvaro::platform {

namespace {

const QString kVaultCode = u"vault"_s;

} // namespace

SessionVault::SessionVault(channel::BinaryMessenger *messenger)
    : m_channel(messenger, QString::fromLatin1(channel::kSessionVaultChannel))
{
}

QCoro::Task<std::optional<QString>> SessionVault::read()
{
    const channel::Reply reply = co_await m_channel.call(u"read"_s);
    const QVariant value = successValue(reply, kVaultCode);
    if (!value.isValid() || value.isNull())
        co_return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        throwUnexpectedAnswer(kVaultCode);
    co_return value.toString();
}

QCoro::Task<void> SessionVault::write(QString token)
{
    QVariant argument(std::move(token));
    const channel::Reply reply = co_await m_channel.call(u"write"_s, std::move(argument));
    successValue(reply, kVaultCode);
}

QCoro::Task<void> SessionVault::clear()
{
    const channel::Reply reply = co_await m_channel.call(u"clear"_s);
    successValue(reply, kVaultCode);
}

} // namespace selvaro::platform
