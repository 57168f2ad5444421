// Jet values: dates, numbers and texts as Jet reads and writes them.
//
// Dates live in the database as ISO 8601 texts; Jet's own date numbers (days
// since 1899-12-30, the fraction being the time of day) are read and written
// where Jet would use them. Regional conventions are those of a French
// system: day-first date texts, French month and day names, decimal comma.

#include "JetValues.h"
#include "UJetSql.h"

#include <QDate>
#include <QVarLengthArray>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace jetsql {

// Day zero of Jet's date numbers. FromDayCount, DateToSerial and SerialToDate count from it, and
// ParseDateText puts a time written alone on it.
QDate DayZero() {
    return QDate(1899, 12, 30);
}

namespace {
// When valid, ClockNow returns this moment instead of the system clock. A default QDateTime is
// invalid, so the real clock is used until SetFixedClock is given a valid moment, and passing an
// invalid one restores it.
QDateTime g_fixedClock;
} // namespace

// ParseDateText takes the year of a year-less date from here, so fixing the clock makes such reads
// repeatable.
QDateTime ClockNow() {
    return g_fixedClock.isValid() ? g_fixedClock : QDateTime::currentDateTime();
}

void SetFixedClock(const QDateTime& moment) {
    g_fixedClock = moment;
}

// Non-finite counts and counts beyond 3e6 days give an invalid QDateTime. The fraction is taken
// without its sign and added forward from midnight of the whole day, as in DateToSerial. For
// example, -1.25 truncates to day -1 (1899-12-29), and 0.25 of a day gives 21600000 ms, which is
// 06:00.
QDateTime FromDayCount(double days) {
    if (!std::isfinite(days) || std::fabs(days) > 3e6)
        return {};
    const double whole = std::trunc(days);
    const qint64 msecs = std::llround(std::fabs(days - whole) * 86400000.0);
    return QDateTime(DayZero().addDays(static_cast<qint64>(whole)), QTime(0, 0)).addMSecs(msecs);
}

// Every parser below uses this as its final gate. An invalid QDate, or a year outside 100 to 9999,
// is refused.
bool InJetRange(const QDate& d) {
    return d.isValid() && d.year() >= 100 && d.year() <= 9999;
}

