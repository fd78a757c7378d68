#include "common/libya_time.h"

#include "common/clock.h"

namespace selvaro {

namespace {

QString twoDigits(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

QDateTime libyaTime(const QDateTime &instant)
{
    return instant.toUTC().addSecs(kLibyaOffsetSeconds);
}

QDate libyaDay(const QDateTime &instant)
{
    return libyaTime(instant).date();
}

QDate businessDay(const Clock &clock)
{
    return libyaDay(clock.now());
}

QString libyaDate(const QDate &d)
{
    return QString::number(d.year()) + u'/' + twoDigits(d.month()) + u'/' + twoDigits(d.day());
}

QString libyaDate(const QDateTime &instant)
{
    return libyaDate(libyaDay(instant));
}

QString libyaDateTime(const QDateTime &instant)
{
    const QDateTime libya = libyaTime(instant);
    const QTime t = libya.time();
    return libyaDate(libya.date()) + u' ' + twoDigits(t.hour()) + u':' + twoDigits(t.minute());
}

} // namespace selvaro
