#pragma once

#include "ui/icons.h"

#include <QColor>
#include <QString>

class QAbstractButton;
class QLabel;
class QWidget;

// What the desk paints itself in the theme's colours: the status badge's colours for painted
// rows and cards, and the icons of buttons and labels in a colour role of the theme, redrawn
// when the theme changes (restyleGlyphs from a screen's restyle() slot).
namespace selvaro::desk {

// The badge colours of a status in the current theme.
QColor badgeBackground(const QString &status);
QColor badgeText(const QString &status);
QColor withAlpha(QColor colour, double alpha);

enum class GlyphRole { onSurface, onSurfaceVariant, primary, onPrimary };

void setGlyph(QAbstractButton *button, ui::icons::Glyph glyph, GlyphRole role, int pixelSize = 20);
void setGlyph(QLabel *label, ui::icons::Glyph glyph, GlyphRole role, int pixelSize = 20);
// Redraws every glyph set above inside root.
void restyleGlyphs(QWidget *root);

} // namespace selvaro::desk
