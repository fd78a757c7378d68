#pragma once

#include "platform/desktop_notifier.h"

#include <QPointer>

#include <chrono>

class QSystemTrayIcon;

namespace selvaro::shell {

// Desktop notifications as messages of the desk's tray icon, for systems whose core has no
// notifier of its own (Windows, which shows a tray icon's message as a toast). A message
// replaces the icon's previous one; clicking it is the notification's action. Without a tray
// icon (no desk, no tray) nothing is shown.
class TrayNotifier final : public platform::DesktopNotifier
{
    Q_OBJECT
public:
    explicit TrayNotifier(std::chrono::milliseconds display, QObject *parent = nullptr);

    // The desk's tray icon while the desk is shown; none takes it away.
    void setTrayIcon(QSystemTrayIcon *tray);
    void show(const platform::DesktopNotice &notice) override;

private:
    std::chrono::milliseconds m_display;
    QPointer<QSystemTrayIcon> m_tray;
    QVariant m_context;
};

} // namespace selvaro::shell
