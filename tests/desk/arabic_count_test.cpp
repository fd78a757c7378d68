#include "common/arabic_count.h"

#include <gtest/gtest.h>

#include <vector>

using namespace selvaro::desk;
using namespace Qt::Literals::StringLiterals;

namespace {

struct NounCase {
    const char *name;
    const CountedNoun &noun;
    // The phrase for 0, 1, 2, 3, 10, 11, 99, 100, 102, 103, 111 and 1000.
    std::vector<QString> forms;
};

} // namespace

// Each row as a native speaker writes the count (digits stay ASCII, as everywhere else):
// the dual without a number, 3-10 with the plural, 11-99 with the singular and tanween, 100
// and its like with the plain singular, and above a hundred by the last two digits.
TEST(ArabicCount, EveryNounTakesTheFormOfItsNumber)
{
    const std::vector<qint64> numbers = {0, 1, 2, 3, 10, 11, 99, 100, 102, 103, 111, 1000};
    const std::vector<NounCase> cases = {
        {"minutes",
         minutesNoun(),
         {u"أقل من دقيقة"_s, u"دقيقة"_s, u"دقيقتين"_s, u"3 دقائق"_s, u"10 دقائق"_s, u"11 دقيقةً"_s,
          u"99 دقيقةً"_s, u"100 دقيقة"_s, u"102 دقيقة"_s, u"103 دقائق"_s, u"111 دقيقةً"_s,
          u"1000 دقيقة"_s}},
        {"hours",
         hoursNoun(),
         {u"أقل من ساعة"_s, u"ساعة"_s, u"ساعتين"_s, u"3 ساعات"_s, u"10 ساعات"_s, u"11 ساعةً"_s,
          u"99 ساعةً"_s, u"100 ساعة"_s, u"102 ساعة"_s, u"103 ساعات"_s, u"111 ساعةً"_s,
          u"1000 ساعة"_s}},
        {"days",
         daysNoun(),
         {u"أقل من يوم"_s, u"يوم"_s, u"يومين"_s, u"3 أيام"_s, u"10 أيام"_s, u"11 يومًا"_s,
          u"99 يومًا"_s, u"100 يوم"_s, u"102 يوم"_s, u"103 أيام"_s, u"111 يومًا"_s, u"1000 يوم"_s}},
        {"more alerts",
         moreAlertsNoun(),
         {u""_s, u"تنبيه آخر"_s, u"تنبيهان آخران"_s, u"+3 تنبيهات أخرى"_s, u"+10 تنبيهات أخرى"_s,
          u"+11 تنبيهًا آخر"_s, u"+99 تنبيهًا آخر"_s, u"+100 تنبيه آخر"_s, u"+102 تنبيه آخر"_s,
          u"+103 تنبيهات أخرى"_s, u"+111 تنبيهًا آخر"_s, u"+1000 تنبيه آخر"_s}},
        {"new notifications",
         newNotificationsNoun(),
         {u"لم يصل إشعار جديد"_s, u"وصل إشعار جديد"_s, u"وصل إشعاران جديدان"_s,
          u"وصلت 3 إشعارات جديدة"_s, u"وصلت 10 إشعارات جديدة"_s, u"وصل 11 إشعارًا جديدًا"_s,
          u"وصل 99 إشعارًا جديدًا"_s, u"وصل 100 إشعار جديد"_s, u"وصل 102 إشعار جديد"_s,
          u"وصلت 103 إشعارات جديدة"_s, u"وصل 111 إشعارًا جديدًا"_s, u"وصل 1000 إشعار جديد"_s}},
        {"loaded orders",
         loadedOrdersNoun(),
         {u"لا طلبات محمّلة من الخادم"_s, u"طلب واحد محمّل من الخادم"_s, u"طلبان محمّلان من الخادم"_s,
          u"3 طلبات محمّلة من الخادم"_s, u"10 طلبات محمّلة من الخادم"_s, u"11 طلبًا محمّلًا من الخادم"_s,
          u"99 طلبًا محمّلًا من الخادم"_s, u"100 طلب محمّل من الخادم"_s, u"102 طلب محمّل من الخادم"_s,
          u"103 طلبات محمّلة من الخادم"_s, u"111 طلبًا محمّلًا من الخادم"_s,
          u"1000 طلب محمّل من الخادم"_s}},
        {"order updates",
         orderUpdatesNoun(),
         {u"لا تحديثات للطلب"_s, u"تحديث واحد للطلب"_s, u"تحديثان للطلب"_s, u"3 تحديثات للطلب"_s,
          u"10 تحديثات للطلب"_s, u"11 تحديثًا للطلب"_s, u"99 تحديثًا للطلب"_s, u"100 تحديث للطلب"_s,
          u"102 تحديث للطلب"_s, u"103 تحديثات للطلب"_s, u"111 تحديثًا للطلب"_s,
          u"1000 تحديث للطلب"_s}},
        {"items",
         itemsNoun(),
         {u"لا أصناف"_s, u"صنف واحد"_s, u"صنفين"_s, u"3 أصناف"_s, u"10 أصناف"_s, u"11 صنفًا"_s,
          u"99 صنفًا"_s, u"100 صنف"_s, u"102 صنف"_s, u"103 أصناف"_s, u"111 صنفًا"_s, u"1000 صنف"_s}},
        {"pickups",
         pickupsNoun(),
         {u"لا استلامات مكتملة"_s, u"استلام واحد مكتمل"_s, u"استلامان مكتملان"_s,
          u"3 استلامات مكتملة"_s, u"10 استلامات مكتملة"_s, u"11 استلامًا مكتملًا"_s,
          u"99 استلامًا مكتملًا"_s, u"100 استلام مكتمل"_s, u"102 استلام مكتمل"_s,
          u"103 استلامات مكتملة"_s, u"111 استلامًا مكتملًا"_s, u"1000 استلام مكتمل"_s}},
        {"seconds",
         secondsNoun(),
         {u"أقل من ثانية"_s, u"ثانية"_s, u"ثانيتين"_s, u"3 ثوانٍ"_s, u"10 ثوانٍ"_s, u"11 ثانيةً"_s,
          u"99 ثانيةً"_s, u"100 ثانية"_s, u"102 ثانية"_s, u"103 ثوانٍ"_s, u"111 ثانيةً"_s,
          u"1000 ثانية"_s}},
        {"waiting orders",
         waitingOrdersNoun(),
         {u"لا طلبات بانتظار التسعير"_s, u"طلب واحد بانتظار التسعير"_s, u"طلبان بانتظار التسعير"_s,
          u"3 طلبات بانتظار التسعير"_s, u"10 طلبات بانتظار التسعير"_s, u"11 طلبًا بانتظار التسعير"_s,
          u"99 طلبًا بانتظار التسعير"_s, u"100 طلب بانتظار التسعير"_s, u"102 طلب بانتظار التسعير"_s,
          u"103 طلبات بانتظار التسعير"_s, u"111 طلبًا بانتظار التسعير"_s,
          u"1000 طلب بانتظار التسعير"_s}},
        {"rows",
         rowsNoun(),
         {u"لا صفوف"_s, u"صف واحد"_s, u"صفان"_s, u"3 صفوف"_s, u"10 صفوف"_s, u"11 صفًا"_s,
          u"99 صفًا"_s, u"100 صف"_s, u"102 صف"_s, u"103 صفوف"_s, u"111 صفًا"_s, u"1000 صف"_s}},
        {"pages",
         pagesNoun(),
         {u"لا صفحات"_s, u"صفحة واحدة"_s, u"صفحتين"_s, u"3 صفحات"_s, u"10 صفحات"_s, u"11 صفحةً"_s,
          u"99 صفحةً"_s, u"100 صفحة"_s, u"102 صفحة"_s, u"103 صفحات"_s, u"111 صفحةً"_s,
          u"1000 صفحة"_s}},
        {"units",
         unitsNoun(),
         {u"لا وحدات"_s, u"وحدة واحدة"_s, u"وحدتان"_s, u"3 وحدات"_s, u"10 وحدات"_s, u"11 وحدةً"_s,
          u"99 وحدةً"_s, u"100 وحدة"_s, u"102 وحدة"_s, u"103 وحدات"_s, u"111 وحدةً"_s,
          u"1000 وحدة"_s}},
        {"requests",
         requestsNoun(),
         {u"لا طلبات"_s, u"طلب واحد"_s, u"طلبان"_s, u"3 طلبات"_s, u"10 طلبات"_s, u"11 طلبًا"_s,
          u"99 طلبًا"_s, u"100 طلب"_s, u"102 طلب"_s, u"103 طلبات"_s, u"111 طلبًا"_s, u"1000 طلب"_s}},
        {"duplicates",
         duplicatesNoun(),
         {u"لا مكررات"_s, u"مكرر واحد"_s, u"مكررين"_s, u"3 مكررات"_s, u"10 مكررات"_s, u"11 مكررًا"_s,
          u"99 مكررًا"_s, u"100 مكرر"_s, u"102 مكرر"_s, u"103 مكررات"_s, u"111 مكررًا"_s,
          u"1000 مكرر"_s}},
        {"shown items",
         shownItemsNoun(),
         {u"لا أصناف معروضة"_s, u"صنف واحد معروض"_s, u"صنفان معروضان"_s, u"3 أصناف معروضة"_s,
          u"10 أصناف معروضة"_s, u"11 صنفًا معروضًا"_s, u"99 صنفًا معروضًا"_s, u"100 صنف معروض"_s,
          u"102 صنف معروض"_s, u"103 أصناف معروضة"_s, u"111 صنفًا معروضًا"_s, u"1000 صنف معروض"_s}},
        {"shown substances",
         shownSubstancesNoun(),
         {u"لا مواد معروضة"_s, u"مادة واحدة معروضة"_s, u"مادتان معروضتان"_s, u"3 مواد معروضة"_s,
          u"10 مواد معروضة"_s, u"11 مادةً معروضةً"_s, u"99 مادةً معروضةً"_s, u"100 مادة معروضة"_s,
          u"102 مادة معروضة"_s, u"103 مواد معروضة"_s, u"111 مادةً معروضةً"_s, u"1000 مادة معروضة"_s}},
        {"years",
         yearsNoun(),
         {u"أقل من سنة"_s, u"سنة"_s, u"سنتين"_s, u"3 سنوات"_s, u"10 سنوات"_s, u"11 سنةً"_s,
          u"99 سنةً"_s, u"100 سنة"_s, u"102 سنة"_s, u"103 سنوات"_s, u"111 سنةً"_s, u"1000 سنة"_s}},
    };
    for (const NounCase &c : cases) {
        ASSERT_EQ(c.forms.size(), numbers.size()) << c.name;
        for (size_t i = 0; i < numbers.size(); ++i)
            EXPECT_EQ(counted(numbers[i], c.noun), c.forms[i]) << c.name << " " << numbers[i];
    }
    EXPECT_EQ(counted(-4, daysNoun()), u"أقل من يوم"_s) << "a negative count is none";
}

