#include "common/fonts.h"
#include "wave_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <ostream>

// Readable failure messages for texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using selvaro::test::parseWave;
using selvaro::test::WaveFile;

QByteArray readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// ---------------------------------------------------------------------------------------------
// Tones

struct ToneCase {
    const char *resource;
    quint32 dataBytes;
};

class ToneTest : public ::testing::TestWithParam<ToneCase>
{
};

int peakOf(const std::vector<std::int16_t> &samples, std::size_t from, std::size_t to)
{
    int peak = 0;
    for (std::size_t i = from; i < to; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak;
}

TEST_P(ToneTest, IsMono16BitPcmOfTheExactLengthAndNeverClips)
{
    const ToneCase c = GetParam();
    const QByteArray bytes = readResource(QString::fromLatin1(c.resource));
    ASSERT_FALSE(bytes.isEmpty()) << c.resource << " is not in the host resources";

    WaveFile wave;
    const QString error = parseWave(bytes, wave);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    EXPECT_EQ(wave.format, 1) << "PCM";
    EXPECT_EQ(wave.channels, 1);
    EXPECT_EQ(wave.sampleRate, 44100u);
    EXPECT_EQ(wave.bitsPerSample, 16);
    EXPECT_EQ(wave.blockAlign, 2);
    EXPECT_EQ(wave.byteRate, 88200u);
    EXPECT_EQ(wave.dataBytes, c.dataBytes);
    // The plain 44-byte header and nothing after the samples.
    EXPECT_EQ(wave.dataOffset, 44);
    EXPECT_EQ(bytes.size(), 44 + qsizetype(c.dataBytes));
    EXPECT_EQ(wave.riffSize, quint32(bytes.size() - 8));

    const auto &s = wave.samples;
    ASSERT_EQ(s.size(), c.dataBytes / 2);
    const int peak = peakOf(s, 0, s.size());
    // Loud enough to be heard, well clear of full scale.
    EXPECT_GT(peak, 8000);
    EXPECT_LT(peak, 29500);
    EXPECT_EQ(std::count_if(s.begin(), s.end(), [](std::int16_t v) { return v >= 32767 || v <= -32767; }), 0);

    // A soft start and a fade to silence: the first and last millisecond stay near zero,
    // so playback neither clicks on nor clicks off.
    const std::size_t ms = 44;
    EXPECT_LE(std::abs(int(s.front())), 64);
    EXPECT_LE(std::abs(int(s.back())), 64);
    EXPECT_LT(peakOf(s, 0, ms), peak / 20);
    EXPECT_LT(peakOf(s, s.size() - ms, s.size()), peak / 20);
}

INSTANTIATE_TEST_SUITE_P(HostTones, ToneTest,
    ::testing::Values(ToneCase{":/sounds/102.wav", 104076}, ToneCase{":/sounds/103.wav", 51156}),
    [](const auto &info) { return info.index == 0 ? std::string("alert") : std::string("message"); });

// ---------------------------------------------------------------------------------------------
// Pictures

const QStringList kIllustrations = {
    QStringLiteral("cat_suppository.webp"), QStringLiteral("cat_injection.webp"),
    QStringLiteral("cat_drops.webp"),       QStringLiteral("cat_syrup.webp"),
    QStringLiteral("cat_cream.webp"),       QStringLiteral("cat_equipment.webp"),
    QStringLiteral("cat_pills.webp"),       QStringLiteral("cat_tablets.webp"),
    QStringLiteral("cat_general.webp"),
};

TEST(Illustrations, AllNineAndNothingElseLoadAsSquarePictures)
{
    const QDir folder(QStringLiteral(":/assets/images/medicines"));
    QStringList present = folder.entryList(QDir::Files, QDir::Name);
    QStringList expected = kIllustrations;
    expected.sort();
    EXPECT_EQ(present, expected);

    for (const QString &name : kIllustrations) {
        SCOPED_TRACE(name.toStdString());
        const QImage image(folder.filePath(name));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(256, 256));
        // Thumbnails decode them at twice their edge: a 42-pixel line asks for 84 pixels.
        QImageReader reader(folder.filePath(name));
        reader.setScaledSize(QSize(84, 84));
        const QImage small = reader.read();
        ASSERT_FALSE(small.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(small.size(), QSize(84, 84));
    }
}

TEST(Illustrations, AreDistinctPictures)
{
    QList<QImage> seen;
    for (const QString &name : kIllustrations) {
        const QImage image(QStringLiteral(":/assets/images/medicines/") + name);
        for (const QImage &other : seen)
            EXPECT_NE(image, other) << name.toStdString() << " repeats an earlier picture";
        seen.append(image);
    }
}

TEST(BrandImage, LoadsAsASquarePicture)
{
    const QImage image(QStringLiteral(":/assets/images/selvaro-brand.png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), image.height());
    EXPECT_GE(image.width(), 256);
    // The green field reaches the middle of each edge (the screens round the corners).
    const QColor edge = image.pixelColor(image.width() / 2, 1);
    EXPECT_EQ(edge.alpha(), 255);
    EXPECT_GT(edge.green(), edge.red() + 40);
}

TEST(AppIcon, EverySizeIsInTheHostResources)
{
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QImage image(QStringLiteral(":/icons/app-icon-%1.png").arg(size));
        ASSERT_FALSE(image.isNull()) << size;
        EXPECT_EQ(image.size(), QSize(size, size));
        // A tile with a transparent margin, opaque in the middle.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << size;
        EXPECT_EQ(image.pixelColor(size / 2, size / 2).alpha(), 255) << size;
    }
}

// The Windows executable's icon group is packed from the same pictures (tools/make_icon.cpp):
// one PNG image per size, so a picture redrawn without packing the icon again shows here.
TEST(AppIcon, WindowsIconFileHoldsTheSamePicturesAtEverySize)
{
    const QByteArray icon = readResource(QStringLiteral(SELVARO_ASSETS_DIR "/images/app-icon.ico"));
    ASSERT_GE(icon.size(), 6);
    auto read16 = [&](qsizetype at) { return quint16(uchar(icon[at]) | uchar(icon[at + 1]) << 8); };
    auto read32 = [&](qsizetype at) { return quint32(read16(at)) | quint32(read16(at + 2)) << 16; };
    EXPECT_EQ(read16(0), 0);
    EXPECT_EQ(read16(2), 1); // an icon
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    ASSERT_EQ(read16(4), std::size(sizes));
    ASSERT_GE(icon.size(), 6 + 16 * qsizetype(std::size(sizes)));
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const qsizetype entry = 6 + 16 * qsizetype(i);
        const int size = sizes[i];
        EXPECT_EQ(uchar(icon[entry]), size == 256 ? 0 : size) << size;
        EXPECT_EQ(uchar(icon[entry + 1]), size == 256 ? 0 : size) << size;
        EXPECT_EQ(read16(entry + 6), 32) << size; // bits per pixel
        const qsizetype length = read32(entry + 8);
        const qsizetype offset = read32(entry + 12);
        ASSERT_LE(offset + length, icon.size()) << size;
        EXPECT_EQ(icon.mid(offset, length),
                  readResource(QStringLiteral(":/icons/app-icon-%1.png").arg(size)))
            << "app-icon.ico is out of date at " << size << " pixels";
    }
}

// ---------------------------------------------------------------------------------------------
// Fonts

TEST(Fonts, RegisterMakesTajawalTheApplicationFontWithBothWeights)
{
    // A window that exists before the fonts are registered, like the host's: it and its
    // children must follow the new application font too.
    QWidget window;
    auto *early = new QLabel(QStringLiteral("سلفارو"), &window);

    const int defaultSize = QGuiApplication::font().pointSize();
    ASSERT_TRUE(selvaro::registerFonts(&window));

    EXPECT_TRUE(QFontDatabase::families().contains(selvaro::kFontFamily));
    const QStringList styles = QFontDatabase::styles(selvaro::kFontFamily);
    EXPECT_TRUE(styles.contains(QStringLiteral("Regular"))) << styles.join(u',').toStdString();
    EXPECT_TRUE(styles.contains(QStringLiteral("Bold"))) << styles.join(u',').toStdString();
    EXPECT_EQ(QFontDatabase::weight(selvaro::kFontFamily, QStringLiteral("Bold")), QFont::Bold);
    EXPECT_EQ(QFontDatabase::weight(selvaro::kFontFamily, QStringLiteral("Regular")), QFont::Normal);

    // Bold text is set in the real bold face, not a synthesised one.
    QFont bold(selvaro::kFontFamily, 24, QFont::Bold);
    const QFontInfo boldInfo(bold);
    EXPECT_EQ(boldInfo.family(), selvaro::kFontFamily);
    EXPECT_EQ(boldInfo.styleName(), QStringLiteral("Bold"));

    EXPECT_EQ(QGuiApplication::font().family(), selvaro::kFontFamily);
    EXPECT_EQ(QGuiApplication::font().pointSize(), defaultSize);
    EXPECT_EQ(QFontInfo(early->font()).family(), selvaro::kFontFamily);
    QLabel late(QStringLiteral("بوابة الصيدلية"));
    EXPECT_EQ(QFontInfo(late.font()).family(), selvaro::kFontFamily);

    // Again: still true, and the family is not registered a second time.
    const int familiesBefore = QFontDatabase::families().count(selvaro::kFontFamily);
    EXPECT_TRUE(selvaro::registerFonts());
    EXPECT_EQ(QFontDatabase::families().count(selvaro::kFontFamily), familiesBefore);
}

// Start-up registers the regular face before the first frame and the bold one after it. Bold
// text laid out in between must be measured again once the bold face is in, or it is clipped
// to the narrower width it had. In a child process, where no face is registered yet.
TEST(Fonts, BoldTextLaidOutBeforeTheBoldFaceIsMeasuredAgainWhenItArrives)
{
    if (qEnvironmentVariableIsSet("SELVARO_FONTS_CHILD")) {
        ASSERT_TRUE(selvaro::registerFonts(nullptr, selvaro::FontFaces::Regular));
        QFont bold = QGuiApplication::font();
        bold.setPixelSize(30);
        bold.setBold(true);
        const QString text = QStringLiteral("سلفارو للصيدلية");
        QWidget window;
        auto *early = new QLabel(text, &window);
        early->setFont(bold);
        const QSize regularHint = early->sizeHint();

        ASSERT_TRUE(selvaro::registerFonts(&window));
        QLabel fresh(text);
        fresh.setFont(bold);
        ASSERT_NE(fresh.sizeHint(), regularHint) << "the bold face measures like the regular one";
        EXPECT_EQ(early->sizeHint(), fresh.sizeHint());
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SELVARO_FONTS_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral(
            "--gtest_filter=Fonts.BoldTextLaidOutBeforeTheBoldFaceIsMeasuredAgainWhenItArrives")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0)
        << child.readAllStandardOutput().constData() << child.readAllStandardError().constData();
}

} // namespace
