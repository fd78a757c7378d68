#include "platform/photo_picker.h"

#include "platform/host_reply.h"

#include "common/api_failure.h"

namespace selvaro::platform {

using namespace Qt::Literals::StringLiterals;

namespace {

QString pickMethod()
{
    return u"pickProductImage"_s;
}

} // namespace

PhotoPicker::PhotoPicker(channel::BinaryMessenger *messenger)
    : m_channel(messenger, QLatin1String(channel::kSessionVaultChannel))
{
}

QCoro::Task<std::optional<QByteArray>> PhotoPicker::pickProductImage()
{
    const channel::Reply reply = co_await m_channel.call(pickMethod());
    // A host without the picker is told apart from a picker that failed.
    if (reply.kind == channel::Reply::Kind::NotImplemented)
        throw api::ApiFailure(u"not-implemented"_s, hostFailureText(u"not-implemented"_s));
    const QVariant value = successValue(reply, u"image"_s);
    if (value.isNull())
        co_return std::nullopt;
    if (value.typeId() != QMetaType::QByteArray)
        throwUnexpectedAnswer(u"image"_s);
    co_return value.toByteArray();
}

} // namespace selvaro::platform
