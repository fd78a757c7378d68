#pragma once

#include "channel/binary_messenger.h"
#include "channel/standard_codec.h"

#include <QObject>

#include <map>
#include <memory>
#include <vector>

namespace selvaro::channel {

// The answer to one call. Copies share one state: the first send() wins, later ones are
// ignored, and if every copy is gone without an answer the call is answered with an error,
// so a caller is never left waiting.
class PendingReply
{
public:
    using Responder = std::function<void(const QByteArray &)>;

    explicit PendingReply(Responder respond);
    void send(const Reply &reply) const;
    bool answered() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The host's side of a channel: decodes a call, picks the handler by exact method name in the
// order the handlers were added, and answers anything else with "not implemented".
class MethodDispatcher
{
public:
    using Handler = std::function<void(const QVariant &argument, PendingReply reply)>;

    void addMethod(QString name, Handler handler);
    QStringList methodNames() const;

    // Handles one encoded call; respond receives the encoded reply exactly once.
    void handleMessage(QByteArrayView message, PendingReply::Responder respond) const;

private:
    std::vector<std::pair<QString, Handler>> m_methods;
};

// A BinaryMessenger inside one process: calls are dispatched from the event loop, never from
// inside send(), and replies are delivered through the event loop to the sender's thread.
//
// Every call is answered exactly once, also when the messenger goes away first: a call that
// is still outstanding then (not yet dispatched, held by its handler, or answered but not yet
// delivered) gets the error reply "channel" through the event loop.
class LocalMessenger final : public QObject, public BinaryMessenger
{
    Q_OBJECT
public:
    explicit LocalMessenger(QObject *parent = nullptr);
    ~LocalMessenger() override;

    // The dispatcher must outlive this messenger.
    void setDispatcher(const QString &channel, const MethodDispatcher *dispatcher);
    void send(const QString &channel, const QByteArray &message, ReplyHandler onReply) override;

    // Calls sent and not yet answered.
    int outstandingCount() const { return int(m_outstanding.size()); }

private:
    void answer(quint64 call, const QByteArray &reply);

    std::vector<std::pair<QString, const MethodDispatcher *>> m_channels;
    std::map<quint64, ReplyHandler> m_outstanding;
    quint64 m_nextCall = 0;
};

} // namespace selvaro::channel
