#pragma once

#include "common/alert_tone.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace selvaro::platform {
struct Services;
}
namespace selvaro::ui {
class FloatingMessage;
}
namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::shell {

class AlertPlayer;
class BannerStack;
class DeskHeader;
class DeskSidebar;
class OrderReminder;
class TrayBadge;

// The desk of the online phase: the sidebar, the header, the banner stack and the selected
// section's body, with the floating message and the alert player. It reads the one workspace
// and asks it to act; it never calls the network. Each part follows only the workspace
// changes it shows.
class WorkspaceScreen final : public QWidget
{
    Q_OBJECT
public:
    WorkspaceScreen(workspace::PharmacyWorkspace &workspace, bool darkMode,
                    std::function<void()> onToggleTheme, const platform::Services &services,
                    QWidget *parent = nullptr);
    ~WorkspaceScreen() override;

    int selectedSection() const { return m_section; }
    // An index outside the table selects nothing.
    void selectSection(int index);
    bool soundOn() const;
    ToneChoice alertTone() const;
    void setAlertTone(ToneChoice tone);
    void setDarkMode(bool dark);
    bool soundPlaying() const;
    bool cooldownActive() const;
    QWidget *body() const { return m_body; }
    ui::FloatingMessage *floatingMessage() const { return m_message; }
    // Number of host "alert" calls made, for the desk's own checks.
    int hostCalls() const;
    OrderReminder *reminder() const { return m_reminder; }
    TrayBadge *trayBadge() const { return m_tray; }
    // Whether the pharmacist looks at the window: shown, not minimised, the active window.
    bool windowActive() const;
    // Brings the window to the front (from the tray or a desktop notification).
    void raiseWindow();

    // Open an order from a notification or alert: orders section, then focusOrder.
    void openOrderFromNotification(const QString &orderId, const QString &notificationId = {});
    // The pending operation's resolve flow.
    QCoro::Task<> resolve();

    // Brings every part of the frame up to date with the workspace.
    void rebuild();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _syncFrame();
    void _syncBanners();
    void _rebuildBody();
    void _showMessage(const QString &text, int durationMs, const QString &actionText,
                      std::function<void()> action);
    void _notifyDesktop(int count);
    void _openFromDesktop(const QVariant &context);

    workspace::PharmacyWorkspace &m_workspace;
    const platform::Services &m_services;
    bool m_darkMode;
    std::function<void()> m_onToggleTheme;
    int m_section = 0;
    QString m_bodyKey;

    AlertPlayer *m_alerts;
    OrderReminder *m_reminder;
    TrayBadge *m_tray;
    DeskSidebar *m_sidebar;
    DeskHeader *m_header;
    BannerStack *m_banners;
    QWidget *m_bodyHost;
    QVBoxLayout *m_bodyLayout;
    QPointer<QWidget> m_body;
    ui::FloatingMessage *m_message;
};

} // namespace selvaro::shell
