#include "workspace/inventory_search.h"

#include "rules/inventory_record.h"

using namespace Qt::StringLiterals;

namespace selvaro::inventory {

QCoro::Task<QList<QJsonObject>> searchInventory(api::PharmacyGateway &gateway, QString pharmacyId,
                                                QString text)
{
    const QString path = u"inventory-search"_s;
    const api::Query query{{u"q"_s, text.trimmed()}};
    const QJsonObject reply = co_await gateway.get(path, pharmacyId, query);
    co_return replyRows(reply);
}

} // namespace selvaro::inventory
