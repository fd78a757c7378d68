#pragma once

#include "channel/binary_messenger.h"
#include "channel/method_channel.h"

#include <QByteArray>
#include <QCoroTask>

#include <optional>

namespace selvaro::platform {

// The host's "pickProductImage" method: the host shows its file dialog and answers the whole
// file (at most 4 MiB), or nothing when the pharmacist cancelled. The host does not look
// inside the file.
class PhotoPicker
{
public:
    explicit PhotoPicker(channel::BinaryMessenger *messenger);

    // The file's bytes, or none when cancelled. Host errors are thrown as an ApiFailure with
    // the host's code ("image-size" for a file that is empty or too large, "image" otherwise);
    // a host without the method throws the code "not-implemented".
    QCoro::Task<std::optional<QByteArray>> pickProductImage();

private:
    channel::MethodChannel m_channel;
};

} // namespace selvaro::platform
