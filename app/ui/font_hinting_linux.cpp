#include "ui/font_hinting.h"

namespace selvaro::ui {

QFont::HintingPreference bodyFontHinting()
{
    // The program's own face is drawn as designed, unhinted, on every desktop whatever its
    // hinting settings: text keeps the metrics it has in the printed documents, and no glyph
    // goes through FreeType's auto-hinter first, which on Linux is most of the cost of the
    // first frame's text.
    return QFont::PreferNoHinting;
}

} // namespace selvaro::ui
