#pragma once

#include "api/pharmacy_gateway.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace selvaro::inventory {

// "inventory-search" for the pharmacy with {"q": trimmed text}: the matching records (read
// with replyRows, rules/inventory_record.h). Failures propagate as the gateway's ApiFailure.
QCoro::Task<QList<QJsonObject>> searchInventory(api::PharmacyGateway &gateway, QString pharmacyId,
                                                QString text);

} // namespace selvaro::inventory
