#include "ui/progress_ring.h"

#include "common/timings.h"
#include "ui/theme.h"

#include <QPainter>

namespace selvaro::ui {

using namespace Qt::Literals::StringLiterals;

ProgressRing::ProgressRing(int size, int stroke, QWidget *parent)
    : QWidget(parent), m_size(size), m_stroke(stroke)
{
    setObjectName(u"progressRing"_s);
    setFixedSize(size, size);
    m_timer.setInterval(Timings::production().progressFrame);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ui::currentTheme().primary, m_stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const qreal inset = m_stroke / 2.0 + 0.5;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.drawArc(r, -m_angle * 16, 270 * 16);
}

void ProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void ProgressRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

} // namespace selvaro::ui
