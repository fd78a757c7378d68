#include "workspace/pharmacy_workspace.h"

#include "common/json_fields.h"
#include "workspace/catalog_cache_store.h"
#include "workspace/workspace_internal.h"

#include <algorithm>

namespace selvaro::workspace {

using namespace internal;
using api::ApiFailure;
using api::EventRecord;
using api::EventSubscription;

const QString PharmacyWorkspace::defaultLockMessage =
    QStringLiteral("تعذر الوصول إلى الخادم. لا يمكن العمل دون اتصال.");
const QString PharmacyWorkspace::checkingMessage =
    QStringLiteral("جارٍ التحقق من نتيجة العملية. أعد الاتصال بالخادم.");
const QString PharmacyWorkspace::streamLockedMessage =
    QStringLiteral("انتهت الجلسة أو صلاحية الصيدلية؛ أعد تسجيل الدخول.");
const QString PharmacyWorkspace::restoreFailedMessage =
    QStringLiteral("تعذر استعادة الجلسة. سجّل الدخول.");
const QString PharmacyWorkspace::pickupRejectedMessage =
    QStringLiteral("رفض الخادم رمز الاستلام؛ لم يُغلق الطلب.");
const QString PharmacyWorkspace::operationRejectedMessage =
    QStringLiteral("رفض الخادم العملية؛ لم يُسجَّل منها شيء.");
const QString PharmacyWorkspace::noPharmacyMessage =
    QStringLiteral("لا توجد صيدلية مرتبطة بهذا الحساب.");
const QString PharmacyWorkspace::malformedReplyMessage =
    QStringLiteral("تعذر الوصول إلى خدمة الصيدلية");


QString phaseName(ConnectionPhase phase)
{
    switch (phase) {
    case ConnectionPhase::login: return QStringLiteral("login");
    case ConnectionPhase::connecting: return QStringLiteral("connecting");
    case ConnectionPhase::online: return QStringLiteral("online");
    case ConnectionPhase::disconnected: return QStringLiteral("disconnected");
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Construction

PharmacyWorkspace::PharmacyWorkspace(api::PharmacyGateway &gateway, const Timings &timings,
                                     Clock &clock, QObject *parent)
    : PharmacyWorkspace(timings, clock, parent)
{
    m_gateway = &gateway;
}

PharmacyWorkspace::PharmacyWorkspace(const Timings &timings, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_timings(timings)
    , m_clock(clock)
{
    m_streamWatchdog.setInterval(m_timings.streamWatchdogInterval);
    m_pollTimer.setInterval(m_timings.pollInterval);
    m_invalidationDelay.setSingleShot(true);
    m_invalidationDelay.setInterval(m_timings.invalidationDelay);
    m_streamRetryTimer.setSingleShot(true);
    // Coarse timers may fire a little early; the reopening delays are part of the contract.
    m_streamRetryTimer.setTimerType(Qt::PreciseTimer);
    m_invalidationDelay.setTimerType(Qt::PreciseTimer);
    connect(&m_streamWatchdog, &QTimer::timeout, this, &PharmacyWorkspace::_onWatchdog);
    connect(&m_pollTimer, &QTimer::timeout, this, &PharmacyWorkspace::_onPoll);
    connect(&m_invalidationDelay, &QTimer::timeout, this, &PharmacyWorkspace::_onInvalidationDelay);
    connect(&m_streamRetryTimer, &QTimer::timeout, this, &PharmacyWorkspace::_onStreamRetry);
}

PharmacyWorkspace::PharmacyWorkspace(std::unique_ptr<api::PharmacyGateway> gateway,
                                     const Timings &timings, Clock &clock, QObject *parent)
    : PharmacyWorkspace(*gateway, timings, clock, parent)
{
    m_ownedGateway = std::move(gateway);
}

void PharmacyWorkspace::setGateway(std::unique_ptr<api::PharmacyGateway> gateway)
{
    Q_ASSERT(!m_gateway && gateway);
    m_ownedGateway = std::move(gateway);
    m_gateway = m_ownedGateway.get();
}

PharmacyWorkspace::~PharmacyWorkspace()
{
    _releaseSubscription();
}

namespace {

bool same(const PharmacyWorkspace::Rows &a, const PharmacyWorkspace::Rows &b)
{
    return a.isSharedWith(b) || (a.isEmpty() && b.isEmpty());
}

// Keeps `seen` up to date and says whether it moved.
template<typename T>
bool moved(T &seen, const T &now)
{
    if (seen == now)
        return false;
    seen = now;
    return true;
}

bool movedRows(PharmacyWorkspace::Rows &seen, const PharmacyWorkspace::Rows &now)
{
    if (same(seen, now))
        return false;
    seen = now;
    return true;
}

} // namespace

void PharmacyWorkspace::_notify()
{
    Seen &s = m_seen;
    // Every comparison runs (no short-circuit), so the snapshot is always complete.
    const bool phase = moved(s.phase, m_phase) | movedRows(s.pharmacies, m_pharmacies)
                       | moved(s.pharmacyId, m_pharmacyId) | moved(s.uid, m_uid);
    const bool orders = movedRows(s.orders, m_orders) | moved(s.ordersCursor, m_ordersCursor)
                        | moved(s.selectedOrderId, m_selectedOrderId);
    const bool inventory = movedRows(s.inventory, m_inventory)
                           | moved(s.inventoryCursor, m_inventoryCursor);
    const bool chats = movedRows(s.chats, m_chats) | moved(s.chatsCursor, m_chatsCursor)
                       | movedRows(s.messages, m_messages) | moved(s.messagesCursor, m_messagesCursor)
                       | moved(s.openChatId, m_openChatId);
    const bool finance = moved(s.finance, m_finance) | moved(s.profile, m_profile);
    const bool notifications = movedRows(s.notifications, m_notifications)
                               | moved(s.notificationsCursor, m_notificationsCursor);
    const bool alerts = movedRows(s.alerts, m_alerts) | moved(s.alertSequence, m_alertSequence)
                        | moved(s.alertTone, m_alertTone);
    std::optional<QString> pendingId;
    if (m_pending)
        pendingId = m_pending->requestId();
    const bool actions = moved(s.sending, m_sending) | moved(s.pendingId, pendingId)
                         | moved(s.lastResult, m_lastResult) | moved(s.errorMessage, m_errorMessage);
    const bool live = moved(s.streamLive, m_streamLive) | moved(s.lastFullLoad, m_lastFullLoad)
                      | moved(s.refreshing, m_refreshing) | moved(s.loadError, m_loadError);
    const bool update = moved(s.updateRevision, m_updateRevision);

    if (phase)
        Q_EMIT phaseChanged();
    if (orders)
        Q_EMIT ordersChanged();
    if (inventory)
        Q_EMIT inventoryChanged();
    if (chats)
        Q_EMIT chatsChanged();
    if (finance)
        Q_EMIT financeChanged();
    if (notifications)
        Q_EMIT notificationsChanged();
    if (alerts)
        Q_EMIT alertsChanged();
    if (actions)
        Q_EMIT actionsChanged();
    if (live)
        Q_EMIT liveChanged();
    if (update)
        Q_EMIT updateChanged();
    Q_EMIT changed();
}

QStringList PharmacyWorkspace::prescriptionCacheKeys() const
{
    QStringList keys;
    for (const auto &entry : m_prescriptionCache)
        keys.append(entry.first);
    return keys;
}

void PharmacyWorkspace::setUpdate(UpdateState state)
{
    m_update = std::move(state);
    ++m_updateRevision;
    _notify();
}

void PharmacyWorkspace::setCatalogCache(CatalogCacheStore *store)
{
    if (store)
        store->setParent(this);
    m_catalogCache = store;
}

bool PharmacyWorkspace::canAct() const
{
    return m_phase == ConnectionPhase::online && !m_sending && !m_pending.has_value();
}

int PharmacyWorkspace::activeOrdersCount() const
{
    return static_cast<int>(std::count_if(m_orders.cbegin(), m_orders.cend(), [](const QJsonObject &o) {
        const QString status = textOf(o, kStatus);
        return status != u"completed" && status != u"cancelled" && status != u"not_found";
    }));
}

std::optional<QJsonObject> PharmacyWorkspace::activeAlert() const
{
    if (m_alerts.isEmpty())
        return std::nullopt;
    return m_alerts.first();
}

int PharmacyWorkspace::unreadNotifications() const
{
    return static_cast<int>(std::count_if(m_notifications.cbegin(), m_notifications.cend(),
                                          [](const QJsonObject &n) { return !isTrue(n, kRead); }));
}

QString PharmacyWorkspace::_failureText(std::exception_ptr failure)
{
    if (auto api = apiFailureOf(failure))
        return api->message();
    // Anything else is a fault of ours, not a sentence for the pharmacist.
    return defaultLockMessage;
}


// ---------------------------------------------------------------------------------------------
// Session and phases

QCoro::Task<> PharmacyWorkspace::login(QString email, QString password, bool remember)
{
    const qint64 g = ++m_generation;
    m_phase = ConnectionPhase::connecting;
    m_errorMessage.clear();
    _notify();
    std::exception_ptr failure;
    try {
        co_await m_gateway->signIn(email, password, remember);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (m_generation == g) {
            m_phase = ConnectionPhase::login;
            m_errorMessage = _failureText(failure);
            _notify();
        }
        co_return;
    }
    if (m_generation != g)
        co_return;
    // Signed in, though the system has no credential store to remember the session in: the
    // desk says so once it is up.
    const QString notRemembered = m_gateway->sessionNotRememberedMessage();
    co_await reconnect();
    if (!notRemembered.isEmpty() && m_errorMessage.isEmpty()
        && m_gateway->sessionNotRememberedMessage() == notRemembered
        && m_phase != ConnectionPhase::login && m_phase != ConnectionPhase::disconnected) {
        m_errorMessage = notRemembered;
        _notify();
    }
}

QCoro::Task<> PharmacyWorkspace::restore()
{
    const qint64 g = m_generation;
    bool failed = false;
    try {
        const bool found = co_await m_gateway->restore();
        if (m_generation != g)
            co_return;
        if (found)
            co_await reconnect();
    } catch (...) {
        failed = true;
    }
    if (failed && m_generation == g) {
        m_errorMessage = restoreFailedMessage;
        _notify();
    }
}

QCoro::Task<> PharmacyWorkspace::reconnect(QString selectPharmacy)
{
    const qint64 g = ++m_generation;
    _stopLive();
    _clearData();
    m_pharmacies.clear();
    m_phase = ConnectionPhase::connecting;
    m_errorMessage.clear();
    _notify();
    std::exception_ptr failure;
    try {
        co_await _reconnectSteps(g, selectPharmacy);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && m_generation == g)
        lock(_failureText(failure));
}

QCoro::Task<> PharmacyWorkspace::reconnectAndCheck()
{
    auto reconnecting = reconnect();
    // reconnect has bumped the generation before its first wait.
    if (m_pending)
        m_checkOnReconnect = m_generation;
    co_await std::move(reconnecting);
}

QCoro::Task<> PharmacyWorkspace::_reconnectSteps(qint64 g, QString selectPharmacy)
{
    const QJsonObject boot = co_await m_gateway->get(QStringLiteral("bootstrap"));
    if (m_generation != g)
        co_return;

    const QJsonValue list = boot.value(QStringLiteral("pharmacies"));
    const QJsonValue uid = boot.value(QStringLiteral("uid"));
    const QJsonValue name = boot.value(QStringLiteral("name"));
    auto textOrNull = [](const QJsonValue &v) { return v.isString() || v.isNull() || v.isUndefined(); };
    if (!list.isArray() || !textOrNull(uid) || !textOrNull(name))
        throw ApiFailure(QStringLiteral("connection"), malformedReplyMessage);
    Rows pharmacies;
    for (const QJsonValue &p : list.toArray()) {
        if (p.isObject())
            pharmacies.append(p.toObject());
    }
    m_pharmacies = pharmacies;
    m_uid = uid.toString();

    // The pending operation's pharmacy wins: the pharmacist must come back to where the
    // unsettled action was made.
    QString wanted = m_pending ? m_pending->pharmacyId
                               : (!selectPharmacy.isEmpty() ? selectPharmacy : m_pharmacyId);
    const bool listed = std::any_of(m_pharmacies.cbegin(), m_pharmacies.cend(),
                                    [&](const QJsonObject &p) { return textOf(p, kId) == wanted; });
    if (!listed || wanted.isEmpty()) {
        if (m_pharmacies.isEmpty())
            throw ApiFailure(QStringLiteral("not-found"), noPharmacyMessage);
        wanted = textOf(m_pharmacies.first(), kId);
    }
    m_pharmacyId = wanted;

    co_await _load(g);
    if (m_generation != g)
        co_return;

    if (m_updateCheck)
        m_updateCheck();
    _openEventsStream(g);
    m_pollTimer.start();
}

void PharmacyWorkspace::lock(QString message)
{
    ++m_generation;
    _stopLive();
    _clearData();
    m_pharmacies.clear();
    m_lastStreamActivity.reset();
    m_lastStreamActivityMs.reset();
    m_phase = m_gateway->hasRefreshToken() ? ConnectionPhase::disconnected : ConnectionPhase::login;
    m_errorMessage = message;
    _notify();
}

QCoro::Task<> PharmacyWorkspace::logout()
{
    lock();
    const qint64 g = m_generation;
    m_pending.reset();
    m_uid.clear();
    m_pharmacyId.clear();
    try {
        co_await m_gateway->signOut();
    } catch (...) {
        // The gateway forgets its tokens whatever the identity service answered.
    }
    if (m_generation == g) {
        m_phase = ConnectionPhase::login;
        m_errorMessage.clear();
        _notify();
    }
}

void PharmacyWorkspace::_releaseSubscription()
{
    if (!m_eventSubscription)
        return;
    // Handlers of this very subscription may be on the stack: cancel now, delete later.
    EventSubscription *subscription = m_eventSubscription.release();
    subscription->cancel();
    subscription->disconnect(this);
    subscription->deleteLater();
}

void PharmacyWorkspace::_cancelStreamTimers()
{
    m_streamWatchdog.stop();
    m_streamRetryTimer.stop();
}

void PharmacyWorkspace::_stopLive()
{
    _releaseSubscription();
    m_gateway->stopEvents();
    _cancelStreamTimers();
    m_pollTimer.stop();
    // The invalidations it would re-read are emptied with the data.
    m_invalidationDelay.stop();
    m_streamFailures = 0;
}

void PharmacyWorkspace::_clearData()
{
    m_prescriptionCache.clear();
    m_lastResult.reset();
    m_notifications.clear();
    m_alerts.clear();
    m_lastFullLoad.reset();
    m_lastFullLoadMs.reset();
    m_streamLive = false;
    m_loadError.clear();
    m_profile = QJsonObject();
    m_finance = QJsonObject();
    m_notificationsCursor.clear();
    m_notificationsPages = 1;
    m_seenNotificationIds.clear();
    m_notificationsPrimed = false;
    m_newAlertCount = 0;
    m_orders.clear();
    m_ordersPages = 1;
    m_foundOrderIds.clear();
    m_refreshAgain = false;
    m_inventory.clear();
    m_inventoryPages = 1;
    m_chats.clear();
    m_chatsPages = 1;
    m_messages.clear();
    m_selectedOrderId.clear();
    m_openChatId.clear();
    m_messagesCursor.clear();
    m_chatsCursor.clear();
    m_inventoryCursor.clear();
    m_ordersCursor.clear();
    m_pendingInvalidations.clear();
    ++m_chatGeneration;
}

} // namespace selvaro::workspace
