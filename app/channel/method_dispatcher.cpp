/*
 * Answers method calls inside one process. LocalMessenger::send() files the reply callback under a
 * new number and queues the message; MethodDispatcher decodes it and runs the handler with a
 * PendingReply; the answer is queued again and answer() takes the callback out of the table. That
 * table decides who still needs a reply, so an entry has to leave it before or together with its
 * answer.
 */
#include "channel/method_dispatcher.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace selvaro::channel {

struct PendingReply::State {
    Responder respond;
    bool answered = false;

    // Runs when the last copy of the reply goes. A handler that returns without answering or
    // keeping a copy therefore triggers this error as handleMessage() ends.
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
    // Set before responding, so a send() made from inside the responder is dropped as a second
    // answer.
    m_state->answered = true;
    m_state->respond(encodeReply(reply));
}

bool PendingReply::answered() const
{
    return m_state->answered;
}

void MethodDispatcher::addMethod(QString name, Handler handler)
{
    // Names are not checked for duplicates: the first handler added under a name gets the calls,
    // though methodNames() lists both.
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
            // The handler gets a copy of the reply and may keep it to answer later.
            handler(call->argument, reply);
            return;
        }
    }
    reply.send(Reply::notImplemented());
}

LocalMessenger::LocalMessenger(QObject *parent) : QObject(parent) {}

LocalMessenger::~LocalMessenger()
{
    // Whoever waits for these would otherwise wait for ever (the session vault's queue does).
    // The answers go through the event loop like any other, never from inside this destructor.
    const QByteArray gone = encodeReply(
        Reply::error(QStringLiteral("channel"), QStringLiteral("The host channel was closed")));
    // The timers have no context object, so they still fire after this messenger is destroyed.
    for (auto &[call, onReply] : m_outstanding)
        QTimer::singleShot(0, [onReply = std::move(onReply), gone] { onReply(gone); });
    m_outstanding.clear();
}

void LocalMessenger::setDispatcher(const QString &channel, const MethodDispatcher *dispatcher)
{
    for (auto &entry : m_channels) {
        if (entry.first == channel) {
            // Calls already queued keep the dispatcher found when they were sent. A null
            // dispatcher makes later calls on the channel come back as not implemented.
            entry.second = dispatcher;
            return;
        }
    }
    m_channels.emplace_back(channel, dispatcher);
}

void LocalMessenger::answer(quint64 call, const QByteArray &reply)
{
    const auto found = m_outstanding.find(call);
    if (found == m_outstanding.end())
        return;
    // The callback is moved out and its entry erased first, because it may send another call or
    // destroy this messenger. Nothing here touches a member after it runs.
    ReplyHandler onReply = std::move(found->second);
    m_outstanding.erase(found);
    onReply(reply);
}

void LocalMessenger::send(const QString &channel, const QByteArray &message, ReplyHandler onReply)
{
    const MethodDispatcher *dispatcher = nullptr;
    for (const auto &[name, d] : m_channels) {
        if (name == channel)
            dispatcher = d;
    }
    const quint64 call = ++m_nextCall;
    m_outstanding.emplace(call, std::move(onReply));
    QPointer<LocalMessenger> self(this);
    // The reply goes back through the event loop, so a handler that answers at once still
    // answers after send() has returned. Once the messenger is gone its destructor has
    // answered the call already.
    auto deliver = [self, call](const QByteArray &reply) {
        if (!self)
            return;
        // Posted to the messenger itself, so its destruction discards the event and the
        // destructor's error remains the only answer.
        QMetaObject::invokeMethod(
            self, [self, call, reply] { self->answer(call, reply); }, Qt::QueuedConnection);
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
