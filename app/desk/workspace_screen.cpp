/*
 * Builds the desk a pharmacy works in, with a sidebar, a header, stacked banners and the body of
 * the current section, and keeps it in step with the workspace. The widgets are made once in the
 * constructor; after that a changed signal runs _alert and then rebuild, which copies the
 * workspace's state into them, and _rebuildBody swaps the body only when its key differs. Alerts
 * take their own path: _alert counts them, _announce shows one message per event-loop turn, and
 * _playAlert calls the host and ends in _afterAlertCall. resolve handles an operation whose
 * outcome isn't known.
 */
#include "desk/workspace_screen.h"

#include "common/clock.h"
#include "common/deployment_settings.h"
#include "common/json_fields.h"
#include "common/timings.h"
#include "desk/alert_rules.h"
#include "desk/desk_widgets.h"
#include "desk/order_format.h"
#include "desk/presentation.h"
#include "desk/workspace_sections.h"
#include "shell/icons.h"
#include "shell/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;
namespace icons = shell::icons;
using workspace::ConnectionPhase;

namespace {

// Qt matches style-sheet rules on dynamic properties when a widget is polished, so a changed
// property such as selected shows only after this round.
void repolish(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
}

QToolButton *iconButton(const QString &objectName, const QString &tooltip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setProperty("kind", u"icon"_s);
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(22, 22));
    return b;
}

void setBadge(QLabel *badge, int count)
{
    badge->setText(QString::number(count));
    badge->setVisible(count > 0);
}

struct ToneEntry {
    const char16_t *value;
    const char16_t *label;
};
// The order is the menu order. The loop in _buildHeader runs to 3 and fills m_toneActions by the
// same index, so a new entry needs both changed.
constexpr ToneEntry kTones[] = {
    {u"auto", u"تلقائي حسب نوع الإشعار"},
    {u"brand", u"نغمة سلفارو الواضحة"},
    {u"message", u"تنبيه الرسائل القصير"},
};

// Fixed pixel widths of the sidebar by window width.
constexpr int kWideSidebar = 252;
constexpr int kNarrowSidebar = 216;
// The limit is inclusive: a window 1100 wide gets the 252 sidebar, one of 1099 gets 216.
constexpr int kWideWindow = 1100;

} // namespace

// The build order matters: _restyleIcons touches widgets from the sidebar, header and banners, and
// rebuild also needs the body host, so both come last. m_host is made even without a messenger;
// m_hostConnected remembers that case for judging replies later.
WorkspaceScreen::WorkspaceScreen(workspace::PharmacyWorkspace &workspace, bool darkMode,
                                 std::function<void()> onToggleTheme,
                                 const DeskServices &services, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_darkMode(darkMode)
    , m_onToggleTheme(std::move(onToggleTheme))
    , m_timings(services.timings)
    , m_clock(services.clock)
    , m_host(services.hostMessenger, QLatin1String(channel::kSessionVaultChannel))
    , m_hostConnected(services.hostMessenger != nullptr)
    , m_pulse(services.pulse)
{
    setObjectName(u"workspaceScreen"_s);
    // Lets the screen itself take the focus, which showEvent gives it; the shortcuts below work
    // only while the focus is on it or a child.
    setFocusPolicy(Qt::StrongFocus);
    // Alerts that arrived before the desk was shown never sound.
    m_lastSeenAlert = m_workspace.alertSequence();
    // The running timer is the cooldown: _playAlert asks isActive, and the timeout has no work to
    // do.
    m_cooldown.setSingleShot(true);
    m_cooldown.setInterval(m_timings.alertSoundCooldown);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sidebar = new QFrame(this);
    m_sidebar->setObjectName(u"sidebar"_s);
    m_sidebar->setFixedWidth(kNarrowSidebar);
    _buildSidebar(m_sidebar);
    row->addWidget(m_sidebar);
    auto *divider = new QFrame(this);
    divider->setProperty("divider", true);
    divider->setFixedWidth(1);
    row->addWidget(divider);

    auto *main = new QWidget(this);
    main->setObjectName(u"deskMain"_s);
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QFrame(main);
    header->setObjectName(u"headerBar"_s);
    _buildHeader(header);
    column->addWidget(header);
    _buildBanners(column);

    m_bodyHost = new QWidget(main);
    m_bodyHost->setObjectName(u"deskBody"_s);
    m_bodyLayout = new QVBoxLayout(m_bodyHost);
    m_bodyLayout->setContentsMargins(24, 24, 24, 24);
    column->addWidget(m_bodyHost, 1);
    row->addWidget(main, 1);

    m_message = new FloatingMessage(this);

    // Shortcuts reach the desk wherever the focus is inside it.
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { m_workspace.refresh(); });
    auto *ctrlK = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    ctrlK->setContext(Qt::WidgetWithChildrenShortcut);
    connect(ctrlK, &QShortcut::activated, this, [this] {
        // Sections without a search field ignore the key. The field is looked up at each press
        // because the body may have been replaced.
        if (!sections().at(m_section).hasSearch || !m_body)
            return;
        if (auto *search = m_body->findChild<QLineEdit *>(u"sectionSearch"_s)) {
            search->setFocus(Qt::ShortcutFocusReason);
            search->selectAll();
        }
    });
    auto *f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    f2->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f2, &QShortcut::activated, this, [this] { selectSection(0); });

    connect(&m_workspace, &workspace::PharmacyWorkspace::changed, this, &WorkspaceScreen::_alert);
    connect(&m_workspace, &workspace::PharmacyWorkspace::changed, this, &WorkspaceScreen::rebuild);
    connect(&m_cooldown, &QTimer::timeout, this, [] {});

    _restyleIcons();
    // No changed signal has come yet, so the first fill is done by hand.
    rebuild();
}

