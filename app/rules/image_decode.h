#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>

// Decoding photos that came from outside (prescriptions, product pictures): the header is read
// first, and an image whose header claims more pixels than the bound is refused before a byte
// of it is decoded. Runs on a worker thread; touches nothing shared.
namespace selvaro {

// The largest image, in pixels, that the program decodes.
inline constexpr qint64 kMaxImagePixels = 16'000'000;

struct DecodedImage {
    // Levels of detail, largest first: the image itself, then halvings down to about the
    // size of a screen, so a view draws from the smallest level that is still sharp enough.
    QList<QImage> levels;
    QString error; // empty when decoded
    bool ok() const { return error.isEmpty() && !levels.isEmpty(); }
    QSize size() const { return levels.isEmpty() ? QSize() : levels.first().size(); }
};

// "تعذر قراءة ملف الصورة"
QString unreadableImageText();
// The refusal of an image whose header claims more than kMaxImagePixels.
QString oversizedImageText();

// The size the header claims, without decoding; invalid when there is no readable header.
QSize imageHeaderSize(const QByteArray &bytes);
DecodedImage decodeImage(const QByteArray &bytes);

// Decodes straight at a smaller size, for a picture that is only drawn small: `scaledTo` is
// handed the size the header claims and returns the size to decode at. Null when the header
// is unreadable, claims more than kMaxImagePixels, or the pixels do not decode.
QImage decodeScaled(const QByteArray &bytes, const std::function<QSize(QSize stored)> &scaledTo);

} // namespace selvaro
