#include "desk/order_age_label.h"

#include "rules/order_format.h"

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;

OrderAgeLabel::OrderAgeLabel(QJsonObject order, const Clock &clock, Ms interval, QWidget *parent)
    : QLabel(parent), m_order(std::move(order)), m_clock(clock)
{
    setObjectName(u"orderAge"_s);
    setProperty("role", u"age"_s);
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &OrderAgeLabel::redraw);
    redraw();
}

void OrderAgeLabel::setOrder(QJsonObject order)
{
    m_order = std::move(order);
    redraw();
}

void OrderAgeLabel::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    redraw();
    m_timer.start();
}

void OrderAgeLabel::hideEvent(QHideEvent *event)
{
    QLabel::hideEvent(event);
    m_timer.stop();
}

void OrderAgeLabel::redraw()
{
    setText(orderElapsed(m_order, m_clock.now()));
    setToolTip(orderDate(m_order.value(u"createdAt"_s)));
}

} // namespace selvaro::desk
