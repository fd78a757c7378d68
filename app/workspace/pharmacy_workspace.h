#pragma once

#include "api/pharmacy_gateway.h"
#include "common/alert_tone.h"
#include "common/clock.h"
#include "common/timings.h"
#include "workspace/workspace_names.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace selvaro::workspace {

class CatalogCacheStore;

// What the root view shows: the sign-in screen, the wait page, the desk or the offline panel.
enum class ConnectionPhase { login, connecting, online, disconnected };

// "login", "connecting", "online", "disconnected" (for logs and tests).
QString phaseName(ConnectionPhase phase);

// An action whose outcome is not yet known. The body already carries its "requestId", and
// every re-sending uses this same body, so the back end can recognise a repeat.
struct PendingOperation {
    Action action;
    QString pharmacyId;
    QJsonObject body;

    QString requestId() const { return body.value(QStringLiteral("requestId")).toString(); }
};

// Filled in by the application update check; the workspace only keeps it and clears
// nothing of it (the update module owns its behaviour).
struct UpdateState {
    std::optional<QJsonObject> availableUpdate;
    bool updateDismissed = false;
    bool installingUpdate = false;
    double updateProgress = 0.0;
    QString updateError;
    bool checkingUpdate = false;
};

// The one state object behind every screen. Screens hold it by reference, connect to
// changed(), read its fields and call its operations; only the workspace sends actions.
//
// Every operation that waits on the network remembers `generation` first and drops its
// result when the counter moved on (lock, reconnect, sign-in), so a late reply is harmless.
// Texts that may be "none" are empty QStrings.
class PharmacyWorkspace : public QObject
{
    Q_OBJECT
public:
    using Rows = QList<QJsonObject>;

    // The gateway must outlive the workspace.
    PharmacyWorkspace(api::PharmacyGateway &gateway, const Timings &timings, Clock &clock,
                      QObject *parent = nullptr);
    // The workspace owns the gateway from then on.
    PharmacyWorkspace(std::unique_ptr<api::PharmacyGateway> gateway, const Timings &timings,
                      Clock &clock, QObject *parent = nullptr);
    // A workspace whose gateway comes later (setGateway), before anything reaches the back end:
    // the program's sign-in screen is drawn before the back-end client is loaded.
    PharmacyWorkspace(const Timings &timings, Clock &clock, QObject *parent = nullptr);
    ~PharmacyWorkspace() override;

    static const QString defaultLockMessage;   // "تعذر الوصول إلى الخادم. لا يمكن العمل دون اتصال."
    static const QString checkingMessage;      // lost reply of an action
    static const QString streamLockedMessage;  // "locked" event
    static const QString restoreFailedMessage;
    static const QString pickupRejectedMessage;
    // A refused operation other than a pickup, found when its lost reply was checked.
    static const QString operationRejectedMessage;
    static const QString noPharmacyMessage;     // an account without pharmacies
    static const QString malformedReplyMessage; // a list reply that breaks the envelope

    // ---- core ----
    api::PharmacyGateway &gateway() const { return *m_gateway; }
    bool hasGateway() const { return m_gateway != nullptr; }
    // Once, on a workspace made without one; the workspace owns it from then on.
    void setGateway(std::unique_ptr<api::PharmacyGateway> gateway);
    ConnectionPhase phase() const { return m_phase; }
    const QString &errorMessage() const { return m_errorMessage; }
    qint64 generation() const { return m_generation; }
    const QString &uid() const { return m_uid; }
    const Rows &pharmacies() const { return m_pharmacies; }
    const QString &pharmacyId() const { return m_pharmacyId; }

    // ---- resources (first pages, extended by loadMore) ----
    // Every order in an active status, the newest pages of all orders (as many as were
    // loaded), and the orders found on the server by a search: a refresh re-reads the active
    // set and those pages and merges them in, so an order once shown stays.
    const Rows &orders() const { return m_orders; }
    // Pages of all orders loaded (the first one and each loadMore); a refresh reads as many.
    int ordersPages() const { return m_ordersPages; }
    // Loaded orders that only a search on the server brought in (no listing holds them yet).
    const QSet<QString> &foundOrderIds() const { return m_foundOrderIds; }
    // Stock items and chats (and the notifications): the pages loaded, in the back end's order.
    // A refresh re-reads as many pages as were loaded and keeps the rows beyond them (see
    // mergeReread).
    const Rows &inventory() const { return m_inventory; }
    const Rows &chats() const { return m_chats; }
    int inventoryPages() const { return m_inventoryPages; }
    int chatsPages() const { return m_chatsPages; }
    const QString &ordersCursor() const { return m_ordersCursor; }
    const QString &inventoryCursor() const { return m_inventoryCursor; }
    const QString &chatsCursor() const { return m_chatsCursor; }
    const QJsonObject &finance() const { return m_finance; }
    const QJsonObject &profile() const { return m_profile; }
    // The clock every "now" of the workspace and of what it prints comes from.
    Clock &clock() const { return m_clock; }
    const Timings &timings() const { return m_timings; }

