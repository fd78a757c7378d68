#include "shell/desk_header.h"

#include "common/alert_tone.h"
#include "common/json_fields.h"
#include "common/timings.h"
#include "platform/services.h"
#include "shell/alert_player.h"
#include "shell/live_widgets.h"
#include "shell/order_reminder.h"
#include "shell/sections.h"
#include "ui/builders.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvaro::shell {

using namespace Qt::Literals::StringLiterals;
namespace icons = ui::icons;

namespace {

QToolButton *iconButton(const QString &objectName, const QString &tooltip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setProperty("kind", u"icon"_s);
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(22, 22));
    return b;
}

struct ToneEntry {
    ToneChoice value;
    const char16_t *label;
};
constexpr ToneEntry kTones[] = {
    {ToneChoice::automatic, u"تلقائي حسب نوع الإشعار"},
    {ToneChoice::brand, u"نغمة سلفارو الواضحة"},
    {ToneChoice::message, u"تنبيه الرسائل القصير"},
};

} // namespace

DeskHeader::DeskHeader(workspace::PharmacyWorkspace &workspace, AlertPlayer &alerts,
                       OrderReminder &reminder, const platform::Services &services, QWidget *parent)
    : QFrame(parent), m_workspace(workspace), m_alerts(alerts), m_reminder(reminder)
{
    setObjectName(u"headerBar"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 12, 16, 12);
    row->setSpacing(6);
    auto *tile = new QFrame(this);
    tile->setProperty("tile", true);
    tile->setFixedSize(42, 42);
    auto *tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    m_icon = new QLabel(tile);
    m_icon->setObjectName(u"headerIcon"_s);
    tileLayout->addWidget(m_icon);
    row->addWidget(tile);
    row->addSpacing(8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title = ui::makeLabel({}, u"title"_s, this);
    m_title->setObjectName(u"headerTitle"_s);
    titles->addWidget(m_title);
    m_pharmacy = ui::makeLabel({}, u"muted"_s, this);
    m_pharmacy->setObjectName(u"headerPharmacy"_s);
    titles->addWidget(m_pharmacy);
    row->addLayout(titles, 1);

    m_livePill = new LiveStatusPill(int(services.timings.livePulseInterval.count()),
                                    int(services.timings.livePulseTransition.count()),
                                    !services.testRun, this);
    row->addWidget(m_livePill);
    connect(m_livePill, &QAbstractButton::clicked, this, [this] {
        if (!m_workspace.sending())
            m_workspace.refresh({}, true);
    });

    m_bell = iconButton(u"bellButton"_s, u"الإشعارات غير المقروءة في القائمة"_s, this);
    m_bellBadge = new QLabel(this);
    m_bellBadge->setObjectName(u"bellBadge"_s);
    m_bellBadge->setProperty("badge", u"tertiary"_s);
    m_bellBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_bellBadge->setAlignment(Qt::AlignCenter);
    m_bellBadge->hide();
    m_bell->installEventFilter(this);
    row->addWidget(m_bell);
    connect(m_bell, &QToolButton::clicked, this, &DeskHeader::bellClicked);

    m_sound = iconButton(u"soundToggle"_s, {}, this);
    row->addWidget(m_sound);
    connect(m_sound, &QToolButton::clicked, this, [this] {
        m_alerts.setSoundOn(!m_alerts.soundOn());
        syncAlertControls();
    });
    m_refresh = iconButton(u"refreshButton"_s, u"تحديث من الخادم • F5"_s, this);
    row->addWidget(m_refresh);
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_workspace.refresh(); });
    m_test = iconButton(u"testSoundButton"_s, u"تجربة صوت الإشعار"_s, this);
    row->addWidget(m_test);
    connect(m_test, &QToolButton::clicked, this, [this] { m_alerts.play(true, true); });

    m_toneButton = iconButton(u"toneMenuButton"_s, u"اختيار نغمة التنبيه"_s, this);
    m_toneButton->setPopupMode(QToolButton::InstantPopup);
    m_toneMenu = new QMenu(m_toneButton);
    m_toneMenu->setObjectName(u"toneMenu"_s);
    auto *group = new QActionGroup(m_toneMenu);
    group->setExclusive(true);
    for (int i = 0; i < 3; ++i) {
        auto *action = m_toneMenu->addAction(QString::fromUtf16(kTones[i].label));
        action->setObjectName(u"tone_"_s + toneChoiceName(kTones[i].value));
        action->setData(int(kTones[i].value));
        action->setCheckable(true);
        group->addAction(action);
        m_toneActions[i] = action;
        connect(action, &QAction::triggered, this, [this, action] {
            m_alerts.setTone(ToneChoice(action->data().toInt()));
            syncAlertControls();
        });
    }
    m_toneButton->setMenu(m_toneMenu);
    row->addWidget(m_toneButton);

    // The reminder for orders that wait for a price: the pharmacist's own, kept between runs.
    m_reminderButton =
        iconButton(u"reminderMenuButton"_s, u"تذكير الطلبات بانتظار التسعير"_s, this);
    m_reminderButton->setPopupMode(QToolButton::InstantPopup);
    m_reminderMenu = new QMenu(m_reminderButton);
    m_reminderMenu->setObjectName(u"reminderMenu"_s);
    auto *reminderGroup = new QActionGroup(m_reminderMenu);
    reminderGroup->setExclusive(true);
    for (const desk::ReminderChoice &choice : desk::reminderChoices()) {
        auto *action = m_reminderMenu->addAction(QString::fromUtf16(choice.label));
        action->setObjectName(u"reminder_"_s + QString::number(choice.minutes));
        action->setData(choice.minutes);
        action->setCheckable(true);
        reminderGroup->addAction(action);
        m_reminderActions.append(action);
        connect(action, &QAction::triggered, this,
                [this, action] { m_reminder.setMinutes(action->data().toInt()); });
    }
    m_reminderButton->setMenu(m_reminderMenu);
    row->addWidget(m_reminderButton);
    connect(&m_reminder, &OrderReminder::minutesChanged, this, &DeskHeader::syncAlertControls);
    syncAlertControls();
    restyle();
}

