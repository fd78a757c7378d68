#include "ui/font_hinting.h"

namespace selvaro::ui {

QFont::HintingPreference bodyFontHinting()
{
    // The system's own font engine hints as it always does.
    return QFont::PreferDefaultHinting;
}

} // namespace selvaro::ui
