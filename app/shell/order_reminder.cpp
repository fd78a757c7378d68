#include "shell/order_reminder.h"

#include "common/clock.h"
#include "shell/alert_player.h"
#include "ui/builders.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

namespace selvaro::shell {

using namespace Qt::Literals::StringLiterals;
using workspace::PharmacyWorkspace;

namespace {

constexpr qint64 kMinuteMs = 60'000;

} // namespace

QString OrderReminder::settingsKey()
{
    return u"desk/waitingOrderReminderMinutes"_s;
}

OrderReminder::OrderReminder(PharmacyWorkspace &workspace, AlertPlayer &alerts, const Clock &clock,
                             std::chrono::milliseconds checkInterval, OpenOrder openOrder,
                             QWidget *parent)
    : QFrame(parent)
    , m_workspace(workspace)
    , m_alerts(alerts)
    , m_clock(clock)
    , m_openOrder(std::move(openOrder))
    , m_minutes(desk::reminderMinutesFrom(
          QSettings().value(settingsKey(), desk::kDefaultReminderMinutes)))
    , m_pharmacyId(workspace.pharmacyId())
{
    setObjectName(u"waitingOrdersBanner"_s);
    setProperty("banner", u"tertiary"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 10, 8);
    row->setSpacing(10);
    m_icon = new QLabel(this);
    row->addWidget(m_icon);
    m_text = ui::makeLabel({}, {}, this);
    m_text->setObjectName(u"waitingOrdersText"_s);
    m_text->setStyleSheet(u"font-weight: 600;"_s);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    m_open = ui::makeButton(u"فتح أقدم طلب"_s, u"filled"_s, u"openOldestWaitingOrder"_s, this);
    row->addWidget(m_open);
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (!m_oldest.isEmpty() && _online() && m_openOrder)
            m_openOrder(m_oldest, {});
    });
    hide();

    m_reminder.setIntervalMs(m_minutes * kMinuteMs);
    m_check.setInterval(checkInterval);
    connect(&m_check, &QTimer::timeout, this, &OrderReminder::check);
    connect(&m_workspace, &PharmacyWorkspace::ordersChanged, this, &OrderReminder::check);
    connect(&m_workspace, &PharmacyWorkspace::phaseChanged, this, &OrderReminder::_onPhase);
    restyle();
    check();
}

bool OrderReminder::_online() const
{
    return m_workspace.phase() == workspace::ConnectionPhase::online;
}

void OrderReminder::setMinutes(int minutes)
{
    minutes = desk::reminderMinutesFrom(minutes);
    QSettings().setValue(settingsKey(), minutes);
    if (minutes == m_minutes)
        return;
    m_minutes = minutes;
    m_reminder.setIntervalMs(minutes * kMinuteMs);
    emit minutesChanged(minutes);
    check();
}

void OrderReminder::_onPhase()
{
    if (m_workspace.pharmacyId() != m_pharmacyId) {
        // Another pharmacy: its orders wait from now on.
        m_pharmacyId = m_workspace.pharmacyId();
        m_reminder.reset();
    }
    check();
}

void OrderReminder::check()
{
    const qint64 now = m_clock.monotonicMs();
    if (!_online()) {
        // Nothing rings and nothing counts while the desk cannot work.
        m_check.stop();
        m_reminder.reset();
        hide();
        return;
    }
    m_reminder.observe(m_workspace.orders(), now);
    const QStringList overdue = m_reminder.overdue(now);
    m_oldest = overdue.isEmpty() ? QString() : overdue.first();
    if (!overdue.isEmpty())
        m_text->setText(desk::reminderBannerText(int(overdue.size()), m_minutes));
    setVisible(!overdue.isEmpty());
    if (m_reminder.due(now) && m_alerts.ringReminder()) {
        m_reminder.rang(now);
        ++m_rings;
    }
    // The clock is looked at only while an order waits and the reminder is on.
    if (m_minutes > 0 && m_reminder.anyWaiting()) {
        if (!m_check.isActive())
            m_check.start();
    } else {
        m_check.stop();
    }
}

void OrderReminder::restyle()
{
    ui::icons::setGlyph(m_icon, ui::icons::alarm, 22, ui::currentTheme().onTertiaryContainer);
}

} // namespace selvaro::shell
