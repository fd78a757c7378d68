#include "rules/stock_pricing.h"

#include "common/json_fields.h"

namespace selvaro::inventory {

using namespace Qt::Literals::StringLiterals;

namespace {

// A "YYYY-MM-DD" text of the record that lies before today; empty or non-text is no limit.
bool endedBefore(const QJsonValue &value, const QString &today)
{
    const QString text = stringOf(value).trimmed();
    return !text.isEmpty() && text < today;
}

} // namespace

QJsonValue StockPricing::sellingPriceValue(const QJsonObject &item)
{
    const QJsonValue selling = item.value(u"sellingPrice"_s);
    if (!selling.isUndefined() && !selling.isNull())
        return selling;
    return item.value(u"price"_s);
}

std::optional<double> StockPricing::sellingPrice(const QJsonObject &item)
{
    return numberIn(sellingPriceValue(item));
}

StockPricing::StockPricing(const QJsonObject &item, const QDate &today)
    : m_selling(sellingPrice(item))
{
    if (!m_selling || !isTrue(item, u"hasOffer"_s))
        return;
    const QJsonValue offer = item.value(u"offerPrice"_s);
    if (!offer.isDouble())
        return;
    const double price = offer.toDouble();
    if (price <= 0 || price >= *m_selling)
        return;
    const QString day = today.toString(u"yyyy-MM-dd"_s);
    if (endedBefore(item.value(u"offerEndDate"_s), day) ||
        endedBefore(item.value(u"expiryDate"_s), day))
        return;
    m_offer = price;
}

double StockPricing::unitPrice() const
{
    return m_offer.value_or(m_selling.value_or(0.0));
}

} // namespace selvaro::inventory
