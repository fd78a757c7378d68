#include "shell/tray_badge.h"

#include "rules/alert_rules.h"
#include "rules/order_format.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace selvaro::shell {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kIconEdge = 64;

QIcon baseIcon()
{
    const QIcon window = QApplication::windowIcon();
    if (!window.isNull() && !window.availableSizes().isEmpty())
        return window;
    return QIcon(u":/assets/images/selvaro-brand.png"_s);
}

int newOrders(const workspace::PharmacyWorkspace &workspace)
{
    int count = 0;
    for (const QJsonObject &order : workspace.orders()) {
        if (desk::statusOf(order) == u"pending")
            ++count;
    }
    return count;
}

} // namespace

QIcon badgedIcon(const QIcon &base, int count)
{
    QPixmap pixmap = base.pixmap(kIconEdge, kIconEdge);
    if (pixmap.isNull()) {
        pixmap = QPixmap(kIconEdge, kIconEdge);
        pixmap.fill(ui::currentTheme().primary);
    }
    if (count <= 0)
        return QIcon(pixmap);
    pixmap = pixmap.scaled(kIconEdge, kIconEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const auto &theme = ui::currentTheme();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QString text = count > 99 ? u"99+"_s : QString::number(count);
    const int diameter = kIconEdge * 5 / 8;
    const QRect badge(pixmap.width() - diameter, 0, diameter, diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.error);
    painter.drawEllipse(badge);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(text.size() > 2 ? diameter * 2 / 5 : diameter * 3 / 5);
    painter.setFont(font);
    painter.setPen(theme.onError);
    painter.drawText(badge, Qt::AlignCenter, text);
    painter.end();
    return QIcon(pixmap);
}

TrayBadge::TrayBadge(workspace::PharmacyWorkspace &workspace, std::function<void()> raiseWindow,
                     QObject *parent, bool forceAvailable)
    : QObject(parent), m_workspace(workspace), m_raiseWindow(std::move(raiseWindow))
{
    if (!forceAvailable && !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = new QSystemTrayIcon(this);
    m_tray->setObjectName(u"trayBadge"_s);
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    if (m_raiseWindow)
                        m_raiseWindow();
                }
            });
    for (auto signal : {&workspace::PharmacyWorkspace::notificationsChanged,
                        &workspace::PharmacyWorkspace::ordersChanged})
        connect(&m_workspace, signal, this, &TrayBadge::sync);
    sync();
    m_tray->show();
}

TrayBadge::~TrayBadge()
{
    // The icon leaves the tray with the desk.
    if (m_tray)
        m_tray->hide();
}

void TrayBadge::sync()
{
    if (!m_tray)
        return;
    m_tray->setToolTip(desk::trayToolTip(
        newOrders(m_workspace), desk::unreadMessageNotifications(m_workspace.notifications())));
    const int count = m_workspace.unreadNotifications();
    if (count == m_count)
        return;
    m_count = count;
    m_tray->setIcon(badgedIcon(baseIcon(), count));
}

void TrayBadge::restyle()
{
    if (!m_tray)
        return;
    m_count = -1;
    sync();
}

} // namespace selvaro::shell
