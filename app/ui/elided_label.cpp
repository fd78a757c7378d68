#include "ui/elided_label.h"

#include <algorithm>

namespace selvaro::ui {

void ElidedLabel::setFullText(const QString &text)
{
    m_full = text;
    setToolTip(text);
    _elide();
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    _elide();
}

void ElidedLabel::_elide()
{
    const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width()));
    if (shown != text())
        QLabel::setText(shown);
}

} // namespace selvaro::ui