// Writes the digits into the buffer least significant first, then the sign, then zeros up to
// width, then the digits in reverse. The width counts digits only, so 7 with width 2 gives "07"
// and -5 gives "-05".
void AppendPadded(QString& out, int value, int width) {
    char buffer[12];
    int n = 0;
    unsigned v = static_cast<unsigned>(value < 0 ? -value : value);
    do {
        buffer[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && n < 11);
    if (value < 0)
        out += u'-';
    for (int i = n; i < width; ++i)
        out += u'0';
    while (n)
        out += QChar(buffer[--n]);
}

// Writes the storage form that ParseIsoDate reads back. The time part is written only when Seconds
// is non-zero, so midnight is stored as a bare date. For example, Seconds 3725 gives 3725/3600 =
// 1, 3725/60%60 = 2 and 3725%60 = 5, which is "01:02:05".
QString DateText(const TJetDate& d) {
    QString out;
    out.reserve(19);
    AppendPadded(out, d.Date.year(), 4);
    out += u'-';
    AppendPadded(out, d.Date.month(), 2);
    out += u'-';
    AppendPadded(out, d.Date.day(), 2);
    if (d.Seconds) {
        out += u' ';
        AppendPadded(out, d.Seconds / 3600, 2);
        out += u':';
        AppendPadded(out, d.Seconds / 60 % 60, 2);
        out += u':';
        AppendPadded(out, d.Seconds % 60, 2);
    }
    return out;
}

// Writes the French general form dd/MM/yyyy, followed by the time when there is one.
QString GeneralDateText(const TJetDate& d) {
    QString out;
    out.reserve(19);
    // A time on day zero is shown alone. Day zero at midnight still prints as the date 30/12/1899,
    // because timeOnly also needs non-zero Seconds.
    const bool timeOnly = d.Date == DayZero() && d.Seconds;
    if (!timeOnly) {
        AppendPadded(out, d.Date.day(), 2);
        out += u'/';
        AppendPadded(out, d.Date.month(), 2);
        out += u'/';
        AppendPadded(out, d.Date.year(), 4);
    }
    if (d.Seconds) {
        if (!timeOnly)
            out += u' ';
        AppendPadded(out, d.Seconds / 3600, 2);
        out += u':';
        AppendPadded(out, d.Seconds / 60 % 60, 2);
        out += u':';
        AppendPadded(out, d.Seconds % 60, 2);
    }
    return out;
}

// Jet's date number: whole days since day zero; the fraction is the time of
// day, counted away from zero (-1.25 is 1899-12-29 06:00).
double DateToSerial(const TJetDate& d) {
    // daysTo is negative before day zero, and the time is then subtracted, which makes the
    // fraction count away from zero. For example, 1899-12-29 06:00 gives days -1 and time 0.25, so
    // the result is -1.25, which SerialToDate reads back.
    const double days = static_cast<double>(DayZero().daysTo(d.Date));
    const double time = d.Seconds / double(kSecondsPerDay);
    return days >= 0 ? days + time : days - time;
}

// Numbers that are not finite or lie outside the bounds give nullopt. The fraction, without its
// sign, is rounded to whole seconds.
std::optional<TJetDate> SerialToDate(double serial) {
    if (!std::isfinite(serial) || serial < -657434.0 || serial >= 2958466.0)
        return std::nullopt;
    double whole = std::trunc(serial);
    qint64 seconds = std::llround(std::fabs(serial - whole) * kSecondsPerDay);
    // When rounding reaches a full day, the whole part moves one day away from zero and the time
    // resets. A fraction just under 1 thus becomes the next day's midnight, never a time past the
    // end of the day.
    if (seconds >= kSecondsPerDay) {
        whole += serial < 0 ? -1 : 1;
        seconds = 0;
    }
    TJetDate d{DayZero().addDays(static_cast<qint64>(whole)), static_cast<int>(seconds)};
    if (!InJetRange(d.Date))
        return std::nullopt;
    return d;
}

// Seconds since an arbitrary origin, for arithmetic on the calendar.
qint64 AbsoluteSeconds(const TJetDate& d) {
    // Julian day times seconds per day, plus the time. The difference of two results is the
    // elapsed seconds, and FromAbsoluteSeconds inverts it.
    return d.Date.toJulianDay() * kSecondsPerDay + d.Seconds;
}

std::optional<TJetDate> FromAbsoluteSeconds(qint64 s) {
    // C++ division truncates toward zero, so a negative s leaves a negative rest. Borrowing one
    // day and adding a day of seconds keeps rest between zero and a day, so the time never goes
    // negative.
    qint64 day = s / kSecondsPerDay, rest = s % kSecondsPerDay;
    if (rest < 0) {
        rest += kSecondsPerDay;
        --day;
    }
    TJetDate d{QDate::fromJulianDay(day), static_cast<int>(rest)};
    if (!InJetRange(d.Date))
        return std::nullopt;
    return d;
}

// Two-digit years as Jet reads them: 0-29 are 2000-2029, 30-99 are 1930-1999.
int WindowYear(int year, int digits) {
    // Only texts of at most two digits are windowed. A year written "029" keeps the value 29,
    // which InJetRange then refuses.
    if (digits <= 2 && year < 100)
        return year < 30 ? 2000 + year : 1900 + year;
    return year;
}

// --- Names ---------------------------------------------------------------

namespace {

// MonthOfName and IsDayName search these after kMonthNames and kDayNames. They are written in
// lower case without accents, the form PlainLower produces.
const std::array<const char16_t*, 12> kEnglishMonthNames = {
    u"january", u"february", u"march",     u"april",   u"may",      u"june",
    u"july",    u"august",   u"september", u"october", u"november", u"december"};

const std::array<const char16_t*, 7> kEnglishDayNames = {
    u"sunday", u"monday", u"tuesday", u"wednesday", u"thursday", u"friday", u"saturday"};

// Lower case without accents, for reading names in texts.
QString PlainLower(QStringView s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c.unicode() >= 0x80 && c.decompositionTag() == QChar::Canonical)
            c = c.decomposition().at(0);
        if (c.category() != QChar::Mark_NonSpacing)
            out += c.toLower();
    }
    return out;
}

