#include "common/arabic_count.h"

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;

QString counted(qint64 n, const CountedNoun &noun)
{
    n = std::max<qint64>(n, 0);
    const qint64 lastTwo = n % 100;
    const QString *form = &noun.hundreds;
    if (n == 0)
        form = &noun.zero;
    else if (n == 1)
        form = &noun.one;
    else if (n == 2)
        form = &noun.two;
    else if (lastTwo >= 3 && lastTwo <= 10)
        form = &noun.few;
    else if (lastTwo >= 11)
        form = &noun.many;
    QString out = *form;
    return out.replace(u"%1"_s, QString::number(n));
}

QString countedText(const QString &text, const CountedNoun &noun, const QString &word)
{
    bool whole = false;
    const qint64 n = text.trimmed().toLongLong(&whole);
    return whole ? counted(n, noun) : text + u' ' + word;
}

const CountedNoun &minutesNoun()
{
    static const CountedNoun noun{u"أقل من دقيقة"_s, u"دقيقة"_s,    u"دقيقتين"_s,
                                  u"%1 دقائق"_s,     u"%1 دقيقةً"_s, u"%1 دقيقة"_s};
    return noun;
}

const CountedNoun &hoursNoun()
{
    static const CountedNoun noun{u"أقل من ساعة"_s, u"ساعة"_s,    u"ساعتين"_s,
                                  u"%1 ساعات"_s,    u"%1 ساعةً"_s, u"%1 ساعة"_s};
    return noun;
}

const CountedNoun &daysNoun()
{
    static const CountedNoun noun{u"أقل من يوم"_s, u"يوم"_s,     u"يومين"_s,
                                  u"%1 أيام"_s,    u"%1 يومًا"_s, u"%1 يوم"_s};
    return noun;
}

const CountedNoun &moreAlertsNoun()
{
    static const CountedNoun noun{u""_s,
                                  u"تنبيه آخر"_s,
                                  u"تنبيهان آخران"_s,
                                  u"+%1 تنبيهات أخرى"_s,
                                  u"+%1 تنبيهًا آخر"_s,
                                  u"+%1 تنبيه آخر"_s};
    return noun;
}

const CountedNoun &newNotificationsNoun()
{
    static const CountedNoun noun{u"لم يصل إشعار جديد"_s,   u"وصل إشعار جديد"_s,
                                  u"وصل إشعاران جديدان"_s,  u"وصلت %1 إشعارات جديدة"_s,
                                  u"وصل %1 إشعارًا جديدًا"_s, u"وصل %1 إشعار جديد"_s};
    return noun;
}

const CountedNoun &loadedOrdersNoun()
{
    static const CountedNoun noun{u"لا طلبات محمّلة من الخادم"_s, u"طلب واحد محمّل من الخادم"_s,
                                  u"طلبان محمّلان من الخادم"_s,   u"%1 طلبات محمّلة من الخادم"_s,
                                  u"%1 طلبًا محمّلًا من الخادم"_s,  u"%1 طلب محمّل من الخادم"_s};
    return noun;
}

const CountedNoun &waitingOrdersNoun()
{
    static const CountedNoun noun{u"لا طلبات بانتظار التسعير"_s, u"طلب واحد بانتظار التسعير"_s,
                                  u"طلبان بانتظار التسعير"_s,    u"%1 طلبات بانتظار التسعير"_s,
                                  u"%1 طلبًا بانتظار التسعير"_s,  u"%1 طلب بانتظار التسعير"_s};
    return noun;
}

const CountedNoun &orderUpdatesNoun()
{
    static const CountedNoun noun{u"لا تحديثات للطلب"_s, u"تحديث واحد للطلب"_s,
                                  u"تحديثان للطلب"_s,    u"%1 تحديثات للطلب"_s,
                                  u"%1 تحديثًا للطلب"_s,  u"%1 تحديث للطلب"_s};
    return noun;
}

