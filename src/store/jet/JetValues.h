#pragma once

// Jet's value rules, the one place for them: the SQL functions, the editable
// table and the queries all convert through these pure functions. Dates and
// day numbers, date and number texts as a French system reads and writes them,
// decimals and half-even rounding, currency, booleans, month and day names.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <array>
#include <optional>

namespace jetsql {

constexpr int kSecondsPerDay = 86400;

constexpr QChar kNbsp(0x00A0); // thousands separator and space before the euro sign

// Day zero of Jet's date numbers: 30 December 1899.
QDate DayZero();

// The moment Now(), Date() and Time() give, and whose year a date typed
// without one takes: the system clock, unless a fixed moment was set, which
// makes runs over the same statements repeatable. An invalid moment gives the
// system clock back.
QDateTime ClockNow();
void SetFixedClock(const QDateTime& moment);

// A day number read as a date-time: the whole part counts days from day zero,
// the fraction is the time of day counted away from zero, to the millisecond
// (-1.25 is 1899-12-29 06:00, as in Jet).
QDateTime FromDayCount(double days);

// A Jet date: a calendar day and a time of day in whole seconds. A time alone
// lies on day zero, as in Jet.
struct TJetDate {
    QDate Date;
    int Seconds = 0;
};

bool InJetRange(const QDate& d);

void AppendPadded(QString& out, int value, int width);

QString DateText(const TJetDate& d);

// A date as Jet turns it into text under French settings (CStr, &, the text
// functions): "17/03/1995", "17/03/1995 10:30:00", a time alone "10:30:00".
QString GeneralDateText(const TJetDate& d);

double DateToSerial(const TJetDate& d);

std::optional<TJetDate> SerialToDate(double serial);

qint64 AbsoluteSeconds(const TJetDate& d);

std::optional<TJetDate> FromAbsoluteSeconds(qint64 s);

int WindowYear(int year, int digits);

const std::array<const char16_t*, 12> kMonthNames = {
    u"janvier", u"février", u"mars",      u"avril",   u"mai",      u"juin",
    u"juillet", u"août",    u"septembre", u"octobre", u"novembre", u"décembre"};

const std::array<const char16_t*, 12> kMonthShortNames = {u"janv.", u"févr.", u"mars",  u"avr.",
                                                          u"mai",   u"juin",  u"juil.", u"août",
                                                          u"sept.", u"oct.",  u"nov.",  u"déc."};

// Sunday first, as Jet numbers the days.
const std::array<const char16_t*, 7> kDayNames = {u"dimanche", u"lundi",    u"mardi", u"mercredi",
                                                  u"jeudi",    u"vendredi", u"samedi"};

const std::array<const char16_t*, 7> kDayShortNames = {u"dim.", u"lun.", u"mar.", u"mer.",
                                                       u"jeu.", u"ven.", u"sam."};

bool ParseIsoDate(QStringView s, TJetDate& out);

bool ParseDateText(QStringView s, bool monthFirst, TJetDate& out);

QString NumberText(double v);

bool ParseNumberText(QStringView s, double& out);

double LeadingNumber(QStringView s);

// A decimal view of a double rounded to a number of decimals, read from its
// 15 significant digits (so that 2.675 is the decimal 2.675, as Jet sees it).
struct TDecimal {
    QString Whole;    // digits before the point, without leading zeros ("" for 0)
    QString Fraction; // exactly the asked number of digits
};

TDecimal ToDecimal(double v, int decimals, bool halfEven);

double RoundHalfEven(double v, int decimals);

// Currency keeps four decimals, rounded half to even on the decimal digits
// (0.00025 is 0.0002, 0.00035 is 0.0004), as Jet converts to Currency.
double RoundCurrency(double v);

// A whole number from a double, rounded half to even as Jet does before
// integer operations (2.5 is 2, 3.5 is 4); nullopt beyond the 64-bit range.
std::optional<qint64> RoundToWhole(double v);

// A number as a user types it into a field: an optional sign, digits with a
// decimal comma or point, the thousands grouped by blanks in threes
// ("1 234,50"), an optional euro sign. Stricter than ParseNumberText (Jet's
// conversions), so that a typing slip ("1 2", "1,2,3") is refused rather
// than stored as another number.
std::optional<double> ParseTypedNumber(QStringView s);

// A text read as a boolean: "true", "vrai", "oui", "yes", "on" and any number
// (as ParseTypedNumber reads it) but 0 are true; "false", "faux", "non", "no", "off" and 0 are
// false; letter case and blanks around are ignored. Anything else is no boolean (nullopt): it is
// never taken for false.
std::optional<bool> ParseBooleanText(QStringView s);

} // namespace jetsql
