#include "ui/theme.h"

#include "common/fonts.h"
#include "ui/font_hinting.h"
#include "ui/text_direction.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QStyleFactory>

#include <optional>

namespace selvaro::ui {

using namespace Qt::Literals::StringLiterals;

namespace {

ThemeColors g_current = ThemeColors::light();

QColor rgb(QRgb value)
{
    return QColor::fromRgb(value);
}

} // namespace

ThemeColors ThemeColors::light()
{
    // Tonal roles of the seed 0xFF0B7A55, with the primary, tertiary and surfaces pinned.
    ThemeColors c;
    c.dark = false;
    c.seed = rgb(0xFF0B7A55);
    c.primary = rgb(0xFF0B7A55);
    c.onPrimary = rgb(0xFFFFFFFF);
    c.primaryContainer = rgb(0xFFA3F2CB);
    c.onPrimaryContainer = rgb(0xFF002115);
    c.secondary = rgb(0xFF4D6357);
    c.onSecondary = rgb(0xFFFFFFFF);
    c.secondaryContainer = rgb(0xFFCFE9D9);
    c.onSecondaryContainer = rgb(0xFF0A1F16);
    c.tertiary = rgb(0xFFB5820A);
    c.onTertiary = rgb(0xFFFFFFFF);
    c.tertiaryContainer = rgb(0xFFFFE7B3);
    c.onTertiaryContainer = rgb(0xFF2A1B00);
    c.error = rgb(0xFFBA1A1A);
    c.onError = rgb(0xFFFFFFFF);
    c.errorContainer = rgb(0xFFFFDAD6);
    c.onErrorContainer = rgb(0xFF410002);
    c.surface = rgb(0xFFFFFFFF);
    c.onSurface = rgb(0xFF171D1A);
    c.surfaceVariant = rgb(0xFFDCE5DD);
    c.onSurfaceVariant = rgb(0xFF404943);
    c.surfaceContainer = rgb(0xFFEEF3F0);
    c.surfaceContainerHigh = rgb(0xFFE6EDE9);
    c.outline = rgb(0xFF707973);
    c.outlineVariant = rgb(0xFFC8D3CC);
    c.background = rgb(0xFFF3F7F5);
    c.live = rgb(0xFF16A34A);
    c.unreadBadgeText = rgb(0xFFFFFFFF);
    return c;
}

ThemeColors ThemeColors::darkScheme()
{
    ThemeColors c;
    c.dark = true;
    c.seed = rgb(0xFF0B7A55);
    c.primary = rgb(0xFF34D89E);
    c.onPrimary = rgb(0xFF003826);
    c.primaryContainer = rgb(0xFF005139);
    c.onPrimaryContainer = rgb(0xFFA3F2CB);
    c.secondary = rgb(0xFFB4CCBE);
    c.onSecondary = rgb(0xFF1F352A);
    c.secondaryContainer = rgb(0xFF354B40);
    c.onSecondaryContainer = rgb(0xFFCFE9D9);
    c.tertiary = rgb(0xFFF4C430);
    c.onTertiary = rgb(0xFF1F1600);
    c.tertiaryContainer = rgb(0xFF4A3800);
    c.onTertiaryContainer = rgb(0xFFFFE7B3);
    c.error = rgb(0xFFFFB4AB);
    c.onError = rgb(0xFF690005);
    c.errorContainer = rgb(0xFF93000A);
    c.onErrorContainer = rgb(0xFFFFDAD6);
    c.surface = rgb(0xFF0D211B);
    c.onSurface = rgb(0xFFDEE4DF);
    c.surfaceVariant = rgb(0xFF2A3B35);
    c.onSurfaceVariant = rgb(0xFFBFC9C2);
    c.surfaceContainer = rgb(0xFF132A23);
    c.surfaceContainerHigh = rgb(0xFF1A332B);
    c.outline = rgb(0xFF89938D);
    c.outlineVariant = rgb(0xFF2F4A41);
    c.background = rgb(0xFF071612);
    c.live = rgb(0xFF16A34A);
    c.unreadBadgeText = rgb(0xFF1F1600);
    return c;
}

QString cssColor(const QColor &color)
{
    return color.name(QColor::HexRgb);
}

void ensureFonts()
{
    // The bold face is registered by whoever starts the program (after the first frame);
    // bold text uses the regular face until then.
    registerFonts(nullptr, FontFaces::Regular);
}

QFont bodyFont()
{
    QFont font(selvaro::kFontFamily);
    font.setPixelSize(kBodyPx);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(bodyFontHinting());
    return font;
}

QPalette paletteFor(const ThemeColors &c)
{
    QPalette p;
    p.setColor(QPalette::Window, c.background);
    p.setColor(QPalette::WindowText, c.onSurface);
    p.setColor(QPalette::Base, c.surface);
    p.setColor(QPalette::AlternateBase, c.surfaceContainer);
    p.setColor(QPalette::Text, c.onSurface);
    p.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
    p.setColor(QPalette::Button, c.surface);
    p.setColor(QPalette::ButtonText, c.onSurface);
    p.setColor(QPalette::BrightText, c.onError);
    p.setColor(QPalette::Highlight, c.primary);
    p.setColor(QPalette::HighlightedText, c.onPrimary);
    p.setColor(QPalette::Link, c.primary);
    p.setColor(QPalette::ToolTipBase, c.onSurface);
    p.setColor(QPalette::ToolTipText, c.surface);
    p.setColor(QPalette::Light, c.surfaceContainerHigh);
    p.setColor(QPalette::Midlight, c.outlineVariant);
    p.setColor(QPalette::Mid, c.outline);
    p.setColor(QPalette::Dark, c.outline);
    QColor disabledText = c.onSurface;
    disabledText.setAlphaF(0.38);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

QString styleSheetFor(const ThemeColors &c)
{
    QColor disabledFill = c.onSurface;
    disabledFill.setAlphaF(0.12);
    QColor disabledText = c.onSurface;
    disabledText.setAlphaF(0.38);
    QColor primaryHover = c.primary;
    primaryHover.setAlphaF(0.08);
    QColor errorHover = c.error;
    errorHover.setAlphaF(0.08);
    auto rgba = [](const QColor &color) {
        return u"rgba(%1,%2,%3,%4)"_s.arg(color.red()).arg(color.green()).arg(color.blue())
            .arg(color.alpha());
    };

    QString css = uR"CSS(
* { font-family: "Tajawal"; font-size: 15px; }
QWidget { color: @onSurface; }
QWidget#pageBackground, QScrollArea#pageScroll, QWidget#pageScrollBody,
QDialog { background: @background; }
QDialog { background: @surface; }
QToolTip { background: @onSurface; color: @surface; border: none; padding: 6px 8px;
           border-radius: 6px; }

/* Cards and banners */
QFrame[card="true"] { background: @surface; border: 1px solid @outlineVariant; border-radius: 16px; }
QFrame[tile="true"] { background: @primaryContainer; border-radius: 12px; }
QFrame[banner="primary"] { background: @primaryContainer; border: 1px solid @primary; border-radius: 14px; }
QFrame[banner="error"] { background: @errorContainer; border: 2px solid @error; border-radius: 14px; }
QFrame[banner="tertiary"] { background: @tertiaryContainer; border: 1px solid @tertiary; border-radius: 14px; }
QFrame[banner="neutral"] { background: @surface; border: 1px solid @outlineVariant; border-radius: 14px; }
QFrame[divider="true"] { background: @outlineVariant; border: none; }
QFrame#sidebar { background: @surface; border: none; }
QFrame#headerBar { background: @surface; border: none; border-bottom: 1px solid @outlineVariant; }
QFrame#brandCard { border: 1px solid @primary; border-radius: 18px;
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 @primaryContainer, stop:1 @surface); }

/* Texts */
QLabel { background: transparent; }
QLabel[role="display"] { font-size: 30px; font-weight: 700; }
QLabel[role="title"] { font-size: 24px; font-weight: 700; }
QLabel[role="brand"] { font-size: 22px; font-weight: 700; }
QLabel[role="subtitle"] { color: @onSurfaceVariant; }
QLabel[role="muted"] { color: @onSurfaceVariant; font-size: 13px; }
QLabel[role="section"] { color: @onSurfaceVariant; font-size: 12px; font-weight: 700; }
QLabel[role="error"] { color: @error; }
QLabel[role="strong"] { font-weight: 700; }
QLabel[role="onFilled"] { color: @onPrimary; font-weight: 700; }
QLabel[role="pill"] { background: @primaryContainer; color: @onPrimaryContainer;
    border-radius: 13px; padding: 4px 12px; font-size: 12px; font-weight: 700; }
QLabel[role="chip"] { background: @surfaceContainerHigh; color: @onSurfaceVariant;
    border: 1px solid @outlineVariant; border-radius: 11px; padding: 2px 10px; font-size: 12px; }
QLabel[role="icon"] { color: @primary; }
QLabel[role="age"] { color: @primary; font-weight: 600; }
QLabel[badge] { border-radius: 10px; padding: 1px 8px; font-size: 12px; font-weight: 700; min-height: 18px; }
QLabel[badge="primary"] { background: @primary; color: @onPrimary; }
QLabel[badge="tertiary"] { background: @tertiary; color: @unreadBadgeText; }
QLabel[badge="error"] { background: @error; color: @onError; }
QLabel[badge="primaryContainer"] { background: @primaryContainer; color: @onPrimaryContainer; }
QLabel[badge="errorContainer"] { background: @errorContainer; color: @onErrorContainer; }
QLabel[badge="amber"] { background: @amberBg; color: @amberText; }
QLabel[badge="sky"] { background: @skyBg; color: @skyText; }
QLabel[badge="green"] { background: @greenBg; color: @greenText; }

/* Buttons: rounded, at least 48 units tall */
QPushButton, QToolButton { min-height: 48px; border-radius: 24px; padding: 0 20px;
    border: none; background: transparent; color: @primary; font-weight: 700; }
QPushButton[kind="filled"] { background: @primary; color: @onPrimary; }
QPushButton[kind="filled"]:hover { background: @primaryHoverSolid; }
QPushButton[kind="tonal"] { background: @secondaryContainer; color: @onSecondaryContainer; }
QPushButton[kind="outlined"], QToolButton[kind="outlined"] { border: 1px solid @outline; min-width: 48px; }
QPushButton[kind="text"]:hover, QPushButton[kind="outlined"]:hover,
QToolButton:hover { background: @primaryHover; }
QPushButton[kind="danger"] { color: @error; }
QPushButton[kind="danger"]:hover { background: @errorHover; }
QPushButton:disabled, QToolButton:disabled { color: @disabledText; }
QPushButton[kind="filled"]:disabled, QPushButton[kind="tonal"]:disabled { background: @disabledFill; }
QPushButton[kind="outlined"]:disabled { border-color: @disabledFill; }
QToolButton[kind="icon"] { min-width: 44px; max-width: 44px; min-height: 44px; max-height: 44px;
    padding: 0; border-radius: 22px; color: @onSurfaceVariant; }
QToolButton[kind="icon"]:checked { background: @secondaryContainer; }
QToolButton::menu-indicator { image: none; width: 0; }
QLineEdit QToolButton { min-height: 0; min-width: 0; padding: 0; border: none; background: transparent; }

/* Sidebar rows */
QPushButton[nav="true"] { min-height: 42px; border-radius: 12px; padding: 0 12px;
    text-align: left; color: @onSurfaceVariant; font-weight: 500; border: 1px solid transparent; }
QPushButton[nav="true"]:hover { background: @primaryHover; }
QPushButton[nav="true"][selected="true"] { background: @primaryContainer; color: @onPrimaryContainer;
    border: 1px solid @primary; font-weight: 700; }
QPushButton[nav="true"][danger="true"] { color: @error; }

/* Filled inputs; the outline turns primary and thicker on focus */
QLineEdit, QComboBox { background: @surfaceContainerHigh; border: 1px solid @outline;
    border-radius: 12px; min-height: 24px; padding: 12px 14px; selection-background-color: @primary;
    selection-color: @onPrimary; }
QLineEdit:focus, QComboBox:focus { border: 2px solid @primary; padding: 11px 13px; }
QLineEdit[invalid="true"] { border: 2px solid @error; padding: 11px 13px; }
QLineEdit { lineedit-password-character: 8226; }
QLineEdit:disabled, QComboBox:disabled { color: @disabledText; border-color: @disabledFill; }
QComboBox::drop-down { border: none; width: 28px; }
/* A plain list under the box, as tall as its items (up to twelve): no scroll arrows */
QComboBox { combobox-popup: 0; }
QComboBox QAbstractItemView::item { min-height: 32px; padding: 0 12px; }
QComboBox QAbstractItemView { background: @surface; border: 1px solid @outlineVariant;
    selection-background-color: @primaryContainer; selection-color: @onPrimaryContainer; }
QLabel[role="fieldLabel"] { color: @onSurfaceVariant; font-size: 13px; font-weight: 700; }
QLabel[role="fieldError"] { color: @error; font-size: 13px; }

QCheckBox { spacing: 10px; }
QCheckBox::indicator { width: 20px; height: 20px; border-radius: 5px; border: 2px solid @outline; background: transparent; }
QCheckBox::indicator:checked { background: @primary; border-color: @primary; }

QProgressBar { background: @primaryContainer; border: none; max-height: 4px; min-height: 4px; }
QProgressBar::chunk { background: @primary; }

QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { width: 10px; background: transparent; }
QScrollBar::handle:vertical { background: @outlineVariant; border-radius: 5px; min-height: 30px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
QListView, QTableView, QTreeView { background: @surface; border: none; }
QMenu { background: @surface; border: 1px solid @outlineVariant; padding: 6px; }
QMenu::item { padding: 8px 24px; border-radius: 8px; }
QMenu::item:selected { background: @primaryContainer; color: @onPrimaryContainer; }
)CSS"_s;

