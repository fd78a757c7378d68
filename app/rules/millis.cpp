#include "rules/millis.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace selvaro::commerce {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

std::optional<Millis> bounded(qint64 value)
{
    if (value > kMaxMillis || value < -kMaxMillis)
        return std::nullopt;
    return value;
}

// The shortest text that reads back as the same double ("0.1", not 0.1000000000000000055).
QString shortestText(double value)
{
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

} // namespace

std::optional<qint64> parseDecimal(QStringView text, int scale)
{
    text = text.trimmed();
    if (text.isEmpty() || scale < 0 || scale > 6)
        return std::nullopt;
    bool negative = false;
    if (text.front() == u'-' || text.front() == u'+') {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    qint64 whole = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    int roundDigit = -1;
    for (const QChar c : text) {
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int d = c.unicode() - u'0';
        ++digits;
        if (point && decimals >= scale) {
            if (roundDigit < 0)
                roundDigit = d;
            continue;
        }
        if (point)
            ++decimals;
        // 19 digits overflow qint64; any value that long is out of range anyway.
        if (whole > (kMax - d) / 10)
            return std::nullopt;
        whole = whole * 10 + d;
    }
    if (digits == 0)
        return std::nullopt;
    for (; decimals < scale; ++decimals) {
        if (whole > kMax / 10)
            return std::nullopt;
        whole *= 10;
    }
    if (roundDigit >= 5)
        ++whole;
    return negative ? -whole : whole;
}

std::optional<Millis> millisOf(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (!std::isfinite(number) || std::fabs(number) > static_cast<double>(kMaxMillis))
            return std::nullopt;
        // Whole numbers up to 2^53 are exact doubles; the rest are rounded once, here.
        return bounded(static_cast<qint64>(std::llround(number)));
    }
    if (value.isString()) {
        const auto parsed = parseDecimal(value.toString(), 0);
        return parsed ? bounded(*parsed) : std::nullopt;
    }
    return std::nullopt;
}

Millis millisOr0(const QJsonValue &value)
{
    return millisOf(value).value_or(0);
}

Millis millisOr0(const QJsonObject &record, QStringView key)
{
    return millisOr0(record.value(key));
}

std::optional<Millis> dinarsToMillis(const QJsonValue &value)
{
    QString text;
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (!std::isfinite(number) || std::fabs(number) > static_cast<double>(kMaxMillis) / 1000)
            return std::nullopt;
        text = shortestText(number);
    } else if (value.isString()) {
        text = value.toString();
    } else {
        return std::nullopt;
    }
    const auto parsed = parseDecimal(text, 3);
    return parsed ? bounded(*parsed) : std::nullopt;
}

qint64 roundedDivide(qint64 a, qint64 b)
{
    if (b == 0)
        return 0;
    const bool negative = (a < 0) != (b < 0);
    const quint64 ua = a < 0 ? 0 - static_cast<quint64>(a) : static_cast<quint64>(a);
    const quint64 ub = b < 0 ? 0 - static_cast<quint64>(b) : static_cast<quint64>(b);
    quint64 q = ua / ub;
    const quint64 r = ua % ub;
    if (r >= ub - r)
        ++q;
    constexpr quint64 limit = static_cast<quint64>(kMax);
    if (negative)
        return q > limit ? kMin : -static_cast<qint64>(q);
    return q > limit ? kMax : static_cast<qint64>(q);
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return a < 0 ? kMin : kMax;
    return sum;
}

QString decimalText(Millis millis)
{
    const bool negative = millis < 0;
    // The magnitude of kMin does not fit a qint64; its last digits are kept unsigned.
    const quint64 magnitude =
        negative ? 0 - static_cast<quint64>(millis) : static_cast<quint64>(millis);
    const QString fraction = QString::number(magnitude % 1000).rightJustified(3, u'0');
    return (negative ? u"-"_s : QString()) + QString::number(magnitude / 1000) + u'.' + fraction;
}

QString moneyText(Millis millis)
{
    return decimalText(millis) + u" د.ل"_s;
}

QString percentText(qint64 part, qint64 whole)
{
    if (whole <= 0)
        return {};
    // Tenths of a percent: part × 1000 / whole, checked against overflow.
    qint64 scaled = 0;
    if (__builtin_mul_overflow(part, qint64{1000}, &scaled))
        return {};
    const qint64 tenths = roundedDivide(scaled, whole);
    const bool negative = tenths < 0;
    const quint64 magnitude =
        negative ? 0 - static_cast<quint64>(tenths) : static_cast<quint64>(tenths);
    return (negative ? u"-"_s : QString()) + QString::number(magnitude / 10) + u'.' +
           QString::number(magnitude % 10);
}

} // namespace selvaro::commerce
