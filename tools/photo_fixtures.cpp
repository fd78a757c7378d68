/*
 * Builds image files as byte arrays in memory. Real pixels go through encode, whose JPEG output
 * jpegWithOrientation splices metadata into, while pngHeaderOnly assembles its bytes by hand. Both
 * hand-built formats store integers big-endian.
 */
#include "photo_fixtures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QtEndian>

namespace selvaro::test {

namespace {

quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        // The subtraction makes a mask from the low bit: 1 applies the polynomial, 0 leaves a
        // plain shift.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray be32(quint32 v)
{
    QByteArray out(4, '\0');
    qToBigEndian(v, out.data());
    return out;
}

QByteArray be16(quint16 v)
{
    QByteArray out(2, '\0');
    qToBigEndian(v, out.data());
    return out;
}

} // namespace

QByteArray encode(const QImage &image, const char *format, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (QByteArrayView(format) != "png")
        writer.setQuality(quality);
    writer.write(image);
    return out;
}

QByteArray jpegWithOrientation(const QImage &image, int orientation)
{
    const QByteArray jpeg = encode(image, "jpeg", 92);
    // Explicit lengths keep embedded zero bytes. The directory starts at offset 8, just after this
    // header.
    QByteArray tiff = QByteArray("MM\0\x2a", 4) + be32(8) + be16(1);
    // A 16-bit value fills the first half of its four-byte field, hence the padding.
    tiff += be16(0x0112) + be16(3) + be32(1) + be16(quint16(orientation)) + be16(0) + be32(0);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The length counts itself but not the marker: 32 payload bytes give 34.
    const QByteArray app1 = QByteArray("\xff\xe1", 2) + be16(quint16(payload.size() + 2)) + payload;
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    const QByteArray ihdr =
        QByteArray("IHDR") + be32(width) + be32(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    // 13 counts the data alone, but the checksum also covers the type letters.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(crc32(ihdr));
}

QImage blockNoise(int width, int height, int block, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    // block must be positive or the loops never advance. Edge blocks are clipped: width 20 with
    // block 8 ends in 4 pixels.
    for (int by = 0; by < height; by += block) {
        for (int bx = 0; bx < width; bx += block) {
            const QRgb colour =
                qRgb(random.bounded(2) * 255, random.bounded(2) * 255, random.bounded(2) * 255);
            for (int y = by; y < std::min(height, by + block); ++y) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = bx; x < std::min(width, bx + block); ++x)
                    line[x] = colour;
            }
        }
    }
    return image;
}

} // namespace selvaro::test
