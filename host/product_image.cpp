// Reading the chosen photo. The host does not look inside the file: checking that it is a
// picture is the application's work.
#include "picker.h"

#include <QFile>

namespace selvaro::host {

namespace {

channel::Reply imageError(const char *code, const char *message)
{
    return channel::Reply::error(QLatin1String(code), QLatin1String(message));
}

} // namespace

channel::Reply productImageReply(const PickedFile &picked)
{
    switch (picked.outcome) {
    case PickedFile::Outcome::Cancelled:
        return channel::Reply::success();
    case PickedFile::Outcome::Unavailable:
        return imageError("image", "File picker unavailable");
    case PickedFile::Outcome::Chosen:
        break;
    }

    QFile file(picked.path);
    if (picked.path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return imageError("image", "Unable to read image");

    // A pipe or device reports no size; it is refused like an empty file.
    const qint64 size = file.size();
    if (size <= 0 || size > kMaxProductImageBytes)
        return imageError("image-size", "Image must be under 4 MB");

    QByteArray bytes(size, Qt::Uninitialized);
    const qint64 got = file.read(bytes.data(), size);
    if (got != size)
        return imageError("image", "Unable to read image");
    return channel::Reply::success(bytes);
}

} // namespace selvaro::host