// The month (1-12) a word names, in French or English, in full or shortened
// to at least three letters; 0 when it names none or several.
int MonthOfName(QStringView word) {
    QString w = PlainLower(word);
    // A trailing period is dropped, so "janv." is looked up as "janv".
    if (w.endsWith(u'.'))
        w.chop(1);
    if (w.size() < 3)
        return 0;
    // Each list is searched on its own. An exact name returns at once. A prefix matching two names
    // of the same list sets found to -1, so that list gives nothing and the next one is tried.
    for (const auto* names : {&kMonthNames, &kEnglishMonthNames}) {
        int found = 0;
        for (int m = 0; m < 12; ++m) {
            const QString name = PlainLower(QStringView((*names)[m]));
            if (name == w)
                return m + 1;
            if (name.startsWith(w))
                found = found ? -1 : m + 1;
        }
        if (found > 0)
            return found;
    }
    return 0;
}

// Any prefix of three letters or more counts. Since only the presence of a day name matters, a
// prefix that matches several names is still accepted.
bool IsDayName(QStringView word) {
    QString w = PlainLower(word);
    if (w.endsWith(u'.'))
        w.chop(1);
    if (w.size() < 3)
        return false;
    for (const auto* names : {&kDayNames, &kEnglishDayNames})
        for (const char16_t* name : *names)
            if (PlainLower(QStringView(name)).startsWith(w))
                return true;
    return false;
}

// --- Reading dates -------------------------------------------------------

int DigitsAt(QStringView s, qsizetype at, int count) {
    // Reads exactly count ASCII digits at the given position. It returns -1 when they run past the
    // end or any of them is not a digit, so callers test the result for a negative value.
    if (at + count > s.size())
        return -1;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s[at + i];
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

} // namespace

// The storage form: yyyy-MM-dd, optionally followed by a space or T and
// HH:mm[:ss[.fff]]. The common case, read without allocating.
bool ParseIsoDate(QStringView s, TJetDate& out) {
    // The separators sit at fixed positions, and an impossible date such as 2023-02-30 makes an
    // invalid QDate that InJetRange refuses. On failure, out is left unchanged, since it is
    // assigned only at the end.
    if (s.size() < 10 || s[4] != u'-' || s[7] != u'-')
        return false;
    const int y = DigitsAt(s, 0, 4), m = DigitsAt(s, 5, 2), d = DigitsAt(s, 8, 2);
    if (y < 0 || m < 0 || d < 0)
        return false;
    const QDate date(y, m, d);
    if (!InJetRange(date))
        return false;
    int seconds = 0;
    if (s.size() > 10) {
        // A time needs at least HH:mm at positions 11 to 15. Seconds are optional; once present, a
        // fraction of digits is skipped without being counted, one final Z is allowed, and nothing
        // else may follow.
        if ((s[10] != u' ' && s[10] != u'T') || s.size() < 16 || s[13] != u':')
            return false;
        const int h = DigitsAt(s, 11, 2), n = DigitsAt(s, 14, 2);
        int sec = 0;
        qsizetype at = 16;
        if (s.size() > 16) {
            if (s[16] != u':')
                return false;
            // When only one character follows the colon, DigitsAt returns -1, and the range check
            // below refuses it.
            sec = DigitsAt(s, 17, 2);
            at = 19;
            if (at < s.size() && s[at] == u'.') {
                ++at;
                while (at < s.size() && s[at].isDigit())
                    ++at;
            }
            if (at < s.size() && s[at] == u'Z')
                ++at;
            if (at != s.size())
                return false;
        }
        if (h < 0 || h > 23 || n < 0 || n > 59 || sec < 0 || sec > 59)
            return false;
        seconds = h * 3600 + n * 60 + sec;
    }
    out = {date, seconds};
    return true;
}

