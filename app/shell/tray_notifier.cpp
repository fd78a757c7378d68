#include "shell/tray_notifier.h"

#include <QApplication>
#include <QSystemTrayIcon>

namespace selvaro::shell {

TrayNotifier::TrayNotifier(std::chrono::milliseconds display, QObject *parent)
    : platform::DesktopNotifier(parent), m_display(display)
{}

void TrayNotifier::setTrayIcon(QSystemTrayIcon *tray)
{
    if (m_tray)
        disconnect(m_tray, nullptr, this, nullptr);
    m_tray = tray;
    m_context = {};
    if (!m_tray)
        return;
    connect(m_tray, &QSystemTrayIcon::messageClicked, this, [this] {
        if (m_context.isValid())
            emit actionInvoked(m_context);
    });
}

void TrayNotifier::show(const platform::DesktopNotice &notice)
{
    if (!m_tray || !m_tray->isVisible() || !QSystemTrayIcon::supportsMessages())
        return;
    // The newest message is the one a click answers.
    m_context = notice.withAction ? notice.context : QVariant();
    m_tray->showMessage(notice.summary, notice.body, QApplication::windowIcon(),
                        int(m_display.count()));
}

} // namespace selvaro::shell
