#include "dialogs/product_image_compression.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace selvaro::inventory {

using namespace Qt::Literals::StringLiterals;

namespace {

struct Attempt {
    int edge;
    int quality;
};
constexpr std::array<Attempt, 4> kAttempts{{{800, 78}, {800, 65}, {640, 65}, {480, 60}}};
constexpr int kLargestEdge = 800;

QString sizeText()
{
    return u"اختر صورة لا تتجاوز 4 ميغابايت"_s;
}
QString typeText()
{
    return u"اختر صورة JPEG أو PNG أو WebP أو BMP"_s;
}
QString headerText()
{
    return u"الصورة تالفة أو أبعادها كبيرة"_s;
}
QString unreadableText()
{
    return u"تعذر قراءة الصورة"_s;
}
QString tooDetailedText()
{
    return u"تعذر تصغير الصورة؛ اختر صورة أبسط للعبوة"_s;
}
QString damagedText()
{
    return u"الصورة تالفة؛ اختر صورة أخرى"_s;
}

bool startsWith(const QByteArray &bytes, qsizetype offset, QByteArrayView magic)
{
    return bytes.size() >= offset + magic.size() &&
           QByteArrayView(bytes).sliced(offset, magic.size()) == magic;
}

// The format told by the leading bytes, or empty.
QByteArray sniffFormat(const QByteArray &bytes)
{
    if (bytes.size() >= 8 && startsWith(bytes, 0, "\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.size() >= 3 && startsWith(bytes, 0, "\xff\xd8\xff"))
        return "jpeg";
    if (bytes.size() >= 12 && startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WEBP"))
        return "webp";
    if (bytes.size() >= 2 && startsWith(bytes, 0, "BM"))
        return "bmp";
    return {};
}

// Catmull-Rom: the bicubic kernel with a = -0.5.
double cubic(double x)
{
    constexpr double a = -0.5;
    x = std::fabs(x);
    if (x < 1.0)
        return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
    if (x < 2.0)
        return ((a * x - 5.0 * a) * x + 8.0 * a) * x - 4.0 * a;
    return 0.0;
}

// The source taps of every destination position along one axis. Shrinking widens the kernel
// by the shrink factor, so every source pixel contributes (no aliasing from skipped pixels).
struct Taps {
    int width = 0;              // taps per position
    std::vector<int> first;     // first source index per position
    std::vector<float> weights; // width weights per position
};

Taps makeTaps(int source, int target)
{
    const double scale = double(target) / source;
    const double stretch = scale < 1.0 ? 1.0 / scale : 1.0;
    const double support = 2.0 * stretch;
    Taps taps;
    taps.width = int(std::ceil(support)) * 2 + 1;
    taps.first.resize(target);
    taps.weights.assign(size_t(target) * taps.width, 0.0f);
    for (int i = 0; i < target; ++i) {
        const double centre = (i + 0.5) / scale - 0.5;
        int first = int(std::floor(centre - support)) + 1;
        first = std::clamp(first, 0, std::max(0, source - taps.width));
        taps.first[i] = first;
        double sum = 0;
        float *w = &taps.weights[size_t(i) * taps.width];
        for (int k = 0; k < taps.width; ++k) {
            const int j = first + k;
            if (j >= source)
                break;
            w[k] = float(cubic((j - centre) / stretch));
            sum += w[k];
        }
        if (sum != 0) {
            for (int k = 0; k < taps.width; ++k)
                w[k] = float(w[k] / sum);
        }
    }
    return taps;
}

uchar toByte(float v)
{
    return uchar(std::clamp(int(std::lround(v)), 0, 255));
}

// Draws the frame onto opaque white, as 8-bit RGB: transparent parts become white.
QImage onWhite(const QImage &frame)
{
    if (!frame.hasAlphaChannel())
        return frame.convertToFormat(QImage::Format_RGB888);
    const QImage premultiplied = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage rgb(frame.size(), QImage::Format_RGB888);
    for (int y = 0; y < frame.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(premultiplied.constScanLine(y));
        uchar *out = rgb.scanLine(y);
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb p = in[x];
            const int white = 255 - qAlpha(p);
            out[3 * x] = uchar(qRed(p) + white);
            out[3 * x + 1] = uchar(qGreen(p) + white);
            out[3 * x + 2] = uchar(qBlue(p) + white);
        }
    }
    return rgb;
}

// The size an attempt draws at: never larger than the frame.
QSize attemptSize(QSize frame, int edge)
{
    const double scale = double(edge) / std::max(frame.width(), frame.height());
    if (scale >= 1.0)
        return frame;
    const auto side = [&](int length) {
        return std::clamp(int(std::lround(length * scale)), 1, edge);
    };
    return {side(frame.width()), side(frame.height())};
}

QByteArray encodeJpeg(const QImage &rgb, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(rgb))
        throw ImageFormatError(damagedText());
    return out;
}

// JPEG: the DCT scale (1, 2, 4 or 8) that still leaves the largest edge any attempt draws.
QSize reducedJpegSize(QSize stored)
{
    const int longest = std::max(stored.width(), stored.height());
    for (int denominator : {8, 4, 2}) {
        if ((longest + denominator - 1) / denominator >= kLargestEdge)
            return {(stored.width() + denominator - 1) / denominator,
                    (stored.height() + denominator - 1) / denominator};
    }
    return stored;
}

QByteArray compressSteps(const QByteArray &bytes, qsizetype maxOutputBytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxPhotoInputBytes)
        throw ImageFormatError(sizeText());
    const QByteArray format = sniffFormat(bytes);
    if (format.isEmpty() || !QImageReader::supportedImageFormats().contains(format))
        throw ImageFormatError(typeText());

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    if ((format == "webp" || format == "bmp") && !reader.canRead())
        throw ImageFormatError(typeText());

    // The header only: dimensions before any pixel is decoded.
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty() ||
        qint64(stored.width()) * qint64(stored.height()) > kMaxPhotoPixels)
        throw ImageFormatError(headerText());