// Any date text Jet reads: numbers separated by / - or . in the given order
// (year first when the first number has four digits; the other order when
// the first gives no valid date), month names ("31 janvier 2024", "January
// 31, 2024", "janv. 2024"), a leading day name, and a time H[:mm[:ss]] with an
// optional AM/PM (or A/P). A time alone lies on day zero.
bool ParseDateText(QStringView s, bool monthFirst, TJetDate& out) {
    // Stored values take this fast path. As with ParseIsoDate, out is written only on success.
    if (ParseIsoDate(s, out))
        return true;
    // Digits counts the characters actually written, leading zeros included, so "05" has 2.
    // ParseDateText uses it to tell a year from a day and for WindowYear. Text views into s.
    struct TPart {
        enum { Number, Word, Colon, Separator } Kind;
        int Value = 0;
        int Digits = 0;
        QStringView Text;
    };
    QVarLengthArray<TPart, 12> parts;
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        if (c.isSpace() || c == u',') {
            ++i;
        } else if (c >= u'0' && c <= u'9') {
            qsizetype j = i;
            int v = 0;
            // A number may hold at most five digits. A sixth digit, or any other digit character,
            // refuses the whole text, which also keeps v within an int.
            while (j < s.size() && s[j] >= u'0' && s[j] <= u'9' && j - i < 5)
                v = v * 10 + (s[j++].unicode() - u'0');
            if (j < s.size() && s[j].isDigit())
                return false;
            parts.append({TPart::Number, v, int(j - i), s.mid(i, j - i)});
            i = j;
        } else if (c.isLetter()) {
            qsizetype j = i;
            while (j < s.size() && s[j].isLetter())
                ++j;
            // A period right after letters belongs to the word, so "janv." is one word rather than
            // a word and a date separator.
            if (j < s.size() && s[j] == u'.')
                ++j;
            parts.append({TPart::Word, 0, 0, s.mid(i, j - i)});
            i = j;
        } else if (c == u':') {
            parts.append({TPart::Colon, 0, 0, {}});
            ++i;
        } else if (c == u'/' || c == u'-' || c == u'.') {
            parts.append({TPart::Separator, 0, 0, {}});
            ++i;
        } else {
            return false;
        }
        // More than 11 parts refuses the text, which keeps the parts within the buffer's expected
        // size.
        if (parts.size() > 11)
            return false;
    }

    // The time: H:mm[:ss[.fff]] [AM|PM], or H AM|PM.
    qsizetype timeAt = parts.size();
    int seconds = 0;
    bool hasTime = false;
    // Returns 1 for AM or A, 2 for PM or P, and 0 otherwise. Periods are removed first, so "P."
    // counts.
    auto amPm = [](QStringView w) {
        const QString u = w.toString().toUpper().remove(u'.');
        return u == u"AM" || u == u"A" ? 1 : (u == u"PM" || u == u"P" ? 2 : 0);
    };
    // The first Number Colon Number, or a Number followed by an AM/PM word as the last two parts,
    // starts the time. That time must run to the end of the text. A candidate that fails its
    // checks refuses the whole text instead of moving on to the next one.
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const bool colon = k + 2 < parts.size() && parts[k].Kind == TPart::Number &&
                           parts[k + 1].Kind == TPart::Colon && parts[k + 2].Kind == TPart::Number;
        const bool bareHour = k + 1 < parts.size() && parts[k].Kind == TPart::Number &&
                              parts[k + 1].Kind == TPart::Word && amPm(parts[k + 1].Text) &&
                              k + 2 == parts.size();
        if (!colon && !bareHour)
            continue;
        // For example, "31/01/2024 14:30:15" matches at k = 5. The time is h = 14, n = 30 and sec
        // = 15, which gives 52215 seconds, and the five parts before it form the date.
        int h = parts[k].Value, n = 0, sec = 0;
        qsizetype j = k + 1;
        if (colon) {
            n = parts[k + 2].Value;
            j = k + 3;
            if (j + 1 < parts.size() && parts[j].Kind == TPart::Colon &&
                parts[j + 1].Kind == TPart::Number) {
                sec = parts[j + 1].Value;
                j += 2;
                if (j + 1 < parts.size() && parts[j].Kind == TPart::Separator &&
                    parts[j + 1].Kind == TPart::Number)
                    j += 2; // fractions of a second
            }
        }
        if (j < parts.size() && parts[j].Kind == TPart::Word) {
            const int which = amPm(parts[j].Text);
            // With AM or PM, the hour must be between 1 and 12. 12 AM becomes 0, 12 PM stays 12,
            // and 2 PM becomes 14.
            if (!which || h < 1 || h > 12)
                return false;
            if (which == 2 && h < 12)
                h += 12;
            if (which == 1 && h == 12)
                h = 0;
            ++j;
        }
        if (j != parts.size() || h > 23 || n > 59 || sec > 59)
            return false;
        seconds = h * 3600 + n * 60 + sec;
        hasTime = true;
        timeAt = k;
        break;
    }

    // The date: what precedes the time, separators aside.
    QVarLengthArray<TPart, 8> items;
    // Separators are dropped and a colon before the time refuses the text. A leading day name is
    // skipped unless it also reads as a month name.
    for (qsizetype k = 0; k < timeAt; ++k) {
        if (parts[k].Kind == TPart::Separator)
            continue;
        if (parts[k].Kind == TPart::Colon)
            return false;
        if (items.isEmpty() && parts[k].Kind == TPart::Word && IsDayName(parts[k].Text) &&
            !MonthOfName(parts[k].Text))
            continue;
        items.append(parts[k]);
    }
    QDate date;
    auto number = [&](int i) { return items[i].Kind == TPart::Number; };
    if (items.isEmpty()) {
        if (!hasTime)
            return false;
        date = DayZero();
    } else if (items.size() == 3 && number(0) && number(1) && number(2)) {
        const TPart &a = items[0], &b = items[1], &c = items[2];
        if (a.Digits >= 3) {
            date = QDate(a.Value, b.Value, c.Value);
        } else {
            const int year = WindowYear(c.Value, c.Digits);
            date = monthFirst ? QDate(year, a.Value, b.Value) : QDate(year, b.Value, a.Value);
            if (!date.isValid())
                date = monthFirst ? QDate(year, b.Value, a.Value) : QDate(year, a.Value, b.Value);
        }
    } else if (items.size() == 2 && number(0) && number(1)) {
        // No year: the current one.
        const int year = ClockNow().date().year();
        const TPart &a = items[0], &b = items[1];
        date = monthFirst ? QDate(year, a.Value, b.Value) : QDate(year, b.Value, a.Value);
        if (!date.isValid())
            date = monthFirst ? QDate(year, b.Value, a.Value) : QDate(year, a.Value, b.Value);
    } else if (items.size() == 3 && number(0) && !number(1) && number(2)) {
        const int m = MonthOfName(items[1].Text);
        if (m)
            date = QDate(WindowYear(items[2].Value, items[2].Digits), m, items[0].Value);
    } else if (items.size() == 3 && !number(0) && number(1) && number(2)) {
        const int m = MonthOfName(items[0].Text);
        if (m)
            date = QDate(WindowYear(items[2].Value, items[2].Digits), m, items[1].Value);
    } else if (items.size() == 2 && !number(0) && number(1) && items[1].Digits == 4) {
        const int m = MonthOfName(items[0].Text);
        if (m)
            date = QDate(items[1].Value, m, 1);
    }
    // Any other shape leaves the default invalid QDate, which is refused here.
    if (!InJetRange(date))
        return false;
    out = {date, seconds};
    return true;
}

