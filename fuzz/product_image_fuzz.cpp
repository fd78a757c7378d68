// Feeds arbitrary bytes to the product photo compressor. Every input either becomes a JPEG
// within the output limit or is refused with a message; nothing may crash or read past it.
#include "dialogs/product_image_compression.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace selvaro::inventory;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The image format plug-ins load through the application object.
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const QByteArray jpeg = compressProductImage(bytes);
        if (jpeg.size() > kMaxPhotoOutputBytes || !jpeg.startsWith("\xff\xd8\xff"))
            std::abort();
    } catch (const ImageFormatError &error) {
        if (error.message().isEmpty())
            std::abort();
    }
    return 0;
}
