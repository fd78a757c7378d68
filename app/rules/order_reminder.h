#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <optional>

// The reminder for orders that wait for a price: which orders wait and since when (on the
// monotonic clock, counted from the moment this desk first saw them waiting), when the desk
// rings again, and what the banner line says. Widget-free, so it is tested with a ManualClock
// and no display.
namespace selvaro::desk {

// The choices of the header's reminder menu, in minutes; 0 is "off".
struct ReminderChoice {
    int minutes;
    const char16_t *label;
};
inline constexpr int kDefaultReminderMinutes = 3;
const std::array<ReminderChoice, 5> &reminderChoices();
// A stored value read back: one of the choices, or the default for anything else (a
// hand-edited file, an old format).
int reminderMinutesFrom(const QVariant &stored);
// "2 طلبات بانتظار التسعير منذ أكثر من 3 دقائق".
QString reminderBannerText(int count, int minutes);

// Orders that are current (schemaVersion 2) and still "pending": new, not yet priced.
bool awaitsPrice(const QJsonObject &order);

class PendingReminder
{
public:
    // 0 turns the reminder off.
    void setIntervalMs(qint64 intervalMs);
    qint64 intervalMs() const { return m_intervalMs; }

    // The loaded orders as they are now. Orders seen waiting for the first time start their
    // wait at nowMs; an order that is no longer waiting (quoted, cancelled, gone) is forgotten.
    void observe(const QList<QJsonObject> &orders, qint64 nowMs);
    // Forget every order and ring (another pharmacy, another session).
    void reset();

    // Ids of the orders that have waited at least the interval, the longest wait first
    // (ties: the earlier "createdAt", then the id). Empty while the reminder is off.
    QStringList overdue(qint64 nowMs) const;
    // Whether the desk should ring now: something is overdue and the last ring, if any, lies
    // one interval back.
    bool due(qint64 nowMs) const;
    // The ring was played at nowMs; the next one is one interval later.
    void rang(qint64 nowMs);
    bool anyWaiting() const { return !m_since.isEmpty(); }

private:
    struct Waiting {
        qint64 sinceMs;
        QString createdAt;
    };
    qint64 m_intervalMs = 0;
    QHash<QString, Waiting> m_since;
    std::optional<qint64> m_lastRingMs;
};

} // namespace selvaro::desk
