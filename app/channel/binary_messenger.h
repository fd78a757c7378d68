#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace selvaro::channel {

// Carries encoded messages between the application and the host. The host implements it;
// the application only ever sees this interface.
//
// send() delivers one encoded method call on a named channel. The reply (an encoded reply
// envelope; empty for "not implemented") is always delivered exactly once, later, on the
// thread that called send() - never from inside send() itself.
class BinaryMessenger
{
public:
    using ReplyHandler = std::function<void(const QByteArray &reply)>;

    virtual ~BinaryMessenger() = default;
    virtual void send(const QString &channel, const QByteArray &message, ReplyHandler onReply) = 0;
};

} // namespace selvaro::channel
