#pragma once

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace selvaro::inventory {

// The price of a stock item, the one rule every screen and printed document follows (the stock
// list, the stock editor, the quote dialog, the reports, the offers and the printed stock
// report).
//
// The selling price is "sellingPrice", else "price" (null counts as absent). "sellingPrice" is
// the key the stock editor writes and the one the back end checks an offer against; the back
// end mirrors it into "price", so a record that carries only one of them is read from that one.
// Either is read as a JSON number or as text that reads as one ("7.250").
//
// The offer is in force on `today` (the business day, Libya time) when "hasOffer" is the JSON
// true, "offerPrice" is a JSON number above 0 and below the selling price, and neither
// "offerEndDate" nor "expiryDate" is a "YYYY-MM-DD" text before today (empty, absent or
// non-text means no limit).
class StockPricing
{
public:
    // The stored selling price as sent: "sellingPrice", else "price"; undefined when neither.
    static QJsonValue sellingPriceValue(const QJsonObject &item);
    // The selling price as a number; none when absent or unreadable.
    static std::optional<double> sellingPrice(const QJsonObject &item);

    StockPricing(const QJsonObject &item, const QDate &today);

    bool offerInForce() const { return m_offer.has_value(); }
    // The offer price while the offer is in force, else the selling price, else 0.
    double unitPrice() const;

private:
    std::optional<double> m_selling;
    std::optional<double> m_offer;
};

} // namespace selvaro::inventory
