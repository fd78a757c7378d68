#include "ui/list_skeleton.h"

#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace selvaro::ui {

using namespace Qt::Literals::StringLiterals;

ListSkeleton::ListSkeleton(int rows, bool leadingSquare, QWidget *parent)
    : QWidget(parent), m_rows(std::max(0, rows)), m_leadingSquare(leadingSquare)
{
    setObjectName(u"listSkeleton"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize ListSkeleton::sizeHint() const
{
    return {360, m_rows * 72};
}

void ListSkeleton::paintEvent(QPaintEvent *)
{
    const auto &theme = ui::currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int rowHeight = 72;
    const int w = width();
    // Mirrors a rectangle laid out left to right when the screen reads right to left.
    auto place = [&](QRectF r) {
        if (rtl)
            r.moveLeft(w - r.right());
        return r;
    };
    QColor bar = theme.onSurface;
    bar.setAlphaF(theme.dark ? 0.14 : 0.09);
    for (int i = 0; i < m_rows; ++i) {
        const int top = i * rowHeight;
        qreal x = 16;
        if (m_leadingSquare) {
            QPainterPath square;
            square.addRoundedRect(place(QRectF(x, top + 14, 44, 44)), 10, 10);
            painter.fillPath(square, bar);
            x += 58;
        }
        const bool even = i % 2 == 0;
        const qreal room = std::max<qreal>(40, w - x - 90);
        const qreal first = room * (even ? 0.62 : 0.48);
        const qreal second = room * (even ? 0.38 : 0.55);
        QPainterPath bars;
        bars.addRoundedRect(place(QRectF(x, top + 20, first, 12)), 6, 6);
        bars.addRoundedRect(place(QRectF(x, top + 42, second, 10)), 5, 5);
        bars.addRoundedRect(place(QRectF(w - 16 - 56, top + 28, 56, 14)), 7, 7);
        painter.fillPath(bars, bar);
        if (i + 1 < m_rows)
            painter.fillRect(QRectF(0, top + rowHeight - 1, w, 1), theme.outlineVariant);
    }
}

} // namespace selvaro::ui
