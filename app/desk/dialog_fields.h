#pragma once

#include <QString>

class QLabel;
class QWidget;

// Small pieces the desk's dialogs share.
namespace selvaro::desk {

// The message line under a field: hidden until it has something to say.
QLabel *fieldError(QWidget *parent, const QString &objectName);
// Shows the message, or hides the line when it is empty.
void showFieldError(QLabel *label, const QString &text);

} // namespace selvaro::desk
