#pragma once

#include <QString>

// Counting in Arabic: the noun after a number changes with the number (دقيقة، دقيقتين، 3 دقائق،
// 11 دقيقةً، 100 دقيقة), so a count is never "number + fixed noun". Each counted phrase lists its
// six forms once; counted picks the form and writes the number in ASCII digits, like every other
// number the program shows.
namespace selvaro::desk {

struct CountedNoun {
    QString zero;     // 0: usually a phrase without the number
    QString one;      // 1: the noun alone ("دقيقة")
    QString two;      // 2: the dual ("دقيقتين")
    QString few;      // 3-10 (and 103-110, ...): "%1" + plural ("%1 دقائق")
    QString many;     // 11-99 (and 111-199, ...): "%1" + singular with tanween ("%1 دقيقةً")
    QString hundreds; // 100-102, 200-202, ...: "%1" + singular ("%1 دقيقة")
};

// The form of noun for n (negative counts as 0), with "%1" replaced by n.
QString counted(qint64 n, const CountedNoun &noun);
// A count that came as text: a whole number takes the noun's form, anything else (a fraction,
// a word) is shown as it came followed by word ("2.5 وحدة").
QString countedText(const QString &text, const CountedNoun &noun, const QString &word);

// Durations, in the genitive they take after "منذ" and "بعد".
const CountedNoun &minutesNoun();
const CountedNoun &hoursNoun();
const CountedNoun &daysNoun();

// The counted phrases of the screens and paper.
const CountedNoun &moreAlertsNoun(); // "+3 تنبيهات أخرى", "تنبيه آخر"
const CountedNoun &newNotificationsNoun(); // "وصلت 3 إشعارات جديدة", "وصل إشعار جديد"
const CountedNoun &loadedOrdersNoun();  // "25 طلبًا محمّلًا من الخادم"
const CountedNoun &waitingOrdersNoun(); // "3 طلبات بانتظار التسعير"
const CountedNoun &orderUpdatesNoun();  // "4 تحديثات للطلب"
const CountedNoun &itemsNoun();         // "15 صنفًا", "صنفين"
const CountedNoun &pickupsNoun();       // "12 استلامًا مكتملًا"
const CountedNoun &rowsNoun();          // "12 صفًا"
const CountedNoun &pagesNoun();         // "3 صفحات", after "من"
const CountedNoun &secondsNoun();       // "5 ثوانٍ", after "انتظر"
const CountedNoun &unitsNoun();         // "12 وحدة", "3 وحدات"
const CountedNoun &requestsNoun();
const CountedNoun &duplicatesNoun();
const CountedNoun &shownItemsNoun();      // "25 صنفًا معروضًا"
const CountedNoun &shownSubstancesNoun(); // "3 مواد معروضة"
const CountedNoun &
yearsNoun(); // "40 سنةً", after "نحو"       // "تم تخطي 3 مكررات"      // "4 طلبات", "11 طلبًا"

// "منذ ساعتين و5 دقائق", "منذ 8 أيام", "منذ أقل من دقيقة": the largest two units of minutes
// (days and hours from a day on, else hours and minutes), a zero second part left out.
QString durationText(qint64 minutes);

} // namespace selvaro::desk
