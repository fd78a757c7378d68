#include "workspace/pharmacy_workspace.h"

#include "common/json_fields.h"

#include <QHash>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <array>
#include <vector>

namespace selvaro::workspace {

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
const QString PharmacyWorkspace::noPharmacyMessage =
    QStringLiteral("لا توجد صيدلية مرتبطة بهذا الحساب.");
const QString PharmacyWorkspace::malformedReplyMessage =
    QStringLiteral("تعذر الوصول إلى خدمة الصيدلية");

namespace {

const QString kId = QStringLiteral("id");
const QString kOrderId = QStringLiteral("orderId");
const QString kRows = QStringLiteral("rows");
const QString kNextCursor = QStringLiteral("nextCursor");
const QString kEventCount = QStringLiteral("eventCount");
const QString kRead = QStringLiteral("read");
const QString kType = QStringLiteral("type");
const QString kStatus = QStringLiteral("status");
const QString kCursor = QStringLiteral("cursor");

constexpr qsizetype maxAlerts = 5;
constexpr qsizetype maxCachedPrescriptions = 2;
constexpr qsizetype maxCachedPrescriptionBytes = 5 * 1024 * 1024;

// An id placed in a request path must stay one path segment whatever it contains.
QString pathSegment(const QString &id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

std::optional<ApiFailure> apiFailureOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiFailure &f) {
        return f;
    } catch (...) {
        return std::nullopt;
    }
}

// The list envelope: "rows" (objects) and "nextCursor" (text, null or absent). Anything else
// fails the read like a reply that is not JSON.
PharmacyWorkspace::Rows rowsOf(const QJsonObject &reply)
{
    const QJsonValue rows = reply.value(kRows);
    const QJsonValue cursor = reply.value(kNextCursor);
    if (!(rows.isArray() || rows.isUndefined() || rows.isNull())
        || !(cursor.isString() || cursor.isNull() || cursor.isUndefined()))
        throw ApiFailure(QStringLiteral("connection"), PharmacyWorkspace::malformedReplyMessage);
    PharmacyWorkspace::Rows out;
    const QJsonArray array = rows.toArray();
    out.reserve(array.size());
    for (const QJsonValue &row : array) {
        if (row.isObject())
            out.append(row.toObject());
    }
    return out;
}

QString cursorOf(const QJsonObject &reply)
{
    const QJsonValue cursor = reply.value(kNextCursor);
    return cursor.isString() ? cursor.toString() : QString();
}

QString trimmedOrderId(const QJsonObject &row)
{
    const QJsonValue v = row.value(kOrderId);
    return v.isString() ? v.toString().trimmed() : QString();
}

// Built outside the coroutines: GCC 12 mishandles braced initializer lists inside them.
api::Query queryOf(const QString &name, const QString &value)
{
    api::Query query;
    query.append({name, value});
    return query;
}

QJsonObject objectOf(const QString &key, const QJsonValue &value)
{
    QJsonObject object;
    object.insert(key, value);
    return object;
}

bool isListEndpoint(const QString &name)
{
    return name != u"finance" && name != u"profile";
}

} // namespace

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
    : QObject(parent)
    , m_gateway(&gateway)
    , m_timings(timings)
    , m_clock(clock)
    , m_alertTone(QStringLiteral("brand"))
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

PharmacyWorkspace::~PharmacyWorkspace()
{
    _releaseSubscription();
}

void PharmacyWorkspace::_notify()
{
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
    _notify();
}

void PharmacyWorkspace::setCatalogCache(QObject *store)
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
// Pure rules

const QStringList &PharmacyWorkspace::allEndpoints()
{
    static const QStringList all{QStringLiteral("orders"),   QStringLiteral("inventory"),
                                 QStringLiteral("chats"),    QStringLiteral("finance"),
                                 QStringLiteral("notifications"), QStringLiteral("profile")};
    return all;
}

PharmacyWorkspace::Rows PharmacyWorkspace::_merge(const Rows &base, const Rows &extra)
{
    Rows out;
    out.reserve(base.size() + extra.size());
    QHash<QString, qsizetype> index;
    index.reserve(base.size() + extra.size());
    auto put = [&](const QJsonObject &row) {
        const QString id = textOf(row, kId);
        if (id.isEmpty()) {
            // A row without an id matches nothing; it is kept where it came.
            out.append(row);
            return;
        }
        const auto it = index.constFind(id);
        if (it != index.cend()) {
            out[*it] = row;
        } else {
            index.insert(id, out.size());
            out.append(row);
        }
    };
    for (const QJsonObject &row : base)
        put(row);
    for (const QJsonObject &row : extra)
        put(row);
    return out;
}

