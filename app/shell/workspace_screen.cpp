#include "shell/workspace_screen.h"

#include "common/timings.h"
#include "platform/desktop_notifier.h"
#include "platform/services.h"
#include "rules/alert_rules.h"
#include "shell/alert_player.h"
#include "shell/banner_stack.h"
#include "shell/desk_header.h"
#include "shell/desk_sidebar.h"
#include "shell/order_reminder.h"
#include "shell/sections.h"
#include "shell/tray_badge.h"
#include "shell/tray_notifier.h"
#include "ui/builders.h"
#include "ui/floating_message.h"
#include "workspace/pharmacy_workspace.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace selvaro::shell {

using namespace Qt::Literals::StringLiterals;
using workspace::PharmacyWorkspace;

namespace {

// Fixed pixel widths of the sidebar by window width.
constexpr int kWideSidebar = 252;
constexpr int kNarrowSidebar = 216;
constexpr int kWideWindow = 1100;

} // namespace

WorkspaceScreen::WorkspaceScreen(PharmacyWorkspace &workspace, bool darkMode,
                                 std::function<void()> onToggleTheme,
                                 const platform::Services &services, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_services(services)
    , m_darkMode(darkMode)
    , m_onToggleTheme(std::move(onToggleTheme))
{
    setObjectName(u"workspaceScreen"_s);
    setFocusPolicy(Qt::StrongFocus);
    m_message = new ui::FloatingMessage(this);
    m_alerts = new AlertPlayer(
        m_workspace, services.alerts, services.timings.alertSoundCooldown,
        [this](const QString &text, int durationMs, const QString &actionText,
               std::function<void()> action) {
            _showMessage(text, durationMs, actionText, std::move(action));
        },
        [this] { selectSection(kNotificationsSection); }, this);
    connect(m_alerts, &AlertPlayer::announced, this, &WorkspaceScreen::_notifyDesktop);
    if (services.notifier)
        connect(services.notifier, &platform::DesktopNotifier::actionInvoked, this,
                &WorkspaceScreen::_openFromDesktop);
    m_tray = new TrayBadge(
        m_workspace, [this] { raiseWindow(); }, this);
    if (auto *trayMessages = qobject_cast<TrayNotifier *>(services.notifier))
        trayMessages->setTrayIcon(m_tray->trayIcon());
    m_reminder = new OrderReminder(
        m_workspace, *m_alerts, services.clock, services.timings.reminderCheck,
        [this](const QString &orderId, const QString &notificationId) {
            openOrderFromNotification(orderId, notificationId);
        },
        this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sidebar = new DeskSidebar(m_workspace, services, this);
    m_sidebar->setFixedWidth(kNarrowSidebar);
    m_sidebar->setDarkMode(m_darkMode);
    row->addWidget(m_sidebar);
    connect(m_sidebar, &DeskSidebar::sectionChosen, this, &WorkspaceScreen::selectSection);
    connect(m_sidebar, &DeskSidebar::reportRequested, this,
            [this] { openReportDialog(this, m_workspace); });
    connect(m_sidebar, &DeskSidebar::themeToggled, this, [this] {
        if (m_onToggleTheme)
            m_onToggleTheme();
    });
    auto *divider = new QFrame(this);
    divider->setProperty("divider", true);
    divider->setFixedWidth(1);
    row->addWidget(divider);

    auto *main = new QWidget(this);
    main->setObjectName(u"deskMain"_s);
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new DeskHeader(m_workspace, *m_alerts, *m_reminder, services, main);
    column->addWidget(m_header);
    connect(m_header, &DeskHeader::bellClicked, this, [this] { selectSection(kNotificationsSection); });
    m_banners = new BannerStack(
        m_workspace,
        [this](const QString &orderId, const QString &notificationId) {
            openOrderFromNotification(orderId, notificationId);
        },
        [this] { selectSection(kNotificationsSection); }, main);
    column->addWidget(m_banners->progress());
    column->addWidget(m_banners);
    m_banners->addAfterAlert(m_reminder);

    m_bodyHost = new QWidget(main);
    m_bodyHost->setObjectName(u"deskBody"_s);
    m_bodyLayout = new QVBoxLayout(m_bodyHost);
    m_bodyLayout->setContentsMargins(24, 24, 24, 24);
    column->addWidget(m_bodyHost, 1);
    row->addWidget(main, 1);
    m_message->raise();

    // Shortcuts reach the desk wherever the focus is inside it.
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { m_workspace.refresh(); });
    auto *ctrlK = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    ctrlK->setContext(Qt::WidgetWithChildrenShortcut);
    connect(ctrlK, &QShortcut::activated, this, [this] {
        if (!sections().at(m_section).hasSearch || !m_body)
            return;
        if (auto *search = m_body->findChild<QLineEdit *>(QString::fromUtf16(ui::kSectionSearchName))) {
            search->setFocus(Qt::ShortcutFocusReason);
            search->selectAll();
        }
    });
    auto *f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    f2->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f2, &QShortcut::activated, this, [this] { selectSection(kOrdersSection); });

    // The frame follows what it shows; a heartbeat alone (only changed()) touches nothing.
    for (auto signal : {&PharmacyWorkspace::phaseChanged, &PharmacyWorkspace::ordersChanged,
                        &PharmacyWorkspace::notificationsChanged, &PharmacyWorkspace::actionsChanged,
                        &PharmacyWorkspace::liveChanged})
        connect(&m_workspace, signal, this, &WorkspaceScreen::_syncFrame);
    connect(&m_workspace, &PharmacyWorkspace::alertsChanged, this, &WorkspaceScreen::_syncBanners);
    connect(&m_workspace, &PharmacyWorkspace::phaseChanged, this, &WorkspaceScreen::_rebuildBody);

    m_sidebar->setSelected(m_section);
    m_header->setSection(m_section);
    rebuild();
}

