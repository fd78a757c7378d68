#include "rules/quote_rules.h"

#include "common/json_fields.h"
#include "rules/inventory_record.h"
#include "rules/millis.h"
#include "rules/order_format.h"
#include "rules/stock_pricing.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;

const QString kEnterNameMessage = u"أدخل الاسم"_s;
const QString kValidQuantityMessage = u"كمية صحيحة"_s;
const QString kEnterPriceMessage = u"أدخل السعر"_s;

QList<QJsonObject> quoteSeeds(const QJsonObject &order)
{
    QList<QJsonObject> seeds;
    const QJsonArray items = order.value(u"items"_s).toArray();
    if (!items.isEmpty()) {
        // Entries that are not objects still make a line: the pharmacist sees it and fills it.
        for (const QJsonValue &item : items)
            seeds.append(item.toObject());
        return seeds;
    }
    const QJsonObject analysis = order.value(u"prescriptionAi"_s).toObject();
    const QString status = stringOf(analysis, u"status"_s);
    if (status != u"readable" && status != u"needs_review")
        return seeds;
    for (const QJsonValue &entry : analysis.value(u"items"_s).toArray()) {
        if (!entry.isObject())
            continue;
        const QJsonObject medicine = entry.toObject();
        const QString name = textOf(medicine, u"name"_s).trimmed();
        if (name.isEmpty())
            continue;
        const QString strength = textOf(medicine, u"strength"_s).trimmed();
        seeds.append(
            {{u"name"_s, strength.isEmpty() ? name : name + u' ' + strength}, {u"quantity"_s, 1}});
    }
    return seeds;
}

bool stockOffered(const QJsonObject &item)
{
    return item.value(u"isActive"_s) != QJsonValue(false);
}

QList<QJsonObject> offeredStock(const QList<QJsonObject> &rows)
{
    QList<QJsonObject> offered;
    for (const QJsonObject &item : rows) {
        // A row that cannot be linked (no id) is not offered.
        if (stockOffered(item) && !inventory::itemId(item).isEmpty())
            offered.append(item);
    }
    return offered;
}

double stockUnitPrice(const QJsonObject &item, const QDate &today)
{
    return inventory::StockPricing(item, today).unitPrice();
}

