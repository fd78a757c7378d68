#include "common/fonts.h"

#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include <iterator>

namespace selvaro {

namespace {

// The regular face first: FontFaces::Regular registers only it.
const QString kFontFiles[] = {
    QStringLiteral(":/assets/fonts/Tajawal-Regular.ttf"),
    QStringLiteral(":/assets/fonts/Tajawal-Bold.ttf"),
};

// Font database ids of the registered files; -1 while not (yet) registered.
int g_fontIds[] = {-1, -1};

} // namespace

bool registerFonts(QObject *existingWindow, FontFaces faces)
{
    if (qGuiApp == nullptr)
        return false;

    bool ok = true;
    const std::size_t count = faces == FontFaces::Regular ? 1 : std::size(kFontFiles);
    for (std::size_t i = 0; i < count; ++i) {
        if (g_fontIds[i] < 0)
            g_fontIds[i] = QFontDatabase::addApplicationFont(kFontFiles[i]);
        if (g_fontIds[i] < 0) {
            qWarning("registerFonts: cannot load %ls", qUtf16Printable(kFontFiles[i]));
            ok = false;
        }
    }
    if (!ok)
        return false;

    QFont font = QGuiApplication::font();
    font.setFamilies({kFontFamily});
    QGuiApplication::setFont(font);
    if (existingWindow != nullptr) {
        QEvent changed(QEvent::ApplicationFontChange);
        QCoreApplication::sendEvent(existingWindow, &changed);
    }
    return true;
}

} // namespace selvaro
