#include "channel/method_dispatcher.h"

#include <QPointer>
#include <QStringList>

namespace selvaro::channel {

struct PendingReply::State {
    Responder respond;
    bool answered = false;

    ~State()
    {
        if (!answered && respond)
            respond(encodeReply(Reply::error(QStringLiteral("channel"),
                                             QStringLiteral("The call was dropped unanswered"))));
    }
};

PendingReply::PendingReply(Responder respond) : m_state(std::make_shared<State>())
{
    m_state->respond = std::move(respond);
}

void PendingReply::send(const Reply &reply) const
{
    if (m_state->answered) {
        qWarning("selvaro channel: a call was answered twice; the second answer is dropped");
        return;
    }
    m_state->answered = true;
    m_state->respond(encodeReply(reply));
}

bool PendingReply::answered() const
{
    return m_state->answered;
}

void MethodDispatcher::addMethod(QString name, Handler handler)
{
    m_methods.emplace_back(std::move(name), std::move(handler));
}

QStringList MethodDispatcher::methodNames() const
{
    QStringList names;
    for (const auto &[name, handler] : m_methods)
        names.append(name);
    return names;
}

void MethodDispatcher::handleMessage(QByteArrayView message, PendingReply::Responder respond) const
{
    PendingReply reply(std::move(respond));
    DecodeError error;
    const std::optional<MethodCall> call = decodeMethodCall(message, &error);
    if (!call) {
        reply.send(Reply::error(QStringLiteral("channel"),
                                QStringLiteral("Malformed method call: ") + error.reason));
        return;
    }
    for (const auto &[name, handler] : m_methods) {
        if (name == call->method) {
            handler(call->argument, reply);
            return;
        }
    }
    reply.send(Reply::notImplemented());
}

LocalMessenger::LocalMessenger(QObject *parent) : QObject(parent) {}

void LocalMessenger::setDispatcher(const QString &channel, const MethodDispatcher *dispatcher)
{
    for (auto &entry : m_channels) {
        if (entry.first == channel) {
            entry.second = dispatcher;
            return;
        }
    }
    m_channels.emplace_back(channel, dispatcher);
}

void LocalMessenger::send(const QString &channel, const QByteArray &message, ReplyHandler onReply)
{
    const MethodDispatcher *dispatcher = nullptr;
    for (const auto &[name, d] : m_channels) {
        if (name == channel)
            dispatcher = d;
    }
    QPointer<LocalMessenger> self(this);
    // The reply goes back through the event loop, so a handler that answers at once still
    // answers after send() has returned.
    auto deliver = [self, onReply = std::move(onReply)](const QByteArray &reply) {
        if (!self)
            return;
        QMetaObject::invokeMethod(self, [onReply, reply] { onReply(reply); }, Qt::QueuedConnection);
    };
    if (!dispatcher) {
        deliver(QByteArray()); // no such channel: not implemented
        return;
    }
    QMetaObject::invokeMethod(
        this, [dispatcher, message, deliver] { dispatcher->handleMessage(message, deliver); },
        Qt::QueuedConnection);
}

} // namespace selvaro::channel