namespace {

// A strength: digits (with a decimal mark), blanks, then a unit, optionally "/" and more.
const QRegularExpression &strengthPattern()
{
    static const QRegularExpression pattern(
        uR"((?<![\p{L}\d])\d+(?:[.,٫]\d+)?\s*(?:mg|mcg|µg|ug|g|ml|l|iu|u|%|ملغ|مغ|مجم|ملجم|مل|غ|جم)(?:\s*/\s*\d*(?:[.,٫]\d+)?\s*(?:mg|mcg|g|ml|l|مل|ملغ))?(?![\p{L}\d]))"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QString normalizedStrength(const QString &strength)
{
    QString out;
    for (const QChar c : strength) {
        if (!c.isSpace())
            out.append(c.toLower());
    }
    return out;
}

} // namespace

QString lineStrength(const QString &lineName)
{
    const QString name = digits(lineName);
    const auto match = strengthPattern().match(name);
    return match.hasMatch() ? match.captured(0).trimmed() : QString();
}

QString nameWithoutStrength(const QString &lineName)
{
    QString name = digits(lineName);
    name.remove(strengthPattern());
    return name.simplified();
}

QString linkedLineName(const QString &lineName, const QJsonObject &item)
{
    const QString name = inventory::itemName(item).trimmed();
    const QString itemStrength = textOf(item, u"strength"_s).trimmed();
    const QString strength = itemStrength.isEmpty() ? lineStrength(lineName) : itemStrength;
    if (strength.isEmpty())
        return name;
    // A name that already says its strength is left as it is.
    if (normalizedStrength(name).contains(normalizedStrength(strength)))
        return name;
    return name + u' ' + strength;
}

StockChoiceView stockChoiceView(const QJsonObject &item, const QDate &today)
{
    StockChoiceView view;
    view.title = linkedLineName({}, item);
    QStringList details;
    for (const QString &key : {u"dosageForm"_s, u"packSize"_s}) {
        const QString text = textOf(item, key).trimmed();
        if (!text.isEmpty())
            details.append(text);
    }
    const QString expiry = textOf(item, u"expiryDate"_s).trimmed();
    if (!expiry.isEmpty())
        details.append(u"ينتهي "_s + leftToRight(recordDate(expiry)));
    view.details = details.join(u" • "_s);
    view.stockAndPrice = u"المتاح: "_s + textOf(item, u"stock"_s) + u" • "_s +
                         money(stockUnitPrice(item, today));
    return view;
}

QString numberText(double value)
{
    return textOf(QJsonValue(value));
}

QList<QuoteLine> openingQuoteLines(const QJsonObject &order, const QList<QJsonObject> &inventory,
                                   const QDate &today)
{
    auto present = [](const QJsonObject &o, const QString &key) {
        const QJsonValue v = o.value(key);
        return !v.isUndefined() && !v.isNull();
    };
    QList<QuoteLine> lines;
    for (const QJsonObject &seed : quoteSeeds(order)) {
        QuoteLine line;
        line.name =
            present(seed, u"name"_s) ? textOf(seed, u"name"_s) : textOf(seed, u"medicineName"_s);
        line.quantity = present(seed, u"quantity"_s) ? textOf(seed, u"quantity"_s) : u"1"_s;
        line.price = textOf(seed, u"price"_s);
        const QString link = textOf(seed, u"inventoryId"_s);
        if (!link.isEmpty())
            line.stockLink = link;
        lines.append(line);
    }
    for (QuoteLine &line : lines) {
        if (line.stockLink)
            continue;
        const QString wanted = line.name.trimmed().toLower();
        const QJsonObject *match = nullptr;
        int matches = 0;
        for (const QJsonObject &item : inventory) {
            if (!stockOffered(item) || inventory::itemName(item).trimmed().toLower() != wanted)
                continue;
            match = &item;
            ++matches;
        }
        const QString id = match ? textOf(*match, u"id"_s) : QString();
        if (matches != 1 || id.isEmpty())
            continue;
        line.stockLink = id;
        if (line.price.isEmpty())
            line.price = numberText(stockUnitPrice(*match, today));
    }
    return lines;
}

std::optional<qint64> quoteQuantity(const QString &text)
{
    static const QRegularExpression whole(u"^[0-9]{1,9}$"_s);
    const QString ascii = digits(text);
    if (!whole.match(ascii).hasMatch())
        return std::nullopt;
    const qint64 quantity = ascii.toLongLong();
    if (quantity <= 0)
        return std::nullopt;
    return quantity;
}

std::optional<double> quotePrice(const QString &text)
{
    static const QRegularExpression decimal(u"^([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"_s);
    const QString ascii = digits(text);
    if (ascii.size() > 32 || !decimal.match(ascii).hasMatch())
        return std::nullopt;
    const double price = ascii.toDouble();
    if (!std::isfinite(price) || price <= 0)
        return std::nullopt;
    return price;
}

QuoteLineErrors checkQuoteLine(const QuoteLine &line)
{
    QuoteLineErrors errors;
    if (line.name.trimmed().isEmpty())
        errors.name = kEnterNameMessage;
    if (!quoteQuantity(line.quantity))
        errors.quantity = kValidQuantityMessage;
    if (!quotePrice(line.price))
        errors.price = kEnterPriceMessage;
    return errors;
}

QuoteTotal quoteTotal(const QList<QuoteLine> &lines)
{
    QuoteTotal total;
    for (const QuoteLine &line : lines) {
        const auto quantity = quoteQuantity(line.quantity);
        const auto unit = quotePrice(line.price)
                              ? commerce::dinarsToMillis(QJsonValue(digits(line.price)))
                              : std::nullopt;
        // A product beyond any amount of money is no price the pharmacist meant.
        if (!quantity || !unit || *unit > (commerce::kMaxMillis - total.millis) / *quantity) {
            ++total.unpriced;
            continue;
        }
        total.millis += *unit * *quantity;
    }
    return total;
}

QString quoteTotalText(const QuoteTotal &total)
{
    QString text = u"إجمالي العرض: "_s + commerce::moneyText(total.millis);
    if (total.unpriced > 0)
        text += u" • أصناف دون سعر أو كمية صحيحة: "_s + QString::number(total.unpriced);
    return text;
}

std::optional<QJsonObject> quotePayload(const QString &orderId, const QList<QuoteLine> &lines)
{
    if (lines.isEmpty())
        return std::nullopt;
    QJsonArray items;
    for (const QuoteLine &line : lines) {
        const auto quantity = quoteQuantity(line.quantity);
        const auto price = quotePrice(line.price);
        if (line.name.trimmed().isEmpty() || !quantity || !price)
            return std::nullopt;
        items.append(QJsonObject{
            {u"name"_s, line.name.trimmed()},
            {u"quantity"_s, *quantity},
            {u"price"_s, *price},
            {u"inventoryId"_s, line.stockLink ? QJsonValue(*line.stockLink) : QJsonValue()}});
    }
    return QJsonObject{{u"orderId"_s, orderId}, {u"items"_s, items}};
}

} // namespace selvaro::desk
