#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Libya time, the one clock face of the program: every date and time shown or printed, and the
// business day that "today" means (offers in force, export file names, default years). Libya
// keeps a fixed UTC+2 whatever the computer's own time zone says; "now" comes from a Clock.
namespace selvaro {

class Clock;

inline constexpr int kLibyaOffsetSeconds = 2 * 3600;

// The instant on Libya's wall clock (a UTC value moved by the offset, for its date and time).
QDateTime libyaTime(const QDateTime &instant);
// The Libya calendar day an instant falls on.
QDate libyaDay(const QDateTime &instant);
// Today in Libya on the given clock: the pharmacy's business day.
QDate businessDay(const Clock &clock);

// The one style of screens and paper: "2027/01/02 10:52" and, for a date alone, "2027/01/02".
QString libyaDateTime(const QDateTime &instant);
QString libyaDate(const QDateTime &instant);
QString libyaDate(const QDate &libyaDay);

} // namespace selvaro
