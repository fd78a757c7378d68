#pragma once

#include "channel/method_channel.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QAction;

namespace selvaro {
class Clock;
struct Timings;
}
namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::desk {

class FloatingMessage;
class LiveAlertBanner;
class LiveStatusPill;

// What the desk needs from the program around it.
struct DeskServices {
    const Timings &timings;
    const Clock &clock;
    // The host's channel "selvaro/session_vault"; its "alert" method plays tones.
    channel::BinaryMessenger *hostMessenger = nullptr;
    // False under the test runner: the live pill does not pulse.
    bool pulse = true;
};

// The desk of the online phase: sidebar with the pharmacy chooser and the thirteen sections,
// header with the live status and the alert controls, the banner stack and the selected
// section's body. It reads the one workspace and asks it to act; it never calls the network.
class WorkspaceScreen final : public QWidget
{
    Q_OBJECT
public:
    WorkspaceScreen(workspace::PharmacyWorkspace &workspace, bool darkMode,
                    std::function<void()> onToggleTheme, const DeskServices &services,
                    QWidget *parent = nullptr);
    ~WorkspaceScreen() override;

    int selectedSection() const { return m_section; }
    void selectSection(int index);
    bool soundOn() const { return m_soundOn; }
    const QString &alertTone() const { return m_tone; }
    void setAlertTone(const QString &tone);
    void setDarkMode(bool dark);
    bool soundPlaying() const { return m_soundPlaying; }
    bool cooldownActive() const { return m_cooldown.isActive(); }
    QWidget *body() const { return m_body; }
    FloatingMessage *floatingMessage() const { return m_message; }
    // Number of host "alert" calls made, for the desk's own checks.
    int hostCalls() const { return m_hostCalls; }

    // Open an order from a notification or alert: orders section, then focusOrder.
    void _openOrderFromNotification(const QString &orderId, const QString &notificationId = {});
    // Plays (or, with sound off, only flashes) an alert through the host.
    QCoro::Task<> _playAlert(bool sound, bool test = false);
    // The pending operation's resolve flow.
    QCoro::Task<> resolve();

    // Rebuilds everything that follows the workspace; runs on every change.
    void rebuild();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _alert();
    void _afterAlertCall(const channel::Reply &reply, bool test);
    // Outside the coroutines: GCC trips over literals inside co_await expressions.
    static QString alertMethod();
    static QVariant alertArgument(bool sound, const QString &tone);
    static bool isUnknownStatus(const QString &status);
    void _announce();
    void _showMessage(const QString &text, int durationMs, const QString &actionText = {},
                      std::function<void()> action = {});
    bool _stillShownOnline() const;
    void _buildSidebar(QFrame *sidebar);
    void _buildHeader(QFrame *header);
    void _buildBanners(QVBoxLayout *column);
    void _rebuildBody();
    void _restyleIcons();
    void _openReportPlaceholder();

    workspace::PharmacyWorkspace &m_workspace;
    bool m_darkMode;
    std::function<void()> m_onToggleTheme;
    const Timings &m_timings;
    const Clock &m_clock;
    channel::MethodChannel m_host;
    bool m_hostConnected;
    bool m_pulse;

    int m_section = 0;
    QString m_bodyKey;
    bool m_soundOn = true;
    QString m_tone = QStringLiteral("auto");
    qint64 m_lastSeenAlert = 0;
    int m_pendingAlertCount = 0;
    bool m_alertScheduled = false;
    bool m_soundPlaying = false;
    QTimer m_cooldown;
    int m_hostCalls = 0;

    // Sidebar.
    QFrame *m_sidebar;
    QScrollArea *m_sidebarScroll;
    QComboBox *m_chooser;
    QStringList m_chooserIds;
    QStringList m_chooserNames;
    std::array<QPushButton *, 13> m_rows{};
    std::array<QLabel *, 13> m_rowIcons{};
    std::array<QLabel *, 13> m_rowBadges{};
    QPushButton *m_support;
    QPushButton *m_report;
    QPushButton *m_theme;
    QPushButton *m_signOut;
    QLabel *m_version;

    // Header.
    QLabel *m_headerIcon;
    QLabel *m_headerTitle;
    QLabel *m_headerPharmacy;
    LiveStatusPill *m_livePill;
    QToolButton *m_bell;
    QLabel *m_bellBadge;
    QToolButton *m_sound;
    QToolButton *m_refresh;
    QToolButton *m_test;
    QToolButton *m_toneButton;
    QMenu *m_toneMenu;
    std::array<QAction *, 3> m_toneActions{};

    // Banners and body.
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
    QWidget *m_bodyHost;
    QVBoxLayout *m_bodyLayout;
    QPointer<QWidget> m_body;
    FloatingMessage *m_message;
};

} // namespace selvaro::desk