    reader.setAutoTransform(true);
    if (format == "jpeg") {
        const QSize reduced = reducedJpegSize(stored);
        if (reduced != stored)
            reader.setScaledSize(reduced);
    }
    const QImage frame = reader.read(); // the first frame of an animation
    if (frame.isNull())
        throw ImageFormatError(unreadableText());

    const QImage upright = onWhite(frame);
    QSize lastSize;
    QImage resized;
    for (const Attempt &attempt : kAttempts) {
        const QSize size = attemptSize(upright.size(), attempt.edge);
        if (size != lastSize) {
            resized = size == upright.size() ? upright : resizeBicubic(upright, size);
            lastSize = size;
        }
        const QByteArray jpeg = encodeJpeg(resized, attempt.quality);
        if (jpeg.size() <= maxOutputBytes)
            return jpeg;
    }
    throw ImageFormatError(tooDetailedText());
}

} // namespace

ImageFormatError::ImageFormatError(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8())
{}

QImage resizeBicubic(const QImage &source, QSize size)
{
    const QImage rgb = source.format() == QImage::Format_RGB888
                           ? source
                           : source.convertToFormat(QImage::Format_RGB888);
    const int sw = rgb.width(), sh = rgb.height();
    const int dw = size.width(), dh = size.height();
    const Taps across = makeTaps(sw, dw);
    const Taps down = makeTaps(sh, dh);

    // Across first, into floats, one source row at a time.
    std::vector<float> middle(size_t(dw) * sh * 3);
    for (int y = 0; y < sh; ++y) {
        const uchar *in = rgb.constScanLine(y);
        float *out = &middle[size_t(y) * dw * 3];
        for (int x = 0; x < dw; ++x) {
            const float *w = &across.weights[size_t(x) * across.width];
            const uchar *p = in + 3 * across.first[x];
            const int n = std::min(across.width, sw - across.first[x]);
            float r = 0, g = 0, b = 0;
            for (int k = 0; k < n; ++k, p += 3) {
                r += w[k] * p[0];
                g += w[k] * p[1];
                b += w[k] * p[2];
            }
            out[3 * x] = r;
            out[3 * x + 1] = g;
            out[3 * x + 2] = b;
        }
    }

    QImage result(size, QImage::Format_RGB888);
    std::vector<float> row(size_t(dw) * 3);
    for (int y = 0; y < dh; ++y) {
        std::fill(row.begin(), row.end(), 0.0f);
        const float *w = &down.weights[size_t(y) * down.width];
        const int n = std::min(down.width, sh - down.first[y]);
        for (int k = 0; k < n; ++k) {
            const float *in = &middle[size_t(down.first[y] + k) * dw * 3];
            const float weight = w[k];
            for (int i = 0; i < dw * 3; ++i)
                row[i] += weight * in[i];
        }
        uchar *out = result.scanLine(y);
        for (int i = 0; i < dw * 3; ++i)
            out[i] = toByte(row[i]);
    }
    return result;
}

QByteArray compressProductImage(const QByteArray &bytes)
{
    return compressProductImageWithin(bytes, kMaxPhotoOutputBytes);
}

QByteArray compressProductImageWithin(const QByteArray &bytes, qsizetype maxOutputBytes)
{
    try {
        return compressSteps(bytes, maxOutputBytes);
    } catch (const ImageFormatError &) {
        throw;
    } catch (...) {
        // A decoder or allocation fault: the photo cannot be used.
        throw ImageFormatError(damagedText());
    }
}

} // namespace selvaro::inventory
