#include "rules/order_action_rules.h"

#include "common/json_fields.h"
#include "rules/order_format.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;

const QString kWriteReasonMessage = u"اكتب السبب"_s;
const QString kReportDetailsMessage = u"اكتب تفاصيل واضحة من 10 أحرف على الأقل"_s;
const QString kPickupCodeMessage = u"أدخل رمز المريض من 4 أرقام"_s;
const QString kRemainingQuantityMessage = u"راجع الكمية المتبقية"_s;
const QString kReturnReasonMessage = u"أدخل سبب الاسترجاع"_s;
const QString kRejectReasonMessage = u"أدخل سبب رفض الاسترجاع"_s;
const QString kReferenceMessage = u"أدخل المرجع"_s;
const QString kReturnCodeMessage = u"أدخل رمزًا من 6 أرقام"_s;

const QList<Choice> &paymentChannels()
{
    static const QList<Choice> channels{{u"cash"_s, u"نقدًا"_s},
                                        {u"card"_s, u"بطاقة"_s},
                                        {u"bank_transfer"_s, u"تحويل"_s},
                                        {u"other"_s, u"وسيلة أخرى"_s}};
    return channels;
}

const QList<Choice> &reportCategories()
{
    static const QList<Choice> categories{
        {u"fraud"_s, u"اشتباه غش"_s},       {u"payment"_s, u"دفع"_s},
        {u"medicine"_s, u"سلامة دواء"_s},   {u"conduct"_s, u"سلوك"_s},
        {u"technical"_s, u"مشكلة تقنية"_s}, {u"other"_s, u"سبب آخر"_s}};
    return categories;
}

std::optional<QString> codeOf(const QString &text, int length)
{
    const QString ascii = digits(text);
    if (ascii.size() != length)
        return std::nullopt;
    for (QChar c : ascii) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    return ascii;
}

std::optional<qint64> returnQuantity(const QString &text, qint64 maximum)
{
    static const QRegularExpression whole(u"^[0-9]{1,9}$"_s);
    const QString ascii = digits(text);
    if (!whole.match(ascii).hasMatch())
        return std::nullopt;
    const qint64 quantity = ascii.toLongLong();
    if (quantity > maximum)
        return std::nullopt;
    return quantity;
}

bool cancelReasonValid(const QString &text)
{
    return text.trimmed().size() > 2;
}

bool reportDetailsValid(const QString &text)
{
    return text.trimmed().size() >= 10;
}

bool returnReasonValid(const QString &text)
{
    return text.trimmed().size() >= 2;
}

ReturnMode returnMode(const QJsonObject &freshOrder)
{
    const QJsonValue request = freshOrder.value(u"activeReturnRequest"_s);
    if (!request.isObject())
        return ReturnMode::create;
    const QString status = textOf(request.toObject(), u"status"_s);
    if (status == u"approved")
        return ReturnMode::refund;
    if (status == u"pending")
        return ReturnMode::review;
    return ReturnMode::showOnly;
}

QList<ReturnLine> returnLines(const QJsonObject &freshOrder)
{
    const QJsonObject returned =
        freshOrder.value(u"settlement"_s).toObject().value(u"returnedQuantities"_s).toObject();
    QList<ReturnLine> lines;
    for (const QJsonValue &entry : freshOrder.value(u"items"_s).toArray()) {
        if (!entry.isObject())
            continue;
        const QJsonObject item = entry.toObject();
        ReturnLine line;
        line.lineId = textOf(item, u"lineId"_s);
        const QJsonValue name = item.value(u"name"_s);
        line.name =
            name.isUndefined() || name.isNull() ? textOf(item, u"medicineName"_s) : textOf(name);
        if (!line.lineId.isEmpty()) {
            const double quantity = std::floor(numberOf(item, u"quantity"_s));
            const double already = std::floor(numberOf(returned, line.lineId));
            line.remaining = static_cast<qint64>(std::clamp(quantity - already, 0.0, 1e9));
        }
        lines.append(line);
    }
    return lines;
}

QJsonArray requestedItems(const QJsonObject &request)
{
    QJsonArray items;
    for (const QJsonValue &entry : request.value(u"items"_s).toArray()) {
        const QJsonObject item = entry.toObject();
        items.append(QJsonObject{{u"lineId"_s, item.value(u"lineId"_s)},
                                 {u"quantity"_s, item.value(u"quantity"_s)}});
    }
    return items;
}

} // namespace selvaro::desk
