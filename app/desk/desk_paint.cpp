/*
 * Colours the desk's icons and status badges from the current theme. Setting a glyph stores its
 * description as dynamic properties on the widget itself and draws it; a later restyle walks the
 * widget tree and redraws from those properties, so no separate list of widgets has to be kept.
 * Badge colours are worked out anew on each call.
 */
#include "desk/desk_paint.h"

#include "rules/order_format.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QLabel>

namespace selvaro::desk {

namespace {

const char *const kGlyph = "deskGlyph";
const char *const kRole = "deskGlyphRole";
const char *const kSize = "deskGlyphSize";

QColor colourOf(GlyphRole role)
{
    const auto &t = ui::currentTheme();
    switch (role) {
    case GlyphRole::onSurface:
        return t.onSurface;
    case GlyphRole::onSurfaceVariant:
        return t.onSurfaceVariant;
    case GlyphRole::primary:
        return t.primary;
    case GlyphRole::onPrimary:
        return t.onPrimary;
    }
    return t.onSurface;
}

// The enums are stored as ints, which draw() casts back, so this has to run before draw().
void remember(QWidget *w, ui::icons::Glyph glyph, GlyphRole role, int pixelSize)
{
    w->setProperty(kGlyph, int(glyph));
    w->setProperty(kRole, int(role));
    w->setProperty(kSize, pixelSize);
}

void draw(QWidget *w)
{
    const auto glyph = ui::icons::Glyph(w->property(kGlyph).toInt());
    const auto role = GlyphRole(w->property(kRole).toInt());
    const int size = w->property(kSize).toInt();
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        button->setIcon(ui::icons::icon(glyph, colourOf(role), size));
    else if (auto *label = qobject_cast<QLabel *>(w))
        ui::icons::setGlyph(label, glyph, size, colourOf(role));
}

} // namespace

QColor badgeBackground(const QString &status)
{
    const auto &t = ui::currentTheme();
    const BadgeTone tone = statusTone(status);
    // A tone with fixed colours wins over the theme's; any other tone except ErrorContainer ends
    // in the primary container colour.
    if (auto fixed = fixedBadgeColours(tone, t.dark))
        return QColor::fromRgb(fixed->background);
    return tone == BadgeTone::ErrorContainer ? t.errorContainer : t.primaryContainer;
}

QColor badgeText(const QString &status)
{
    const auto &t = ui::currentTheme();
    const BadgeTone tone = statusTone(status);
    // Takes the same branches as badgeBackground(); change both together, or text and background
    // stop matching.
    if (auto fixed = fixedBadgeColours(tone, t.dark))
        return QColor::fromRgb(fixed->text);
    return tone == BadgeTone::ErrorContainer ? t.onErrorContainer : t.onPrimaryContainer;
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

void setGlyph(QAbstractButton *button, ui::icons::Glyph glyph, GlyphRole role, int pixelSize)
{
    remember(button, glyph, role, pixelSize);
    draw(button);
}

void setGlyph(QLabel *label, ui::icons::Glyph glyph, GlyphRole role, int pixelSize)
{
    remember(label, glyph, role, pixelSize);
    draw(label);
}

void restyleGlyphs(QWidget *root)
{
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // findChildren() leaves out the root, which may carry a glyph itself.
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        // Without this test the absent properties would read as 0, and buttons and labels that
        // never had a glyph set would be redrawn too.
        if (w->property(kGlyph).isValid())
            draw(w);
    }
}

} // namespace selvaro::desk
