#include "workspace/pharmacy_workspace.h"

#include "common/json_fields.h"
#include "workspace/workspace_internal.h"

namespace selvaro::workspace {

using namespace internal;
using api::ApiFailure;
using api::EventRecord;
using api::EventSubscription;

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

} // namespace selvaro::workspace
