/*
 * Draws icons as characters of a bundled icon font, which is registered with Qt on first use.
 * font() supplies that font both to the pixmaps of icon() and to the labels of setGlyph().
 */
#include "ui/icons.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace selvaro::ui::icons {

using namespace Qt::Literals::StringLiterals;

namespace {

QString &family()
{
    static QString name;
    return name;
}

bool g_registered = false;

void registerOnce()
{
    if (g_registered)
        return;
    // Set before the attempt, so a missing or unreadable font is not tried again and family()
    // stays empty.
    g_registered = true;
    const QString path = u":/ui/icons/MaterialIcons-Regular.ttf"_s;
    if (!QFile::exists(path))
        return;
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty())
        family() = families.first();
}

} // namespace

bool available()
{
    registerOnce();
    return !family().isEmpty();
}

// True once registration has been tried, even if it failed; available() tells whether a family was
// found.
bool loaded()
{
    return g_registered;
}

QFont font(int pixelSize)
{
    registerOnce();
    QFont f(family().isEmpty() ? u"Material Icons"_s : family());
    f.setPixelSize(pixelSize);
    // Keeps Qt from filling a missing glyph from another font.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QString text(Glyph glyph)
{
    return QString(QChar(static_cast<char16_t>(glyph)));
}

QIcon icon(Glyph glyph, const QColor &color, int pixelSize)
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // The pixmap is sized in device pixels: 24 at a ratio of 1.5 gives 36, while the drawing below
    // still uses 24.
    QPixmap pixmap(QSize(pixelSize, pixelSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is copied into the icon.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font(pixelSize));
        painter.setPen(color);
        painter.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, text(glyph));
    }
    QIcon result(pixmap);
    QColor disabled = color;
    disabled.setAlphaF(0.38);
    // Drawn separately so that disabled buttons show the same glyph at 38% opacity.
    QPixmap faded(pixmap.size());
    faded.setDevicePixelRatio(ratio);
    faded.fill(Qt::transparent);
    {
        QPainter painter(&faded);
        painter.setFont(font(pixelSize));
        painter.setPen(disabled);
        painter.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, text(glyph));
    }
    result.addPixmap(faded, QIcon::Disabled);
    return result;
}

// color.name() has no alpha part, so a translucent colour comes out opaque here.
void setGlyph(QLabel *label, Glyph glyph, int pixelSize, const QColor &color)
{
    label->setFont(font(pixelSize));
    label->setText(text(glyph));
    label->setAlignment(Qt::AlignCenter);
    // Colour through a per-label rule: the application sheet's QWidget colour would win
    // over a palette change.
    label->setStyleSheet(u"color: %1; font-family: \"%2\"; font-size: %3px; background: transparent;"_s
                             .arg(color.name(), font(pixelSize).family())
                             .arg(pixelSize));
}

} // namespace selvaro::ui::icons