WorkspaceScreen::~WorkspaceScreen()
{
    m_cooldown.stop();
    // Qt would cut this connection only in the QObject base destructor, after this class's members
    // are gone; a change in between would run slots on a half-destroyed screen.
    disconnect(&m_workspace, nullptr, this, nullptr);
}

// Fills m_rows, m_rowIcons and m_rowBadges by section index, the same index that m_section and the
// sections table use. Counts, selection and icons are left empty here and come from rebuild and
// _restyleIcons.
void WorkspaceScreen::_buildSidebar(QFrame *sidebar)
{
    auto *outer = new QVBoxLayout(sidebar);
    outer->setContentsMargins(0, 0, 0, 0);
    m_sidebarScroll = new QScrollArea(sidebar);
    m_sidebarScroll->setObjectName(u"sidebarScroll"_s);
    m_sidebarScroll->setWidgetResizable(true);
    m_sidebarScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_sidebarScroll);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 14, 12, 14);
    column->setSpacing(4);

    // 1. Brand card.
    auto *brand = new QFrame(content);
    brand->setObjectName(u"brandCard"_s);
    auto *brandRow = new QHBoxLayout(brand);
    brandRow->setContentsMargins(10, 10, 10, 10);
    brandRow->setSpacing(8);
    brandRow->addWidget(new BrandMark(40, brand));
    auto *brandTexts = new QVBoxLayout;
    brandTexts->setSpacing(0);
    auto *name = makeLabel(u"سلفارو"_s, u"brand"_s, brand);
    name->setObjectName(u"brandName"_s);
    brandTexts->addWidget(name);
    auto *portal = makeLabel(u"بوابة الصيدلية"_s, u"muted"_s, brand);
    portal->setObjectName(u"brandPortal"_s);
    brandTexts->addWidget(portal);
    brandRow->addLayout(brandTexts, 1);
    column->addWidget(brand);
    column->addSpacing(10);

    // 2. Pharmacy chooser.
    auto *chooserLabel = makeLabel(u"الصيدلية"_s, u"fieldLabel"_s, content);
    column->addWidget(chooserLabel);
    m_chooser = new QComboBox(content);
    m_chooser->setObjectName(u"pharmacyChooser"_s);
    chooserLabel->setBuddy(m_chooser);
    column->addWidget(m_chooser);
    // activated comes only from the user's choice, not from setCurrentIndex, so rebuild can move
    // the selection without starting a reconnect. The index is looked up in m_chooserIds, which
    // rebuild keeps parallel to the combo box's entries.
    connect(m_chooser, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= m_chooserIds.size() || !m_workspace.canAct())
            return;
        const QString id = m_chooserIds.at(index);
        if (id != m_workspace.pharmacyId())
            m_workspace.reconnect(id);
    });
    column->addSpacing(6);

    // 3. Sections with their group headings.
    const auto &table = sections();
    for (int i = 0; i < kSectionCount; ++i) {
        // Only a row whose entry has a group starts a new heading; the rows after it, with null,
        // fall under the same one.
        if (table[i].group) {
            column->addSpacing(i == 0 ? 4 : 10);
            auto *heading = makeLabel(QString::fromUtf16(table[i].group), u"section"_s, content);
            heading->setObjectName(u"sectionGroup%1"_s.arg(i));
            heading->setContentsMargins(8, 0, 8, 2);
            column->addWidget(heading);
        }
        auto *rowButton = new QPushButton(content);
        rowButton->setObjectName(u"section%1"_s.arg(i));
        rowButton->setProperty("nav", true);
        rowButton->setAccessibleName(QString::fromUtf16(table[i].label));
        rowButton->setCursor(Qt::PointingHandCursor);
        auto *rowLayout = new QHBoxLayout(rowButton);
        rowLayout->setContentsMargins(10, 0, 10, 0);
        rowLayout->setSpacing(10);
        auto *icon = new QLabel(rowButton);
        icon->setFixedSize(24, 24);
        // The labels lie on top of the button and let the mouse through, so the whole row acts as
        // one button.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout->addWidget(icon);
        auto *label = new QLabel(QString::fromUtf16(table[i].label), rowButton);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setObjectName(u"sectionLabel%1"_s.arg(i));
        rowLayout->addWidget(label, 1);
        auto *badge = new QLabel(rowButton);
        badge->setObjectName(u"sectionBadge%1"_s.arg(i));
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge->setProperty("badge", i == kNotificationsSection ? u"tertiary"_s : u"primary"_s);
        badge->hide();
        rowLayout->addWidget(badge, 0, Qt::AlignVCenter);
        m_rows[i] = rowButton;
        m_rowIcons[i] = icon;
        m_rowBadges[i] = badge;
        column->addWidget(rowButton);
        connect(rowButton, &QPushButton::clicked, this, [this, i] { selectSection(i); });
    }

    // 4. Support, report, theme and sign-out.
    column->addSpacing(8);
    auto *line = new QFrame(content);
    line->setProperty("divider", true);
    line->setFixedHeight(1);
    column->addWidget(line);
    column->addSpacing(4);
    auto navRow = [&](const QString &text, const QString &objectName) {
        auto *b = new QPushButton(text, content);
        b->setObjectName(objectName);
        b->setProperty("nav", true);
        b->setCursor(Qt::PointingHandCursor);
        b->setIconSize(QSize(22, 22));
        column->addWidget(b);
        return b;
    };
    m_support = navRow(u"دعم الصيدليات (واتساب)"_s, u"sidebarSupport"_s);
    connect(m_support, &QPushButton::clicked, this, [] {
        const QUrl url(deploymentSettings().supportUrl);
        // Only web addresses are opened: openUrl would hand another scheme, such as file, to
        // whatever program is registered for it. An invalid address makes the click do nothing.
        if (url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http"))
            QDesktopServices::openUrl(url);
    });
    m_report = navRow(u"بلاغ للإدارة"_s, u"sidebarReport"_s);
    connect(m_report, &QPushButton::clicked, this, &WorkspaceScreen::_openReportPlaceholder);
    m_theme = navRow({}, u"sidebarTheme"_s);
    connect(m_theme, &QPushButton::clicked, this, [this] {
        // An empty std::function would throw when called. m_darkMode isn't changed here; that
        // happens when setDarkMode is called.
        if (m_onToggleTheme)
            m_onToggleTheme();
    });
    m_signOut = navRow(u"تسجيل الخروج"_s, u"sidebarSignOut"_s);
    m_signOut->setProperty("danger", true);
    connect(m_signOut, &QPushButton::clicked, this, [this] {
        if (!m_workspace.sending())
            m_workspace.logout();
    });

    // 5. Version chip.
    column->addSpacing(10);
    // A right-to-left mark first: the text starts with a Latin word but reads right to left.
    m_version = makeLabel(QChar(0x200F) + u"Windows • الإصدار 1.5.11"_s, u"chip"_s, content);
    m_version->setObjectName(u"versionChip"_s);
    column->addWidget(m_version, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_sidebarScroll->setWidget(content);
}

// The title, pharmacy name and badge stay empty until rebuild, and the icons until _restyleIcons.
// The menu at the end has to be filled before setAlertTone marks the current tone.
void WorkspaceScreen::_buildHeader(QFrame *header)
{
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 12, 16, 12);
    row->setSpacing(6);
    auto *tile = new QFrame(header);
    tile->setProperty("tile", true);
    tile->setFixedSize(42, 42);
    auto *tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    m_headerIcon = new QLabel(tile);
    m_headerIcon->setObjectName(u"headerIcon"_s);
    tileLayout->addWidget(m_headerIcon);
    row->addWidget(tile);
    row->addSpacing(8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_headerTitle = makeLabel({}, u"title"_s, header);
    m_headerTitle->setObjectName(u"headerTitle"_s);
    titles->addWidget(m_headerTitle);
    m_headerPharmacy = makeLabel({}, u"muted"_s, header);
    m_headerPharmacy->setObjectName(u"headerPharmacy"_s);
    titles->addWidget(m_headerPharmacy);
    row->addLayout(titles, 1);

    // The last flag is true only if the services ask for a pulse and SELVARO_TEST is unset or
    // empty; giving the variable a value turns it off.
    m_livePill = new LiveStatusPill(int(m_timings.livePulseInterval.count()),
                                    int(m_timings.livePulseTransition.count()),
                                    m_pulse && qEnvironmentVariableIsEmpty("SELVARO_TEST"), header);
    row->addWidget(m_livePill);
    connect(m_livePill, &QAbstractButton::clicked, this, [this] {
        if (!m_workspace.sending())
            m_workspace.refresh({}, true);
    });

    m_bell = iconButton(u"bellButton"_s, u"الإشعارات غير المقروءة في القائمة"_s, header);
    m_bellBadge = new QLabel(m_bell);
    m_bellBadge->setObjectName(u"bellBadge"_s);
    m_bellBadge->setProperty("badge", u"tertiary"_s);
    m_bellBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_bellBadge->move(22, 2);
    row->addWidget(m_bell);
    connect(m_bell, &QToolButton::clicked, this, [this] { selectSection(kNotificationsSection); });

    m_sound = iconButton(u"soundToggle"_s, {}, header);
    row->addWidget(m_sound);
    connect(m_sound, &QToolButton::clicked, this, [this] {
        m_soundOn = !m_soundOn;
        _restyleIcons();
    });
    m_refresh = iconButton(u"refreshButton"_s, u"تحديث من الخادم • F5"_s, header);
    row->addWidget(m_refresh);
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_workspace.refresh(); });
    m_test = iconButton(u"testSoundButton"_s, u"تجربة صوت الإشعار"_s, header);
    row->addWidget(m_test);
    // Passes sound as true even when alerts are muted, but still yields to the cooldown and to a
    // call under way.
    connect(m_test, &QToolButton::clicked, this, [this] { _playAlert(true, true); });

    m_toneButton = iconButton(u"toneMenuButton"_s, u"اختيار نغمة التنبيه"_s, header);
    m_toneButton->setPopupMode(QToolButton::InstantPopup);
    m_toneMenu = new QMenu(m_toneButton);
    m_toneMenu->setObjectName(u"toneMenu"_s);
    auto *group = new QActionGroup(m_toneMenu);
    group->setExclusive(true);
    for (int i = 0; i < 3; ++i) {
        auto *action = m_toneMenu->addAction(QString::fromUtf16(kTones[i].label));
        action->setObjectName(u"tone_"_s + QString::fromUtf16(kTones[i].value));
        action->setData(QString::fromUtf16(kTones[i].value));
        action->setCheckable(true);
        group->addAction(action);
        m_toneActions[i] = action;
        connect(action, &QAction::triggered, this,
                [this, action] { setAlertTone(action->data().toString()); });
    }
    m_toneButton->setMenu(m_toneMenu);
    row->addWidget(m_toneButton);
    setAlertTone(m_tone);
}

