/*
 * Supplies real time: the wall clock in UTC, and milliseconds counted from the first monotonicMs()
 * call, unaffected by changes to the system time.
 */
#include "common/clock.h"

#include <QElapsedTimer>

namespace selvaro {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemClock::monotonicMs() const
{
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

Clock &SystemClock::instance()
{
    static SystemClock clock;
    return clock;
}

} // namespace selvaro
