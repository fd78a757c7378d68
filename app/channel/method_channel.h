#pragma once

#include "channel/binary_messenger.h"
#include "channel/standard_codec.h"

#include <coroutine>
#include <functional>

namespace selvaro::channel {

inline constexpr char kSessionVaultChannel[] = "selvaro/session_vault";

// The application's side of a method channel: encodes calls, decodes replies. A reply that
// cannot be decoded, or a channel without a messenger, is answered with an error reply whose
// code is "channel", so callers always get exactly one Reply.
class MethodChannel
{
public:
    MethodChannel(BinaryMessenger *messenger, QString name);

    const QString &name() const { return m_name; }
    bool hasMessenger() const { return m_messenger != nullptr; }

    void invokeMethod(const QString &method, const QVariant &argument,
                      std::function<void(Reply)> onReply) const;

    // co_await channel.call("read") inside a coroutine.
    class CallAwaiter
    {
    public:
        CallAwaiter(const MethodChannel &channel, QString method, QVariant argument)
            : m_channel(channel), m_method(std::move(method)), m_argument(std::move(argument))
        {
        }
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            m_channel.invokeMethod(m_method, m_argument, [this, handle](Reply reply) {
                m_reply = std::move(reply);
                handle.resume();
            });
        }
        Reply await_resume() { return std::move(m_reply); }

    private:
        const MethodChannel &m_channel;
        QString m_method;
        QVariant m_argument;
        Reply m_reply;
    };

    CallAwaiter call(QString method, QVariant argument = {}) const
    {
        return CallAwaiter(*this, std::move(method), std::move(argument));
    }

private:
    BinaryMessenger *m_messenger;
    QString m_name;
};

} // namespace selvaro::channel