// The order of adding is the order on screen. rebuild shows and hides the banners by state, except
// the update slot, which is settled here once.
void WorkspaceScreen::_buildBanners(QVBoxLayout *column)
{
    auto *stack = new QWidget(this);
    stack->setObjectName(u"bannerStack"_s);
    auto *banners = new QVBoxLayout(stack);
    banners->setContentsMargins(24, 0, 24, 0);
    banners->setSpacing(10);

    // 1. Sending.
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(u"sendingProgress"_s);
    // A range of 0 to 0 makes Qt show a busy bar without a percentage, as the length of a send
    // isn't known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    column->addWidget(m_progress);
    column->addWidget(stack);
    banners->addSpacing(12);

    // 2. The application update's slot.
    m_updateSlot = new QWidget(stack);
    m_updateSlot->setObjectName(u"updateBannerSlot"_s);
    auto *slotLayout = new QVBoxLayout(m_updateSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    if (QWidget *update = makeUpdateBanner(m_workspace, m_updateSlot))
        slotLayout->addWidget(update);
    else
        m_updateSlot->hide();
    banners->addWidget(m_updateSlot);

    // 3. A refresh refused by the rate limiter.
    m_loadError = new QFrame(stack);
    m_loadError->setObjectName(u"loadErrorBanner"_s);
    m_loadError->setProperty("banner", u"tertiary"_s);
    auto *loadRow = new QHBoxLayout(m_loadError);
    loadRow->setContentsMargins(14, 10, 14, 10);
    m_loadErrorIcon = new QLabel(m_loadError);
    loadRow->addWidget(m_loadErrorIcon);
    m_loadErrorText = makeLabel({}, {}, m_loadError);
    m_loadErrorText->setObjectName(u"loadErrorText"_s);
    m_loadErrorText->setStyleSheet(u"font-weight: 600;"_s);
    m_loadErrorText->setWordWrap(true);
    loadRow->addWidget(m_loadErrorText, 1);
    banners->addWidget(m_loadError);

    // 4. The live alert.
    m_alertBanner = new LiveAlertBanner(
        m_workspace,
        [this](const QString &orderId, const QString &notificationId) {
            _openOrderFromNotification(orderId, notificationId);
        },
        [this] { selectSection(kNotificationsSection); }, stack);
    banners->addWidget(m_alertBanner);

    // 5. The operation whose outcome is unknown.
    m_pendingBanner = new QFrame(stack);
    m_pendingBanner->setObjectName(u"pendingBanner"_s);
    m_pendingBanner->setProperty("banner", u"tertiary"_s);
    auto *pendingRow = new QHBoxLayout(m_pendingBanner);
    pendingRow->setContentsMargins(14, 8, 10, 8);
    pendingRow->setSpacing(10);
    m_pendingIcon = new QLabel(m_pendingBanner);
    pendingRow->addWidget(m_pendingIcon);
    auto *pendingText = makeLabel(
        u"جارٍ التحقق من نتيجة العملية. أُوقفت العمليات الجديدة لمنع التكرار."_s, {}, m_pendingBanner);
    pendingText->setObjectName(u"pendingText"_s);
    pendingText->setWordWrap(true);
    pendingRow->addWidget(pendingText, 1);
    m_checkPending = makeButton(u"التحقق من النتيجة"_s, u"filled"_s, u"checkPendingButton"_s,
                                m_pendingBanner);
    pendingRow->addWidget(m_checkPending);
    connect(m_checkPending, &QPushButton::clicked, this, [this] { resolve(); });
    banners->addWidget(m_pendingBanner);

    // 6. The last error.
    m_error = makeLabel({}, u"error"_s, stack);
    m_error->setObjectName(u"workspaceError"_s);
    m_error->setWordWrap(true);
    banners->addWidget(m_error);
}

// Icons are drawn in a theme colour, so they have to be made again when the theme, the selected
// section or the sound switch changes. Needs the sidebar, header and banners to exist.
void WorkspaceScreen::_restyleIcons()
{
    const auto &theme = shell::currentTheme();
    const auto &table = sections();
    for (int i = 0; i < kSectionCount; ++i) {
        const bool selected = i == m_section;
        icons::setGlyph(m_rowIcons[i], table[i].icon, 22,
                        selected ? theme.onPrimaryContainer : theme.onSurfaceVariant);
    }
    icons::setGlyph(m_headerIcon, table[m_section].icon, 24, theme.onPrimaryContainer);
    m_support->setIcon(icons::icon(icons::supportAgent, theme.onSurfaceVariant));
    m_report->setIcon(icons::icon(icons::flag, theme.onSurfaceVariant));
    // Shows the mode a click leads to, not the current one: in dark mode the button offers light.
    m_theme->setIcon(icons::icon(m_darkMode ? icons::lightMode : icons::darkMode,
                                 theme.onSurfaceVariant));
    m_theme->setText(m_darkMode ? u"المظهر المضيء"_s : u"المظهر الداكن"_s);
    m_signOut->setIcon(icons::icon(icons::logout, theme.error));
    m_bell->setIcon(icons::icon(icons::notifications, theme.onSurfaceVariant));
    m_sound->setIcon(icons::icon(m_soundOn ? icons::volumeUp : icons::volumeOff,
                                 theme.onSurfaceVariant));
    m_sound->setToolTip(m_soundOn ? u"كتم صوت التنبيه"_s : u"تشغيل صوت التنبيه"_s);
    m_refresh->setIcon(icons::icon(icons::refresh, theme.onSurfaceVariant));
    m_test->setIcon(icons::icon(icons::graphicEq, theme.onSurfaceVariant));
    m_toneButton->setIcon(icons::icon(icons::musicNote, theme.onSurfaceVariant));
    icons::setGlyph(m_loadErrorIcon, icons::shield, 22, theme.onTertiaryContainer);
    icons::setGlyph(m_pendingIcon, icons::hourglass, 22, theme.onTertiaryContainer);
    m_alertBanner->restyle();
}

// Call it after the shared theme has been switched, because _restyleIcons reads
// shell::currentTheme(), not the flag, for its colours.
void WorkspaceScreen::setDarkMode(bool dark)
{
    m_darkMode = dark;
    _restyleIcons();
    m_message->restyle();
    // Widgets that paint with theme colours themselves need a repaint, so each child is asked for
    // one; update only schedules it.
    for (QWidget *w : findChildren<QWidget *>())
        w->update();
}

// Out-of-range indexes are ignored. m_section is set before the two calls because both read it.
// Choosing the current section again still runs rebuild, which keeps the body if its key is
// unchanged.
void WorkspaceScreen::selectSection(int index)
{
    if (index < 0 || index >= kSectionCount)
        return;
    if (index != m_section) {
        m_section = index;
        _restyleIcons();
    }
    rebuild();
}

// The tone is used from the next _playAlert on. setChecked emits toggled but not triggered, so
// marking the menu doesn't call back into this method.
void WorkspaceScreen::setAlertTone(const QString &tone)
{
    m_tone = tone;
    for (QAction *action : m_toneActions)
        action->setChecked(action->data().toString() == tone);
}

// May run at any time after construction and as often as needed: it reads the workspace and writes
// the widgets, and changes nothing in the workspace.
void WorkspaceScreen::rebuild()
{
    const auto &ws = m_workspace;
    const bool canAct = ws.canAct();
    const bool sending = ws.sending();

    // Sidebar: the chooser is rebuilt only when the pharmacies change.
    QStringList ids;
    QStringList names;
    ids.reserve(ws.pharmacies().size());
    for (const QJsonObject &p : ws.pharmacies()) {
        ids.append(stringOf(p, u"id"_s));
        names.append(stringOf(p, u"name"_s));
    }
    if (ids != m_chooserIds || names != m_chooserNames) {
        const QSignalBlocker block(m_chooser);
        m_chooser->clear();
        for (int i = 0; i < ids.size(); ++i)
            m_chooser->addItem(names.at(i), ids.at(i));
        m_chooserIds = ids;
        m_chooserNames = names;
    }
    // indexOf gives -1 for a pharmacy that isn't in the list, and the chooser then shows no
    // selection. This also puts the box back on the workspace's pharmacy when the user's choice
    // wasn't taken up.
    const int current = int(ids.indexOf(ws.pharmacyId()));
    if (m_chooser->currentIndex() != current) {
        const QSignalBlocker block(m_chooser);
        m_chooser->setCurrentIndex(current);
    }
    m_chooser->setEnabled(canAct);

    for (int i = 0; i < kSectionCount; ++i) {
        QPushButton *row = m_rows[i];
        const bool selected = i == m_section;
        // Polishing is costly and this runs often, so it is done only when the flag flips. A
        // property never set reads as false, so on the first run only the selected row is touched.
        // The labels inside are polished too, since their look can depend on the button's
        // property.
        if (row->property("selected").toBool() != selected) {
            row->setProperty("selected", selected);
            repolish(row);
            for (QLabel *l : row->findChildren<QLabel *>())
                repolish(l);
        }
    }
    setBadge(m_rowBadges[0], ws.activeOrdersCount());
    const int unread = ws.unreadNotifications();
    setBadge(m_rowBadges[kNotificationsSection], unread);
    m_report->setEnabled(canAct);
    m_signOut->setEnabled(!sending);

    // Header.
    const auto &info = sections().at(m_section);
    m_headerTitle->setText(QString::fromUtf16(info.label));
    QString pharmacyName;
    for (const QJsonObject &p : ws.pharmacies()) {
        if (stringOf(p, u"id"_s) == ws.pharmacyId()) {
            // A name of spaces only becomes empty, and the label is then hidden like that of an
            // unknown pharmacy.
            pharmacyName = stringOf(p, u"name"_s).trimmed();
            break;
        }
    }
    m_headerPharmacy->setText(pharmacyName);
    m_headerPharmacy->setVisible(!pharmacyName.isEmpty());
    m_livePill->setState(ws.streamLive(), ws.lastFullLoad());
    m_livePill->setEnabled(!sending);
    setBadge(m_bellBadge, unread);
    // The label is placed by hand and no layout sizes it, so without this a count going from 9 to
    // 10 could be cut off.
    m_bellBadge->adjustSize();
    m_refresh->setEnabled(!sending);

    // Banners.
    m_progress->setVisible(sending);
    m_loadErrorText->setText(ws.loadError());
    m_loadError->setVisible(!ws.loadError().isEmpty());
    const auto alert = ws.activeAlert();
    // Left out in the notifications section, where the banner's own link to that section would
    // lead nowhere new.
    const bool showAlert = alert.has_value() && m_section != kNotificationsSection;
    // The second argument is the number of other alerts: with three waiting, the banner gets 2.
    // Without an alert there is nothing to dereference, so setAlert is skipped.
    if (showAlert)
        m_alertBanner->setAlert(*alert, int(ws.alerts().size()) - 1);
    m_alertBanner->setVisible(showAlert);
    m_pendingBanner->setVisible(ws.pending().has_value());
    m_checkPending->setEnabled(!sending);
    m_error->setText(ws.errorMessage());
    m_error->setVisible(!ws.errorMessage().isEmpty());

    _rebuildBody();
}

// The key decides what survives: while it stays the same the body widget is kept, with its typed
// text, scroll position and focus, however often the workspace changes. A new key replaces the
// whole body.
void WorkspaceScreen::_rebuildBody()
{
    const QString key = sectionKey(m_section, m_workspace);
    if (key == m_bodyKey && m_body)
        return;
    m_bodyKey = key;
    if (m_body) {
        // The change may have been started by a button inside this very body, so it is deleted
        // later, from the event loop; hiding it first keeps the old and new bodies from showing
        // together.
        m_body->hide();
        m_body->deleteLater();
    }
    SectionContext context{m_workspace, m_timings, m_clock, m_section,
                           [this](const QString &orderId, const QString &notificationId) {
                               _openOrderFromNotification(orderId, notificationId);
                           }};
    m_body = sectionBody(context, m_bodyHost);
    m_body->setProperty("sectionKey", key);
    m_bodyLayout->addWidget(m_body);
}

// Section 0 holds the orders. It is opened first so that its body is in place when focusOrder
// names the order.
void WorkspaceScreen::_openOrderFromNotification(const QString &orderId, const QString &notificationId)
{
    selectSection(0);
    m_workspace.focusOrder(orderId, notificationId);
}

// Counts new alerts but shows nothing itself. changed is also emitted for other reasons, so a
// moved alertSequence is what marks a new alert.
void WorkspaceScreen::_alert()
{
    if (m_workspace.phase() != ConnectionPhase::online) {
        // Alerts counted before the connection was lost are dropped, not announced later.
        m_pendingAlertCount = 0;
        return;
    }
    if (m_workspace.alertSequence() == m_lastSeenAlert)
        return;
    m_lastSeenAlert = m_workspace.alertSequence();
    // Adds up over the turn: a change with 1 new alert and another with 2 lead to one message for
    // 3.
    m_pendingAlertCount += m_workspace.newAlertCount();
    if (m_alertScheduled)
        return;
    m_alertScheduled = true;
    // After the current frame: every change of this event-loop turn joins one announcement.
    QTimer::singleShot(0, this, &WorkspaceScreen::_announce);
}

void WorkspaceScreen::_announce()
{
    // Flag and count are cleared before any return, so a turn that announces nothing can't block
    // or inflate the next one.
    m_alertScheduled = false;
    const int count = m_pendingAlertCount;
    m_pendingAlertCount = 0;
    if (m_workspace.phase() != ConnectionPhase::online || count == 0)
        return;
    const auto first = m_workspace.activeAlert();
    const QString title = first ? stringOf(*first, u"title"_s) : QString();
    _showMessage(alertAnnouncement(count, title), 0, u"عرض"_s,
                 [this] { selectSection(kNotificationsSection); });
    // Called even when muted: the host then gets the alert with sound false.
    _playAlert(m_soundOn);
}

// Only one host call runs at a time; a request that comes meanwhile is dropped, not queued. A
// sounding call also gives way to a running cooldown, while a silent one neither checks nor starts
// it. The cooldown counts from the request, not from the end of the sound.
QCoro::Task<> WorkspaceScreen::_playAlert(bool sound, bool test)
{
    if (m_soundPlaying)
        co_return;
    if (sound && m_cooldown.isActive())
        co_return;
    m_soundPlaying = true;
    if (sound)
        m_cooldown.start();
    const QString tone = chooseAlertTone(m_tone, test, m_workspace.alertTone());
    QPointer<WorkspaceScreen> self(this);
    ++m_hostCalls;
    const channel::Reply reply = co_await m_host.call(alertMethod(), alertArgument(sound, tone));
    // The screen may have been destroyed during the wait, so the guard has to come before any
    // member is used.
    if (!self)
        co_return;
    _afterAlertCall(reply, test);
}

QString WorkspaceScreen::alertMethod()
{
    return u"alert"_s;
}

// The host gets its values under these two keys, for example sound true and tone brand, so they
// have to match its side.
QVariant WorkspaceScreen::alertArgument(bool sound, const QString &tone)
{
    return QVariantMap{{u"sound"_s, sound}, {u"tone"_s, tone}};
}

void WorkspaceScreen::_afterAlertCall(const channel::Reply &reply, bool test)
{
    if (alertCallOutcome(reply, m_hostConnected) == AlertCallOutcome::Played) {
        if (test && _stillShownOnline())
            _showMessage(QString::fromUtf8(kAlertTestPlayedMessage), 4000);
    } else {
        // The cooldown was started before the call; after a failure it is lifted, so the next
        // alert can try at once.
        m_cooldown.stop();
        if (_stillShownOnline())
            _showMessage(alertFailureMessage(reply, m_hostConnected), 4000);
    }
    // Has to be reached on both branches; while it is true, _playAlert turns every call away.
    m_soundPlaying = false;
}

bool WorkspaceScreen::_stillShownOnline() const
{
    return m_workspace.phase() == ConnectionPhase::online;
}

void WorkspaceScreen::_showMessage(const QString &text, int durationMs, const QString &actionText,
                                   std::function<void()> action)
{
    m_message->removeMessage();
    m_message->showMessage(text, durationMs, actionText, std::move(action));
}

namespace {

// The layout the desk's message dialogs share: a title, the wrapped message and a row of
// buttons at the end, which the caller fills.
QHBoxLayout *layOutMessageDialog(BusinessDialog *dialog, const QString &title, const QString &message,
                                 int maxMessageWidth = QWIDGETSIZE_MAX)
{
    dialog->setWindowTitle(title);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 18);
    column->setSpacing(14);
    column->addWidget(makeLabel(title, u"title"_s, dialog));
    auto *text = makeLabel(message, {}, dialog);
    text->setWordWrap(true);
    // The default, QWIDGETSIZE_MAX, is Qt's value for no limit.
    text->setMaximumWidth(maxMessageWidth);
    column->addWidget(text);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    column->addLayout(row);
    return row;
}

// Finishes with true for sending again and false for waiting; resolve treats false and a dialog
// left without an answer alike.
class UnknownOutcomeDialog final : public BusinessDialog
{
public:
    explicit UnknownOutcomeDialog(QWidget *parent) : BusinessDialog(parent)
    {
        setObjectName(u"unknownOutcomeDialog"_s);
        QHBoxLayout *row = layOutMessageDialog(
            this, u"لم تُثبت نتيجة العملية بعد"_s,
            u"يمكن إعادة إرسال العملية نفسها بمعرّفها الأصلي. الخادم يمنع تسجيلها مرتين."_s, 420);
        auto *wait = makeButton(u"الانتظار"_s, u"text"_s, u"unknownOutcomeWait"_s, this);
        auto *retry = makeButton(u"إعادة التحقق والإرسال"_s, u"filled"_s, u"unknownOutcomeRetry"_s, this);
        row->addWidget(wait);
        row->addWidget(retry);
        connect(wait, &QPushButton::clicked, this, [this] { finish(false); });
        connect(retry, &QPushButton::clicked, this, [this] { finish(true); });
    }
};

class ReportPlaceholderDialog final : public BusinessDialog
{
public:
    explicit ReportPlaceholderDialog(QWidget *parent) : BusinessDialog(parent)
    {
        setObjectName(u"reportDialog"_s);
        QHBoxLayout *row =
            layOutMessageDialog(this, u"بلاغ للإدارة"_s, u"نموذج البلاغ غير متاح في هذه النسخة بعد."_s);
        auto *close = makeButton(u"إغلاق"_s, u"text"_s, u"reportClose"_s, this);
        row->addWidget(close);
        connect(close, &QPushButton::clicked, this, [this] { dismiss(); });
    }
};

} // namespace

