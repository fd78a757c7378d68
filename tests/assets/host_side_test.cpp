#include "wave_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLibrary>

namespace {

// The host variant without tone 103 still carries the alert tone, so "message" alerts find
// no resource while alert-tone requests keep playing.
TEST(HostAssetsWithoutMessageTone, HoldOnlyTheAlertTone)
{
    EXPECT_FALSE(QFile::exists(QStringLiteral(":/sounds/103.wav")));

    QFile alert(QStringLiteral(":/sounds/102.wav"));
    ASSERT_TRUE(alert.open(QIODevice::ReadOnly));
    selvaro::test::WaveFile wave;
    EXPECT_TRUE(selvaro::test::parseWave(alert.readAll(), wave).isEmpty());
    EXPECT_EQ(wave.dataBytes, 104076u);

    EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/app-icon-256.png")));
}

// The application's assets sit in static libraries inside the application library. Linking
// them there must also register them: once the host has loaded the library, the fonts and
// pictures are readable, and before that they are not (this binary does not link them).
TEST(ApplicationLibrary, BringsItsAssetsWhenLoaded)
{
    const QString font = QStringLiteral(":/assets/fonts/Tajawal-Regular.ttf");
    ASSERT_FALSE(QFile::exists(font));

    QLibrary library(QStringLiteral(SELVARO_APP_LIBRARY));
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();

    for (const char *path : {":/assets/fonts/Tajawal-Regular.ttf", ":/assets/fonts/Tajawal-Bold.ttf",
                             ":/assets/images/selvaro-brand.png", ":/assets/images/medicines/cat_pills.webp",
                             ":/assets/images/medicines/cat_general.webp"}) {
        EXPECT_TRUE(QFile::exists(QString::fromLatin1(path))) << path;
    }
}

} // namespace
