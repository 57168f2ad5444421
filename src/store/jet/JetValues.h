#pragma once

// Jet's value rules shared by the dialect layer: dates and day numbers, date
// and number texts as a French system reads and writes them, decimals and
// half-even rounding, month and day names.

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

} // namespace jetsql
