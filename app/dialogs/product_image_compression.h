#pragma once

#include "rules/image_decode.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>

#include <exception>

// Shrinking a picked product photo to a small JPEG before it is uploaded.
//
//   compressProductImage(bytes)          the whole work, on the calling thread; throws
//                                        ImageFormatError with the Arabic text to show
//   compressProductImageOnWorker(bytes)  the same on a worker thread, awaited without
//                                        blocking the GUI thread (the GUI never decodes)
//
// The input is at most 4 MiB of PNG, JPEG, WebP or BMP (told by the leading bytes), at most
// 16,000,000 pixels by its header; the first frame is decoded (JPEG at a reduced size by DCT
// scaling where that still leaves the largest edge needed), stood upright by its EXIF
// orientation, put on white, and tried as (edge, quality) (800, 78), (800, 65), (640, 65),
// (480, 60) until the JPEG, without metadata, fits in 160 KiB. Photos are never enlarged.
namespace selvaro::inventory {

inline constexpr qsizetype kMaxPhotoInputBytes = 4 * 1024 * 1024;
inline constexpr qsizetype kMaxPhotoOutputBytes = 160 * 1024;
inline constexpr qint64 kMaxPhotoPixels = kMaxImagePixels;

// Every refusal of the compressor; what() is the message in UTF-8.
class ImageFormatError : public std::exception
{
public:
    explicit ImageFormatError(QString message);
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

QByteArray compressProductImage(const QByteArray &bytes);
// The same steps with another output limit: with this encoder the last attempt always fits in
// 160 KiB, so tests reach the refusal of a photo no attempt can fit through a smaller limit.
QByteArray compressProductImageWithin(const QByteArray &bytes, qsizetype maxOutputBytes);

// What the worker hands back: the JPEG, or the refusal's text.
struct CompressionOutcome {
    QByteArray bytes;
    QString error;
};
QCoro::Task<CompressionOutcome> compressProductImageOnWorker(QByteArray bytes);

// Bicubic (Catmull-Rom, widened when shrinking) resize of an RGB888 image to exactly the size.
QImage resizeBicubic(const QImage &rgb, QSize size);

} // namespace selvaro::inventory