QStringList PharmacyWorkspace::_endpointsForResource(const QString &resource)
{
    static const QHash<QString, QStringList> table{
        {QStringLiteral("orders"), {QStringLiteral("orders")}},
        {QStringLiteral("inventory"), {QStringLiteral("inventory")}},
        {QStringLiteral("chats"), {QStringLiteral("chats")}},
        {QStringLiteral("notifications"), {QStringLiteral("notifications")}},
        {QStringLiteral("profile"), {QStringLiteral("profile")}},
        {QStringLiteral("orderSettlements"), {QStringLiteral("finance")}},
        {QStringLiteral("cashReturns"), {QStringLiteral("finance")}},
        {QStringLiteral("pharmacySettlements"), {QStringLiteral("finance")}},
        {QStringLiteral("returnRequests"), {QStringLiteral("orders"), QStringLiteral("finance")}},
    };
    const auto it = table.constFind(resource);
    return it != table.cend() ? *it : allEndpoints();
}

PharmacyWorkspace::Rows PharmacyWorkspace::collapseOrderNotifications(const Rows &rows)
{
    Rows out;
    out.reserve(rows.size());
    QSet<QString> seenIds;
    seenIds.reserve(rows.size());
    QHash<QString, qsizetype> orderEntry;  // order id -> index in out
    for (const QJsonObject &source : rows) {
        const QString id = textOf(source, kId).trimmed();
        if (!id.isEmpty()) {
            if (seenIds.contains(id))
                continue;
            seenIds.insert(id);
        }
        const QString orderId = trimmedOrderId(source);
        if (orderId.isEmpty()) {
            out.append(source);
            continue;
        }
        const auto it = orderEntry.constFind(orderId);
        if (it == orderEntry.cend()) {
            QJsonObject row = source;
            row.insert(kEventCount, intOf(source, kEventCount, 1));
            orderEntry.insert(orderId, out.size());
            out.append(row);
        } else {
            QJsonObject &entry = out[*it];
            entry.insert(kEventCount,
                         intOf(entry, kEventCount, 1) + intOf(source, kEventCount, 1));
        }
    }
    return out;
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
    co_await reconnect();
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
    m_seenNotificationIds.clear();
    m_notificationsPrimed = false;
    m_newAlertCount = 0;
    m_orders.clear();
    m_inventory.clear();
    m_chats.clear();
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

// ---------------------------------------------------------------------------------------------
// Loading

QCoro::Task<> PharmacyWorkspace::_load(qint64 g, QStringList resources)
{
    QStringList names;
    for (const QString &name : allEndpoints()) {
        if (resources.isEmpty() || resources.contains(name))
            names.append(name);
    }

    // All reads run at once; every one is awaited so none is left running unobserved, then
    // the first failure in load order fails the load.
    std::vector<QCoro::Task<QJsonObject>> reads;
    reads.reserve(names.size());
    for (const QString &name : names)
        reads.push_back(m_gateway->get(name, m_pharmacyId));
    QList<QJsonObject> replies;
    std::exception_ptr failure;
    for (auto &read : reads) {
        try {
            replies.append(co_await std::move(read));
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
            replies.append(QJsonObject());
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    if (m_generation != g)
        co_return;

    for (qsizetype i = 0; i < names.size(); ++i) {
        if (isListEndpoint(names[i]))
            rowsOf(replies[i]);  // a broken envelope fails the whole load before anything changes
    }
    for (qsizetype i = 0; i < names.size(); ++i)
        _applyEndpoint(names[i], replies[i]);
    if (resources.isEmpty() || names.size() == allEndpoints().size()) {
        m_lastFullLoad = m_clock.now();
        m_lastFullLoadMs = m_clock.monotonicMs();
    }
    m_loadError.clear();
    _notify();
}

void PharmacyWorkspace::_applyEndpoint(const QString &name, const QJsonObject &reply)
{
    if (name == u"orders") {
        m_orders = _merge(rowsOf(reply));
        m_ordersCursor = cursorOf(reply);
    } else if (name == u"inventory") {
        m_inventory = rowsOf(reply);
        m_inventoryCursor = cursorOf(reply);
    } else if (name == u"chats") {
        m_chats = rowsOf(reply);
        m_chatsCursor = cursorOf(reply);
    } else if (name == u"finance") {
        m_finance = reply;
    } else if (name == u"notifications") {
        _applyNotifications(reply);
    } else if (name == u"profile") {
        m_profile = reply;
        const QJsonValue profileName = reply.value(QStringLiteral("name"));
        if (profileName.isString()) {
            for (QJsonObject &p : m_pharmacies) {
                if (textOf(p, kId) == m_pharmacyId)
                    p.insert(QStringLiteral("name"), profileName);
            }
        }
    }
}

QCoro::Task<> PharmacyWorkspace::refresh(QStringList resources, bool throttled)
{
    if (m_phase != ConnectionPhase::online || m_refreshing)
        co_return;
    const bool full = resources.isEmpty();
    if (throttled && full && m_lastFullLoadMs
        && m_clock.monotonicMs() - *m_lastFullLoadMs < m_timings.refreshThrottle.count())
        co_return;

    m_refreshing = true;
    const qint64 g = m_generation;
    _notify();  // screens show that a refresh runs
    std::exception_ptr failure;
    try {
        co_await _load(g, resources);
        if (m_generation == g && !m_openChatId.isEmpty()
            && (full || resources.contains(QStringLiteral("chats"))))
            co_await openChat(m_openChatId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && m_generation == g) {
        const auto api = apiFailureOf(failure);
        if (api && api->rateLimited()) {
            m_loadError = api->message();
            _notify();
        } else {
            lock(_failureText(failure));
        }
    }
    m_refreshing = false;
    _notify();
}

QCoro::Task<> PharmacyWorkspace::loadMore(QString resource)
{
    if (m_phase != ConnectionPhase::online)
        co_return;
    // Anything but orders and inventory pages the chats.
    QString path = resource;
    if (path != u"orders" && path != u"inventory")
        path = QStringLiteral("chats");
    QString *cursor = path == u"orders"      ? &m_ordersCursor
                      : path == u"inventory" ? &m_inventoryCursor
                                             : &m_chatsCursor;
    if (cursor->isEmpty())
        co_return;

    const qint64 g = m_generation;
    std::exception_ptr failure;
    try {
        const QJsonObject page = co_await m_gateway->get(path, m_pharmacyId, queryOf(kCursor, *cursor));
        if (m_generation != g)
            co_return;
        const Rows rows = rowsOf(page);
        Rows &list = path == u"orders" ? m_orders : path == u"inventory" ? m_inventory : m_chats;
        list = _merge(list, rows);
        *cursor = cursorOf(page);
        _notify();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && m_generation == g)
        lock(_failureText(failure));
}

QCoro::Task<> PharmacyWorkspace::openChat(QString chatId, bool older)
{
    if (m_phase != ConnectionPhase::online || (older && m_messagesCursor.isEmpty()))
        co_return;
    const qint64 g = m_generation;
    const qint64 c = ++m_chatGeneration;
    if (chatId != m_openChatId) {
        m_openChatId = chatId;
        m_messages.clear();
        m_messagesCursor.clear();
        _notify();
    }
    api::Query query;
    if (older && !m_messagesCursor.isEmpty())
        query = queryOf(kCursor, m_messagesCursor);

    std::exception_ptr failure;
    try {
        const QJsonObject reply = co_await m_gateway->get(
            QStringLiteral("chats/") + pathSegment(chatId) + QStringLiteral("/messages"),
            m_pharmacyId, query);
        // A newer chat request, or a data reset, won.
        if (m_generation != g || m_chatGeneration != c)
            co_return;
        const Rows rows = rowsOf(reply);
        m_messages = older ? _merge(rows, m_messages) : rows;
        m_messagesCursor = cursorOf(reply);
        _notify();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && m_generation == g)
        lock(_failureText(failure));
}

void PharmacyWorkspace::selectOrder(QString orderId)
{
    m_selectedOrderId = orderId;
    _notify();
}

QCoro::Task<QByteArray> PharmacyWorkspace::loadPrescription(QString orderId)
{
    if (!canAct())
        co_return QByteArray();
    const qint64 g = m_generation;
    std::exception_ptr failure;
    try {
        const QJsonObject order =
            co_await m_gateway->get(QStringLiteral("orders/") + pathSegment(orderId), m_pharmacyId);
        if (m_generation != g || m_phase != ConnectionPhase::online)
            co_return QByteArray();
        // The path is part of the key, so a replaced prescription is fetched again.
        const QString key = orderId + u':' + textOf(order, QStringLiteral("prescriptionPath"));
        for (const auto &entry : m_prescriptionCache) {
            if (entry.first == key)
                co_return entry.second;
        }
        const QByteArray bytes = co_await m_gateway->prescription(orderId, m_pharmacyId);
        if (m_generation != g || m_phase != ConnectionPhase::online)
            co_return QByteArray();
        if (bytes.size() >= 1 && bytes.size() <= maxCachedPrescriptionBytes) {
            while (m_prescriptionCache.size() >= maxCachedPrescriptions)
                m_prescriptionCache.removeFirst();
            m_prescriptionCache.append({key, bytes});
        }
        co_return bytes;
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_generation == g)
        lock(_failureText(failure));
    co_return QByteArray();
}

QCoro::Task<bool> PharmacyWorkspace::verifyOnline()
{
    if (!canAct())
        co_return false;
    const qint64 g = m_generation;
    std::exception_ptr failure;
    try {
        co_await m_gateway->get(QStringLiteral("health"), m_pharmacyId);
        co_return m_generation == g && m_phase == ConnectionPhase::online;
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_generation == g)
        lock(_failureText(failure));
    co_return false;
}

// ---------------------------------------------------------------------------------------------
// Actions

QString PharmacyWorkspace::requestId() const
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray random(reinterpret_cast<const char *>(words.data()),
                            static_cast<qsizetype>(words.size() * sizeof(quint32)));
    const qint64 micros = m_clock.now().toMSecsSinceEpoch() * 1000;
    return QString::number(micros) + u'_' + QString::fromLatin1(random.toHex());
}

QCoro::Task<bool> PharmacyWorkspace::mutate(QString action, QJsonObject body)
{
    if (!canAct())
        co_return false;
    body.insert(QStringLiteral("requestId"), requestId());
    m_pending = PendingOperation{action, m_pharmacyId, body};
    m_lastResult.reset();
    co_return co_await _sendPending();
}

QCoro::Task<bool> PharmacyWorkspace::_sendPending()
{
    if (!m_pending || m_sending || m_phase != ConnectionPhase::online
        || m_pending->pharmacyId != m_pharmacyId)
        co_return false;
    const qint64 g = m_generation;
    const PendingOperation op = *m_pending;
    auto stillPending = [this, id = op.requestId()] {
        return m_pending && m_pending->requestId() == id;
    };
    m_sending = true;
    m_errorMessage.clear();
    _notify();

    std::exception_ptr failure;
    try {
        // Do not send an action into a back end that does not answer right now.
        co_await m_gateway->get(QStringLiteral("health"), op.pharmacyId);
        if (m_generation != g || m_phase != ConnectionPhase::online || !stillPending()
            || m_pharmacyId != op.pharmacyId) {
            m_sending = false;
            _notify();
            co_return false;
        }
        const QJsonObject reply = co_await m_gateway->post(op.action, op.pharmacyId, op.body);
        if (m_generation != g || m_phase != ConnectionPhase::online || !stillPending()) {
            m_sending = false;
            _notify();
            co_return false;
        }
        m_pending.reset();
        m_lastResult = reply;
        static const QStringList closesAlerts{QStringLiteral("quote"), QStringLiteral("advance"),
                                              QStringLiteral("complete"), QStringLiteral("cancel")};
        const QJsonValue orderId = op.body.value(kOrderId);
        if (closesAlerts.contains(op.action) && orderId.isString())
            dismissAlertsForOrder(orderId.toString());
        co_await refresh();
        _notify();
        m_sending = false;
        _notify();
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }

    const auto api = apiFailureOf(failure);
    if (!api) {
        // Nothing says whether the action was carried out.
        if (m_generation == g)
            lock(checkingMessage);
    } else if (m_generation != g || !stillPending()) {
        // Someone else already settled or abandoned it.
    } else if (api->connection()) {
        lock(checkingMessage);
    } else {
        m_pending.reset();
        m_errorMessage = api->message();
        if (api->code() == u"unauthenticated" || api->code() == u"permission-denied")
            lock(api->message());
    }
    m_sending = false;
    _notify();
    co_return false;
}

QCoro::Task<QString> PharmacyWorkspace::checkPending()
{
    const QString unavailable = QStringLiteral("unavailable");
    if (m_phase != ConnectionPhase::online || !m_pending || m_sending)
        co_return unavailable;
    const qint64 g = m_generation;
    const PendingOperation op = *m_pending;
    std::exception_ptr failure;
    try {
        const QJsonObject reply = co_await m_gateway->get(
            QStringLiteral("operation"), op.pharmacyId, queryOf(QStringLiteral("requestId"), op.requestId()));
        if (m_generation != g || !m_pending || m_pending->requestId() != op.requestId())
            co_return unavailable;
        const QString status = textOf(reply, kStatus);
        if (status != u"committed" && status != u"rejected")
            co_return status;
        const QJsonValue result = reply.value(QStringLiteral("result"));
        m_lastResult = result.isObject() ? std::optional<QJsonObject>(result.toObject()) : std::nullopt;
        m_pending.reset();
        m_errorMessage = status == u"rejected" ? pickupRejectedMessage : QString();
        co_await refresh();
        _notify();
        co_return status;
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_generation == g)
        lock(_failureText(failure));
    co_return unavailable;
}

QCoro::Task<bool> PharmacyWorkspace::retryPending()
{
    const QString status = co_await checkPending();
    if (status != u"unknown")
        co_return false;
    // The back end never saw it: the same action, body and request id go out again.
    co_return co_await _sendPending();
}

QCoro::Task<bool> PharmacyWorkspace::deleteInventory(QString inventoryId, QJsonValue expectedUpdateVersion)
{
    QJsonObject body = objectOf(QStringLiteral("inventoryId"), inventoryId);
    const bool absent = expectedUpdateVersion.isNull() || expectedUpdateVersion.isUndefined()
                        || (expectedUpdateVersion.isString() && expectedUpdateVersion.toString().isEmpty());
    if (!absent)
        body.insert(QStringLiteral("expectedUpdateVersion"), expectedUpdateVersion);
    co_return co_await mutate(QStringLiteral("inventory-delete"), body);
}

QCoro::Task<bool> PharmacyWorkspace::batchAddInventory(QJsonArray items)
{
    co_return co_await mutate(QStringLiteral("inventory-batch"), objectOf(QStringLiteral("items"), items));
}

// ---------------------------------------------------------------------------------------------
// Notifications and alerts

void PharmacyWorkspace::_applyNotifications(const QJsonObject &reply)
{
    const Rows rows = rowsOf(reply);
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
               return textOf(n, kType).contains(u"message");
           });
    m_alertTone = onlyMessages ? QStringLiteral("message") : QStringLiteral("brand");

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
    m_notifications = folded;

    // An alert goes as soon as its notification is read anywhere.
    QSet<QString> unread;
    for (const QJsonObject &n : folded) {
        if (!isTrue(n, kRead))
            unread.insert(textOf(n, kId));
    }
    m_alerts.removeIf([&](const QJsonObject &a) { return !unread.contains(textOf(a, kId)); });
    m_notificationsCursor = cursorOf(reply);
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
                co_await m_gateway->get(QStringLiteral("orders/") + pathSegment(id), m_pharmacyId);
            if (m_generation == g && !textOf(order, kId).isEmpty())
                m_orders = _merge(Rows{order}, m_orders);
        } catch (...) {
            // The selection stands; the detail shows what is known.
        }
    }
    _notify();

    if (!notificationId.isEmpty() && canAct()) {
        // Not awaited: marking read must not hold up opening the order.
        auto marking = mutate(QStringLiteral("notification-read"),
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
        m_notifications = collapseOrderNotifications(_merge(m_notifications, rows));
        for (const QJsonObject &row : rows) {
            const QString id = textOf(row, kId);
            if (!id.isEmpty())
                m_seenNotificationIds.insert(id);
        }
        m_notificationsCursor = cursorOf(page);
        _notify();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && m_generation == g)
        lock(_failureText(failure));
}

