#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;

// The program's one source of colours: light and dark colour schemes grown from the
// pharmacy-green seed, the palettes and the one style sheet built from them. Screens take
// colours from here (through style-sheet roles, or ThemeColors for what they paint
// themselves) and never carry colour literals of their own.
//
// Style-sheet roles a widget opts into with dynamic properties:
//   QPushButton/QToolButton  kind = "filled" | "tonal" | "outlined" | "text" | "danger" | "icon"
//   QFrame                   card = "true" (flat outlined card), banner = "primary" | "error" |
//                            "tertiary" | "neutral", tile = "true"
//   QLabel                   role = "display" | "title" | "subtitle" | "muted" | "error" |
//                            "section" | "pill" | "chip"; badge = "primary" | "tertiary" |
//                            "error" | "amber" | "primaryContainer" | "sky" | "green" |
//                            "errorContainer"
namespace selvaro::ui {

struct ThemeColors {
    bool dark = false;
    QColor seed;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor surfaceContainer, surfaceContainerHigh;  // input fills, hovered rows
    QColor outline, outlineVariant;
    QColor background;      // page background behind cards
    QColor live;            // the live pill's dot
    QColor unreadBadgeText; // text on the tertiary unread badge

    static ThemeColors light();
    static ThemeColors darkScheme();
    static ThemeColors forMode(bool dark) { return dark ? darkScheme() : light(); }
};

// Sizes in pixels of the type scale.
inline constexpr int kBodyPx = 15;
inline constexpr int kLargeTitlePx = 24;
inline constexpr int kSmallPx = 12;

// Registers the bundled Tajawal regular face once (the bold face is the program start's, after
// the first frame: registerFonts); harmless when they are not compiled in.
void ensureFonts();
QFont bodyFont();

QPalette paletteFor(const ThemeColors &colors);
QString styleSheetFor(const ThemeColors &colors);

// The scheme currently applied to the application (light until apply() says otherwise).
const ThemeColors &currentTheme();
// Installs palette, font and style sheet application-wide, so dialogs follow too.
void applyTheme(QApplication &app, bool dark);
// All of applyTheme that needs no face registered: the font's description, the style, the
// palette and the style sheet. The program's start does it while the system's font
// configuration is still being read; the applyTheme that follows in the same scheme then only
// registers the face.
void prepareTheme(QApplication &app, bool dark);

// "#RRGGBB" for a style sheet.
QString cssColor(const QColor &color);

} // namespace selvaro::ui
