#pragma once

#include "rules/order_reminder.h"

#include <QFrame>
#include <QTimer>

#include <chrono>
#include <functional>

class QLabel;
class QPushButton;

namespace selvaro {
class Clock;
}
namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::shell {

class AlertPlayer;

// The reminder for orders that wait for a price, and its banner line: while an order has
// stayed "pending" longer than the chosen interval, the desk rings again every interval
// (through the alert player: the sound switch, the tone and the cool-down apply) and shows
// "N طلبات بانتظار التسعير منذ أكثر من M دقائق" with a button that opens the oldest. It runs
// only while the workspace is online, on the monotonic clock, and starts counting again for
// another pharmacy. The interval is the pharmacist's own choice, kept in the user's settings.
class OrderReminder final : public QFrame
{
    Q_OBJECT
public:
    using OpenOrder = std::function<void(const QString &orderId, const QString &notificationId)>;

    OrderReminder(workspace::PharmacyWorkspace &workspace, AlertPlayer &alerts, const Clock &clock,
                  std::chrono::milliseconds checkInterval, OpenOrder openOrder,
                  QWidget *parent = nullptr);

    // The settings key of the interval in minutes (0: off).
    static QString settingsKey();

    int minutes() const { return m_minutes; }
    // Stores the choice and applies it at once.
    void setMinutes(int minutes);
    int rings() const { return m_rings; }
    bool checking() const { return m_check.isActive(); }

public Q_SLOTS:
    // Looks at the orders and the clock now (also every check interval while orders wait).
    void check();
    void restyle();

Q_SIGNALS:
    void minutesChanged(int minutes);

private:
    void _onPhase();
    bool _online() const;

    workspace::PharmacyWorkspace &m_workspace;
    AlertPlayer &m_alerts;
    const Clock &m_clock;
    OpenOrder m_openOrder;
    desk::PendingReminder m_reminder;
    int m_minutes;
    QString m_pharmacyId;
    QString m_oldest;
    int m_rings = 0;
    QTimer m_check;
    QLabel *m_icon;
    QLabel *m_text;
    QPushButton *m_open;
};

} // namespace selvaro::shell
