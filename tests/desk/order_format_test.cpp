#include "rules/order_format.h"

#include "common/clock.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTimeZone>

using namespace selvaro::desk;
using namespace Qt::Literals::StringLiterals;

namespace {

struct MoneyCase {
    QJsonValue value;
    QString expected;
};

TEST(OrderFormat, Money)
{
    const std::vector<MoneyCase> cases = {
        {QJsonValue(12.5), u"12.500 د.ل"_s},
        {QJsonValue(u"7"_s), u"7.000 د.ل"_s},
        {QJsonValue(u" 7.25 "_s), u"7.250 د.ل"_s},
        {QJsonValue(u"abc"_s), u"0.000 د.ل"_s},
        {QJsonValue(QJsonValue::Undefined), u"0.000 د.ل"_s},
        {QJsonValue(QJsonValue::Null), u"0.000 د.ل"_s},
        {QJsonValue(1.2346), u"1.235 د.ل"_s},
        {QJsonValue(1234567.0), u"1234567.000 د.ل"_s}, // no grouping
        {QJsonValue(true), u"0.000 د.ل"_s},
        {QJsonValue(u"inf"_s), u"0.000 د.ل"_s},
        {QJsonValue(-0.0001), u"0.000 د.ل"_s},
        {QJsonValue(-3.5), u"-3.500 د.ل"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(money(c.value), c.expected) << c.value.toVariant().toString().toStdString();
}

TEST(OrderFormat, Digits)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {u"١٢٫٥"_s, u"12.5"_s},
        {u"۰۴"_s, u"04"_s},
        {u"٠١٢٣٤٥٦٧٨٩"_s, u"0123456789"_s},
        {u"۰۱۲۳۴۵۶۷۸۹"_s, u"0123456789"_s},
        {u"12.5 abc ج"_s, u"12.5 abc ج"_s},
        {u""_s, u""_s},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(digits(in), out) << in.toStdString();
}

TEST(OrderFormat, OrderDateIsLibyaTimeWhateverTheInput)
{
    const std::vector<std::pair<QJsonValue, QString>> cases = {
        {QJsonValue(u"2024-03-05T08:07:00Z"_s), u"\u20662024/03/05 10:07\u2069 • ليبيا"_s},
        {QJsonValue(u"2024-03-05T08:07:00.123Z"_s), u"\u20662024/03/05 10:07\u2069 • ليبيا"_s},
        {QJsonValue(u"2024-03-05T23:30:00Z"_s), u"\u20662024/03/06 01:30\u2069 • ليبيا"_s},
        {QJsonValue(u"2024-03-05T10:07:00+02:00"_s), u"\u20662024/03/05 10:07\u2069 • ليبيا"_s},
        {QJsonValue(u"2024-12-31T22:00:00Z"_s), u"\u20662025/01/01 00:00\u2069 • ليبيا"_s},
        {QJsonValue(QJsonValue::Undefined), u"غير مسجل"_s},
        {QJsonValue(u"yesterday"_s), u"غير مسجل"_s},
        {QJsonValue(1709626020000.0), u"غير مسجل"_s},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(orderDate(in), out) << in.toVariant().toString().toStdString();
}

// Every date shown or printed, and the business day "today" means, is Libya's (UTC+2), read
// from the injectable clock whatever zone the instant or the computer is in.
TEST(LibyaTime, DateTimeAndBusinessDayWhateverTheZoneOfTheInstant)
{
    struct Case {
        QDateTime instant;
        QString dateTime;
        QString date;
        QDate businessDay;
    };
    const std::vector<Case> cases = {
        {QDateTime(QDate(2027, 1, 2), QTime(8, 52), Qt::UTC), u"2027/01/02 10:52"_s, u"2027/01/02"_s,
         QDate(2027, 1, 2)},
        {QDateTime(QDate(2026, 12, 31), QTime(22, 0), Qt::UTC), u"2027/01/01 00:00"_s, u"2027/01/01"_s,
         QDate(2027, 1, 1)},
        {QDateTime(QDate(2026, 12, 31), QTime(21, 59, 59), Qt::UTC), u"2026/12/31 23:59"_s,
         u"2026/12/31"_s, QDate(2026, 12, 31)},
        {QDateTime(QDate(2027, 1, 2), QTime(10, 52), QTimeZone(5 * 3600)), u"2027/01/02 07:52"_s,
         u"2027/01/02"_s, QDate(2027, 1, 2)},
        {QDateTime(QDate(2027, 1, 1), QTime(23, 59, 59, 999), QTimeZone(-10 * 3600)),
         u"2027/01/02 11:59"_s, u"2027/01/02"_s, QDate(2027, 1, 2)},
    };
    for (const auto &c : cases) {
        const std::string at = c.instant.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(selvaro::libyaDateTime(c.instant), c.dateTime) << at;
        EXPECT_EQ(selvaro::libyaDate(c.instant), c.date) << at;
        EXPECT_EQ(selvaro::businessDay(selvaro::ManualClock(c.instant)), c.businessDay) << at;
    }
}

struct ElapsedCase {
    const char *name;
    QJsonObject order;
    QString expected;
};

TEST(OrderFormat, OrderElapsed)
{
    const QDateTime now = QDateTime::fromString(u"2024-03-05T12:00:00Z"_s, Qt::ISODate);
    const std::vector<ElapsedCase> cases = {
        {"active, minutes", {{u"status"_s, u"pending"_s}, {u"createdAt"_s, u"2024-03-05T11:55:30Z"_s}},
         u"منذ 4 دقائق"_s},
        {"active in the future", {{u"status"_s, u"preparing"_s}, {u"createdAt"_s, u"2024-03-05T13:00:00Z"_s}},
         u"منذ أقل من دقيقة"_s},
        {"active, hours", {{u"status"_s, u"on_hold"_s}, {u"createdAt"_s, u"2024-03-05T09:15:00Z"_s}},
         u"منذ ساعتين و45 دقيقةً"_s},
        {"no status counts as active", {{u"createdAt"_s, u"2024-03-05T11:00:00Z"_s}},
         u"منذ ساعة"_s},
        {"completed after 90 minutes",
         {{u"status"_s, u"completed"_s}, {u"createdAt"_s, u"2024-03-01T08:00:00Z"_s},
          {u"completedAt"_s, u"2024-03-01T09:30:00Z"_s}},
         u"أُغلق بعد ساعة و30 دقيقةً"_s},
        {"completed after 3 days 5 hours",
         {{u"status"_s, u"completed"_s}, {u"createdAt"_s, u"2024-03-01T08:00:00Z"_s},
          {u"completedAt"_s, u"2024-03-04T13:59:00Z"_s}},
         u"أُغلق بعد 3 أيام و5 ساعات"_s},
        {"cancelled ends at updatedAt",
         {{u"status"_s, u"cancelled"_s}, {u"createdAt"_s, u"2024-03-01T08:00:00Z"_s},
          {u"updatedAt"_s, u"2024-03-01T08:20:00Z"_s}},
         u"أُغلق بعد 20 دقيقةً"_s},
        {"cancelled with a broken end",
         {{u"status"_s, u"cancelled"_s}, {u"createdAt"_s, u"2024-03-05T08:07:00Z"_s},
          {u"updatedAt"_s, u"soon"_s}},
         u"طلب سابق • \u20662024/03/05 10:07\u2069 • ليبيا"_s},
        {"no createdAt", {{u"status"_s, u"pending"_s}}, u"وقت الإرسال غير مسجل"_s},
        {"two days and three hours",
         {{u"status"_s, u"ready"_s}, {u"createdAt"_s, u"2024-03-03T08:30:00Z"_s}},
         u"منذ يومين و3 ساعات"_s},
        {"eight whole days leave the hours out",
         {{u"status"_s, u"ready"_s}, {u"createdAt"_s, u"2024-02-26T11:10:00Z"_s}},
         u"منذ 8 أيام"_s},
        {"one minute", {{u"status"_s, u"pending"_s}, {u"createdAt"_s, u"2024-03-05T11:58:30Z"_s}},
         u"منذ دقيقة"_s},
        {"clamped at one hundred years",
         {{u"status"_s, u"pending"_s}, {u"createdAt"_s, u"1800-01-01T00:00:00Z"_s}},
         u"منذ 36500 يوم"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(orderElapsed(c.order, now), c.expected) << c.name;
}

TEST(OrderFormat, StatusVocabulary)
{
    struct Row {
        QString status;
        QString label;
        bool closed;
        BadgeTone tone;
    };
    const std::vector<Row> rows = {
        {u"pending"_s, u"جديد"_s, false, BadgeTone::Amber},
        {u"confirmed"_s, u"بانتظار موافقة المريض"_s, false, BadgeTone::Amber},
        {u"patient_confirmed"_s, u"وافق المريض"_s, false, BadgeTone::PrimaryContainer},
        {u"preparing"_s, u"قيد التجهيز"_s, false, BadgeTone::PrimaryContainer},
        {u"ready"_s, u"جاهز للاستلام"_s, false, BadgeTone::Sky},
        {u"completed"_s, u"تم الاستلام"_s, true, BadgeTone::Green},
        {u"cancelled"_s, u"ملغي"_s, true, BadgeTone::ErrorContainer},
        {u"not_found"_s, u"غير متوفر"_s, true, BadgeTone::ErrorContainer},
        {u"on_hold"_s, u"on_hold"_s, false, BadgeTone::PrimaryContainer},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(statusLabel(r.status), r.label) << r.status.toStdString();
        EXPECT_EQ(isClosedStatus(r.status), r.closed) << r.status.toStdString();
        EXPECT_EQ(statusTone(r.status), r.tone) << r.status.toStdString();
    }
    const auto amberDark = fixedBadgeColours(BadgeTone::Amber, true);
    ASSERT_TRUE(amberDark);
    EXPECT_EQ(amberDark->background, 0xFF3E3007u);
    EXPECT_EQ(amberDark->text, 0xFFFCD34Du);
    EXPECT_EQ(fixedBadgeColours(BadgeTone::Sky, false)->background, 0xFFE0F2FEu);
    EXPECT_EQ(fixedBadgeColours(BadgeTone::Green, false)->text, 0xFF065F46u);
    EXPECT_FALSE(fixedBadgeColours(BadgeTone::PrimaryContainer, false));
}

TEST(OrderFormat, ShortOrderCodes)
{
    struct Row {
        QString id;
        QString notification;
        QString alert;
    };
    const std::vector<Row> rows = {
        {u"abc123xyz"_s, u"#123XYZ"_s, u"#123XYZ"_s},
        {u"ab12"_s, u"#ab12"_s, u"#AB12"_s},
        {u"  abcdef  "_s, u"#abcdef"_s, u"#ABCDEF"_s},
        {u""_s, u"#"_s, u""_s},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(notificationOrderCode(r.id), r.notification) << r.id.toStdString();
        EXPECT_EQ(alertOrderCode(r.id), r.alert) << r.id.toStdString();
    }
}

TEST(OrderFormat, LegacyOrders)
{
    EXPECT_FALSE(isLegacyOrder({{u"schemaVersion"_s, 2}}));
    EXPECT_TRUE(isLegacyOrder({{u"schemaVersion"_s, 1}}));
    EXPECT_TRUE(isLegacyOrder({{u"schemaVersion"_s, u"2"_s}}));
    EXPECT_TRUE(isLegacyOrder({}));
}

} // namespace

// Dates kept in records are shown in the same style as order times; a day stays the day it
// names, whatever the zone, and text that is no date passes unchanged.
TEST(OrderFormat, RecordDatesTakeTheOneStyle)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {u"2027-12-31"_s, u"2027/12/31"_s},
        {u" 2026-01-09 "_s, u"2026/01/09"_s},
        {u"2027-01-02T09:07:12.906Z"_s, u"2027/01/02 11:07"_s},
        {u"2027-01-01T23:30:00Z"_s, u"2027/01/02 01:30"_s},
        {u"2025-02-30"_s, u"2025-02-30"_s},
        {u"قريبًا"_s, u"قريبًا"_s},
        {u""_s, u""_s},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(recordDate(in), out) << in.toStdString();
}
