#include "common/json_fields.h"

#include <cmath>
#include <limits>

namespace selvaro {

namespace {

// Doubles represent every integer exactly up to 2^53; beyond that "whole" is meaningless.
constexpr double maxExactInteger = 9007199254740992.0;

bool wholeNumber(double d)
{
    return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= maxExactInteger;
}

} // namespace

QString textOf(const QJsonValue &value, const QString &fallback)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (wholeNumber(d))
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', std::numeric_limits<double>::max_digits10);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return fallback;
    }
}

QString textOf(const QJsonObject &record, const QString &key, const QString &fallback)
{
    return textOf(record.value(key), fallback);
}

QString stringOf(const QJsonValue &value, const QString &fallback)
{
    return value.isString() ? value.toString() : fallback;
}

QString stringOf(const QJsonObject &record, const QString &key, const QString &fallback)
{
    return stringOf(record.value(key), fallback);
}

bool isInt(const QJsonValue &value)
{
    return value.isDouble() && wholeNumber(value.toDouble());
}

qint64 intOf(const QJsonValue &value, qint64 fallback)
{
    return isInt(value) ? static_cast<qint64>(value.toDouble()) : fallback;
}

qint64 intOf(const QJsonObject &record, const QString &key, qint64 fallback)
{
    return intOf(record.value(key), fallback);
}

std::optional<double> numberIn(const QJsonValue &value)
{
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        number = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    return std::isfinite(number) ? std::optional(number) : std::nullopt;
}

double numberOf(const QJsonValue &value, double fallback)
{
    return numberIn(value).value_or(fallback);
}

double numberOf(const QJsonObject &record, const QString &key, double fallback)
{
    return numberOf(record.value(key), fallback);
}

qint64 countOf(const QJsonValue &value, qint64 fallback)
{
    constexpr double maxCount = 1e15;
    const std::optional<double> number = numberIn(value);
    if (!number || std::fabs(*number) >= maxCount)
        return fallback;
    return static_cast<qint64>(std::trunc(*number));
}

bool isTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

bool isTrue(const QJsonObject &record, const QString &key)
{
    return isTrue(record.value(key));
}

} // namespace selvaro
