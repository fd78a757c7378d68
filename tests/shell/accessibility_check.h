#pragma once

#include <QStringList>

class QWidget;

namespace selvaro::test {

// What a screen reader cannot name under root: every visible, enabled-or-not button, check
// box, text field, combo box and spin box without an accessible name, every list row without
// a text, and a dialog or window without a title. Each entry names the widget
// ("QToolButton refreshButton") so the fault is easy to find.
QStringList unnamedControls(QWidget *root);

} // namespace selvaro::test
