#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The quote's widget-free rules: the lines an order opens with, the automatic link to stock,
// the price of a stock item today, and the checks of the typed fields.
namespace selvaro::desk {

// At most this many lines can be added; lines seeded from an order are never cut.
inline constexpr int kMaxQuoteLines = 20;

// One row of the quote as typed: texts as shown, and the linked stock item's id.
struct QuoteLine {
    QString name;
    QString quantity;
    QString price;
    std::optional<QString> stockLink;

    bool operator==(const QuoteLine &) const = default;
};

// The order's lines when it has any; else the readable medicines of its prescription's
// analysis ("name strength", quantity 1, no price); else none.
QList<QJsonObject> quoteSeeds(const QJsonObject &order);

// Only the literal false takes an item out of the quote.
bool stockOffered(const QJsonObject &item);
// The stock rows a line can link to: offered (stockOffered) and with an id, in their order.
QList<QJsonObject> offeredStock(const QList<QJsonObject> &rows);
// The item's unit price on `today` (inventory::StockPricing): the offer price while the offer
// is in force, else the selling price, else 0.
double stockUnitPrice(const QJsonObject &item, const QDate &today);
// The strength written in a line's name: a number and its unit ("20 mg", "500mg",
// "5mg/5ml", "1 %"), as written; empty when the name names none.
QString lineStrength(const QString &lineName);
// The line's name without its strength: what the stock chooser asks again when the whole
// line finds nothing (stock items often keep the strength apart from the name).
QString nameWithoutStrength(const QString &lineName);
// The name a line takes when linked to a stock item: the item's name with the item's strength,
// or, when the item carries none, with the strength the line named, so "Nexium Plus 20 mg"
// linked to "Nexium Plus" stays "Nexium Plus 20 mg".
QString linkedLineName(const QString &lineName, const QJsonObject &item);
// One row of the stock chooser: the name with its strength, then form, pack, expiry, stock
// and price, the parts the item has.
struct StockChoiceView {
    QString title;
    QString details;       // "أقراص • 14 قرص • ينتهي 2027-03-31"
    QString stockAndPrice; // "المتاح: 12 • 8.500 د.ل"
};
StockChoiceView stockChoiceView(const QJsonObject &item, const QDate &today);
// A number as the pharmacist would type it: 10, 12.5.
QString numberText(double value);

// The lines the dialog opens with: one per seed, each linked to the one active stock item of
// the same name (trimmed, case-folded) and priced from it when its price was empty.
QList<QuoteLine> openingQuoteLines(const QJsonObject &order, const QList<QJsonObject> &inventory,
                                   const QDate &today);

// Field checks, after the text passed through digits(); none when invalid.
std::optional<qint64> quoteQuantity(const QString &text);
std::optional<double> quotePrice(const QString &text);

extern const QString kEnterNameMessage;     // "أدخل الاسم"
extern const QString kValidQuantityMessage; // "كمية صحيحة"
extern const QString kEnterPriceMessage;    // "أدخل السعر"

// The message under each field of a line, empty where the field is valid.
struct QuoteLineErrors {
    QString name, quantity, price;
    bool any() const { return !name.isEmpty() || !quantity.isEmpty() || !price.isEmpty(); }
};
QuoteLineErrors checkQuoteLine(const QuoteLine &line);

// The running total of the lines as typed, in thousandths of a dinar: quantity times unit
// price for every line whose both fields are valid; the others are counted as unpriced.
struct QuoteTotal {
    qint64 millis = 0;
    int unpriced = 0;
    bool operator==(const QuoteTotal &) const = default;
};
QuoteTotal quoteTotal(const QList<QuoteLine> &lines);
// "إجمالي العرض: 12.500 د.ل", with the count of lines still without a valid price or quantity.
QString quoteTotalText(const QuoteTotal &total);

// The "quote" body: the order's id and one entry per line, or none when a line is invalid
// or there are no lines.
std::optional<QJsonObject> quotePayload(const QString &orderId, const QList<QuoteLine> &lines);

} // namespace selvaro::desk