WorkspaceScreen::~WorkspaceScreen()
{
    disconnect(&m_workspace, nullptr, this, nullptr);
}

bool WorkspaceScreen::soundOn() const
{
    return m_alerts->soundOn();
}

ToneChoice WorkspaceScreen::alertTone() const
{
    return m_alerts->tone();
}

void WorkspaceScreen::setAlertTone(ToneChoice tone)
{
    m_alerts->setTone(tone);
    m_header->syncAlertControls();
}

bool WorkspaceScreen::soundPlaying() const
{
    return m_alerts->playing();
}

bool WorkspaceScreen::cooldownActive() const
{
    return m_alerts->cooldownActive();
}

int WorkspaceScreen::hostCalls() const
{
    return m_alerts->hostCalls();
}

QCoro::Task<> WorkspaceScreen::resolve()
{
    return m_banners->resolve();
}

void WorkspaceScreen::setDarkMode(bool dark)
{
    m_darkMode = dark;
    m_sidebar->setDarkMode(dark);
    m_header->restyle();
    m_banners->restyle();
    m_reminder->restyle();
    m_tray->restyle();
    m_message->restyle();
    for (QWidget *w : findChildren<QWidget *>())
        w->update();
}

void WorkspaceScreen::selectSection(int index)
{
    if (index < 0 || index >= kSectionCount)
        return;
    if (index != m_section) {
        m_section = index;
        m_sidebar->setSelected(index);
        m_header->setSection(index);
    }
    rebuild();
}

void WorkspaceScreen::rebuild()
{
    _syncFrame();
    _rebuildBody();
}

void WorkspaceScreen::_syncFrame()
{
    m_sidebar->sync();
    m_header->sync();
    _syncBanners();
}

void WorkspaceScreen::_syncBanners()
{
    m_banners->sync(m_section != kNotificationsSection);
}

void WorkspaceScreen::_rebuildBody()
{
    const QString key = sectionKey(m_section, m_workspace);
    if (key == m_bodyKey && m_body)
        return;
    m_bodyKey = key;
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    const SectionContext context{m_workspace, m_services, m_section,
                                 [this](const QString &orderId, const QString &notificationId) {
                                     openOrderFromNotification(orderId, notificationId);
                                 }};
    m_body = sections().at(m_section).factory(context, m_bodyHost);
    m_body->setProperty("sectionKey", key);
    m_bodyLayout->addWidget(m_body);
}

void WorkspaceScreen::openOrderFromNotification(const QString &orderId, const QString &notificationId)
{
    selectSection(kOrdersSection);
    m_workspace.focusOrder(orderId, notificationId);
}

bool WorkspaceScreen::windowActive() const
{
    const QWidget *top = window();
    return top->isVisible() && !top->isMinimized() && top->isActiveWindow();
}

void WorkspaceScreen::raiseWindow()
{
    QWidget *top = window();
    if (top->isMinimized())
        top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
    top->show();
    top->raise();
    top->activateWindow();
}

void WorkspaceScreen::_notifyDesktop(int count)
{
    // Only for a pharmacist who is not looking: the banner and the message say it otherwise.
    platform::DesktopNotifier *notifier = m_services.notifier;
    const auto alert = m_workspace.activeAlert();
    if (!notifier || !alert || windowActive())
        return;
    const desk::DesktopNoticeText text =
        desk::desktopNoticeText(*alert, m_workspace.orders(), count);
    notifier->show({text.summary, text.body, !text.orderId.isEmpty(),
                    QStringList{text.orderId, text.notificationId}});
}

void WorkspaceScreen::_openFromDesktop(const QVariant &context)
{
    const QStringList ids = context.toStringList();
    if (ids.size() != 2 || ids.first().isEmpty())
        return;
    raiseWindow();
    // The open-order action as the banner runs it: only while the desk can work.
    if (m_workspace.phase() == workspace::ConnectionPhase::online)
        openOrderFromNotification(ids.at(0), ids.at(1));
}

void WorkspaceScreen::_showMessage(const QString &text, int durationMs, const QString &actionText,
                                   std::function<void()> action)
{
    m_message->removeMessage();
    m_message->showMessage(text, durationMs, actionText, std::move(action));
}

void WorkspaceScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QWidget *top = window();
    m_sidebar->setFixedWidth(top && top->width() >= kWideWindow ? kWideSidebar : kNarrowSidebar);
}

void WorkspaceScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

} // namespace selvaro::shell
