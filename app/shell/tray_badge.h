#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>

#include <functional>

class QSystemTrayIcon;

namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::shell {

// The program's icon in the desktop's tray (a status-notifier item on Linux desktops) while
// the desk is shown: the unread count painted on it, a tooltip with the new orders and the
// unread messages, and a click that brings the window forward. A desktop without a tray gets
// no icon, and the program works as before.
class TrayBadge final : public QObject
{
    Q_OBJECT
public:
    // forceAvailable: build the icon even where Qt reports no tray (the desk's own checks).
    TrayBadge(workspace::PharmacyWorkspace &workspace, std::function<void()> raiseWindow,
              QObject *parent = nullptr, bool forceAvailable = false);
    ~TrayBadge() override;

    // None where the desktop has no tray.
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    int shownCount() const { return m_count; }

public Q_SLOTS:
    void sync();
    void restyle();

private:
    workspace::PharmacyWorkspace &m_workspace;
    std::function<void()> m_raiseWindow;
    QSystemTrayIcon *m_tray = nullptr;
    int m_count = -1;
};

// The base icon with the count in a round badge at its top corner; the base icon alone for 0.
// Counts above 99 read "99+".
QIcon badgedIcon(const QIcon &base, int count);

} // namespace selvaro::shell