// Two units at most, the larger first; a zero second part is left out, never "و0 دقيقة".
TEST(ArabicCount, DurationsNameTheirTwoLargestUnits)
{
    const std::vector<std::pair<qint64, QString>> cases = {
        {0, u"أقل من دقيقة"_s},
        {1, u"دقيقة"_s},
        {2, u"دقيقتين"_s},
        {59, u"59 دقيقةً"_s},
        {60, u"ساعة"_s},
        {61, u"ساعة ودقيقة"_s},
        {125, u"ساعتين و5 دقائق"_s},
        {23 * 60 + 59, u"23 ساعةً و59 دقيقةً"_s},
        {1440, u"يوم"_s},
        {1440 + 59, u"يوم"_s},
        {1440 + 60, u"يوم وساعة"_s},
        {2 * 1440 + 3 * 60 + 7, u"يومين و3 ساعات"_s},
        {8 * 1440, u"8 أيام"_s},
        {11 * 1440 + 2 * 60, u"11 يومًا وساعتين"_s},
    };
    for (const auto &[minutes, text] : cases)
        EXPECT_EQ(durationText(minutes), text) << minutes;
}

// A count read as text takes its noun's form when it is a whole number, and otherwise shows
// as it came with the plain word.
TEST(ArabicCount, ACountReadAsTextIsCountedWhenWhole)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {u"12"_s, u"12 وحدةً"_s},
        {u" 3 "_s, u"3 وحدات"_s},
        {u"1"_s, u"وحدة واحدة"_s},
        {u"2.5"_s, u"2.5 وحدة"_s},
        {u"كثير"_s, u"كثير وحدة"_s},
    };
    for (const auto &[text, shown] : cases)
        EXPECT_EQ(countedText(text, unitsNoun(), u"وحدة"_s), shown) << text.toStdString();
}
