#pragma once

#include "rules/order_action_rules.h"

#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class QWidget;

namespace selvaro::ui {
class BusinessDialog;
}

// The pieces the order dialogs are built from: the desk's (cancel, report, pickup, quote) and
// the return dialog the returns section opens too.
namespace selvaro::desk {

// The dialog's title (also its heading) and the column its fields go into.
QVBoxLayout *dialogColumn(ui::BusinessDialog *dialog, const QString &title,
                          const QString &titleName);
// A labelled text area of `minLines` to `maxLines` lines that holds at most `maxLength`
// characters (longer pastes are cut).
QPlainTextEdit *textArea(QWidget *parent, QVBoxLayout *column, const QString &label,
                         const QString &objectName, int minLines, int maxLines, int maxLength);
QLineEdit *lineField(QWidget *parent, QVBoxLayout *column, const QString &label,
                     const QString &objectName, int maxLength);
// A field for a code of `digits` digits, read digit by digit from the patient's screen: left
// to right whatever the application's direction.
QLineEdit *codeField(QWidget *parent, QVBoxLayout *column, const QString &label,
                     const QString &objectName, int digits);
// A labelled menu of the choices, the first chosen.
QComboBox *choiceMenu(QWidget *parent, QVBoxLayout *column, const QString &label,
                      const QString &objectName, const QList<Choice> &choices);
// The message line under a field: hidden until it has something to say.
QLabel *fieldError(QWidget *parent, const QString &objectName);
// Shows the message, or hides the line when it is empty.
void showFieldError(QLabel *label, const QString &text);
// The window a dialog opened from `context` belongs to.
QWidget *dialogParent(QWidget *context);

} // namespace selvaro::desk
