#include "dialogs/order_dialog_form.h"

#include "ui/builders.h"
#include "ui/business_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;

QVBoxLayout *dialogColumn(ui::BusinessDialog *dialog, const QString &title,
                          const QString &titleName)
{
    dialog->setWindowTitle(title);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 18);
    column->setSpacing(10);
    auto *heading = ui::makeLabel(title, u"title"_s, dialog);
    heading->setObjectName(titleName);
    heading->setWordWrap(true);
    column->addWidget(heading);
    return column;
}

QPlainTextEdit *textArea(QWidget *parent, QVBoxLayout *column, const QString &label,
                         const QString &objectName, int minLines, int maxLines, int maxLength)
{
    auto *caption = ui::makeLabel(label, u"fieldLabel"_s, parent);
    column->addWidget(caption);
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(objectName);
    edit->setAccessibleName(label);
    edit->setTabChangesFocus(true);
    const int line = edit->fontMetrics().lineSpacing();
    edit->setMinimumHeight(line * minLines + 16);
    edit->setMaximumHeight(line * maxLines + 16);
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maxLength] {
        const QString text = edit->toPlainText();
        if (text.size() <= maxLength)
            return;
        QSignalBlocker block(edit);
        edit->setPlainText(text.left(maxLength));
        edit->moveCursor(QTextCursor::End);
    });
    column->addWidget(edit);
    return edit;
}

QLineEdit *lineField(QWidget *parent, QVBoxLayout *column, const QString &label,
                     const QString &objectName, int maxLength)
{
    auto *caption = ui::makeLabel(label, u"fieldLabel"_s, parent);
    column->addWidget(caption);
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setMaxLength(maxLength);
    caption->setBuddy(edit);
    column->addWidget(edit);
    return edit;
}

QLineEdit *codeField(QWidget *parent, QVBoxLayout *column, const QString &label,
                     const QString &objectName, int digits)
{
    QLineEdit *edit = lineField(parent, column, label, objectName, digits);
    edit->setLayoutDirection(Qt::LeftToRight);
    edit->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    return edit;
}

QComboBox *choiceMenu(QWidget *parent, QVBoxLayout *column, const QString &label,
                      const QString &objectName, const QList<Choice> &choices)
{
    auto *caption = ui::makeLabel(label, u"fieldLabel"_s, parent);
    column->addWidget(caption);
    auto *menu = new QComboBox(parent);
    menu->setObjectName(objectName);
    for (const Choice &c : choices)
        menu->addItem(c.label, c.value);
    menu->setCurrentIndex(0);
    caption->setBuddy(menu);
    column->addWidget(menu);
    return menu;
}

QLabel *fieldError(QWidget *parent, const QString &objectName)
{
    auto *label = ui::makeLabel({}, u"fieldError"_s, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->hide();
    return label;
}

void showFieldError(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

QWidget *dialogParent(QWidget *context)
{
    return context ? context->window() : nullptr;
}

} // namespace selvaro::desk
