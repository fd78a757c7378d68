#pragma once

#include <QFont>

namespace selvaro::ui {

// How the program's own face is hinted on this system (ui::bodyFont); one file per system.
QFont::HintingPreference bodyFontHinting();

} // namespace selvaro::ui
