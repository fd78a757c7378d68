#include "rules/catalog_record.h"

#include "common/arabic_count.h"
#include "common/json_fields.h"
#include "rules/inventory_record.h"
#include "rules/stock_pricing.h"

#include <QRegularExpression>

#include <cmath>

namespace selvaro::inventory {

using namespace Qt::Literals::StringLiterals;

namespace {

QString firstText(const QJsonObject &record, std::initializer_list<QLatin1StringView> keys)
{
    for (const auto key : keys) {
        const QString text = textOf(record.value(key)).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// A plain decimal as typed: ASCII digits with an optional point; signs only as "-" (so a
// negative reads, and is then refused by its range).
std::optional<double> plainDecimal(const QString &text)
{
    static const QRegularExpression plain(u"^-?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"_s);
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> plainWhole(const QString &text)
{
    static const QRegularExpression plain(u"^-?[0-9]+$"_s);
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

QString catalogName(const QJsonObject &record)
{
    const QString name = firstText(record, {"name"_L1, "medicineName"_L1, "brandName"_L1});
    return name.isEmpty() ? u"صنف"_s : name;
}

QString catalogEntryId(const QJsonObject &record)
{
    const QString id = textOf(record.value("id"_L1));
    return id.isEmpty() ? catalogName(record) : id;
}

QString catalogDetailLine(const QJsonObject &record)
{
    QStringList parts;
    for (const auto key : {"genericName"_L1, "scientificName"_L1, "strength"_L1, "dosageForm"_L1,
                           "packSize"_L1, "manufacturer"_L1, "category"_L1}) {
        const QString text = textOf(record.value(key)).trimmed();
        if (!text.isEmpty())
            parts << text;
    }
    return parts.join(u" • "_s);
}

QJsonObject displayRecord(const QJsonObject &record, const QString &photoUnderReview)
{
    QJsonObject display = record;
    if (!photoUnderReview.isEmpty())
        display.insert(u"imageUrl"_s, photoUnderReview);
    return display;
}

QJsonObject librarySeed(const QJsonObject &record, const QJsonObject &display)
{
    QJsonObject seed;
    const QString name = firstText(record, {"name"_L1, "medicineName"_L1, "brandName"_L1});
    seed.insert(u"medicineName"_s, name);
    for (const auto key : {"barcode"_L1, "category"_L1}) {
        if (record.contains(key))
            seed.insert(key, record.value(key));
    }
    for (const auto key : {"description"_L1, "strength"_L1, "dosageForm"_L1, "packSize"_L1,
                           "manufacturer"_L1, "productType"_L1, "imageUrl"_L1}) {
        const QJsonValue v = display.value(key);
        if (!v.isNull() && !v.isUndefined())
            seed.insert(key, v);
    }
    return seed;
}

bool isInPharmacyStock(const QString &name, const Records &inventory)
{
    const QString wanted = name.trimmed().toLower();
    if (wanted.isEmpty())
        return false;
    for (const QJsonObject &item : inventory) {
        const QString have = itemName(item).trimmed().toLower();
        if (!have.isEmpty() && wanted.contains(have))
            return true;
    }
    return false;
}

bool CatalogSelection::add(const QJsonObject &record)
{
    const QString id = catalogEntryId(record);
    if (m_records.contains(id))
        return true;
    if (size() >= kMaxBatch)
        return false;
    m_order << id;
    m_records.insert(id, record);
    return true;
}

void CatalogSelection::remove(const QString &id)
{
    if (m_records.remove(id) > 0)
        m_order.removeAll(id);
}

void CatalogSelection::clear()
{
    m_order.clear();
    m_records.clear();
}

Records CatalogSelection::records() const
{
    Records out;
    out.reserve(m_order.size());
    for (const QString &id : m_order)
        out << m_records.value(id);
    return out;
}

void CatalogSelection::addUnavailable(const Records &rows, const Records &inventory)
{
    for (const QJsonObject &row : rows) {
        if (size() >= kMaxBatch)
            return;
        const QString name = catalogName(row).trimmed().toLower();
        if (name.isEmpty() || !isInPharmacyStock(name, inventory))
            add(row);
    }
}

const QList<Choice> &librarySources()
{
    static const QList<Choice> list = {
        {u"unified"_s, u"الدليل الموحد: الموقع وRxNorm"_s},
        {u"medicines"_s, u"مكتبة الموقع"_s},
        {u"drugCatalog"_s, u"الدليل الدوائي"_s},
    };
    return list;
}

const QList<Choice> &libraryPacks()
{
    static const QList<Choice> list = {
        {QString(), u"كل الباقات"_s},
        {u"essential"_s, u"الأساسيات اليومية"_s},
        {u"chronic"_s, u"الأمراض المزمنة"_s},
        {u"respiratory_kids"_s, u"التنفس والأشربة"_s},
        {u"supplies_topical"_s, u"المستلزمات والموضعية"_s},
    };
    return list;
}

const QList<Choice> &libraryDosageForms()
{
    static const QList<Choice> list = {
        {QString(), u"كل الأشكال"_s},  {u"أقراص"_s, u"أقراص"_s},
        {u"كبسولات"_s, u"كبسولات"_s},  {u"شراب"_s, u"شراب"_s},
        {u"بخاخ"_s, u"بخاخ / قطرة"_s}, {u"حقن"_s, u"حقن / أمبول"_s},
        {u"كريم"_s, u"كريم / مرهم"_s}, {u"مستلزمات"_s, u"مستلزمات طبية"_s},
    };
    return list;
}

QString libraryEndpoint(const QString &source)
{
    return source == "unified"_L1 ? u"catalog"_s : u"library"_s;
}

QString libraryCountLine(const QString &source, const QJsonObject &answer, int rows, bool loading)
{
    if (source == "unified"_L1) {
        if (!answer.contains("count"_L1))
            return {};
        return u"دليل الأسماء: "_s + textOf(answer.value("count"_L1), u"0"_s) +
               u" نتيجة • RxNorm / NLM ودليل الموقع. راجع الشكل والتركيز والتوفر المحلي."_s;
    }
    if (loading)
        return {};
    if (source == "medicines"_L1)
        return u"مكتبة سلفارو والموقع المعتمدة: "_s + desk::counted(rows, desk::shownItemsNoun()) +
               u". اختر أي دواء لإضافته مباشرة إلى مخزونك."_s;
    return u"الدليل الدوائي (المواد العلمية والتركيزات): "_s +
           desk::counted(rows, desk::shownSubstancesNoun()) + u'.';
}

QString selectionText(int count)
{
    return u"تم تحديد "_s + desk::counted(count, desk::itemsNoun()) + u" (الحد الأقصى 50 للدفعة)"_s;
}

QString batchResultText(int added, int skipped)
{
    if (skipped > 0)
        return u"تمت إضافة "_s + desk::counted(added, desk::itemsNoun()) +
               u" إلى المخزون (تم تخطي "_s + desk::counted(skipped, desk::duplicatesNoun()) +
               u")."_s;
    return u"تمت إضافة "_s + desk::counted(added, desk::itemsNoun()) + u" إلى المخزون بنجاح."_s;
}

BatchEntry makeBatchEntry(const QJsonObject &record,
                          const QMap<QString, QString> &photosUnderReview,
                          const QString &defaultPrice, const QString &defaultQuantity)
{
    BatchEntry entry;
    entry.record = record;
    entry.name = catalogName(record);
    entry.id = catalogEntryId(record);
    const QJsonValue price = StockPricing::sellingPriceValue(record);
    const auto read = plainDecimal(textOf(price).trimmed());
    entry.price = read && *read > 0 ? textOf(price).trimmed() : defaultPrice;
    entry.quantity = defaultQuantity;
    entry.photo = photosUnderReview.value(entry.id);
    if (entry.photo.isEmpty())
        entry.photo = firstText(record, {"imageUrl"_L1});
    if (entry.photo.isEmpty())
        entry.photo = firstText(record, {"image"_L1});
    return entry;
}

void applyDefaultsToAll(QList<BatchEntry> &entries, const QString &defaultPrice,
                        const QString &defaultQuantity)
{
    const QString priceText = defaultPrice.trimmed();
    const QString quantityText = defaultQuantity.trimmed();
    const auto price = plainDecimal(priceText);
    const auto quantity = plainWhole(quantityText);
    for (BatchEntry &e : entries) {
        if (price && *price > 0)
            e.price = priceText;
        if (quantity && *quantity >= 0)
            e.quantity = quantityText;
    }
}

std::variant<QJsonArray, QString> batchItems(const QList<BatchEntry> &entries)
{
    QJsonArray items;
    for (const BatchEntry &e : entries) {
        const auto price = plainDecimal(e.price.trimmed());
        const auto quantity = plainWhole(e.quantity.trimmed());
        if (!price || *price <= 0 || !quantity || *quantity < 0)
            return u"تأكد من إدخال سعر (> 0) وكمية (>= 0) صحيحة للصنف: "_s + e.name;
        QJsonObject item;
        item.insert(u"medicineName"_s, e.name);
        item.insert(u"sellingPrice"_s, *price);
        item.insert(u"stock"_s, *quantity);
        for (const auto key : {"barcode"_L1, "category"_L1, "dosageForm"_L1, "strength"_L1,
                               "packSize"_L1, "manufacturer"_L1, "description"_L1}) {
            const QString text = textOf(e.record.value(key)).trimmed();
            if (!text.isEmpty())
                item.insert(key, text);
        }
        const QString type = textOf(e.record.value("productType"_L1));
        if (type == "cosmetics"_L1 || type == "mother_baby"_L1 || type == "medicine"_L1)
            item.insert(u"productType"_s, type);
        if (!e.photo.isEmpty())
            item.insert(u"imageUrl"_s, e.photo);
        items.append(item);
    }
    return items;
}

QString batchTitle(int count)
{
    return u"إضافة "_s + desk::counted(count, desk::itemsNoun()) + u" إلى المخزون"_s;
}

std::pair<int, int> batchCounts(const std::optional<QJsonObject> &lastResult, int handedOver)
{
    int added = handedOver;
    int skipped = 0;
    if (lastResult) {
        const QJsonValue a = lastResult->value("added"_L1);
        if (isInt(a))
            added = static_cast<int>(intOf(a));
        const QJsonValue s = lastResult->value("skipped"_L1);
        if (isInt(s))
            skipped = static_cast<int>(intOf(s));
    }
    return {added, skipped};
}

} // namespace selvaro::inventory
