#pragma once

#include <QAbstractButton>
#include <QDateTime>
#include <QFrame>
#include <QJsonObject>
#include <QLabel>
#include <QTimer>

#include <functional>
#include <optional>

class QPushButton;
class QToolButton;
class QVariantAnimation;

namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::desk {

// One line of text cut with an ellipsis where it does not fit.
class ElidedLabel final : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
    void setFullText(const QString &text);
    const QString &fullText() const { return m_full; }
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _elide();
    QString m_full;
};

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

// The floating message at the bottom of the desk, with an optional action. A duration of 0
// keeps it until its action is used, it is closed or a newer message replaces it.
class FloatingMessage final : public QFrame
{
    Q_OBJECT
public:
    explicit FloatingMessage(QWidget *parent);
    void showMessage(const QString &text, int durationMs, const QString &actionText = {},
                     std::function<void()> action = {});
    void removeMessage();
    QString text() const;
    bool persistent() const { return m_visible && !m_timer.isActive(); }
    void reposition();

public Q_SLOTS:
    void restyle();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_visible = false;
    QLabel *m_text;
    QPushButton *m_action;
    QToolButton *m_close;
    QTimer m_timer;
    std::function<void()> m_onAction;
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
    ElidedLabel *m_heading;
    QLabel *m_more;
    QLabel *m_body;
    QPushButton *m_open;
    QPushButton *m_all;
    QPushButton *m_read;
    QToolButton *m_close;
};

} // namespace selvaro::desk
