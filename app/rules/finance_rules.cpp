/*
 * Reads the finance map defensively and words it for display: a value of the wrong JSON type
 * becomes an empty list, false or a zero amount instead of an error. Callers take row objects out
 * with financeRows and hand each one to the line builder that fits its list. The functions share
 * no state and can be called in any order.
 */
#include "rules/finance_rules.h"

#include "common/json_fields.h"

#include <QJsonArray>

namespace selvaro::commerce {

using namespace Qt::Literals::StringLiterals;

QList<QJsonObject> financeRows(const QJsonObject &finance, QStringView list)
{
    QList<QJsonObject> rows;
    const QJsonValue map = finance.value(list);
    if (!map.isObject())
        return rows;
    const QJsonValue entries = map.toObject().value(u"rows");
    if (!entries.isArray())
        return rows;
    for (const QJsonValue &entry : entries.toArray()) {
        // Entries that are not objects are skipped, so the result can be shorter than the array;
        // the order is kept.
        if (entry.isObject())
            rows.append(entry.toObject());
    }
    return rows;
}

bool moreSettlements(const QJsonObject &finance)
{
    const QJsonValue map = finance.value(u"settlements");
    if (!map.isObject())
        return false;
    const QJsonValue cursor = map.toObject().value(u"nextCursor");
    // A null, missing or empty cursor means there is no further page.
    return cursor.isString() && !cursor.toString().isEmpty();
}

QString commissionDueText(const QJsonObject &finance)
{
    return moneyText(millisOr0(finance, u"commissionDebtMillis"));
}

QString legacyBalanceText(const QJsonObject &finance)
{
    // This field is in dinars while moneyText is given millis, so it is converted first; a value
    // that cannot be converted shows as a zero amount.
    return moneyText(dinarsToMillis(finance.value(u"legacyCommissionDebt")).value_or(0));
}

FinanceLine settlementLine(const QJsonObject &row)
{
    return {u"طلب "_s + textOf(row, u"orderId"_s),
            u"المبيعات "_s + moneyText(millisOr0(row, u"totalMillis")) + u" • المرتجعات "_s +
                moneyText(millisOr0(row, u"returnedMillis")),
            u"العمولة "_s + moneyText(millisOr0(row, u"commissionMillis"))};
}

FinanceLine cashReturnLine(const QJsonObject &row)
{
    return {u"طلب "_s + textOf(row, u"orderId"_s),
            u"مرجع رد النقد: "_s + textOf(row, u"receiptReference"_s),
            moneyText(millisOr0(row, u"returnMillis"))};
}

FinanceLine paymentLine(const QJsonObject &row)
{
    // The subtitle stays empty.
    return {textOf(row, u"reference"_s), {}, moneyText(millisOr0(row, u"amountMillis"))};
}

} // namespace selvaro::commerce
