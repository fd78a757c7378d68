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

namespace {

// A reader over the bytes that has read the header: the size it claims, and why the image is
// refused before a byte of it is decoded (empty when it is not).
class HeaderReader
{
public:
    explicit HeaderReader(const QByteArray &bytes)
    {
        m_buffer.setData(bytes);
        m_buffer.open(QIODevice::ReadOnly);
        m_reader.setDevice(&m_buffer);
        m_reader.setAutoTransform(true);
        // Qt's own allocation limit would hide the size of a too large image; ours is
        // checked on the header.
        m_reader.setAllocationLimit(0);
        claimed = m_reader.size();
        if (!claimed.isValid() || claimed.isEmpty())
            refusal = unreadableImageText();
        else if (qint64(claimed.width()) * qint64(claimed.height()) > kMaxImagePixels)
            refusal = oversizedImageText();
    }
    QImageReader &reader() { return m_reader; }

    QSize claimed;
    QString refusal;

private:
    QBuffer m_buffer;
    QImageReader m_reader;
};

} // namespace

QSize imageHeaderSize(const QByteArray &bytes)
{
    return HeaderReader(bytes).claimed;
}

QImage decodeScaled(const QByteArray &bytes, const std::function<QSize(QSize stored)> &scaledTo)
{
    HeaderReader header(bytes);
    if (!header.refusal.isEmpty())
        return {};
    const QSize target = scaledTo(header.claimed);
    if (target.isValid() && target != header.claimed)
        header.reader().setScaledSize(target);
    return header.reader().read();
}

DecodedImage decodeImage(const QByteArray &bytes)
{
    DecodedImage result;
    HeaderReader header(bytes);
    result.error = bytes.isEmpty() ? unreadableImageText() : header.refusal;
    if (!result.error.isEmpty())
        return result;
    QImageReader &reader = header.reader();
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
