// Jet's date functions: Now, Date, Time, Year ... Second, Weekday, DateAdd,
// DateDiff, DatePart, DateSerial, TimeSerial, DateValue, TimeValue, MonthName,
// WeekdayName, and the week rules they share with Format.

#include "JetFunctions.h"
#include "UJetSql.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <optional>

namespace jetsql {

// Sunday = 1 ... Saturday = 7.
int SundayWeekday(const QDate& d) {
    // Qt numbers Monday 1 to Sunday 7, so % 7 turns Sunday into 0, and + 1 gives Sunday 1, Monday
    // 2 and Saturday 7.
    return d.dayOfWeek() % 7 + 1;
}

// Jet's firstdayofweek: 1 Sunday ... 7 Saturday; 0 the system's (Monday here).
int FirstDayOfWeek(const TCall& c, int i, int fallback) {
    // An absent argument gives the caller's fallback, which is Sunday unless the caller passes
    // another.
    if (!c.Has(i))
        return fallback;
    const qint64 f = c.Whole(i);
    if (f == 0)
        return 2;
    if (f < 1 || f > 7)
        throw kInvalidArgument;
    return static_cast<int>(f);
}

// Jet's firstweekofyear: 1 the week of January 1, 2 the first week with four
// days, 3 the first full week; 0 the system's (four days here).
int FirstWeekOfYear(const TCall& c, int i) {
    if (!c.Has(i))
        return 1;
    const qint64 w = c.Whole(i);
    if (w == 0)
        return 2;
    if (w < 1 || w > 3)
        throw kInvalidArgument;
    return static_cast<int>(w);
}

int Weekday(const QDate& d, int firstDay) {
    // The + 7 keeps the dividend non-negative. For a Wednesday (4) with a Monday start (2), (4 - 2
    // + 7) % 7 + 1 = 3.
    return (SundayWeekday(d) - firstDay + 7) % 7 + 1;
}

namespace {

QDate WeekStart(const QDate& d, int firstDay) {
    // Steps back Weekday - 1 days, so a Wednesday with a Monday start moves back 2 days to that
    // Monday.
    return d.addDays(1 - Weekday(d, firstDay));
}

QDate FirstWeekStart(int year, int firstDay, int firstWeek) {
    const QDate jan1(year, 1, 1);
    QDate start = WeekStart(jan1, firstDay);
    // Under rule 2, daysTo(jan1) >= 4 means the week holds at most three days of the new year, so
    // the next week is taken; for example, a Friday January 1 with a Sunday start is 5 days past
    // its week start. Under rule 3, the next week is taken unless January 1 itself starts a week.
    if ((firstWeek == 2 && start.daysTo(jan1) >= 4) || (firstWeek == 3 && start != jan1))
        start = start.addDays(7);
    return start;
}

} // namespace

int WeekOfYear(const QDate& d, int firstDay, int firstWeek) {
    QDate start = FirstWeekStart(d.year(), firstDay, firstWeek);
    // For rule 3 with a Sunday start and a Tuesday January 1, the first week starts January 6, so
    // January 3 is counted from the previous year's first week.
    if (d < start)
        start = FirstWeekStart(d.year() - 1, firstDay, firstWeek);
    // start falls on a week start and is never after d, so the division counts whole weeks already
    // passed.
    return static_cast<int>(start.daysTo(d) / 7) + 1;
}

namespace {

enum class TInterval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

TInterval IntervalOf(const TCall& c, int i) {
    // Trimmed and lowercased, so "YYYY" and " m " both match; any other text throws
    // kInvalidArgument.
    const QString s = c.Text(i).trimmed().toLower();
    if (s == u"yyyy")
        return TInterval::Year;
    if (s == u"q")
        return TInterval::Quarter;
    if (s == u"m")
        return TInterval::Month;
    if (s == u"y")
        return TInterval::DayOfYear;
    if (s == u"d")
        return TInterval::Day;
    if (s == u"w")
        return TInterval::Weekday;
    if (s == u"ww")
        return TInterval::Week;
    if (s == u"h")
        return TInterval::Hour;
    if (s == u"n")
        return TInterval::Minute;
    if (s == u"s")
        return TInterval::Second;
    throw kInvalidArgument;
}

} // namespace

void FnNow(TCall& c) {
    const QDateTime now = ClockNow();
    // Milliseconds are truncated to whole seconds since midnight, which is the form Seconds holds.
    c.SetDate(TJetDate{now.date(), now.time().msecsSinceStartOfDay() / 1000});
}

void FnToday(TCall& c) {
    c.SetDate(TJetDate{ClockNow().date(), 0});
}

void FnTimeNow(TCall& c) {
    c.SetDate(TJetDate{DayZero(), ClockNow().time().msecsSinceStartOfDay() / 1000});
}

void FnYear(TCall& c) {
    c.SetInteger(c.Date(0).Date.year());
}

void FnMonth(TCall& c) {
    c.SetInteger(c.Date(0).Date.month());
}

void FnDay(TCall& c) {
    c.SetInteger(c.Date(0).Date.day());
}

void FnHour(TCall& c) {
    // Seconds counts from midnight. For 45296, Hour gives 12, Minute gives 754 % 60 = 34, and
    // Second gives 56.
    c.SetInteger(c.Date(0).Seconds / 3600);
}

void FnMinute(TCall& c) {
    c.SetInteger(c.Date(0).Seconds / 60 % 60);
}

void FnSecond(TCall& c) {
    c.SetInteger(c.Date(0).Seconds % 60);
}

void FnWeekday(TCall& c) {
    c.SetInteger(Weekday(c.Date(0).Date, FirstDayOfWeek(c, 1)));
}

// DateAdd(interval, number, date): months and years keep the day when the
// month has it, else take the month's last day; the number is truncated.
void FnDateAdd(TCall& c) {
    const TInterval interval = IntervalOf(c, 0);
    // Truncates toward zero, so 1.9 adds 1 and -1.9 adds -1.
    const double number = std::trunc(c.Number(1));
    const TJetDate d = c.Date(2);
    // This bound is checked before the number is narrowed to int below.
    if (std::fabs(number) > 1e9)
        throw kOverflow;
    const int n = static_cast<int>(number);
    TJetDate r = d;
    switch (interval) {
    case TInterval::Year:
        r.Date = d.Date.addYears(n);
        break;
    case TInterval::Quarter:
        r.Date = d.Date.addMonths(3 * n);
        break;
    case TInterval::Month:
        r.Date = d.Date.addMonths(n);
        break;
    // The intervals "y", "d" and "w" all add plain days.
    case TInterval::DayOfYear:
    case TInterval::Day:
    case TInterval::Weekday:
        r.Date = d.Date.addDays(n);
        break;
    case TInterval::Week:
        r.Date = d.Date.addDays(7 * qint64(n));
        break;
    // The time intervals go through absolute seconds so that passing midnight carries into the
    // date. They return here, without reaching the InJetRange check below.
    case TInterval::Hour:
        return c.SetDate(FromAbsoluteSeconds(AbsoluteSeconds(d) + 3600 * qint64(n)));
    case TInterval::Minute:
        return c.SetDate(FromAbsoluteSeconds(AbsoluteSeconds(d) + 60 * qint64(n)));
    case TInterval::Second:
        return c.SetDate(FromAbsoluteSeconds(AbsoluteSeconds(d) + n));
    }
    // A date outside Jet's range is passed on as no date.
    c.SetDate(InJetRange(r.Date) ? std::optional<TJetDate>(r) : std::nullopt);
}

namespace {

// Floors instead of truncating: FloorDiv(-1, 3600) is -1 where -1 / 3600 is 0, so negative seconds
// fall into the hour before zero.
qint64 FloorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

// DateDiff(interval, date1, date2[, firstdayofweek]): the number of interval
// boundaries crossed from date1 to date2 (year ends, month ends, midnights,
// week starts, hours...); "w" counts whole weeks.
void FnDateDiff(TCall& c) {
    const TInterval interval = IntervalOf(c, 0);
    const TJetDate a = c.Date(1), b = c.Date(2);
    // The fourth argument is read for every interval, so an invalid firstdayofweek throws even
    // when the interval does not use it.
    const int firstDay = FirstDayOfWeek(c, 3);
    qint64 r = 0;
    switch (interval) {
    case TInterval::Year:
        // Only the year numbers are compared, so December 31 to the next January 1 gives 1.
        r = b.Date.year() - a.Date.year();
        break;
    case TInterval::Quarter:
        // Each quarter gets a running index of year * 4 plus a quarter from 0 to 3. 2024-03-31 is
        // 8096 and 2024-04-01 is 8097, which gives 1.
        r = (b.Date.year() * 4 + (b.Date.month() - 1) / 3) -
            (a.Date.year() * 4 + (a.Date.month() - 1) / 3);
        break;
    case TInterval::Month:
        r = (b.Date.year() * 12 + b.Date.month()) - (a.Date.year() * 12 + a.Date.month());
        break;
    case TInterval::DayOfYear:
    case TInterval::Day:
        r = a.Date.daysTo(b.Date);
        break;
    case TInterval::Weekday:
        // Integer division truncates toward zero, so 13 days gives 1 and -13 days gives -1.
        r = a.Date.daysTo(b.Date) / 7;
        break;
    case TInterval::Week:
        // Both dates are moved back to their week starts, so the difference is an exact multiple
        // of 7.
        r = WeekStart(a.Date, firstDay).daysTo(WeekStart(b.Date, firstDay)) / 7;
        break;
    case TInterval::Hour:
        // 10:59:59 to 11:00:00 on the same day crosses one hour boundary and gives 1.
        r = FloorDiv(AbsoluteSeconds(b), 3600) - FloorDiv(AbsoluteSeconds(a), 3600);
        break;
    case TInterval::Minute:
        r = FloorDiv(AbsoluteSeconds(b), 60) - FloorDiv(AbsoluteSeconds(a), 60);
        break;
    case TInterval::Second:
        r = AbsoluteSeconds(b) - AbsoluteSeconds(a);
        break;
    }
    c.SetInteger(r);
}

// DatePart(interval, date[, firstdayofweek[, firstweekofyear]]).
void FnDatePart(TCall& c) {
    const TInterval interval = IntervalOf(c, 0);
    const TJetDate d = c.Date(1);
    // The third argument is read for every interval, so an invalid value throws even for intervals
    // that ignore it.
    const int firstDay = FirstDayOfWeek(c, 2);
    switch (interval) {
    case TInterval::Year:
        return c.SetInteger(d.Date.year());
    case TInterval::Quarter:
        return c.SetInteger((d.Date.month() - 1) / 3 + 1);
    case TInterval::Month:
        return c.SetInteger(d.Date.month());
    case TInterval::DayOfYear:
        return c.SetInteger(d.Date.dayOfYear());
    case TInterval::Day:
        return c.SetInteger(d.Date.day());
    case TInterval::Weekday:
        return c.SetInteger(Weekday(d.Date, firstDay));
    case TInterval::Week:
        // The firstweekofyear argument is read only for "ww".
        return c.SetInteger(WeekOfYear(d.Date, firstDay, FirstWeekOfYear(c, 3)));
    case TInterval::Hour:
        return c.SetInteger(d.Seconds / 3600);
    case TInterval::Minute:
        return c.SetInteger(d.Seconds / 60 % 60);
    case TInterval::Second:
        return c.SetInteger(d.Seconds % 60);
    }
}

// DateSerial(year, month, day): months and days beyond their range carry
// over (DateSerial(2024, 13, 1) is 2025-01-01, day 0 the month's eve).
void FnDateSerial(TCall& c) {
    const qint64 y = c.Whole(0), m = c.Whole(1), d = c.Whole(2);
    // These bounds are checked before the narrowing casts below. Years from 0 to 9999 are accepted
    // before windowing.
    if (y < 0 || y > 9999 || std::llabs(m) > 120000 || std::llabs(d) > 4000000)
        throw kOverflow;
    // Years below 100 go to WindowYear as two-digit years.
    const int year = WindowYear(static_cast<int>(y), y < 100 ? 2 : 4);
    // The result counts from January 1 of the year. For (2024, 3, 0), adding 2 months gives March
    // 1, and adding -1 day gives 2024-02-29.
    const QDate date = QDate(year, 1, 1).addMonths(static_cast<int>(m - 1)).addDays(d - 1);
    c.SetDate(InJetRange(date) ? std::optional<TJetDate>(TJetDate{date, 0}) : std::nullopt);
}

void FnTimeSerial(TCall& c) {
    const qint64 h = c.Whole(0), m = c.Whole(1), s = c.Whole(2);
    if (std::llabs(h) > 1000000 || std::llabs(m) > 60000000 || std::llabs(s) > 3600000000LL)
        throw kOverflow;
    // All parts are summed as seconds from midnight on DayZero, so overflow and negative parts
    // carry. (25, 0, 0) is 01:00 on the day after DayZero, and (1, -30, 0) is 00:30.
    c.SetDate(FromAbsoluteSeconds(AbsoluteSeconds(TJetDate{DayZero(), 0}) + h * 3600 + m * 60 + s));
}

void FnDateValue(TCall& c) {
    // Keeps the date and drops the time of day.
    c.SetDate(TJetDate{c.Date(0).Date, 0});
}

void FnTimeValue(TCall& c) {
    // Keeps the time of day and moves it onto DayZero.
    c.SetDate(TJetDate{DayZero(), c.Date(0).Seconds});
}

void FnMonthName(TCall& c) {
    const qint64 m = c.Whole(0);
    if (m < 1 || m > 12)
        throw kInvalidArgument;
    const bool shortName = c.Has(1) && c.Number(1) != 0;
    // Since m was checked to lie from 1 to 12, m - 1 indexes 0 to 11.
    c.SetText(QString::fromUtf16(shortName ? kMonthShortNames[m - 1] : kMonthNames[m - 1]));
}

void FnWeekdayName(TCall& c) {
    const qint64 w = c.Whole(0);
    if (w < 1 || w > 7)
        throw kInvalidArgument;
    const bool shortName = c.Has(1) && c.Number(1) != 0;
    const int firstDay = FirstDayOfWeek(c, 2);
    // Counts w - 1 days on from firstDay. For w = 1 with a Monday start, (0 + 1) % 7 = 1 gives
    // Monday. For w = 7 with a Saturday start, (6 + 6) % 7 = 5 gives Friday.
    const int sunday = static_cast<int>((w - 1 + firstDay - 1) % 7); // 0 = Sunday
    c.SetText(QString::fromUtf16(shortName ? kDayShortNames[sunday] : kDayNames[sunday]));
}

} // namespace jetsql