// --- Numbers ---------------------------------------------------------------

// A number as a French system writes it for CStr and concatenation: up to 15
// significant digits, decimal comma, exponent form beyond that ("1E+20").
QString NumberText(double v) {
    // Zero, including -0, prints as "0". Whole numbers below 10^15 print without an exponent.
    // Other values use 15 significant digits, so 0.5 gives "0,5" and 1e20 gives "1e+20", which
    // becomes "1E+20".
    if (v == 0)
        return QStringLiteral("0");
    if (v == std::trunc(v) && std::fabs(v) < 1e15)
        return QString::number(static_cast<qint64>(v));
    QString s = QString::number(v, 'g', 15);
    s.replace(u'.', u',');
    s.replace(u'e', u'E');
    return s;
}

// A number read from a text: leading and trailing blanks, a sign, grouping
// blanks, a decimal comma or point (when both appear, the last one is the
// decimal separator), an exponent, an euro sign, &H hexadecimal and &O octal.
bool ParseNumberText(QStringView s, double& out) {
    s = s.trimmed();
    while (!s.isEmpty() && (s.front() == kNbsp || s.front() == QChar(0x202F)))
        s = s.mid(1);
    if (s.endsWith(u'€'))
        s = s.chopped(1).trimmed();
    if (s.isEmpty())
        return false;
    // "&HFF" reads as 255 in base 16. An invalid digit makes toLongLong fail, and then out is left
    // unchanged.
    if (s.size() > 2 && s[0] == u'&' &&
        (s[1] == u'H' || s[1] == u'h' || s[1] == u'O' || s[1] == u'o')) {
        bool ok = false;
        const qint64 v = s.mid(2).toLongLong(&ok, (s[1] == u'H' || s[1] == u'h') ? 16 : 8);
        if (ok)
            out = static_cast<double>(v);
        return ok;
    }
    // The later of the last comma and the last point is the decimal separator, and the point when
    // neither appears. For example, "1.234,5" picks the comma, the point before "2" is taken as
    // grouping, and plain becomes "1234.5".
    const qsizetype comma = s.lastIndexOf(u','), point = s.lastIndexOf(u'.');
    const QChar decimal = comma > point ? u',' : u'.';
    QByteArray plain;
    plain.reserve(s.size());
    bool digits = false, exponent = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c >= u'0' && c <= u'9') {
            plain += char(c.unicode());
            digits = true;
        } else if ((c == u'-' || c == u'+') && (i == 0 || plain.endsWith('e'))) {
            plain += char(c.unicode());
        } else if (c == decimal && !exponent) {
            plain += '.';
        } else if ((c == u',' || c == u'.' || c == u' ' || c == kNbsp || c == QChar(0x202F)) &&
                   !exponent && digits && i + 1 < s.size() && s[i + 1].isDigit()) {
            // grouping
        } else if ((c == u'e' || c == u'E') && digits && !exponent) {
            plain += 'e';
            exponent = true;
        } else {
            return false;
        }
    }
    if (!digits)
        return false;
    bool ok = false;
    out = QString::fromLatin1(plain).toDouble(&ok);
    // Values too large for a double, such as "1e999", are refused.
    return ok && std::isfinite(out);
}

