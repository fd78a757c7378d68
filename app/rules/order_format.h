#pragma once

#include "common/libya_time.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QRgb>
#include <QString>

#include <optional>

// The order record's shared reading and formatting rules, used by every screen that shows
// orders, stock or money. Widget-free so they are tested without a display.
namespace selvaro::desk {

// Three decimals, a point, no grouping, then " د.ل". Numbers are used as they are; any other
// value is read as text and parsed; a missing or unparseable value counts as 0.
QString money(const QJsonValue &value);
QString money(double value);

// Arabic-Indic and Eastern Arabic-Indic digits to ASCII, then "٫" to ".".
QString digits(const QString &text);

// Runs of their own inside a right-to-left line. A date, code, id or amount is a
// left-to-right isolate, so it never reads backwards; a name or text from outside (an item,
// a patient, a message) is a first-strong isolate, which keeps its own direction and its
// punctuation at its own end, and takes one place in the line's reading order.
QString leftToRight(const QString &text);
QString isolated(const QString &text);

// An ISO-8601 timestamp held in a JSON value; none when missing or unparseable.
std::optional<QDateTime> parseTimestamp(const QJsonValue &value);

// A date a record holds, in the style of common/libya_time.h: a calendar day ("2027-12-31") as "2027/12/31", a
// timestamp as its Libya date and time; any other text as it is (trimmed).
QString recordDate(const QString &text);

// "2024/03/05 10:07 • ليبيا" (the date and time a left-to-right run), or "غير مسجل".
QString orderDate(const QJsonValue &value);

// "منذ 5 دقائق", "أُغلق بعد ساعة و30 دقيقةً", ... measured up to `now` for open orders.
QString orderElapsed(const QJsonObject &order, const QDateTime &now);

// Closed statuses are "completed", "cancelled" and "not_found"; everything else is active.
bool isClosedStatus(const QString &status);
QString statusOf(const QJsonObject &order);
// The Arabic label of a status; an unknown status is shown as its raw value.
QString statusLabel(const QString &status);
// Only schemaVersion 2 is a current order; anything else is read-only.
bool isLegacyOrder(const QJsonObject &order);

// The colour family of a status badge.
enum class BadgeTone {
    Amber,            // fixed colours
    PrimaryContainer, // theme role
    Sky,              // fixed colours
    Green,            // fixed colours
    ErrorContainer,   // theme role
};
BadgeTone statusTone(const QString &status);

struct BadgeColours {
    QRgb background;
    QRgb text;
};
// The opaque colours of the fixed tones; none for the tones that take the theme's roles.
std::optional<BadgeColours> fixedBadgeColours(BadgeTone tone, bool dark);

// "#123XYZ": the last six characters upper-cased when the id is longer, else the id as it is.
QString notificationOrderCode(const QString &orderId);
// Like notificationOrderCode but always upper case; empty for an empty id.
QString alertOrderCode(const QString &orderId);

} // namespace selvaro::desk
