#pragma once

#include "common/clock.h"
#include "common/timings.h"

#include <QJsonObject>
#include <QLabel>
#include <QTimer>

namespace selvaro::desk {

// orderElapsed of an order in the primary colour, orderDate of its createdAt as tooltip;
// redraws itself on a timer only while it is shown.
class OrderAgeLabel : public QLabel
{
    Q_OBJECT
public:
    OrderAgeLabel(QJsonObject order, const Clock &clock, Ms interval, QWidget *parent = nullptr);
    void setOrder(QJsonObject order);
    bool ticking() const { return m_timer.isActive(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void redraw();

    QJsonObject m_order;
    const Clock &m_clock;
    QTimer m_timer;
};

} // namespace selvaro::desk
