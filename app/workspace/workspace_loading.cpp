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

QCoro::Task<> PharmacyWorkspace::_load(qint64 g, Resources resources)
{
    Resources names;
    for (const Resource name : allResources()) {
        if (resources.isEmpty() || resources.contains(name))
            names.append(name);
    }

    // All reads run at once; every one is awaited so none is left running unobserved, then
    // the first failure in load order fails the load. The orders are a read of their own: the
    // active set and the loaded pages, each paged in turn. The stock, the chats and the
    // notifications are read again as far as they were loaded.
    const auto pagedList = [](Resource name) {
        return name == Resource::inventory || name == Resource::chats
               || name == Resource::notifications;
    };
    std::optional<QCoro::Task<OrdersRead>> ordersTask;
    std::vector<QCoro::Task<QJsonObject>> reads;
    std::vector<QCoro::Task<std::pair<Rows, QString>>> pagedReads;
    reads.reserve(names.size());
    pagedReads.reserve(names.size());
    for (const Resource name : names) {
        if (name == Resource::orders)
            ordersTask.emplace(_readOrders(g));
        else if (pagedList(name))
            pagedReads.push_back(_readPages(resourcePath(name), {}, std::max(1, *_pagesOf(name))));
        else
            reads.push_back(m_gateway->get(resourcePath(name), m_pharmacyId));
    }
    std::exception_ptr failure;
    const auto collect = [&failure](auto &tasks, auto &into) -> QCoro::Task<> {
        for (auto &task : tasks) {
            try {
                into.append(co_await std::move(task));
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
                into.emplaceBack();
            }
        }
    };
    std::optional<OrdersRead> ordersRead;
    if (ordersTask) {
        try {
            ordersRead = co_await std::move(*ordersTask);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    QList<std::pair<Rows, QString>> pages;
    co_await collect(pagedReads, pages);
    QList<QJsonObject> replies;
    co_await collect(reads, replies);
    if (failure)
        std::rethrow_exception(failure);
    if (m_generation != g)
        co_return;

    // Every list was read through its envelope (a broken one failed the load above), so
    // nothing changes before all reads are in.
    qsizetype reply = 0;
    qsizetype paged = 0;
    for (const Resource name : names) {
        if (name == Resource::orders) {
            _applyOrders(*ordersRead);
        } else if (name == Resource::notifications) {
            const auto &[rows, cursor] = pages[paged++];
            _applyNotifications(rows, cursor);
        } else if (pagedList(name)) {
            const auto &[rows, cursor] = pages[paged++];
            const bool stock = name == Resource::inventory;
            Rows &list = stock ? m_inventory : m_chats;
            list = mergeReread(list, rows, cursor.isEmpty());
            (stock ? m_inventoryCursor : m_chatsCursor) = cursor;
        } else {
            _applyEndpoint(name, replies[reply++]);
        }
    }
    if (resources.isEmpty() || names.size() == allResources().size()) {
        m_lastFullLoad = m_clock.now();
        m_lastFullLoadMs = m_clock.monotonicMs();
    }
    m_loadError.clear();
    _notify();
}

QCoro::Task<std::pair<PharmacyWorkspace::Rows, QString>>
PharmacyWorkspace::_readPages(QString path, api::Query query, int maxPages)
{
    Rows rows;
    QString cursor;
    QSet<QString> cursors;
    for (int page = 0; page < maxPages; ++page) {
        api::Query pageQuery = query;
        if (!cursor.isEmpty())
            pageQuery.append(std::pair(kCursor, QVariant(cursor)));
        const QJsonObject reply = co_await m_gateway->get(path, m_pharmacyId, pageQuery);
        rows.append(rowsOf(reply));
        cursor = cursorOf(reply);
        // A cursor that comes back again would page for ever.
        if (cursor.isEmpty() || cursors.contains(cursor))
            break;
        cursors.insert(cursor);
    }
    co_return std::pair(rows, cursor);
}

QCoro::Task<PharmacyWorkspace::OrdersRead> PharmacyWorkspace::_readOrders(qint64 g)
{
    OrdersRead read;
    read.pages = std::max(1, m_ordersPages);
    api::Query activeQuery = queryOf(kStatus, QStringLiteral("active"));
    activeQuery.append(std::pair(QStringLiteral("limit"), QVariant(activeOrdersPageSize)));
    auto active = _readPages(resourcePath(Resource::orders), activeQuery, maxActiveOrderPages);
    auto pages = _readPages(resourcePath(Resource::orders), {}, read.pages);
    std::exception_ptr failure;
    std::pair<Rows, QString> activeRows, pageRows;
    try {
        activeRows = co_await std::move(active);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        pageRows = co_await std::move(pages);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    // Newest content last: an order in both reads is taken from the active set.
    read.fresh = merge(pageRows.first, activeRows.first);
    read.cursor = pageRows.second;
    if (m_generation != g)
        co_return read;

    const QStringList ids = ordersToReread(m_orders, read.fresh, maxOrderRereads);
    std::vector<QCoro::Task<QJsonObject>> rereads;
    rereads.reserve(size_t(ids.size()));
    for (const QString &id : ids)
        rereads.push_back(
            m_gateway->get(orderPath(id), m_pharmacyId));
    for (qsizetype i = 0; i < ids.size(); ++i) {
        try {
            const QJsonObject order = co_await std::move(rereads[size_t(i)]);
            if (textOf(order, kId) == ids[i])
                read.reread.append(order);
        } catch (...) {
            const auto api = apiFailureOf(std::current_exception());
            if (api && api->code() == u"not-found")
                read.gone.insert(ids[i]);
            else if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return read;
}

void PharmacyWorkspace::_applyOrders(const OrdersRead &read)
{
    Rows loaded = m_orders;
    if (!read.gone.isEmpty())
        loaded.removeIf([&](const QJsonObject &o) { return read.gone.contains(textOf(o, kId)); });
    // Each fresh row replaces the loaded one of its id in place; rows the reads did not bring
    // (older pages, found orders) stay where they were; new rows follow.
    m_orders = merge(loaded, merge(read.fresh, read.reread));
    m_ordersCursor = read.cursor;
    m_ordersPages = read.pages;
    for (const QJsonObject &row : read.fresh)
        m_foundOrderIds.remove(textOf(row, kId));
    for (const QString &id : read.gone)
        m_foundOrderIds.remove(id);
    if (!read.gone.isEmpty() && read.gone.contains(m_selectedOrderId))
        m_selectedOrderId.clear();
}

QStringList PharmacyWorkspace::ordersToReread(const Rows &loaded, const Rows &fresh,
                                               qsizetype limit)
{
    QSet<QString> listed;
    listed.reserve(fresh.size());
    for (const QJsonObject &row : fresh)
        listed.insert(textOf(row, kId));
    QStringList ids;
    QSet<QString> taken;
    for (const QJsonObject &row : loaded) {
        if (ids.size() >= limit)
            break;
        const QString id = textOf(row, kId);
        if (id.isEmpty() || listed.contains(id) || taken.contains(id))
            continue;
        const QString status = textOf(row, kStatus);
        if (status == u"completed" || status == u"cancelled" || status == u"not_found")
            continue;
        ids.append(id);
        taken.insert(id);
    }
    return ids;
}

int *PharmacyWorkspace::_pagesOf(Resource list)
{
    return list == Resource::inventory ? &m_inventoryPages
           : list == Resource::chats   ? &m_chatsPages
                                       : &m_notificationsPages;
}

void PharmacyWorkspace::_applyEndpoint(Resource resource, const QJsonObject &reply)
{
    if (resource == Resource::finance) {
        m_finance = reply;
    } else if (resource == Resource::profile) {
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

QCoro::Task<> PharmacyWorkspace::refresh(Resources resources, bool throttled)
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
            && (full || resources.contains(Resource::chats)))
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
    if (m_refreshAgain && m_generation == g) {
        m_refreshAgain = false;
        co_await refresh();
    }
}

bool PharmacyWorkspace::followReply(Rows &rows, const QJsonObject &reply)
{
    const QJsonValue item = reply.value(QStringLiteral("item"));
    QString id = textOf(reply, QStringLiteral("inventoryId"));
    if (id.isEmpty() && item.isObject())
        id = textOf(item.toObject(), kId);
    const QJsonValue version = reply.value(QStringLiteral("updateVersion"));
    if (id.isEmpty() || !(version.isString() || item.isObject()))
        return false;
    bool changed = false;
    for (QJsonObject &row : rows) {
        if (textOf(row, kId) != id)
            continue;
        if (item.isObject() && textOf(item.toObject(), kId) == id) {
            row = item.toObject();
        } else {
            row.insert(QStringLiteral("updateVersion"), version);
        }
        changed = true;
    }
    return changed;
}

QCoro::Task<> PharmacyWorkspace::loadMore(Resource resource)
{
    const bool paged = resource == Resource::orders || resource == Resource::inventory
                       || resource == Resource::chats;
    if (m_phase != ConnectionPhase::online || !paged)
        co_return;
    const QString path = resourcePath(resource);
    QString *cursor = resource == Resource::orders      ? &m_ordersCursor
                      : resource == Resource::inventory ? &m_inventoryCursor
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
        Rows &list = resource == Resource::orders      ? m_orders
                     : resource == Resource::inventory ? m_inventory
                                                       : m_chats;
        list = merge(list, rows);
        *cursor = cursorOf(page);
        if (resource == Resource::orders) {
            ++m_ordersPages;
            for (const QJsonObject &row : rows)
                m_foundOrderIds.remove(textOf(row, kId));
        } else {
            ++*_pagesOf(resource);
        }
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
        m_messages = older ? merge(rows, m_messages) : rows;
        m_messagesCursor = cursorOf(reply);
        _notify();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && m_generation == g)
        lock(_failureText(failure));
}

QCoro::Task<PharmacyWorkspace::OrderSearch> PharmacyWorkspace::searchOrders(QString text)
{
    OrderSearch search;
    const QString q = text.trimmed();
    if (m_phase != ConnectionPhase::online || q.isEmpty())
        co_return search;
    const qint64 g = m_generation;
    std::exception_ptr failure;
    try {
        const QJsonObject reply = co_await m_gateway->get(QStringLiteral("orders"), m_pharmacyId,
                                                          queryOf(QStringLiteral("q"), q));
        if (m_generation != g)
            co_return search;
        search.rows = rowsOf(reply);
        co_return search;
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_generation == g) {
        const auto api = apiFailureOf(failure);
        if (api && api->rateLimited())
            search.refused = api->message();
        else
            lock(_failureText(failure));
    }
    co_return search;
}

void PharmacyWorkspace::keepFoundOrders(const Rows &rows)
{
    if (rows.isEmpty() || m_phase != ConnectionPhase::online)
        return;
    QSet<QString> loaded;
    loaded.reserve(m_orders.size());
    for (const QJsonObject &o : m_orders)
        loaded.insert(textOf(o, kId));
    for (const QJsonObject &row : rows) {
        const QString id = textOf(row, kId);
        if (!id.isEmpty() && !loaded.contains(id))
            m_foundOrderIds.insert(id);
    }
    m_orders = merge(m_orders, rows);
    _notify();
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
            co_await m_gateway->get(orderPath(orderId), m_pharmacyId);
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
