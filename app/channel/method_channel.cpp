/*
 * Sends encoded method calls through the messenger and turns whatever comes back into one Reply
 * for the callback. The messenger is borrowed and must outlive the channel's use of it.
 */
#include "channel/method_channel.h"

#include <QMetaObject>
#include <QTimer>

namespace selvaro::channel {

MethodChannel::MethodChannel(BinaryMessenger *messenger, QString name)
    : m_messenger(messenger), m_name(std::move(name))
{
}

void MethodChannel::invokeMethod(const QString &method, const QVariant &argument,
                                 std::function<void(Reply)> onReply) const
{
    // A callback run from here directly would resume a waiting coroutine while its await_suspend()
    // is still on the stack.
    if (!m_messenger) {
        // Still asynchronous, like a real reply, so callers have one code path.
        QTimer::singleShot(0, [onReply = std::move(onReply)] {
            onReply(Reply::error(QStringLiteral("channel"), QStringLiteral("No host connected")));
        });
        return;
    }
    m_messenger->send(m_name, encodeMethodCall({method, argument}),
                      [onReply = std::move(onReply)](const QByteArray &bytes) {
                          DecodeError error;
                          // Empty bytes decode to a "not implemented" reply, so they take the
                          // normal path below. Only bytes that break the format become the
                          // "channel" error, with the decoder's reason attached.
                          std::optional<Reply> reply = decodeReply(bytes, &error);
                          if (!reply) {
                              onReply(Reply::error(QStringLiteral("channel"),
                                                   QStringLiteral("Malformed reply: ")
                                                       + error.reason));
                              return;
                          }
                          onReply(std::move(*reply));
                      });
}

} // namespace selvaro::channel
