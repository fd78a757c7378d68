#include "rules/inventory_record.h"

#include "common/json_fields.h"
#include "rules/order_format.h"
#include "rules/stock_pricing.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace selvaro::inventory {

using namespace Qt::Literals::StringLiterals;

namespace {

QString trimmed(const EditorFields &fields, const QString &key)
{
    return fields.value(key).trimmed();
}

} // namespace

const QStringList &productTypes()
{
    static const QStringList types{QString::fromUtf16(kMedicine), QString::fromUtf16(kCosmetics),
                                   QString::fromUtf16(kMotherBaby)};
    return types;
}

QString productTypeLabel(const QString &type)
{
    if (type == kCosmetics)
        return u"الكوزماتيك والعناية بالبشرة"_s;
    if (type == kMotherBaby)
        return u"رعاية الأم والطفل"_s;
    return u"أدوية ومستلزمات"_s;
}

QString productTypeOf(const QJsonObject &item)
{
    const QString type = textOf(item, u"productType"_s);
    return productTypes().contains(type) ? type : QString::fromUtf16(kMedicine);
}

QString itemId(const QJsonObject &item)
{
    return textOf(item, u"id"_s);
}

QString itemName(const QJsonObject &item)
{
    const QJsonValue name = item.value(u"medicineName"_s);
    if (!name.isUndefined() && !name.isNull())
        return textOf(name);
    return textOf(item, u"name"_s);
}

QString itemNameOr(const QJsonObject &item, const QString &fallback)
{
    const QString name = itemName(item);
    return name.isEmpty() ? fallback : name;
}

qint64 itemStock(const QJsonObject &item)
{
    return intOf(item, u"stock"_s, 0);
}

qint64 lowStockAlert(const QJsonObject &item)
{
    return intOf(item, u"lowStockAlert"_s, 5);
}

QStringList itemDetailParts(const QJsonObject &item)
{
    QStringList parts;
    for (const QString &key : {u"dosageForm"_s, u"strength"_s, u"barcode"_s}) {
        const QString value = textOf(item, key).trimmed();
        if (!value.isEmpty())
            parts << value;
    }
    return parts;
}

QString itemDetails(const QJsonObject &item)
{
    return itemDetailParts(item).join(u" • "_s);
}

bool isLibraryPhotoUrl(const QString &address)
{
    return address.contains(QString::fromUtf16(kLibraryPhotoPath));
}

// ---- checks ----

