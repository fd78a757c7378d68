#pragma once

#include "ui/elided_label.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QFrame>
#include <QJsonObject>
#include <QTimer>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVariantAnimation;

namespace selvaro::workspace {
class PharmacyWorkspace;
}

// The two live pieces of the desk frame: the header's status pill and the alert banner.
namespace selvaro::shell {

// The header's live status: a green dot and "بث حي مباشر" or "متصل الآن", with the time of
// the last full load. Tapping asks for a throttled refresh. The dot's glow pulses unless
// pulsing is off (it is under the test runner).
class LiveStatusPill final : public QAbstractButton
{
    Q_OBJECT
public:
    LiveStatusPill(int pulseIntervalMs, int pulseTransitionMs, bool pulse, QWidget *parent = nullptr);
    void setState(bool live, const std::optional<QDateTime> &lastFullLoad);
    QString label() const { return text(); }
    bool pulsing() const { return m_pulse.isActive(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool m_pulseWanted;
    bool m_glowOn = false;
    qreal m_glow = 0;
    QTimer m_pulse;
    QVariantAnimation *m_glowAnimation;
};

// The banner of the newest live alert under the header: heading, more-alerts chip, body,
// and the buttons to open the order, see all notifications, mark it read or hide it.
class LiveAlertBanner final : public QFrame
{
    Q_OBJECT
public:
    using OpenOrder = std::function<void(const QString &orderId, const QString &notificationId)>;

    LiveAlertBanner(workspace::PharmacyWorkspace &workspace, OpenOrder openOrder,
                    std::function<void()> showNotifications, QWidget *parent = nullptr);
    void setAlert(const QJsonObject &alert, int moreCount);
    QString heading() const;

public Q_SLOTS:
    // Re-reads the theme's colours (the shell calls every restyle() slot on a theme change).
    void restyle();

private:
    workspace::PharmacyWorkspace &m_workspace;
    OpenOrder m_openOrder;
    std::function<void()> m_showNotifications;
    QJsonObject m_alert;
    QString m_orderId;
    QString m_notificationId;
    QString m_headingText;
    bool m_alarming = false;

    QLabel *m_bell;
    ui::ElidedLabel *m_heading;
    QLabel *m_more;
    QLabel *m_body;
    QPushButton *m_open;
    QPushButton *m_all;
    QPushButton *m_read;
    QToolButton *m_close;
};

} // namespace selvaro::shell
