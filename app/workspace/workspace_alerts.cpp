#include "workspace/pharmacy_workspace.h"

#include "common/json_fields.h"
#include "rules/alert_rules.h"
#include "workspace/workspace_internal.h"

namespace selvaro::workspace {

using namespace internal;
using api::ApiFailure;
using api::EventRecord;
using api::EventSubscription;

// ---------------------------------------------------------------------------------------------
// Notifications and alerts

void PharmacyWorkspace::_applyNotifications(const Rows &rows, const QString &cursor)
{
    const Rows folded = collapseOrderNotifications(rows);

    // The first reply after clearing only sets the baseline.
    Rows fresh;
    if (m_notificationsPrimed) {
        for (const QJsonObject &entry : folded) {
            if (!isTrue(entry, kRead) && !m_seenNotificationIds.contains(textOf(entry, kId)))
                fresh.append(entry);
        }
    }
    m_newAlertCount = static_cast<int>(fresh.size());
    const bool onlyMessages = !fresh.isEmpty()
        && std::all_of(fresh.cbegin(), fresh.cend(), [](const QJsonObject &n) {
               return desk::notificationType(n).message;
           });
    m_alertTone = onlyMessages ? AlertTone::message : AlertTone::brand;

    if (!fresh.isEmpty()) {
        ++m_alertSequence;
        QSet<QString> freshOrders;
        QSet<QString> freshIds;
        for (const QJsonObject &n : fresh) {
            freshIds.insert(textOf(n, kId));
            const QString orderId = trimmedOrderId(n);
            if (!orderId.isEmpty())
                freshOrders.insert(orderId);
        }
        Rows candidates = fresh;
        for (const QJsonObject &alert : std::as_const(m_alerts)) {
            const QString orderId = trimmedOrderId(alert);
            if (!freshIds.contains(textOf(alert, kId))
                && (orderId.isEmpty() || !freshOrders.contains(orderId)))
                candidates.append(alert);
        }
        m_alerts = collapseOrderNotifications(candidates).mid(0, maxAlerts);
    }

    for (const QJsonObject &row : rows) {
        const QString id = textOf(row, kId);
        if (!id.isEmpty())
            m_seenNotificationIds.insert(id);
    }
    m_notificationsPrimed = true;
    // Older pages loaded stay; an order's entry there and a newer one of the re-read fold
    // into one.
    m_notifications =
        m_notifications.isEmpty()
            ? folded
            : collapseOrderNotifications(mergeReread(m_notifications, folded, cursor.isEmpty()));

    // An alert goes as soon as its notification is read anywhere.
    QSet<QString> unread;
    for (const QJsonObject &n : folded) {
        if (!isTrue(n, kRead))
            unread.insert(textOf(n, kId));
    }
    m_alerts.removeIf([&](const QJsonObject &a) { return !unread.contains(textOf(a, kId)); });
    m_notificationsCursor = cursor;
}

void PharmacyWorkspace::dismissAlert(QString notificationId)
{
    if (notificationId.isEmpty()) {
        m_alerts.clear();
    } else {
        QString orderId;
        for (const QJsonObject &a : std::as_const(m_alerts)) {
            if (textOf(a, kId) == notificationId) {
                orderId = trimmedOrderId(a);
                break;
            }
        }
        m_alerts.removeIf([&](const QJsonObject &a) {
            return textOf(a, kId) == notificationId
                   || (!orderId.isEmpty() && textOf(a, kOrderId) == orderId);
        });
    }
    _notify();
}

void PharmacyWorkspace::dismissAlertsForOrder(QString orderId)
{
    const QString id = orderId.trimmed();
    if (id.isEmpty())
        return;
    const qsizetype removed =
        m_alerts.removeIf([&](const QJsonObject &a) { return trimmedOrderId(a) == id; });
    if (removed > 0)
        _notify();
}

QCoro::Task<bool> PharmacyWorkspace::focusOrder(QString orderId, QString notificationId)
{
    const QString id = orderId.trimmed();
    if (id.isEmpty())
        co_return false;
    m_selectedOrderId = id;
    dismissAlertsForOrder(id);

    const bool loaded = std::any_of(m_orders.cbegin(), m_orders.cend(),
                                    [&](const QJsonObject &o) { return textOf(o, kId) == id; });
    if (!loaded && m_phase == ConnectionPhase::online && !m_pharmacyId.isEmpty()) {
        const qint64 g = m_generation;
        try {
            const QJsonObject order =
                co_await m_gateway->get(orderPath(id), m_pharmacyId);
            if (m_generation == g && !textOf(order, kId).isEmpty())
                m_orders = merge(Rows{order}, m_orders);
        } catch (...) {
            // The selection stands; the detail shows what is known.
        }
    }
    _notify();

    if (!notificationId.isEmpty() && canAct()) {
        // Not awaited: marking read must not hold up opening the order.
        auto marking = mutate(Action::notificationRead,
                              objectOf(QStringLiteral("notificationId"), notificationId));
        Q_UNUSED(marking);
    }
    co_return true;
}

QCoro::Task<> PharmacyWorkspace::moreNotifications()
{
    if (m_phase != ConnectionPhase::online || m_notificationsCursor.isEmpty())
        co_return;
    const qint64 g = m_generation;
    std::exception_ptr failure;
    try {
        const QJsonObject page = co_await m_gateway->get(QStringLiteral("notifications"), m_pharmacyId,
                                                         queryOf(kCursor, m_notificationsCursor));
        if (m_generation != g)
            co_return;
        const Rows rows = rowsOf(page);
        m_notifications = collapseOrderNotifications(merge(m_notifications, rows));
        for (const QJsonObject &row : rows) {
            const QString id = textOf(row, kId);
            if (!id.isEmpty())
                m_seenNotificationIds.insert(id);
        }
        m_notificationsCursor = cursorOf(page);
        ++m_notificationsPages;
        _notify();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && m_generation == g)
        lock(_failureText(failure));
}

QCoro::Task<bool> PharmacyWorkspace::markAllNotificationsRead()
{
    const bool done = co_await mutate(Action::notificationReadAll, QJsonObject());
    if (done) {
        m_alerts.clear();
        _notify();
    }
    co_return done;
}

} // namespace selvaro::workspace
