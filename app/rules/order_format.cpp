#include "rules/order_format.h"

#include "common/arabic_count.h"
#include "common/json_fields.h"

#include <cmath>

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kMaxElapsedMinutes = 52'560'000; // one hundred 365-day years

} // namespace

QString money(double value)
{
    if (!std::isfinite(value))
        value = 0;
    QString text = QString::number(value, 'f', 3);
    if (text == u"-0.000")
        text = u"0.000"_s;
    return text + u" د.ل"_s;
}

QString money(const QJsonValue &value)
{
    return money(numberOf(value));
}

QString digits(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
    }
    out.replace(QChar(0x066B), u'.');
    return out;
}

QString leftToRight(const QString &text)
{
    return text.isEmpty() ? text : QChar(0x2066) + text + QChar(0x2069);
}

QString isolated(const QString &text)
{
    return text.isEmpty() ? text : QChar(0x2068) + text + QChar(0x2069);
}

std::optional<QDateTime> parseTimestamp(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QString recordDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QDate day = QDate::fromString(trimmed, Qt::ISODate);
    if (day.isValid() && trimmed.size() == 10)
        return libyaDate(day);
    if (const auto instant = parseTimestamp(QJsonValue(trimmed)))
        return libyaDateTime(*instant);
    return trimmed;
}

QString orderDate(const QJsonValue &value)
{
    const auto instant = parseTimestamp(value);
    if (!instant)
        return u"غير مسجل"_s;
    return leftToRight(libyaDateTime(*instant)) + u" • ليبيا"_s;
}

QString orderElapsed(const QJsonObject &order, const QDateTime &now)
{
    const auto start = parseTimestamp(order.value(u"createdAt"_s));
    if (!start)
        return u"وقت الإرسال غير مسجل"_s;
    const bool closed = isClosedStatus(statusOf(order));
    QDateTime end = now;
    if (closed) {
        const QJsonValue completed = order.value(u"completedAt"_s);
        const bool hasCompleted = !completed.isUndefined() && !completed.isNull();
        const auto parsed = parseTimestamp(hasCompleted ? completed : order.value(u"updatedAt"_s));
        if (!parsed)
            return u"طلب سابق • "_s + orderDate(order.value(u"createdAt"_s));
        end = *parsed;
    }
    // Integer division truncates toward zero, as the minutes should.
    qint64 minutes = start->msecsTo(end) / 60'000;
    minutes = std::clamp<qint64>(minutes, 0, kMaxElapsedMinutes);
    return (closed ? u"أُغلق بعد "_s : u"منذ "_s) + durationText(minutes);
}

bool isClosedStatus(const QString &status)
{
    return status == u"completed" || status == u"cancelled" || status == u"not_found";
}

QString statusOf(const QJsonObject &order)
{
    return stringOf(order.value(u"status"_s));
}

QString statusLabel(const QString &status)
{
    if (status == u"pending")
        return u"جديد"_s;
    if (status == u"confirmed")
        return u"بانتظار موافقة المريض"_s;
    if (status == u"patient_confirmed")
        return u"وافق المريض"_s;
    if (status == u"preparing")
        return u"قيد التجهيز"_s;
    if (status == u"ready")
        return u"جاهز للاستلام"_s;
    if (status == u"completed")
        return u"تم الاستلام"_s;
    if (status == u"cancelled")
        return u"ملغي"_s;
    if (status == u"not_found")
        return u"غير متوفر"_s;
    return status;
}

bool isLegacyOrder(const QJsonObject &order)
{
    const QJsonValue version = order.value(u"schemaVersion"_s);
    return !(version.isDouble() && version.toDouble() == 2.0);
}

BadgeTone statusTone(const QString &status)
{
    if (status == u"pending" || status == u"confirmed")
        return BadgeTone::Amber;
    if (status == u"ready")
        return BadgeTone::Sky;
    if (status == u"completed")
        return BadgeTone::Green;
    if (status == u"cancelled" || status == u"not_found")
        return BadgeTone::ErrorContainer;
    return BadgeTone::PrimaryContainer;
}

std::optional<BadgeColours> fixedBadgeColours(BadgeTone tone, bool dark)
{
    switch (tone) {
    case BadgeTone::Amber:
        return dark ? BadgeColours{0xFF3E3007, 0xFFFCD34D} : BadgeColours{0xFFFEF3C7, 0xFF92400E};
    case BadgeTone::Sky:
        return dark ? BadgeColours{0xFF0F3A47, 0xFF7DD3FC} : BadgeColours{0xFFE0F2FE, 0xFF075985};
    case BadgeTone::Green:
        return dark ? BadgeColours{0xFF103B2F, 0xFF6EE7B7} : BadgeColours{0xFFDDF5E9, 0xFF065F46};
    case BadgeTone::PrimaryContainer:
    case BadgeTone::ErrorContainer:
        return std::nullopt;
    }
    return std::nullopt;
}

QString notificationOrderCode(const QString &orderId)
{
    const QString id = orderId.trimmed();
    return u'#' + (id.size() > 6 ? id.right(6).toUpper() : id);
}

QString alertOrderCode(const QString &orderId)
{
    const QString id = orderId.trimmed();
    if (id.isEmpty())
        return {};
    return u'#' + (id.size() > 6 ? id.right(6) : id).toUpper();
}

} // namespace selvaro::desk
