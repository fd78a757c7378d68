#pragma once

#include "channel/method_channel.h"
#include "channel/method_dispatcher.h"

#include <QString>
#include <QVariant>

#include <optional>

// The host's three session-vault methods over a credential kept in memory, for screens and
// shell tests run without the host program. Replies follow the channel's contract: "read"
// answers the text or null, "write" refuses what is not a non-empty text of at most 2560
// UTF-8 bytes, "clear" always succeeds.
namespace selvaro::test {

class MemoryVault
{
public:
    std::optional<QString> stored;
    int reads = 0;

    void install(channel::MethodDispatcher &dispatcher)
    {
        using channel::PendingReply;
        using channel::Reply;
        dispatcher.addMethod(QStringLiteral("read"), [this](const QVariant &, PendingReply reply) {
            ++reads;
            reply.send(stored ? Reply::success(*stored) : Reply::success());
        });
        dispatcher.addMethod(QStringLiteral("write"), [this](const QVariant &arg, PendingReply reply) {
            const QByteArray bytes = arg.toString().toUtf8();
            if (arg.typeId() != QMetaType::QString || bytes.isEmpty() || bytes.size() > 2560) {
                reply.send(Reply::error(QStringLiteral("vault"), QStringLiteral("Invalid session token")));
                return;
            }
            stored = arg.toString();
            reply.send(Reply::success());
        });
        dispatcher.addMethod(QStringLiteral("clear"), [this](const QVariant &, PendingReply reply) {
            stored.reset();
            reply.send(Reply::success());
        });
    }
};

// A memory vault answering on the session-vault channel of a local messenger, as the host's
// window does for the application.
struct LocalVaultHost {
    LocalVaultHost()
    {
        vault.install(dispatcher);
        messenger.setDispatcher(QLatin1String(channel::kSessionVaultChannel), &dispatcher);
    }

    MemoryVault vault;
    channel::MethodDispatcher dispatcher;
    channel::LocalMessenger messenger;
};

} // namespace selvaro::test
