#pragma once

#include "rules/millis.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// What the finance screen shows of the workspace's finance map (the reply of "finance"),
// widget-free.
namespace selvaro::commerce {

// One line of a finance list: a title, an optional subtitle and the amount at its end.
struct FinanceLine {
    QString title;
    QString subtitle;
    QString trailing;
};

// The rows of one of the map's lists ("settlements", "returns", "payments"): the objects of
// its "rows"; a missing map or list gives none.
QList<QJsonObject> financeRows(const QJsonObject &finance, QStringView list);
// Whether "settlements" names a further page (only the latest 50 are shown then).
bool moreSettlements(const QJsonObject &finance);

// "commissionDebtMillis" as money, and the legacy balance (in dinars) as money.
QString commissionDueText(const QJsonObject &finance);
QString legacyBalanceText(const QJsonObject &finance);

FinanceLine settlementLine(const QJsonObject &row);
FinanceLine cashReturnLine(const QJsonObject &row);
FinanceLine paymentLine(const QJsonObject &row);

} // namespace selvaro::commerce
