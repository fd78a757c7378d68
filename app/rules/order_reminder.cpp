#include "rules/order_reminder.h"

#include "common/arabic_count.h"
#include "common/json_fields.h"
#include "rules/order_format.h"

#include <algorithm>

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;

const std::array<ReminderChoice, 5> &reminderChoices()
{
    static const std::array<ReminderChoice, 5> choices{{
        {0, u"بدون تذكير"},
        {1, u"كل دقيقة"},
        {3, u"كل 3 دقائق"},
        {5, u"كل 5 دقائق"},
        {10, u"كل 10 دقائق"},
    }};
    return choices;
}

int reminderMinutesFrom(const QVariant &stored)
{
    bool ok = false;
    const int minutes = stored.toInt(&ok);
    if (!ok)
        return kDefaultReminderMinutes;
    for (const ReminderChoice &choice : reminderChoices()) {
        if (choice.minutes == minutes)
            return minutes;
    }
    return kDefaultReminderMinutes;
}

QString reminderBannerText(int count, int minutes)
{
    return desk::counted(count, desk::waitingOrdersNoun()) + u" منذ أكثر من "_s +
           desk::counted(minutes, desk::minutesNoun());
}

bool awaitsPrice(const QJsonObject &order)
{
    return !isLegacyOrder(order) && statusOf(order) == u"pending";
}

void PendingReminder::setIntervalMs(qint64 intervalMs)
{
    if (intervalMs == m_intervalMs)
        return;
    m_intervalMs = std::max<qint64>(0, intervalMs);
    // A new interval counts from the waits as they are, not from a ring of the old one.
    m_lastRingMs.reset();
}

void PendingReminder::observe(const QList<QJsonObject> &orders, qint64 nowMs)
{
    QHash<QString, Waiting> next;
    for (const QJsonObject &order : orders) {
        const QString id = textOf(order, u"id"_s).trimmed();
        if (id.isEmpty() || !awaitsPrice(order) || next.contains(id))
            continue;
        const auto known = m_since.constFind(id);
        next.insert(id, Waiting{known != m_since.cend() ? known->sinceMs : nowMs,
                                textOf(order, u"createdAt"_s)});
    }
    m_since = std::move(next);
    if (m_since.isEmpty())
        m_lastRingMs.reset();
}

void PendingReminder::reset()
{
    m_since.clear();
    m_lastRingMs.reset();
}

QStringList PendingReminder::overdue(qint64 nowMs) const
{
    if (m_intervalMs <= 0)
        return {};
    struct Entry {
        QString id;
        qint64 sinceMs;
        QString createdAt;
    };
    QList<Entry> entries;
    for (auto it = m_since.cbegin(); it != m_since.cend(); ++it) {
        if (nowMs - it->sinceMs >= m_intervalMs)
            entries.append({it.key(), it->sinceMs, it->createdAt});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.sinceMs != b.sinceMs)
            return a.sinceMs < b.sinceMs;
        const auto ta = parseTimestamp(a.createdAt);
        const auto tb = parseTimestamp(b.createdAt);
        if (ta && tb && *ta != *tb)
            return *ta < *tb;
        if (bool(ta) != bool(tb))
            return bool(ta); // a known time before an unknown one
        return a.id < b.id;
    });
    QStringList ids;
    for (const Entry &e : entries)
        ids.append(e.id);
    return ids;
}

bool PendingReminder::due(qint64 nowMs) const
{
    if (overdue(nowMs).isEmpty())
        return false;
    return !m_lastRingMs || nowMs - *m_lastRingMs >= m_intervalMs;
}

void PendingReminder::rang(qint64 nowMs)
{
    m_lastRingMs = nowMs;
}

} // namespace selvaro::desk