// The leading number of a text, as Jet's Val reads it: blanks anywhere are
// skipped, the decimal separator is always the point, reading stops at the
// first character that cannot continue a number.
double LeadingNumber(QStringView s) {
    QByteArray plain;
    qsizetype i = 0;
    // Blanks are skipped everywhere, including between digits, so " 1 2 3abc" reads as 123.
    auto skipBlanks = [&] {
        while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r'))
            ++i;
    };
    skipBlanks();
    if (i + 1 < s.size() && s[i] == u'&') {
        const QChar kind = s[i + 1].toUpper();
        const int base = kind == u'H' ? 16 : (kind == u'O' ? 8 : 0);
        if (base) {
            i += 2;
            qint64 v = 0;
            for (; i < s.size(); ++i) {
                // toInt returns 0 for a character that is not a digit in this base. A 0 from
                // anything but '0' therefore ends the number, so "&H1G" gives 1.
                const int digit = QStringView(s.mid(i, 1)).toInt(nullptr, base);
                if (!s[i].isLetterOrNumber() || (digit == 0 && s[i] != u'0'))
                    break;
                // A digit the 64 bits cannot hold ends the number.
                if (v > (std::numeric_limits<qint64>::max() - digit) / base)
                    break;
                v = v * base + digit;
            }
            return static_cast<double>(v);
        }
    }
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        plain += char(s[i].unicode());
        ++i;
    }
    bool point = false, exponent = false, any = false;
    for (;; ++i) {
        skipBlanks();
        if (i >= s.size())
            break;
        const QChar c = s[i];
        if (c >= u'0' && c <= u'9') {
            plain += char(c.unicode());
            any = true;
        } else if (c == u'.' && !point && !exponent) {
            plain += '.';
            point = true;
        } else if ((c == u'e' || c == u'E' || c == u'd' || c == u'D') && any && !exponent) {
            qsizetype j = i + 1;
            if (j < s.size() && (s[j] == u'+' || s[j] == u'-'))
                ++j;
            if (j >= s.size() || !s[j].isDigit())
                break;
            plain += 'e';
            if (j > i + 1)
                plain += char(s[i + 1].unicode());
            i = j - 1;
            exponent = true;
        } else {
            break;
        }
    }
    // Without any digit, as in "abc" or a bare "-", the result is 0. So is a result that
    // overflows.
    if (!any)
        return 0;
    const double v = QString::fromLatin1(plain).toDouble();
    return std::isfinite(v) ? v : 0;
}