QCoro::Task<bool> PharmacyWorkspace::markAllNotificationsRead()
{
    const bool done = co_await mutate(QStringLiteral("notification-read-all"), QJsonObject());
    if (done) {
        m_alerts.clear();
        _notify();
    }
    co_return done;
}

// ---------------------------------------------------------------------------------------------
// Live updates

void PharmacyWorkspace::_openEventsStream(qint64 g)
{
    if (m_generation != g || m_pharmacyId.isEmpty())
        return;
    _releaseSubscription();
    _cancelStreamTimers();
    m_gateway->stopEvents();

    m_lastStreamActivity = m_clock.now();
    m_lastStreamActivityMs = m_clock.monotonicMs();
    m_streamOpenedMs = *m_lastStreamActivityMs;

    std::unique_ptr<EventSubscription> subscription = m_gateway->events(m_pharmacyId);
    EventSubscription *s = subscription.get();
    connect(s, &EventSubscription::received, this,
            [this, g](const EventRecord &record) { _onStreamRecord(g, record); });
    connect(s, &EventSubscription::failed, this, [this, g](const ApiFailure &) {
        if (m_generation == g)
            _scheduleStreamRecovery(g, /*countFailure=*/true, /*immediate=*/false);
    });
    connect(s, &EventSubscription::ended, this, [this, g] {
        if (m_generation == g)
            _scheduleStreamRecovery(g, /*countFailure=*/false, /*immediate=*/true);
    });
    m_eventSubscription = std::move(subscription);
    m_watchdogGeneration = g;
    m_streamWatchdog.start();
    // Last: a stream may fail at once, and its handlers expect everything above in place.
    s->start();
}

