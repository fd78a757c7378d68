#pragma once

#include <QString>

class QAbstractButton;
class QFrame;
class QIcon;
class QLabel;
class QLineEdit;
class QScrollArea;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The small builders and helpers every screen composes its widgets with.
namespace selvaro::ui {

// Fills owner with a frameless scroll area ("sectionScroll") whose content keeps at least
// minimumHeight at the body text size (more for a larger text); answers the content's column (no
// margins, 10 pixels between items).
QVBoxLayout *scrollingColumn(QWidget *owner, int minimumHeight);

// A frameless scroll area whose content follows its width; with Sideways::Never it only ever
// scrolls up and down.
enum class Sideways { Scrolls, Never };
QScrollArea *makeScrollArea(const QString &objectName, QWidget *parent,
                            Sideways sideways = Sideways::Scrolls);

// The rounded, outlined surface card that frames list and detail areas.
QFrame *panel(QWidget *child, QWidget *parent = nullptr);

// A push button of one of the style sheet's kinds ("filled", "tonal", "outlined", "text"),
// with a pointing cursor; a label of one of its roles (none for an empty role).
QPushButton *makeButton(const QString &text, const QString &kind, const QString &objectName,
                        QWidget *parent = nullptr);
QLabel *makeLabel(const QString &text, const QString &role, QWidget *parent = nullptr);

// Re-applies the style sheet after a dynamic property the sheet selects on has changed.
void repolish(QWidget *widget);

// A chip of a one-of-several choice: checked and tonal while chosen, outlined otherwise.
void setChosen(QAbstractButton *chip, bool chosen);

// Opens an http or https address in the default browser; anything else is ignored.
void openExternalLink(const QString &address);

// A decorative icon inside a line edit (leading position), and the field's clear button when
// asked for, each with an object name and an accessible name derived from the field's.
void addFieldIcon(QLineEdit *edit, const QIcon &icon, bool clearButton = false);

// The search field of a desk section, the one the desk's search shortcut finds by its name
// (kSectionSearchName): its hint, its accessible name and the clear button. The leading sign
// is the section's.
inline constexpr char16_t kSectionSearchName[] = u"sectionSearch";
QLineEdit *makeSectionSearch(const QString &hint, const QString &accessibleName, QWidget *parent);

} // namespace selvaro::ui
