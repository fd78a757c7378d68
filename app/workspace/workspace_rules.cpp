#include "workspace/pharmacy_workspace.h"

#include "common/json_fields.h"
#include "workspace/workspace_internal.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace selvaro::workspace {

using namespace internal;
using api::ApiFailure;
using api::EventRecord;
using api::EventSubscription;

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

} // namespace selvaro::workspace
