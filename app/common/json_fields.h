#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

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

// A number: JSON numbers, or text that reads as a number (surrounding spaces allowed).
double numberOf(const QJsonValue &value, double fallback = 0.0);
double numberOf(const QJsonObject &record, const QString &key, double fallback = 0.0);

// Only the JSON value true counts; "true" as text, 1 and absent do not.
bool isTrue(const QJsonValue &value);
bool isTrue(const QJsonObject &record, const QString &key);

} // namespace selvaro