    // ---- chat ----
    const QString &openChatId() const { return m_openChatId; }
    const Rows &messages() const { return m_messages; }   // oldest first
    const QString &messagesCursor() const { return m_messagesCursor; }
    qint64 chatGeneration() const { return m_chatGeneration; }

    // ---- detail ----
    const QString &selectedOrderId() const { return m_selectedOrderId; }
    // Keys of the cached prescription images, oldest first ("orderId:prescriptionPath").
    QStringList prescriptionCacheKeys() const;

    // ---- loading ----
    const std::optional<QDateTime> &lastFullLoad() const { return m_lastFullLoad; }
    bool refreshing() const { return m_refreshing; }
    const QString &loadError() const { return m_loadError; }

    // ---- live ----
    bool streamLive() const { return m_streamLive; }
    const std::optional<QDateTime> &lastStreamActivity() const { return m_lastStreamActivity; }
    int streamFailures() const { return m_streamFailures; }
    const QSet<Resource> &pendingInvalidations() const { return m_pendingInvalidations; }
    bool hasEventSubscription() const { return m_eventSubscription != nullptr; }

    // ---- actions ----
    const std::optional<PendingOperation> &pending() const { return m_pending; }
    bool sending() const { return m_sending; }
    const std::optional<QJsonObject> &lastResult() const { return m_lastResult; }
    // The code of the back end's refusal of the last action ("aborted", "invalid-argument",
    // ...), empty after a success or when the action never reached the back end.
    const QString &lastActionFailureCode() const { return m_lastActionFailureCode; }
    // Action controls are enabled only while this holds: online, nothing being sent and
    // no operation waiting for its outcome.
    bool canAct() const;

    // ---- notifications and alerts ----
    const Rows &notifications() const { return m_notifications; }
    const QString &notificationsCursor() const { return m_notificationsCursor; }
    const Rows &alerts() const { return m_alerts; }           // newest first, at most 5
    std::optional<QJsonObject> activeAlert() const;
    qint64 alertSequence() const { return m_alertSequence; }  // moves when news arrives
    int newAlertCount() const { return m_newAlertCount; }
    AlertTone alertTone() const { return m_alertTone; }
    const QSet<QString> &seenNotificationIds() const { return m_seenNotificationIds; }
    bool notificationsPrimed() const { return m_notificationsPrimed; }
    int unreadNotifications() const;

    // ---- application update (filled by the update module) ----
    const UpdateState &update() const { return m_update; }
    void setUpdate(UpdateState state);
    // Started, not awaited, at the end of every successful reconnect.
    void setUpdateCheck(std::function<void()> check) { m_updateCheck = std::move(check); }

    // ---- catalogue cache (owned by the workspace; none until the program gives it one) ----
    CatalogCacheStore *catalogCache() const { return m_catalogCache; }
    void setCatalogCache(CatalogCacheStore *store);

    // Orders whose "status" is not "completed", "cancelled" or "not_found".
    int activeOrdersCount() const;

    // ---- session and phases ----
    QCoro::Task<> login(QString email, QString password, bool remember);
    QCoro::Task<> restore();
    // Restarts everything; a pending operation's pharmacy wins over selectPharmacy.
    QCoro::Task<> reconnect(QString selectPharmacy = {});
    // The offline panel's button: reconnect, and once online check the pending operation's
    // outcome once (a read; nothing is re-sent).
    QCoro::Task<> reconnectAndCheck();
    void lock(QString message = defaultLockMessage);
    QCoro::Task<> logout();

    // ---- loading ----
    // Empty resources = all six (a full refresh).
    QCoro::Task<> refresh(Resources resources = {}, bool throttled = false);
    // The next page of the orders, the stock or the chats (the other resources have none).
    QCoro::Task<> loadMore(Resource resource);
    QCoro::Task<> openChat(QString chatId, bool older = false);
    void selectOrder(QString orderId);
    // Empty bytes = none.
    QCoro::Task<QByteArray> loadPrescription(QString orderId);
    // Asks the back end whether it answers right now (before printing).
    QCoro::Task<bool> verifyOnline();

