#include "desk/dialog_fields.h"

#include "ui/builders.h"

#include <QLabel>

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;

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

} // namespace selvaro::desk
