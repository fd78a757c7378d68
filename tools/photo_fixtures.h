#pragma once

#include <QByteArray>
#include <QImage>

// Photo files made in memory for the compressor's cases.
namespace selvaro::test {

QByteArray encode(const QImage &image, const char *format, int quality = 90);
// A JPEG of the image carrying an EXIF orientation tag (1-8).
QByteArray jpegWithOrientation(const QImage &image, int orientation);
// A PNG whose header claims the size; no pixel data follows.
QByteArray pngHeaderOnly(quint32 width, quint32 height);
// Random flat blocks of `block` pixels, each channel 0 or 255: detailed once shrunk, yet
// small as a file when the blocks match the JPEG's 8-pixel grid.
QImage blockNoise(int width, int height, int block, quint32 seed);

} // namespace selvaro::test