    // Orders on the server whose patient name or id contains the text; nothing is kept until
    // keepFoundOrders. Answers none when the search is dropped (a lock or sign-out meanwhile)
    // or failed: a rate-limited search answers its message in `refused`, anything else locks.
    struct OrderSearch {
        std::optional<Rows> rows;
        QString refused;
    };
    QCoro::Task<OrderSearch> searchOrders(QString text);
    // Loads the orders a search found; those no listing held are marked as found.
    void keepFoundOrders(const Rows &rows);

    // ---- actions ----
    // True only when the back end confirmed the action was carried out.
    QCoro::Task<bool> mutate(Action action, QJsonObject body);
    // A refusal shown where the work is (a dialog) leaves the desk's error line.
    void clearErrorMessage();
    QCoro::Task<OperationStatus> checkPending();
    QCoro::Task<bool> retryPending();
    // The version is omitted when null, absent or empty text.
    QCoro::Task<bool> deleteInventory(QString inventoryId, QJsonValue expectedUpdateVersion = {});
    QCoro::Task<bool> batchAddInventory(QJsonArray items);
    // A fresh request id: microseconds since 1970, "_", 32 hex digits of secure randomness.
    QString requestId() const;

    // ---- alerts ----
    void dismissAlert(QString notificationId = {});
    void dismissAlertsForOrder(QString orderId);
    QCoro::Task<bool> focusOrder(QString orderId, QString notificationId = {});
    QCoro::Task<> moreNotifications();
    QCoro::Task<bool> markAllNotificationsRead();

    // ---- pure rules, shared with tests and benchmarks ----
    // Rows merged by "id": a later row replaces an earlier one in its place.
    static Rows merge(const Rows &base, const Rows &extra = {});
    // A list re-read from its first page (`fresh`, in the back end's order; new rows enter at
    // its front) merged with what was loaded: the fresh rows as listed, then the loaded rows
    // past what the re-read covered. A covered row the re-read left out is gone from the back
    // end. The re-read covers every loaded row when it reached the list's end (`toTheEnd`) or
    // when rows never loaded follow its last loaded row; else up to the last loaded row it
    // lists; when it lists none of them, nothing.
    static Rows mergeReread(const Rows &loaded, const Rows &fresh, bool toTheEnd);
    // Loaded orders that were active but that no fresh read listed: they left the active set
    // beyond the loaded pages and are read one by one, so their status is current. At most
    // `limit`, oldest loaded first.
    static QStringList ordersToReread(const Rows &loaded, const Rows &fresh, qsizetype limit);
    // An action's reply that names a stock item ("inventoryId") and its new "updateVersion"
    // (and maybe the whole "item") updates that row; answers whether a row changed.
    static bool followReply(Rows &rows, const QJsonObject &reply);
    // One entry per order at its newest notification, with the folded "eventCount".
    static Rows collapseOrderNotifications(const Rows &rows);

Q_SIGNALS:
    // After every state change, and after the narrower signals below that apply to it, so a
    // screen can follow only what it shows (a heartbeat alone emits only changed()).
    void changed();
    void phaseChanged();          // phase, pharmacies, the chosen pharmacy, the account
    void ordersChanged();         // orders, their cursor, the selected order
    void inventoryChanged();      // stock rows and their cursor
    void chatsChanged();          // chats, their cursor, the open chat and its messages
    void financeChanged();        // finance and the pharmacy's profile
    void notificationsChanged();  // notifications and their cursor
    void alertsChanged();         // live alerts, their sequence and tone
    void actionsChanged();        // sending, the pending operation, last result and error
    void liveChanged();           // stream state, last full load, refreshing, load error
    void updateChanged();         // the application update's state

private:
    void _notify();
    void _clearData();
    void _stopLive();
    void _releaseSubscription();
    void _cancelStreamTimers();
    QCoro::Task<> _load(qint64 g, Resources resources = {});
    struct OrdersRead {
        Rows fresh;     // the active set, then the pages of all orders
        QString cursor; // after the last page read
        int pages = 1;
        Rows reread;        // orders that left the active set, read one by one
        QSet<QString> gone; // of those, the ones the back end no longer has
    };
    QCoro::Task<OrdersRead> _readOrders(qint64 g);
    // The list from its first page on, while pages remain and at most maxPages of them.
    QCoro::Task<std::pair<Rows, QString>> _readPages(QString path, api::Query query, int maxPages);
    void _applyOrders(const OrdersRead &read);
    void _applyEndpoint(Resource resource, const QJsonObject &reply);
    // The pages loaded of the stock, the chats or the notifications.
    int *_pagesOf(Resource list);
    // The notifications re-read from the first page (`rows`, as many pages as were loaded).
    void _applyNotifications(const Rows &rows, const QString &cursor);
    QCoro::Task<> _reconnectSteps(qint64 g, QString selectPharmacy);
    QCoro::Task<bool> _sendPending();