    const auto amber = QColor::fromRgb(c.dark ? 0xFF3E3007 : 0xFFFEF3C7);
    const auto amberText = QColor::fromRgb(c.dark ? 0xFFFCD34D : 0xFF92400E);
    const auto sky = QColor::fromRgb(c.dark ? 0xFF0F3A47 : 0xFFE0F2FE);
    const auto skyText = QColor::fromRgb(c.dark ? 0xFF7DD3FC : 0xFF075985);
    const auto green = QColor::fromRgb(c.dark ? 0xFF103B2F : 0xFFDDF5E9);
    const auto greenText = QColor::fromRgb(c.dark ? 0xFF6EE7B7 : 0xFF065F46);
    const QColor primaryHoverSolid = c.dark ? c.primary.lighter(110) : c.primary.darker(112);

    const std::pair<const char *, QString> tokens[] = {
        {"@onPrimaryContainer", cssColor(c.onPrimaryContainer)},
        {"@onSecondaryContainer", cssColor(c.onSecondaryContainer)},
        {"@onTertiaryContainer", cssColor(c.onTertiaryContainer)},
        {"@onErrorContainer", cssColor(c.onErrorContainer)},
        {"@onSurfaceVariant", cssColor(c.onSurfaceVariant)},
        {"@primaryContainer", cssColor(c.primaryContainer)},
        {"@secondaryContainer", cssColor(c.secondaryContainer)},
        {"@tertiaryContainer", cssColor(c.tertiaryContainer)},
        {"@errorContainer", cssColor(c.errorContainer)},
        {"@surfaceContainerHigh", cssColor(c.surfaceContainerHigh)},
        {"@surfaceContainer", cssColor(c.surfaceContainer)},
        {"@outlineVariant", cssColor(c.outlineVariant)},
        {"@primaryHoverSolid", cssColor(primaryHoverSolid)},
        {"@primaryHover", rgba(primaryHover)},
        {"@errorHover", rgba(errorHover)},
        {"@disabledFill", rgba(disabledFill)},
        {"@disabledText", rgba(disabledText)},
        {"@unreadBadgeText", cssColor(c.unreadBadgeText)},
        {"@onPrimary", cssColor(c.onPrimary)},
        {"@onError", cssColor(c.onError)},
        {"@onSurface", cssColor(c.onSurface)},
        {"@background", cssColor(c.background)},
        {"@surface", cssColor(c.surface)},
        {"@primary", cssColor(c.primary)},
        {"@tertiary", cssColor(c.tertiary)},
        {"@error", cssColor(c.error)},
        {"@outline", cssColor(c.outline)},
        {"@amberBg", cssColor(amber)},
        {"@amberText", cssColor(amberText)},
        {"@skyBg", cssColor(sky)},
        {"@skyText", cssColor(skyText)},
        {"@greenBg", cssColor(green)},
        {"@greenText", cssColor(greenText)},
    };
    // Longer names first in the table, so "@primaryContainer" is not eaten by "@primary".
    for (const auto &[token, value] : tokens)
        css.replace(QLatin1String(token), value);
    return css;
}

