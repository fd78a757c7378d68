#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::shell {

class LiveAlertBanner;

// What the desk shows between its header and the section's body, top to bottom: the sending
// bar, the application update, a refresh refused by the rate limiter, the live alert, the
// operation whose outcome is unknown, and the last error.
class BannerStack final : public QWidget
{
    Q_OBJECT
public:
    using OpenOrder = std::function<void(const QString &orderId, const QString &notificationId)>;

    BannerStack(workspace::PharmacyWorkspace &workspace, OpenOrder openOrder,
                std::function<void()> showNotifications, QWidget *parent = nullptr);

    // The sending bar sits above the stack's margins, so the desk places it itself.
    QProgressBar *progress() const { return m_progress; }
    // showAlert: false while the notifications section is selected.
    void sync(bool showAlert);
    // The pending operation's resolve flow.
    QCoro::Task<> resolve();
    // A banner that shows and hides itself, placed right under the live alert.
    void addAfterAlert(QWidget *banner);

public Q_SLOTS:
    void restyle();

private:
    workspace::PharmacyWorkspace &m_workspace;
    QProgressBar *m_progress;
    QWidget *m_updateSlot;
    QFrame *m_loadError;
    QLabel *m_loadErrorText;
    QLabel *m_loadErrorIcon;
    LiveAlertBanner *m_alertBanner;
    QFrame *m_pendingBanner;
    QLabel *m_pendingIcon;
    QPushButton *m_checkPending;
    QLabel *m_error;
};

} // namespace selvaro::shell