// The sign is dropped, and callers apply it again. The value is written with 15 significant
// digits, and keep is how many mantissa digits reach the requested decimal. For example, 2.5 with
// 0 decimals gives mantissa "25…0" and keep 1. The next digit is '5' with nothing after it and '2'
// is even, so half-even gives 2, while 3.5 gives 4.
TDecimal ToDecimal(double v, int decimals, bool halfEven) {
    v = std::fabs(v);
    TDecimal result;
    // For zero or a non-finite value, Fraction is all zeros and Whole keeps its default.
    if (v == 0 || !std::isfinite(v)) {
        result.Fraction = QString(decimals, u'0');
        return result;
    }
    const QString e = QString::number(v, 'e', 14); // d.dddddddddddddde±x
    const qsizetype ePos = e.indexOf(u'e');
    const QString mantissa = e.left(1) + e.mid(2, ePos - 2);
    const int exponent = e.mid(ePos + 1).toInt();
    const qsizetype keep = exponent + 1 + decimals; // digits of mantissa to keep
    QString digits;
    // When keep is 0, the first mantissa digit is the one just past the last decimal kept. The
    // digit before it is taken as 0, which is even, so an exact half rounds down. For example,
    // 0.005 to 2 decimals gives "0", then "000", so Whole is empty and Fraction is "00".
    if (keep <= 0) {
        // All digits lie below the last kept decimal.
        bool up = false;
        if (keep == 0) {
            const QChar first = mantissa[0];
            bool tail = false;
            for (qsizetype i = 1; i < mantissa.size(); ++i)
                tail = tail || mantissa[i] != u'0';
            up = first > u'5' || (first == u'5' && (tail || !halfEven));
        }
        digits = up ? QStringLiteral("1") : QStringLiteral("0");
    } else if (keep >= mantissa.size()) {
        digits = mantissa + QString(keep - mantissa.size(), u'0');
    } else {
        digits = mantissa.left(keep);
        const QChar first = mantissa[keep];
        bool tail = false;
        for (qsizetype i = keep + 1; i < mantissa.size(); ++i)
            tail = tail || mantissa[i] != u'0';
        const bool odd = (digits.back().unicode() - u'0') % 2 == 1;
        const bool up = first > u'5' || (first == u'5' && (tail || !halfEven || odd));
        // The carry runs leftward: "999" becomes "000", and then a 1 is prepended, giving "1000".
        if (up) {
            qsizetype i = digits.size() - 1;
            for (; i >= 0; --i) {
                if (digits[i] == u'9') {
                    digits[i] = u'0';
                } else {
                    digits[i] = QChar(digits[i].unicode() + 1);
                    break;
                }
            }
            if (i < 0)
                digits.prepend(u'1');
        }
    }
    // Zeros are added on the left so that at least one digit remains for the whole part. The
    // leading zeros removed below can leave Whole empty for values below one.
    if (digits.size() <= decimals)
        digits = QString(decimals - digits.size() + 1, u'0') + digits;
    result.Whole = digits.left(digits.size() - decimals);
    result.Fraction = digits.right(decimals);
    qsizetype zeros = 0;
    while (zeros < result.Whole.size() && result.Whole[zeros] == u'0')
        ++zeros;
    result.Whole.remove(0, zeros);
    return result;
}