void PharmacyWorkspace::_onStreamRecord(qint64 g, const EventRecord &record)
{
    if (m_generation != g)
        return;
    if (record.event == u"locked") {
        lock(streamLockedMessage);
    } else if (record.event == u"rotate") {
        m_streamFailures = 0;
        _scheduleStreamRecovery(g, /*countFailure=*/false, /*immediate=*/true);
    } else if (record.event == u"heartbeat") {
        m_lastStreamActivity = m_clock.now();
        m_lastStreamActivityMs = m_clock.monotonicMs();
        m_streamFailures = 0;
        m_streamLive = true;
        if (m_phase == ConnectionPhase::connecting)
            m_phase = ConnectionPhase::online;
        _notify();
    } else if (record.event == u"invalidate") {
        if (m_phase != ConnectionPhase::online)
            return;
        const bool wasLive = m_streamLive;
        m_streamLive = true;
        const QString resource = record.data.isObject()
            ? textOf(record.data.toObject(), QStringLiteral("resource")) : QString();
        for (const QString &endpoint : _endpointsForResource(resource))
            m_pendingInvalidations.insert(endpoint);
        m_invalidationDelay.start();
        if (!wasLive)
            _notify();
    }
}

void PharmacyWorkspace::_scheduleStreamRecovery(qint64 g, bool countFailure, bool immediate)
{
    if (m_generation != g)
        return;
    _releaseSubscription();
    m_streamWatchdog.stop();
    m_gateway->stopEvents();
    if (countFailure)
        ++m_streamFailures;
    if (m_streamFailures >= m_timings.streamFailuresBeforeLock) {
        lock();
        return;
    }
    m_streamRetryTimer.stop();
    m_retryGeneration = g;
    m_streamRetryTimer.start(_retryDelay(immediate));
}

