#include "platform/alert_client.h"

#include <QVariantMap>

namespace selvaro::platform {

using namespace Qt::Literals::StringLiterals;

namespace {

// Outside the coroutine: GCC 12 trips over literals inside co_await expressions.
QVariant alertArgument(bool sound, AlertTone tone)
{
    return QVariantMap{{u"sound"_s, sound}, {u"tone"_s, alertToneName(tone)}};
}

QString alertMethod()
{
    return u"alert"_s;
}

} // namespace

AlertClient::AlertClient(channel::BinaryMessenger *messenger)
    : m_channel(messenger, QLatin1String(channel::kSessionVaultChannel))
    , m_connected(messenger != nullptr)
{
}

QCoro::Task<channel::Reply> AlertClient::alert(bool sound, AlertTone tone)
{
    co_return co_await m_channel.call(alertMethod(), alertArgument(sound, tone));
}

} // namespace selvaro::platform
