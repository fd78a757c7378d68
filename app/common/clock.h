#pragma once

#include <QDateTime>
#include <QtGlobal>

namespace selvaro {

// Every "now" of the program comes from a Clock, so tests can move time by hand.
class Clock
{
public:
    virtual ~Clock() = default;
    // Wall-clock time, for what is shown and stamped.
    virtual QDateTime now() const = 0;
    // A monotonic count of milliseconds, for windows, cool-downs and time-outs.
    virtual qint64 monotonicMs() const = 0;
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    qint64 monotonicMs() const override;
    // The process-wide system clock.
    static Clock &instance();
};

// A clock that only moves when told to.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'767'225'600, Qt::UTC))
        : m_start(std::move(start))
    {
    }
    QDateTime now() const override { return m_start.addMSecs(m_elapsedMs); }
    qint64 monotonicMs() const override { return m_elapsedMs; }
    void advance(qint64 ms) { m_elapsedMs += ms; }

private:
    QDateTime m_start;
    qint64 m_elapsedMs = 0;
};

} // namespace selvaro