const ThemeColors &currentTheme()
{
    return g_current;
}

namespace {

// Every choice list shows up to twelve items before it scrolls.
class PopupSizer final : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            if (auto *combo = qobject_cast<QComboBox *>(watched))
                combo->setMaxVisibleItems(std::max(combo->maxVisibleItems(), kPopupItems));
        }
        return false;
    }
    static constexpr int kPopupItems = 12;
};

// The scheme whose style, palette and style sheet are installed, once there is one.
std::optional<bool> g_preparedDark;

} // namespace

void prepareTheme(QApplication &app, bool dark)
{
    if (g_preparedDark == dark)
        return;
    g_preparedDark = dark;
    g_current = ThemeColors::forMode(dark);
    // The style is chosen once: replacing it under a live style sheet would pull it out from
    // under every polished widget.
    static bool styled = false;
    if (!styled) {
        styled = true;
        if (QStyle *fusion = QStyleFactory::create(u"Fusion"_s))
            app.setStyle(new InterfaceDirectionStyle(fusion));
        installInterfaceDirection(app);
        app.installEventFilter(new PopupSizer(&app));
    }
    // The font first (a description, which needs no face yet): every widget the style sheet
    // polishes takes its family and size on top of it, with its antialiasing and hinting.
    app.setFont(bodyFont());
    app.setPalette(paletteFor(g_current));
    app.setStyleSheet(styleSheetFor(g_current));
}

void applyTheme(QApplication &app, bool dark)
{
    ensureFonts();
    prepareTheme(app, dark);
}

} // namespace selvaro::ui