// Asks for the outcome first and offers a resend only if that is still unknown; nothing is sent
// again from here without a yes from the user. The screen may go away during either of the first
// two waits, so self is checked after both.
QCoro::Task<> WorkspaceScreen::resolve()
{
    QPointer<WorkspaceScreen> self(this);
    const QString status = co_await m_workspace.checkPending();
    if (!self || !isUnknownStatus(status))
        co_return;
    const auto answer = co_await businessDialog(this, new UnknownOutcomeDialog(window()));
    if (!self || !answer || !answer->toBool())
        co_return;
    co_await m_workspace.retryPending();
}

bool WorkspaceScreen::isUnknownStatus(const QString &status)
{
    return status == u"unknown";
}

void WorkspaceScreen::_openReportPlaceholder()
{
    if (!m_workspace.canAct())
        return;
    businessDialog(this, new ReportPlaceholderDialog(window()));
}

void WorkspaceScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QWidget *top = window();
    // The width of the whole window decides, not this widget's own.
    m_sidebar->setFixedWidth(top && top->width() >= kWideWindow ? kWideSidebar : kNarrowSidebar);
}

void WorkspaceScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Without the focus inside the screen, F5, F2 and Ctrl+K wouldn't react until the user clicks
    // something in it.
    setFocus(Qt::OtherFocusReason);
}

} // namespace selvaro::desk