std::optional<qint64> readWhole(const QString &text)
{
    bool ok = false;
    const qint64 value = desk::digits(text).trimmed().toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<double> readDecimal(const QString &text)
{
    const QString normal = desk::digits(text).trimmed();
    if (normal.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = normal.toDouble(&ok);
    // "inf" and "nan" read as numbers but are no quantity or price.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<QString> nameError(const QString &text)
{
    if (text.trimmed().size() >= 2)
        return std::nullopt;
    return u"أدخل اسمًا صحيحًا"_s;
}

std::optional<QString> wholeQuantityError(const QString &text)
{
    if (readWhole(text).value_or(-1) >= 0)
        return std::nullopt;
    return u"كمية صحيحة غير سالبة"_s;
}

std::optional<QString> wholeThresholdError(const QString &text)
{
    if (readWhole(text).value_or(-1) >= 0)
        return std::nullopt;
    return u"كمية صحيحة"_s;
}

std::optional<QString> positivePriceError(const QString &text)
{
    if (readDecimal(text).value_or(0) > 0)
        return std::nullopt;
    return u"سعر موجب"_s;
}

std::optional<QString> offerPriceError(const QString &offer, const QString &price)
{
    const double o = readDecimal(offer).value_or(0);
    const double p = readDecimal(price).value_or(0);
    if (o > 0 && o < p)
        return std::nullopt;
    return u"أقل من السعر الأصلي وأكبر من صفر"_s;
}

std::optional<QString> nonnegative(const QString &text)
{
    if (text.trimmed().isEmpty() || readDecimal(text).value_or(-1) >= 0)
        return std::nullopt;
    return u"قيمة غير سالبة"_s;
}

std::optional<QString> dateError(const QString &text)
{
    const QString normal = desk::digits(text).trimmed();
    if (normal.isEmpty())
        return std::nullopt;
    static const QRegularExpression shape(u"^[0-9]{4}-[0-9]{2}-[0-9]{2}$"_s);
    if (shape.match(normal).hasMatch()) {
        const QDate date = QDate::fromString(normal, u"yyyy-MM-dd"_s);
        if (date.isValid() && date.toString(u"yyyy-MM-dd"_s) == normal)
            return std::nullopt;
    }
    return u"تاريخ صحيح YYYY-MM-DD"_s;
}

std::optional<QString> addressError(const QString &text)
{
    const QString address = text.trimmed();
    if (address.isEmpty())
        return std::nullopt;
    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && url.scheme() == u"https" && !url.host().isEmpty() &&
        url.userInfo().isEmpty())
        return std::nullopt;
    return u"رابط HTTPS صحيح"_s;
}

// ---- the editor ----

const QStringList &editorKeys()
{
    static const QStringList keys{
        u"medicineName"_s,  u"barcode"_s,     u"stock"_s,       u"price"_s,
        u"expiryDate"_s,    u"category"_s,    u"costPrice"_s,   u"dailySalesRate"_s,
        u"lowStockAlert"_s, u"description"_s, u"imageUrl"_s,    u"batchNumber"_s,
        u"strength"_s,      u"dosageForm"_s,  u"packSize"_s,    u"manufacturer"_s,
        u"offerPrice"_s,    u"offerLabel"_s,  u"offerEndDate"_s};
    return keys;
}

const QStringList &identityKeys()
{
    static const QStringList keys{u"medicineName"_s, u"barcode"_s,  u"strength"_s,
                                  u"dosageForm"_s,   u"packSize"_s, u"manufacturer"_s};
    return keys;
}

int fieldLimit(const QString &key)
{
    static const QMap<QString, int> limits{
        {u"medicineName"_s, 120}, {u"barcode"_s, 80},       {u"strength"_s, 120},
        {u"dosageForm"_s, 120},   {u"packSize"_s, 120},     {u"manufacturer"_s, 120},
        {u"category"_s, 80},      {u"description"_s, 2000}, {u"imageUrl"_s, 2048},
        {u"batchNumber"_s, 80},   {u"offerLabel"_s, 120}};
    return limits.value(key, 0);
}

EditorFields editorInitialFields(const QJsonObject &source)
{
    EditorFields fields;
    for (const QString &key : editorKeys())
        fields.insert(key, textOf(source, key));
    fields[u"medicineName"_s] = itemName(source);
    fields[u"price"_s] = textOf(StockPricing::sellingPriceValue(source));
    const QJsonValue rate = source.value(u"dailySalesRate"_s);
    fields[u"dailySalesRate"_s] =
        textOf(!rate.isUndefined() && !rate.isNull() ? rate : source.value(u"salesRate"_s));
    const auto withDefault = [&](const QString &key, const QString &fallback) {
        const QJsonValue value = source.value(key);
        if (value.isUndefined() || value.isNull())
            fields[key] = fallback;
    };
    withDefault(u"stock"_s, u"0"_s);
    withDefault(u"lowStockAlert"_s, u"5"_s);
    return fields;
}

QString editorInitialType(const QJsonObject &source)
{
    return productTypeOf(source);
}

QMap<QString, QString> editorErrors(const EditorFields &fields, bool offer)
{
    QMap<QString, QString> errors;
    const auto check = [&](const QString &key, const std::optional<QString> &error) {
        if (error)
            errors.insert(key, *error);
    };
    check(u"medicineName"_s, nameError(fields.value(u"medicineName"_s)));
    check(u"stock"_s, wholeQuantityError(fields.value(u"stock"_s)));
    check(u"price"_s, positivePriceError(fields.value(u"price"_s)));
    check(u"imageUrl"_s, addressError(fields.value(u"imageUrl"_s)));
    check(u"expiryDate"_s, dateError(fields.value(u"expiryDate"_s)));
    check(u"costPrice"_s, nonnegative(fields.value(u"costPrice"_s)));
    check(u"dailySalesRate"_s, nonnegative(fields.value(u"dailySalesRate"_s)));
    check(u"lowStockAlert"_s, wholeThresholdError(fields.value(u"lowStockAlert"_s)));
    if (offer) {
        check(u"offerPrice"_s,
              offerPriceError(fields.value(u"offerPrice"_s), fields.value(u"price"_s)));
        check(u"offerEndDate"_s, dateError(fields.value(u"offerEndDate"_s)));
    }
    return errors;
}

QJsonObject stockPayload(const EditorFields &fields, const QString &type, bool offer,
                         const std::optional<QJsonObject> &row)
{
    QJsonObject payload;
    payload[u"medicineName"_s] = trimmed(fields, u"medicineName"_s);
    payload[u"barcode"_s] = trimmed(fields, u"barcode"_s);
    payload[u"stock"_s] = readWhole(fields.value(u"stock"_s)).value_or(0);
    payload[u"sellingPrice"_s] = readDecimal(fields.value(u"price"_s)).value_or(0);
    payload[u"productType"_s] = type;
    const QString category = trimmed(fields, u"category"_s);
    payload[u"category"_s] = category.isEmpty() ? productTypeLabel(type) : category;
    const auto rate = readDecimal(fields.value(u"dailySalesRate"_s));
    payload[u"dailySalesRate"_s] = rate ? QJsonValue(*rate) : QJsonValue(QJsonValue::Null);
    payload[u"lowStockAlert"_s] = readWhole(fields.value(u"lowStockAlert"_s)).value_or(5);
    payload[u"hasOffer"_s] = offer;
    if (offer)
        payload[u"offerPrice"_s] = readDecimal(fields.value(u"offerPrice"_s)).value_or(0);
    for (const QString &key :
         {u"expiryDate"_s, u"description"_s, u"imageUrl"_s, u"batchNumber"_s, u"strength"_s,
          u"dosageForm"_s, u"packSize"_s, u"manufacturer"_s, u"offerLabel"_s, u"offerEndDate"_s})
        payload[key] = trimmed(fields, key);
    if (const auto cost = readDecimal(fields.value(u"costPrice"_s)))
        payload[u"costPrice"_s] = *cost;
    if (row) {
        payload[u"inventoryId"_s] = row->value(u"id"_s);
        const QJsonValue version = row->value(u"updateVersion"_s);
        payload[u"expectedUpdateVersion"_s] =
            version.isUndefined() ? QJsonValue(QJsonValue::Null) : version;
    }
    return payload;
}

QMap<QString, QString> sharedImageQuery(const EditorFields &fields, const QString &type)
{
    QMap<QString, QString> query;
    query.insert(u"productType"_s, type);
    for (const QString &key : identityKeys())
        query.insert(key, trimmed(fields, key));
    return query;
}

bool isIdentified(const QMap<QString, QString> &query)
{
    if (query.value(u"medicineName"_s).size() < 2)
        return false;
    if (!query.value(u"barcode"_s).isEmpty())
        return true;
    for (const QString &key : {u"strength"_s, u"dosageForm"_s, u"packSize"_s, u"manufacturer"_s}) {
        if (query.value(key).isEmpty())
            return false;
    }
    return true;
}

// ---- shared library outcomes ----

QString editorShareStatusText(const QString &status)
{
    if (status == u"needs_identity")
        return u"استكمل الباركود أو تفاصيل العبوة واحفظ المنتج أولًا."_s;
    if (status == u"already_available")
        return u"توجد صورة معتمدة لهذا المنتج بالفعل."_s;
    if (status == u"rejected")
        return u"رُفضت الصورة السابقة؛ اختر صورة مختلفة للمراجعة."_s;
    return u"تم تسجيل الصورة للمراجعة؛ تصبح مشتركة بعد اعتماد المدير."_s;
}

QString photoProposalStatusText(const QString &status)
{
    if (status == u"needs_identity")
        return u"استكمل الباركود أو تفاصيل العبوة واحفظ المنتج أولًا."_s;
    if (status == u"already_available")
        return u"توجد صورة معتمدة لهذا الدواء بالفعل."_s;
    if (status == u"rejected")
        return u"رُفضت الصورة السابقة؛ اختر صورة مختلفة للمراجعة."_s;
    if (status == u"already_submitted")
        return u"تم إرسال هذه الصورة للمراجعة مسبقًا."_s;
    return u"تم إرسال الصورة للمراجعة لاعتمادها في مكتبة سلفارو المشتركة."_s;
}

// ---- reads ----

QList<QJsonObject> replyRows(const QJsonObject &reply)
{
    QList<QJsonObject> rows;
    const QJsonArray array = reply.value(u"rows"_s).toArray();
    rows.reserve(array.size());
    for (const QJsonValue &row : array) {
        if (row.isObject())
            rows.append(row.toObject());
    }
    return rows;
}

} // namespace selvaro::inventory
