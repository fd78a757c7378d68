#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Readers of back-end records. Records stay JSON objects as received; each reader applies
// its fallback at the point of use, so a missing or oddly typed key never breaks a screen.
namespace selvaro {

// Text of a value: strings as they are, whole numbers without a decimal point, other
// numbers in their shortest form, booleans as "true"/"false"; null, absent, arrays and
// objects give the fallback.
QString textOf(const QJsonValue &value, const QString &fallback = {});
QString textOf(const QJsonObject &record, const QString &key, const QString &fallback = {});

// Text only when the value is a JSON string; numbers, booleans and everything else give the
// fallback.
QString stringOf(const QJsonValue &value, const QString &fallback = {});
QString stringOf(const QJsonObject &record, const QString &key, const QString &fallback = {});

// A whole number, only when the value is a JSON number without a fractional part; anything
// else (text, fractions, absent) gives the fallback.
qint64 intOf(const QJsonValue &value, qint64 fallback = 0);
qint64 intOf(const QJsonObject &record, const QString &key, qint64 fallback = 0);
// True when the value is a whole JSON number (what intOf would read).
bool isInt(const QJsonValue &value);

// The one reader of numbers: a JSON number, or text that reads as a finite number once its
// surrounding spaces are trimmed ("12.5", " 3 "; amounts, rates, seconds and counts are sent
// both ways). Absent, null, booleans, arrays, objects, unreadable text, "inf" and "nan" give
// none.
std::optional<double> numberIn(const QJsonValue &value);
// numberIn, with the fallback for none.
double numberOf(const QJsonValue &value, double fallback = 0.0);
double numberOf(const QJsonObject &record, const QString &key, double fallback = 0.0);
// A count read as numberIn, its fraction dropped toward zero; none, or a magnitude of 10^15
// or more (no count of this program), gives the fallback.
qint64 countOf(const QJsonValue &value, qint64 fallback = 0);

// Only the JSON value true counts; "true" as text, 1 and absent do not.
bool isTrue(const QJsonValue &value);
bool isTrue(const QJsonObject &record, const QString &key);

} // namespace selvaro
