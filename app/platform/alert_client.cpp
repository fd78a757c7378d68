#include "platform/alert_client.h"

#include <QVariantMap>

namespace selvaro::platform {

using namespace Qt::Literals::StringLiterals;

namespace {

// Not built in the co_await's statement: GCC 12 refuses an initializer list there.
QVariant alertArgument(bool sound, AlertTone tone)
{
    return QVariantMap{{u"sound"_s, sound}, {u"tone"_s, alertToneName(tone)}};
}

} // namespace

AlertClient::AlertClient(channel::BinaryMessenger *messenger)
    : m_channel(messenger, QLatin1String(channel::kSessionVaultChannel))
    , m_connected(messenger != nullptr)
{
}

QCoro::Task<channel::Reply> AlertClient::alert(bool sound, AlertTone tone)
{
    co_return co_await m_channel.call(u"alert"_s, alertArgument(sound, tone));
}

} // namespace selvaro::platform