Ms PharmacyWorkspace::_retryDelay(bool immediate) const
{
    if (immediate)
        return m_timings.streamReopenImmediate;
    // One second per counted failure, between one and four.
    if (m_streamFailures <= 1)
        return m_timings.streamReopenAfterFirstFailure;
    if (m_streamFailures == 2)
        return m_timings.streamReopenAfterSecondFailure;
    return m_timings.streamReopenAfterFirstFailure * std::min(m_streamFailures, 4);
}

void PharmacyWorkspace::_onStreamRetry()
{
    if (m_generation == m_retryGeneration)
        _openEventsStream(m_retryGeneration);
}

void PharmacyWorkspace::_onWatchdog()
{
    const qint64 g = m_watchdogGeneration;
    if (m_generation != g)
        return;
    const qint64 since = m_lastStreamActivityMs.value_or(m_streamOpenedMs);
    if (m_clock.monotonicMs() - since >= m_timings.streamSilenceTimeout.count())
        _scheduleStreamRecovery(g, /*countFailure=*/true, /*immediate=*/false);
}

void PharmacyWorkspace::_onPoll()
{
    if (m_streamLive && m_lastFullLoadMs
        && m_clock.monotonicMs() - *m_lastFullLoadMs < m_timings.pollFullReloadAge.count())
        return;
    auto reload = refresh({}, /*throttled=*/true);
    Q_UNUSED(reload);
}

void PharmacyWorkspace::_onInvalidationDelay()
{
    const QStringList resources(m_pendingInvalidations.cbegin(), m_pendingInvalidations.cend());
    m_pendingInvalidations.clear();
    auto reload = refresh(resources, /*throttled=*/true);
    Q_UNUSED(reload);
}

} // namespace selvaro::workspace