namespace {

// Rebuilds "whole.fraction", with an empty Whole read as 0, and parses it; the sign is applied
// afterward.
double DecimalValue(const TDecimal& d, bool negative) {
    QString s = (d.Whole.isEmpty() ? QStringLiteral("0") : d.Whole);
    if (!d.Fraction.isEmpty())
        s += u'.' + d.Fraction;
    const double v = s.toDouble();
    return negative ? -v : v;
}

} // namespace

// Jet's Round and CInt: half to even, on the decimal digits.
double RoundHalfEven(double v, int decimals) {
    if (!std::isfinite(v))
        return v;
    // From 10^15 on, the 15 significant digits stop short of the units: a
    // double there has no fraction to round below a quarter, and reading it
    // from 15 digits would change its whole part (1234567890123456 would come
    // back as 1234567890123460).
    if (std::fabs(v) >= 1e15)
        return decimals > 0 ? v : std::nearbyint(v);
    // For example, 2.345 to 2 decimals keeps "234". The next digit is '5' with nothing after it
    // and 4 is even, so the result is 2.34, and -2.5 gives -2.
    return DecimalValue(ToDecimal(v, decimals, true), v < 0);
}

// --- Currency, whole numbers, typed numbers, booleans -------------------------

double RoundCurrency(double v) {
    // Four decimals, the currency scale.
    return RoundHalfEven(v, 4);
}

std::optional<qint64> RoundToWhole(double v) {
    const double r = RoundHalfEven(v, 0);
    // The comparison is written negated so that NaN and the infinities also give nullopt. The
    // bound keeps the cast within qint64, whose maximum is about 9.22e18.
    if (!(std::fabs(r) < 9.2e18))
        return std::nullopt;
    return static_cast<qint64>(r);
}

// Stricter than ParseNumberText. The first group may have one to three digits and every later
// group exactly three, with one comma or point, no exponent and nothing left over. For example, "1
// 234 567,5" gives 1234567.5, while "12 34" and "1234 567" give nullopt.
std::optional<double> ParseTypedNumber(QStringView s) {
    s = s.trimmed();
    if (s.endsWith(u'€'))
        s = s.chopped(1).trimmed();
    QByteArray plain;
    plain.reserve(s.size());
    qsizetype i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        plain += char(s[i++].unicode());
    // The whole part: digits, or groups of three after blanks.
    int run = 0, groups = 0;
    bool digits = false;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c >= u'0' && c <= u'9') {
            plain += char(c.unicode());
            ++run;
            digits = true;
        } else if ((c == u' ' || c == kNbsp || c == QChar(0x202F)) && run > 0 &&
                   (groups > 0 ? run == 3 : run <= 3)) {
            ++groups;
            run = 0;
        } else {
            break;
        }
    }
    if (groups > 0 && run != 3)
        return std::nullopt;
    // Either a comma or a point is the decimal separator. A fraction alone, as in ",5", gives 0.5,
    // and "5," gives 5.
    if (i < s.size() && (s[i] == u',' || s[i] == u'.')) {
        plain += '.';
        for (++i; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
            plain += char(s[i].unicode());
            digits = true;
        }
    }
    // A bare sign or separator has no digit and gives nullopt.
    if (i != s.size() || !digits)
        return std::nullopt;
    bool ok = false;
    const double v = QString::fromLatin1(plain).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<bool> ParseBooleanText(QStringView s) {
    s = s.trimmed();
    static const char* const yes[] = {"true", "vrai", "oui", "yes", "on"};
    static const char* const no[] = {"false", "faux", "non", "no", "off"};
    // The words are compared without regard to case and are tried before numbers. Any other text
    // that ParseTypedNumber reads is true when non-zero, so "-1" is true and "0,0" is false.
    for (const char* w : yes)
        if (s.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return true;
    for (const char* w : no)
        if (s.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return false;
    if (const auto v = ParseTypedNumber(s))
        return *v != 0;
    return std::nullopt;
}

} // namespace jetsql