const CountedNoun &itemsNoun()
{
    static const CountedNoun noun{u"لا أصناف"_s, u"صنف واحد"_s, u"صنفين"_s,
                                  u"%1 أصناف"_s, u"%1 صنفًا"_s,  u"%1 صنف"_s};
    return noun;
}

const CountedNoun &pickupsNoun()
{
    static const CountedNoun noun{u"لا استلامات مكتملة"_s, u"استلام واحد مكتمل"_s,
                                  u"استلامان مكتملان"_s,   u"%1 استلامات مكتملة"_s,
                                  u"%1 استلامًا مكتملًا"_s,  u"%1 استلام مكتمل"_s};
    return noun;
}

const CountedNoun &rowsNoun()
{
    static const CountedNoun noun{u"لا صفوف"_s, u"صف واحد"_s, u"صفان"_s,
                                  u"%1 صفوف"_s, u"%1 صفًا"_s,  u"%1 صف"_s};
    return noun;
}

const CountedNoun &pagesNoun()
{
    static const CountedNoun noun{u"لا صفحات"_s, u"صفحة واحدة"_s, u"صفحتين"_s,
                                  u"%1 صفحات"_s, u"%1 صفحةً"_s,    u"%1 صفحة"_s};
    return noun;
}

const CountedNoun &secondsNoun()
{
    static const CountedNoun noun{u"أقل من ثانية"_s, u"ثانية"_s,    u"ثانيتين"_s,
                                  u"%1 ثوانٍ"_s,      u"%1 ثانيةً"_s, u"%1 ثانية"_s};
    return noun;
}

const CountedNoun &unitsNoun()
{
    static const CountedNoun noun{u"لا وحدات"_s, u"وحدة واحدة"_s, u"وحدتان"_s,
                                  u"%1 وحدات"_s, u"%1 وحدةً"_s,    u"%1 وحدة"_s};
    return noun;
}

const CountedNoun &requestsNoun()
{
    static const CountedNoun noun{u"لا طلبات"_s, u"طلب واحد"_s, u"طلبان"_s,
                                  u"%1 طلبات"_s, u"%1 طلبًا"_s,  u"%1 طلب"_s};
    return noun;
}

const CountedNoun &duplicatesNoun()
{
    static const CountedNoun noun{u"لا مكررات"_s, u"مكرر واحد"_s, u"مكررين"_s,
                                  u"%1 مكررات"_s, u"%1 مكررًا"_s,  u"%1 مكرر"_s};
    return noun;
}

const CountedNoun &shownItemsNoun()
{
    static const CountedNoun noun{u"لا أصناف معروضة"_s, u"صنف واحد معروض"_s, u"صنفان معروضان"_s,
                                  u"%1 أصناف معروضة"_s, u"%1 صنفًا معروضًا"_s, u"%1 صنف معروض"_s};
    return noun;
}

const CountedNoun &shownSubstancesNoun()
{
    static const CountedNoun noun{u"لا مواد معروضة"_s, u"مادة واحدة معروضة"_s, u"مادتان معروضتان"_s,
                                  u"%1 مواد معروضة"_s, u"%1 مادةً معروضةً"_s,    u"%1 مادة معروضة"_s};
    return noun;
}

const CountedNoun &yearsNoun()
{
    static const CountedNoun noun{u"أقل من سنة"_s, u"سنة"_s,    u"سنتين"_s,
                                  u"%1 سنوات"_s,   u"%1 سنةً"_s, u"%1 سنة"_s};
    return noun;
}

QString durationText(qint64 minutes)
{
    minutes = std::max<qint64>(minutes, 0);
    const auto withPart = [](QString whole, qint64 part, const CountedNoun &noun) {
        return part > 0 ? whole + u" و"_s + counted(part, noun) : whole;
    };
    if (minutes < 60)
        return counted(minutes, minutesNoun());
    if (minutes < 1440)
        return withPart(counted(minutes / 60, hoursNoun()), minutes % 60, minutesNoun());
    return withPart(counted(minutes / 1440, daysNoun()), (minutes % 1440) / 60, hoursNoun());
}

} // namespace selvaro::desk