void DeskHeader::setSection(int section)
{
    m_section = section;
    m_title->setText(QString::fromUtf16(sections().at(section).label));
    restyle();
}

void DeskHeader::sync()
{
    const auto &ws = m_workspace;
    const bool sending = ws.sending();
    QString pharmacyName;
    for (const QJsonObject &p : ws.pharmacies()) {
        if (stringOf(p, u"id"_s) == ws.pharmacyId()) {
            pharmacyName = stringOf(p, u"name"_s).trimmed();
            break;
        }
    }
    m_pharmacy->setText(pharmacyName);
    m_pharmacy->setVisible(!pharmacyName.isEmpty());
    m_livePill->setState(ws.streamLive(), ws.lastFullLoad());
    m_livePill->setEnabled(!sending);
    const int unread = ws.unreadNotifications();
    m_bellBadge->setText(QString::number(unread));
    m_bellBadge->setVisible(unread > 0);
    placeBellBadge();
    m_refresh->setEnabled(!sending);
}

bool DeskHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_bell && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                              event->type() == QEvent::Show))
        placeBellBadge();
    return QFrame::eventFilter(watched, event);
}

void DeskHeader::placeBellBadge()
{
    m_bellBadge->ensurePolished();
    m_bellBadge->resize(m_bellBadge->sizeHint().expandedTo(m_bellBadge->minimumSizeHint()));
    const QRect bell = m_bell->geometry();
    // From the middle of the bell outwards over its upper trailing quarter (as the bell's
    // own icon would carry it), mirrored for the reading direction by the style.
    const QRect inBell(bell.width() / 2 + 2, -2, m_bellBadge->width(), m_bellBadge->height());
    QRect placed = QStyle::visualRect(layoutDirection(), QRect(QPoint(), bell.size()), inBell)
                       .translated(bell.topLeft());
    // Kept inside the header, so no edge of the badge is cut at any text size.
    placed.moveTop(std::max(0, placed.top()));
    m_bellBadge->setGeometry(placed);
    m_bellBadge->raise();
}

void DeskHeader::syncAlertControls()
{
    for (QAction *action : m_toneActions)
        action->setChecked(action->data().toInt() == int(m_alerts.tone()));
    for (QAction *action : m_reminderActions)
        action->setChecked(action->data().toInt() == m_reminder.minutes());
    const QString soundTip = m_alerts.soundOn() ? u"كتم صوت التنبيه"_s : u"تشغيل صوت التنبيه"_s;
    m_sound->setToolTip(soundTip);
    m_sound->setAccessibleName(soundTip);
    m_sound->setIcon(icons::icon(m_alerts.soundOn() ? icons::volumeUp : icons::volumeOff,
                                 ui::currentTheme().onSurfaceVariant));
}

void DeskHeader::restyle()
{
    const auto &theme = ui::currentTheme();
    icons::setGlyph(m_icon, sections().at(m_section).icon, 24, theme.onPrimaryContainer);
    m_bell->setIcon(icons::icon(icons::notifications, theme.onSurfaceVariant));
    m_refresh->setIcon(icons::icon(icons::refresh, theme.onSurfaceVariant));
    m_test->setIcon(icons::icon(icons::graphicEq, theme.onSurfaceVariant));
    m_toneButton->setIcon(icons::icon(icons::musicNote, theme.onSurfaceVariant));
    m_reminderButton->setIcon(icons::icon(icons::alarm, theme.onSurfaceVariant));
    syncAlertControls();
}

} // namespace selvaro::shell
