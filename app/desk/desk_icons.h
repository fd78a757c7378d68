#pragma once

#include "ui/icons.h"

class QAbstractButton;
class QLabel;
class QWidget;

// Icons of the desk's buttons, drawn in a colour role of the theme and redrawn when the theme
// changes (restyleGlyphs from a screen's restyle() slot).
namespace selvaro::desk {

enum class GlyphRole { onSurface, onSurfaceVariant, primary, onPrimary };

void setGlyph(QAbstractButton *button, ui::icons::Glyph glyph, GlyphRole role, int pixelSize = 20);
void setGlyph(QLabel *label, ui::icons::Glyph glyph, GlyphRole role, int pixelSize = 20);
// Redraws every glyph set above inside root.
void restyleGlyphs(QWidget *root);

} // namespace selvaro::desk
