// The compressor's refusals and results, from files made in memory, and picking a photo
// through the host's channel.
#include "channel/method_dispatcher.h"
#include "dialogs/product_image_actions.h"
#include "dialogs/product_image_compression.h"
#include "photo_fixtures.h"
#include "platform/photo_picker.h"

#include <QBuffer>
#include <QCoroTask>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

using namespace selvaro::inventory;
using namespace selvaro::test;
using namespace Qt::Literals::StringLiterals;

namespace {

QImage decode(const QByteArray &jpeg)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(false); // the output must stand upright without a tag
    return reader.read();
}

QString refusal(const QByteArray &bytes)
{
    try {
        compressProductImage(bytes);
    } catch (const ImageFormatError &error) {
        return error.message();
    }
    return {};
}

QImage plain(int width, int height, QColor colour = Qt::darkGreen)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

struct RefusalCase {
    const char *name;
    QByteArray (*bytes)();
    const char16_t *message;
};

class Refusal : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(Refusal, NamesTheProblem)
{
    EXPECT_EQ(refusal(GetParam().bytes()), QString::fromUtf16(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    ::testing::Values(
        RefusalCase{"Empty", [] { return QByteArray(); }, u"اختر صورة لا تتجاوز 4 ميغابايت"},
        RefusalCase{
            "OneByteOverTheLimit",
            [] {
                return encode(plain(20, 20), "jpeg").leftJustified(kMaxPhotoInputBytes + 1, '\0');
            },
            u"اختر صورة لا تتجاوز 4 ميغابايت"},
        RefusalCase{"Gif", [] { return QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14); },
                    u"اختر صورة JPEG أو PNG أو WebP أو BMP"},
        RefusalCase{"Text", [] { return QByteArray("hello, this is not a photo"); },
                    u"اختر صورة JPEG أو PNG أو WebP أو BMP"},
        RefusalCase{"RiffThatIsNotWebp",
                    [] { return QByteArray("RIFF\x10\x00\x00\x00WEBPjunkjunk", 20); },
                    u"الصورة تالفة أو أبعادها كبيرة"},
        RefusalCase{"HundredThousandSquared", [] { return pngHeaderOnly(100'000, 100'000); },
                    u"الصورة تالفة أو أبعادها كبيرة"},
        RefusalCase{"JpegCutInItsHeader", [] { return encode(plain(64, 64), "jpeg").left(24); },
                    u"الصورة تالفة أو أبعادها كبيرة"},
        RefusalCase{"PngCutInItsHeader", [] { return encode(plain(64, 64), "png").left(20); },
                    u"الصورة تالفة أو أبعادها كبيرة"},
        RefusalCase{"PngWithoutPixels", [] { return pngHeaderOnly(64, 64); },
                    u"الصورة تالفة أو أبعادها كبيرة"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Compression, TruncatedPixelDataIsRefusedOrDecodedNeverACrash)
{
    const QByteArray jpeg = encode(blockNoise(400, 300, 3, 7), "jpeg");
    const QByteArray png = encode(blockNoise(400, 300, 3, 7), "png");
    for (const QByteArray &cut : {jpeg.left(jpeg.size() / 2), png.left(png.size() / 2)}) {
        try {
            const QByteArray out = compressProductImage(cut);
            EXPECT_LE(out.size(), kMaxPhotoOutputBytes);
            EXPECT_FALSE(decode(out).isNull());
        } catch (const ImageFormatError &error) {
            EXPECT_FALSE(error.message().isEmpty());
        }
    }
}

TEST(Compression, ExactlyTheLimitIsAccepted)
{
    const QByteArray padded =
        encode(plain(30, 30), "jpeg").leftJustified(kMaxPhotoInputBytes, '\0');
    ASSERT_EQ(padded.size(), kMaxPhotoInputBytes);
    EXPECT_EQ(decode(compressProductImage(padded)).size(), QSize(30, 30));
}

TEST(Compression, EveryFormatBecomesAJpegOnWhiteWithoutMetadata)
{
    QImage transparent(120, 80, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    {
        QPainter p(&transparent);
        p.fillRect(0, 0, 60, 80, QColor(200, 0, 0));
    }
    QImage deep = transparent.convertToFormat(QImage::Format_RGBA64);
    QImage palette(120, 80, QImage::Format_Indexed8);
    palette.setColorTable({qRgba(0, 0, 0, 0), qRgba(200, 0, 0, 255)});
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            palette.setPixel(x, y, x < 60 ? 1 : 0);
    QImage tagged = transparent;
    tagged.setText(u"Comment"_s, u"patient name"_s);

    const struct {
        const char *name;
        QByteArray bytes;
        bool transparentRight;
    } cases[] = {
        {"png", encode(transparent, "png"), true},
        {"png16", encode(deep, "png"), true},
        {"palette", encode(palette, "png"), true},
        {"pngWithText", encode(tagged, "png"), true},
        {"bmp", encode(transparent.convertToFormat(QImage::Format_RGB32), "bmp"), false},
        {"webp", encode(transparent, "webp", 100), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const QByteArray out = compressProductImage(c.bytes);
        EXPECT_TRUE(out.startsWith("\xff\xd8\xff"));
        EXPECT_FALSE(out.contains("Exif"));
        EXPECT_FALSE(out.contains("patient"));
        const QImage image = decode(out);
        ASSERT_EQ(image.size(), QSize(120, 80));
        EXPECT_GT(qRed(image.pixel(20, 40)), 150);
        EXPECT_LT(qGreen(image.pixel(20, 40)), 60);
        if (c.transparentRight) {
            EXPECT_GT(qGray(image.pixel(100, 40)), 240) << "transparent parts become white";
        }
    }
}

QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(SELVARO_PHOTO_FIXTURES "/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(Compression, CmykJpegBecomesAnRgbJpeg)
{
    const QByteArray cmyk = fixture("cmyk-48x32.jpg");
    ASSERT_FALSE(cmyk.isEmpty());
    const QImage out = decode(compressProductImage(cmyk));
    ASSERT_EQ(out.size(), QSize(48, 32));
    EXPECT_GT(qRed(out.pixel(24, 16)), qGreen(out.pixel(24, 16)) + 60) << "still red";
}

TEST(Compression, AnAnimatedWebpGivesItsFirstFrame)
{
    const QByteArray animated = fixture("animated-red-then-black-48x32.webp");
    ASSERT_FALSE(animated.isEmpty());
    const QImage out = decode(compressProductImage(animated));
    ASSERT_EQ(out.size(), QSize(48, 32));
    EXPECT_GT(qRed(out.pixel(24, 16)), 150) << "the red first frame, not the black second one";
}

class Orientation : public ::testing::TestWithParam<int>
{
};

TEST_P(Orientation, TheResultStandsUpright)
{
    // Stored 80 x 40 with a red block at the stored top left; each tag says where that block
    // belongs once the photo is upright.
    QImage stored = plain(80, 40, Qt::white);
    {
        QPainter p(&stored);
        p.fillRect(0, 0, 20, 10, Qt::red);
    }
    const int o = GetParam();
    const QImage out = decode(compressProductImage(jpegWithOrientation(stored, o)));
    const bool turned = o >= 5;
    ASSERT_EQ(out.size(), turned ? QSize(40, 80) : QSize(80, 40));
    const bool right = o == 2 || o == 3 || o == 6 || o == 7;
    const bool bottom = o == 3 || o == 4 || o == 7 || o == 8;
    const int x = right ? out.width() - 4 : 3;
    const int y = bottom ? out.height() - 4 : 3;
    EXPECT_GT(qRed(out.pixel(x, y)), 200);
    EXPECT_LT(qGreen(out.pixel(x, y)), 80) << "orientation " << o;
}

INSTANTIATE_TEST_SUITE_P(AllTags, Orientation, ::testing::Range(1, 9));

TEST(Compression, SizesOfTheAttempts)
{
    // Never enlarged.
    EXPECT_EQ(decode(compressProductImage(encode(plain(300, 200), "jpeg"))).size(),
              QSize(300, 200));
    // A plain large photo fits at the first attempt, longest side 800.
    const QByteArray large = encode(plain(4000, 3000), "jpeg");
    ASSERT_FALSE(large.isEmpty());
    EXPECT_EQ(decode(compressProductImage(large)).size(), QSize(800, 600));
    const QByteArray tall = encode(plain(1000, 3000), "png");
    ASSERT_FALSE(tall.isEmpty());
    EXPECT_EQ(decode(compressProductImage(tall)).size(), QSize(267, 800));
}

TEST(Compression, ADetailedPhotoNeedsTheSmallestAttempt)
{
    const QByteArray detailed = encode(blockNoise(4000, 3000, 8, 11), "jpeg", 95);
    ASSERT_LE(detailed.size(), kMaxPhotoInputBytes);
    const QByteArray out = compressProductImage(detailed);
    EXPECT_LE(out.size(), kMaxPhotoOutputBytes);
    EXPECT_EQ(decode(out).size(), QSize(480, 360));
}

TEST(Compression, APhotoNoAttemptCanFitIsRefused)
{
    const QByteArray detailed = encode(blockNoise(480, 480, 1, 5), "png");
    // The worst case this encoder meets at (480, 60) is about 145 KB, under 160 KiB.
    EXPECT_LE(compressProductImage(detailed).size(), kMaxPhotoOutputBytes);
    try {
        compressProductImageWithin(detailed, 100 * 1024);
        ADD_FAILURE() << "fitted";
    } catch (const ImageFormatError &error) {
        EXPECT_EQ(error.message(), u"تعذر تصغير الصورة؛ اختر صورة أبسط للعبوة"_s);
    }
}

TEST(Compression, TheWorkerAnswersLikeTheCallingThread)
{
    const QByteArray photo = encode(plain(900, 300), "png");
    const CompressionOutcome good = QCoro::waitFor(compressProductImageOnWorker(photo));
    EXPECT_EQ(good.bytes, compressProductImage(photo));
    EXPECT_TRUE(good.error.isEmpty());
    const CompressionOutcome bad =
        QCoro::waitFor(compressProductImageOnWorker(QByteArray("GIF89a")));
    EXPECT_TRUE(bad.bytes.isEmpty());
    EXPECT_EQ(bad.error, u"اختر صورة JPEG أو PNG أو WebP أو BMP"_s);
}

// ---- picking through the host's channel ----

struct PickCase {
    const char *name;
    // The host's reply; none: the host has no such method.
    std::optional<selvaro::channel::Reply> reply;
    bool cancelled;
    bool bytes;
    const char16_t *error;
};

class Pick : public ::testing::TestWithParam<PickCase>
{
};

TEST_P(Pick, EveryHostAnswerBecomesOneOutcome)
{
    using selvaro::channel::Reply;
    const PickCase &c = GetParam();
    selvaro::channel::MethodDispatcher host;
    if (c.reply) {
        host.addMethod(
            u"pickProductImage"_s,
            [&c](const QVariant &, selvaro::channel::PendingReply reply) { reply.send(*c.reply); });
    }
    selvaro::channel::LocalMessenger messenger;
    messenger.setDispatcher(QLatin1String(selvaro::channel::kSessionVaultChannel), &host);
    selvaro::platform::PhotoPicker picker(&messenger);
    ProductImageActions::usePicker(&picker);
    const PhotoPickResult result = QCoro::waitFor(ProductImageActions::pickAndCompress());
    ProductImageActions::usePicker(nullptr);
    EXPECT_EQ(result.cancelled, c.cancelled);
    EXPECT_EQ(result.bytes.has_value(), c.bytes);
    if (result.bytes) {
        EXPECT_LE(result.bytes->size(), kMaxPhotoOutputBytes);
    }
    EXPECT_EQ(result.error.value_or(QString()), c.error ? QString::fromUtf16(c.error) : QString());
}

INSTANTIATE_TEST_SUITE_P(
    HostAnswers, Pick,
    ::testing::Values(
        PickCase{"Photo", selvaro::channel::Reply::success(encode(plain(900, 600), "png")), false,
                 true, nullptr},
        PickCase{"Cancelled", selvaro::channel::Reply::success(), true, false, nullptr},
        PickCase{"EmptyBytes", selvaro::channel::Reply::success(QByteArray()), false, false,
                 u"اختر صورة لا تتجاوز 4 ميغابايت"},
        PickCase{"OverTheLimit",
                 selvaro::channel::Reply::success(QByteArray(kMaxPhotoInputBytes + 1, 'x')), false,
                 false, u"اختر صورة لا تتجاوز 4 ميغابايت"},
        PickCase{"NotAPicture", selvaro::channel::Reply::success(QByteArray("GIF89a-----")), false,
                 false, u"اختر صورة JPEG أو PNG أو WebP أو BMP"},
        PickCase{"HostSizeRefusal",
                 selvaro::channel::Reply::error(u"image-size"_s, u"Image must be under 4 MB"_s),
                 false, false, u"الصورة تتجاوز 4 ميغابايت"},
        PickCase{"HostUnreadable",
                 selvaro::channel::Reply::error(u"image"_s, u"Unable to read image"_s), false,
                 false, u"تعذّر فتح الصورة؛ اختر ملف JPEG أو PNG أو WebP"},
        PickCase{"HostWithoutThePicker", std::nullopt, false, false,
                 u"تعذّر اختيار الصورة في هذه النسخة"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PickOutcome, NoPickerInThisProgram)
{
    ProductImageActions::usePicker(nullptr);
    const PhotoPickResult result = QCoro::waitFor(ProductImageActions::pickAndCompress());
    EXPECT_EQ(result.error.value_or(QString()), u"تعذّر اختيار الصورة في هذه النسخة"_s);
}
