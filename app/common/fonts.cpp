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
    bool added = false;
    const std::size_t count = faces == FontFaces::Regular ? 1 : std::size(kFontFiles);
    for (std::size_t i = 0; i < count; ++i) {
        if (g_fontIds[i] < 0) {
            g_fontIds[i] = QFontDatabase::addApplicationFont(kFontFiles[i]);
            added = added || g_fontIds[i] >= 0;
        }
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
        // A face that arrives now changes no font's description, so Qt tells no widget, yet
        // the text drawn from here on is measured with it (bold text was drawn from the regular
        // face until the bold one came): every widget of the window measures and lays itself
        // out again, or its bold text is clipped to the regular face's width.
        if (added) {
            const QList<QObject *> inside = existingWindow->findChildren<QObject *>();
            for (QObject *object : inside) {
                if (object->isWidgetType()) {
                    QEvent fontChange(QEvent::FontChange);
                    QCoreApplication::sendEvent(object, &fontChange);
                }
            }
        }
    }
    return true;
}

} // namespace selvaro
