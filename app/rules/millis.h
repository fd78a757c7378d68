#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <optional>

// Money as integer thousandths of a dinar, from the JSON to the screen. Every sum, average and
// rate of money is computed here on integers; this is the one place that rounds.
//
// Rounding rule: a result that falls between two thousandths (an average, an amount given in
// finer steps) is rounded to the nearest thousandth, halves away from zero.
namespace selvaro::commerce {

using Millis = qint64;

// The largest amount taken as it is: a thousand million dinars. Beyond it a value is no
// amount of this pharmacy's money (a broken record), and reads as missing.
inline constexpr Millis kMaxMillis = 1'000'000'000'000;

// The thousandths of an amount named "…Millis": whole JSON numbers, numbers with a fraction of
// a thousandth (rounded), or text that reads as a decimal number. Missing, null, booleans,
// objects, unreadable text, NaN and amounts beyond kMaxMillis give none.
std::optional<Millis> millisOf(const QJsonValue &value);
// The same, with a missing or unreadable amount counting as 0.
Millis millisOr0(const QJsonValue &value);
Millis millisOr0(const QJsonObject &record, QStringView key);

// An amount given in dinars (a number, or text such as "12.5") in thousandths. Text is read
// digit by digit, so "0.1" is exactly 100; digits past the third decimal are rounded.
std::optional<Millis> dinarsToMillis(const QJsonValue &value);

// A decimal text with `scale` digits after the point ("-12.5", "1e3" is not one) as an integer
// in units of 10^-scale, rounded half away from zero; none for anything else or out of range.
std::optional<qint64> parseDecimal(QStringView text, int scale);

// a / b rounded to the nearest integer, halves away from zero. b must not be 0.
qint64 roundedDivide(qint64 a, qint64 b);

// a + b, held at the largest or smallest qint64 instead of wrapping around.
qint64 saturatingAdd(qint64 a, qint64 b);

// "1234.567", "-0.500", "0.000": three decimals, a point, no grouping, no unit.
QString decimalText(Millis millis);
// decimalText followed by " د.ل".
QString moneyText(Millis millis);

// part × 100 / whole with one decimal ("66.7"); whole must be above 0.
QString percentText(qint64 part, qint64 whole);

} // namespace selvaro::commerce