    void _openEventsStream(qint64 g);
    void _onStreamRecord(qint64 g, const api::EventRecord &record);
    void _scheduleStreamRecovery(qint64 g, bool countFailure, bool immediate);
    void _onWatchdog();
    void _onPoll();
    void _onInvalidationDelay();
    void _onStreamRetry();
    Ms _retryDelay(bool immediate) const;

    static QString _failureText(std::exception_ptr failure);

    std::unique_ptr<api::PharmacyGateway> m_ownedGateway;
    api::PharmacyGateway *m_gateway = nullptr;
    const Timings m_timings;
    Clock &m_clock;

    ConnectionPhase m_phase = ConnectionPhase::login;
    QString m_errorMessage;
    qint64 m_generation = 0;
    QString m_uid;
    Rows m_pharmacies;
    QString m_pharmacyId;

    Rows m_orders, m_inventory, m_chats;
    int m_ordersPages = 1;
    int m_inventoryPages = 1;
    int m_chatsPages = 1;
    int m_notificationsPages = 1;
    QSet<QString> m_foundOrderIds;
    QString m_ordersCursor, m_inventoryCursor, m_chatsCursor;
    QJsonObject m_finance, m_profile;

    QString m_openChatId;
    Rows m_messages;
    QString m_messagesCursor;
    qint64 m_chatGeneration = 0;

    QString m_selectedOrderId;
    QList<std::pair<QString, QByteArray>> m_prescriptionCache;  // oldest first

    std::optional<QDateTime> m_lastFullLoad;
    std::optional<qint64> m_lastFullLoadMs;  // monotonic, for the throttle and the poll
    bool m_refreshing = false;
    bool m_refreshAgain = false;    // an action was confirmed while a refresh ran
    qint64 m_checkOnReconnect = -1; // the reconnect whose first heartbeat checks the operation
    QString m_loadError;

    std::unique_ptr<api::EventSubscription> m_eventSubscription;
    std::optional<QDateTime> m_lastStreamActivity;
    std::optional<qint64> m_lastStreamActivityMs;
    qint64 m_streamOpenedMs = 0;
    int m_streamFailures = 0;
    bool m_streamLive = false;
    QSet<Resource> m_pendingInvalidations;
    QTimer m_streamWatchdog;
    QTimer m_pollTimer;
    QTimer m_invalidationDelay;
    QTimer m_streamRetryTimer;
    qint64 m_watchdogGeneration = -1;
    qint64 m_retryGeneration = -1;

    std::optional<PendingOperation> m_pending;
    bool m_sending = false;
    std::optional<QJsonObject> m_lastResult;
    QString m_lastActionFailureCode;

    Rows m_notifications;
    QString m_notificationsCursor;
    Rows m_alerts;
    qint64 m_alertSequence = 0;
    int m_newAlertCount = 0;
    AlertTone m_alertTone = AlertTone::brand;
    QSet<QString> m_seenNotificationIds;
    bool m_notificationsPrimed = false;

    UpdateState m_update;
    std::function<void()> m_updateCheck;
    qint64 m_updateRevision = 0;

    // What the last notification showed, to tell which narrow signals a change needs. Lists
    // and objects are implicitly shared: a copy kept here is cheap, and any change detaches
    // the live one, so "still shared" means "unchanged".
    struct Seen {
        ConnectionPhase phase = ConnectionPhase::login;
        Rows pharmacies;
        QString pharmacyId, uid;
        Rows orders, inventory, chats, messages, notifications, alerts;
        QString ordersCursor, inventoryCursor, chatsCursor, messagesCursor, notificationsCursor;
        QString selectedOrderId, openChatId;
        QJsonObject finance, profile;
        qint64 alertSequence = 0;
        AlertTone alertTone = AlertTone::brand;
        bool sending = false;
        std::optional<QString> pendingId;
        std::optional<QJsonObject> lastResult;
        QString errorMessage;
        bool streamLive = false;
        std::optional<QDateTime> lastFullLoad;
        bool refreshing = false;
        QString loadError;
        qint64 updateRevision = 0;
    } m_seen;
    CatalogCacheStore *m_catalogCache = nullptr;
};

} // namespace selvaro::workspace
