#pragma once

#include <QProxyStyle>

class QApplication;
class QTextDocument;

// The program reads right to left, and a line does so whatever letter it starts with: a
// label, tooltip or banner that begins with a Latin name, a code or a number keeps the
// interface's right-to-left base direction and its right alignment; the Latin and the numbers
// inside are laid out as runs of their own (see the isolates in rules/order_format.h).
// Qt decides a plain label's direction from its first strong letter and a text document's
// from each paragraph's; these pieces decide it by the widget's layout direction instead.
namespace selvaro::ui {

// The style under the style sheet: it draws a label's plain text in the painter's direction
// (the widget's), where the label asked for the direction of the text's first letter.
class InterfaceDirectionStyle final : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;
    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette,
                      bool enabled, const QString &text,
                      QPalette::ColorRole textRole = QPalette::NoRole) const override;
};

// Installs the rule for every widget of app: rich and selectable labels (tooltips included)
// take their widget's direction, and multi-line inputs follow each paragraph as it is typed
// (followParagraphDirection).
void installInterfaceDirection(QApplication &app);

// A multi-line input's paragraphs: each reads in the direction of its first strong letter, and
// a field with no letter yet (empty, digits only) reads as the interface does, right to left,
// so it starts at the right edge. (An empty paragraph among others, where the cursor waits
// for the next word, follows the keyboard's language, as the text engine decides.)
void followParagraphDirection(QTextDocument *document);

} // namespace selvaro::ui
