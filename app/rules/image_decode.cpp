#include "rules/image_decode.h"

#include <QBuffer>
#include <QImageReader>

namespace selvaro {

using namespace Qt::Literals::StringLiterals;

namespace {

// Levels stop halving once the longer side is at most this many pixels.
constexpr int kSmallestLevelSide = 1600;

} // namespace

QString unreadableImageText()
{
    return u"تعذر قراءة ملف الصورة"_s;
}

QString oversizedImageText()
{
    return u"أبعاد الصورة أكبر من المسموح بعرضه (16 مليون نقطة)؛ لم تُفتح."_s;
}

QSize imageHeaderSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is only read here; the bound below decides what gets decoded.
    reader.setAllocationLimit(0);
    return reader.size();
}

QImage decodeScaled(const QByteArray &bytes, const std::function<QSize(QSize stored)> &scaledTo)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(0);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty() ||
        qint64(stored.width()) * qint64(stored.height()) > kMaxImagePixels)
        return {};
    const QSize target = scaledTo(stored);
    if (target.isValid() && target != stored)
        reader.setScaledSize(target);
    return reader.read();
}

DecodedImage decodeImage(const QByteArray &bytes)
{
    DecodedImage result;
    if (bytes.isEmpty()) {
        result.error = unreadableImageText();
        return result;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Qt's own allocation limit would hide the size of a too large image; ours is checked
    // on the header before anything is decoded.
    reader.setAllocationLimit(0);
    const QSize claimed = reader.size();
    if (!claimed.isValid() || claimed.isEmpty()) {
        result.error = unreadableImageText();
        return result;
    }
    if (qint64(claimed.width()) * qint64(claimed.height()) > kMaxImagePixels) {
        result.error = oversizedImageText();
        return result;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        result.error = unreadableImageText();
        return result;
    }
    // A header that claimed a small size must not let a larger picture through.
    if (qint64(image.width()) * qint64(image.height()) > kMaxImagePixels) {
        result.error = oversizedImageText();
        return result;
    }
    if (image.format() != QImage::Format_RGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        image = std::move(image).convertToFormat(
            image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    result.levels.append(image);
    while (std::max(result.levels.last().width(), result.levels.last().height()) >
           kSmallestLevelSide) {
        const QImage &last = result.levels.last();
        result.levels.append(last.scaled(std::max(1, last.width() / 2),
                                         std::max(1, last.height() / 2), Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation));
    }
    return result;
}

} // namespace selvaro
