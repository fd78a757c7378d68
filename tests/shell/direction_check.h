#pragma once

#include <QStringList>

class QWidget;

namespace selvaro::test {

// Every visible label and painted list row under root that is laid out right to left but
// whose text does not end at its right content edge: a line that starts with a Latin word or
// a number and was left-aligned, a row packed at the left. The text's place is measured from
// its drawn pixels (the label drawn with and without its text), not from its settings. Each
// entry names the widget and its text.
QStringList misalignedTexts(QWidget *root);

} // namespace selvaro::test
