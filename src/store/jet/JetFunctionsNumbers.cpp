// Jet's number functions (Abs, Int, Fix, Round, Sgn, Sqr, Exp, Log, Atn, Cos,
// Sin, Tan, Rnd, Partition) and the
// operators the translator turns into calls: &, +, -, /, \, Mod, ^, Xor, Eqv, Imp.

#include "JetFunctions.h"
#include "UJetSql.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <sqlite3.h>

// --- Numbers ---------------------------------------------------------------------

namespace jetsql {

void FnAbs(TCall& c) {
    if (c.Type(0) == SQLITE_INTEGER &&
        sqlite3_value_int64(c.Value(0)) != std::numeric_limits<qint64>::min())
        return c.SetInteger(std::llabs(sqlite3_value_int64(c.Value(0))));
    c.SetNumber(std::fabs(c.Number(0)));
}

void FnInt(TCall& c) {
    if (c.Type(0) == SQLITE_INTEGER)
        return c.SetValue(0);
    c.SetNumber(std::floor(c.Number(0)));
}

void FnFix(TCall& c) {
    if (c.Type(0) == SQLITE_INTEGER)
        return c.SetValue(0);
    c.SetNumber(std::trunc(c.Number(0)));
}

// Round(x[, decimals]): half to even, on the decimal digits (Round(2.5) = 2,
// Round(3.5) = 4, Round(2.675, 2) = 2.68).
void FnRound(TCall& c) {
    const qint64 decimals = c.Count() > 1 ? c.Whole(1) : 0;
    if (decimals < 0 || decimals > 22)
        throw kInvalidArgument;
    if (c.Type(0) == SQLITE_INTEGER)
        return c.SetValue(0);
    const double v = RoundHalfEven(c.Number(0), static_cast<int>(decimals));
    if (decimals == 0)
        c.SetNumber(v);
    else
        c.SetDouble(v);
}

void FnSgn(TCall& c) {
    const double v = c.Number(0);
    c.SetInteger(v > 0 ? 1 : (v < 0 ? -1 : 0));
}

void FnSqr(TCall& c) {
    const double v = c.Number(0);
    if (v < 0)
        throw kInvalidArgument;
    c.SetDouble(std::sqrt(v));
}

void FnExp(TCall& c) {
    c.SetDouble(std::exp(c.Number(0)));
}

void FnLog(TCall& c) {
    const double v = c.Number(0);
    if (v <= 0)
        throw kInvalidArgument;
    c.SetDouble(std::log(v));
}

void FnAtn(TCall& c) {
    c.SetDouble(std::atan(c.Number(0)));
}

void FnCos(TCall& c) {
    c.SetDouble(std::cos(c.Number(0)));
}

void FnSin(TCall& c) {
    c.SetDouble(std::sin(c.Number(0)));
}

void FnTan(TCall& c) {
    c.SetDouble(std::tan(c.Number(0)));
}

// Rnd([x]): a number in [0, 1). Its sequence is not Jet's.
void FnRnd(TCall& c) {
    if (c.Count() > 0)
        c.Number(0); // a text that is no number is refused as in Jet
    c.SetDouble(QRandomGenerator::global()->generateDouble());
}

namespace {

QString PaddedWhole(qint64 v, int width) {
    return QString::number(v).rightJustified(width, u' ');
}

} // namespace

// Partition(number, start, stop, interval): the range "lower:upper" that holds
// the number, each side padded with blanks to the width of stop + 1 (or of
// start - 1 when that is wider) so that the ranges sort as texts.
void FnPartition(TCall& c) {
    const qint64 number = c.Whole(0), start = c.Whole(1), stop = c.Whole(2), interval = c.Whole(3);
    if (start < 0 || stop <= start || interval < 1)
        throw kInvalidArgument;
    const int width =
        int(std::max(QString::number(stop + 1).size(), QString::number(start - 1).size()));
    const QString blank(width, u' ');
    if (number < start)
        return c.SetText(blank + u':' + PaddedWhole(start - 1, width));
    if (number > stop)
        return c.SetText(PaddedWhole(stop + 1, width) + u':' + blank);
    const qint64 lower = start + (number - start) / interval * interval;
    const qint64 upper = std::min(lower + interval - 1, stop);
    c.SetText(PaddedWhole(lower, width) + u':' + PaddedWhole(upper, width));
}

// --- Operators ---------------------------------------------------------------------

// a & b & c: null counts as empty text; the result is null when all are.
void FnConcat(TCall& c) {
    QString out;
    bool any = false;
    for (int i = 0; i < c.Count(); ++i) {
        if (c.IsNull(i))
            continue;
        any = true;
        out += c.Text(i);
    }
    if (!any)
        return c.SetNull();
    c.SetText(out);
}

namespace {

std::optional<TJetDate> StoredDate(const TCall& c, int i) {
    if (c.Type(i) != SQLITE_TEXT)
        return std::nullopt;
    TJetDate d;
    if (ParseIsoDate(c.Text(i), d))
        return d;
    return std::nullopt;
}

std::optional<TJetDate> AddDays(const TJetDate& d, double days) {
    if (!std::isfinite(days) || std::fabs(days) > 4e6)
        return std::nullopt;
    return FromAbsoluteSeconds(AbsoluteSeconds(d) + std::llround(days * kSecondsPerDay));
}

void AddNumbers(TCall& c, bool subtract) {
    if (c.Type(0) == SQLITE_INTEGER && c.Type(1) == SQLITE_INTEGER) {
        const qint64 a = sqlite3_value_int64(c.Value(0)), b = sqlite3_value_int64(c.Value(1));
        qint64 r;
        if (!(subtract ? __builtin_sub_overflow(a, b, &r) : __builtin_add_overflow(a, b, &r)))
            return c.SetInteger(r);
    }
    const double a = c.Number(0), b = c.Number(1);
    const double r = subtract ? a - b : a + b;
    if (c.Type(0) == SQLITE_FLOAT || c.Type(1) == SQLITE_FLOAT)
        c.SetDouble(r);
    else
        c.SetNumber(r);
}

} // namespace

// a + b: texts concatenate, a date and a number add days, dates add as date
// numbers, null wins.
void FnAdd(TCall& c) {
    if (c.IsNull(0) || c.IsNull(1))
        return c.SetNull();
    const auto da = StoredDate(c, 0), db = StoredDate(c, 1);
    if (da && db)
        return c.SetDate(SerialToDate(DateToSerial(*da) + DateToSerial(*db)));
    if (da && c.IsNumber(1))
        return c.SetDate(AddDays(*da, c.Number(1)));
    if (db && c.IsNumber(0))
        return c.SetDate(AddDays(*db, c.Number(0)));
    if (c.Type(0) == SQLITE_TEXT && c.Type(1) == SQLITE_TEXT)
        return c.SetText(c.Text(0) + c.Text(1));
    AddNumbers(c, false);
}

// a - b: the days between two dates, a date some days earlier, or a difference.
void FnSub(TCall& c) {
    if (c.IsNull(0) || c.IsNull(1))
        return c.SetNull();
    const auto da = StoredDate(c, 0), db = StoredDate(c, 1);
    if (da && db)
        return c.SetNumber(DateToSerial(*da) - DateToSerial(*db));
    if (da && c.IsNumber(1))
        return c.SetDate(AddDays(*da, -c.Number(1)));
    AddNumbers(c, true);
}

// a / b: always a real division. Division by zero gives null, as SQLite's own.
void FnDiv(TCall& c) {
    const double b = c.Number(1);
    if (b == 0)
        return c.SetNull();
    c.SetDouble(c.Number(0) / b);
}

// a \ b and a Mod b: on the operands rounded half to even; the remainder has
// the sign of the dividend.
void FnIntDiv(TCall& c) {
    const qint64 b = c.Whole(1);
    if (b == 0)
        return c.SetNull();
    const qint64 a = c.Whole(0);
    c.SetInteger(b == -1 ? -a : a / b);
}

void FnMod(TCall& c) {
    const qint64 b = c.Whole(1);
    if (b == 0)
        return c.SetNull();
    c.SetInteger(b == -1 ? 0 : c.Whole(0) % b);
}

void FnPow(TCall& c) {
    const double r = std::pow(c.Number(0), c.Number(1));
    if (std::isnan(r))
        throw kInvalidArgument;
    c.SetDouble(r);
}

void FnXor(TCall& c) {
    c.SetInteger(c.Whole(0) ^ c.Whole(1));
}

void FnEqv(TCall& c) {
    c.SetInteger(~(c.Whole(0) ^ c.Whole(1)));
}

void FnImp(TCall& c) {
    c.SetInteger(~c.Whole(0) | c.Whole(1));
}

} // namespace jetsql
