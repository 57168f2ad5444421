// Jet's conversions and tests: IsNull, IsNumeric, IsDate, CInt, CLng, CDbl,
// CSng, CCur, CBool, CDate, CByte, CVar, the date text of & and CStr, the column retyping of the
// schema layer, IIf, Nz, Switch and Choose.

#include "JetFunctions.h"
#include "UJetSql.h"

#include <cmath>
#include <sqlite3.h>

// --- Conversions and tests -----------------------------------------------------

namespace jetsql {

void FnVal(TCall& c) {
    if (c.IsNumber(0))
        return c.SetValue(0);
    c.SetDouble(LeadingNumber(c.Text(0)));
}

void FnIsNull(TCall& c) {
    c.SetBoolean(c.IsNull(0));
}

void FnIsNumeric(TCall& c) {
    double v = 0;
    c.SetBoolean(c.IsNumber(0) || (c.Type(0) == SQLITE_TEXT && ParseNumberText(c.Text(0), v)));
}

void FnIsDate(TCall& c) {
    c.SetBoolean(c.Type(0) == SQLITE_TEXT && c.TryDate(0).has_value());
}

void FnCInt(TCall& c) {
    const qint64 v = c.Whole(0);
    if (v < -32768 || v > 32767)
        throw kOverflow;
    c.SetInteger(v);
}

void FnCLng(TCall& c) {
    c.SetInteger(c.Int32(0));
}

void FnCDbl(TCall& c) {
    c.SetDouble(c.Number(0));
}

void FnCSng(TCall& c) {
    const double v = c.Number(0);
    if (std::fabs(v) > 3.402823e38)
        throw kOverflow;
    c.SetDouble(QString::number(v, 'g', 7).toDouble());
}

// Currency keeps four decimals, rounded half to even.
void FnCCur(TCall& c) {
    const double v = c.Number(0);
    if (std::fabs(v) > 922337203685477.0)
        throw kOverflow;
    c.SetDouble(RoundCurrency(v));
}

void FnCBool(TCall& c) {
    if (c.Type(0) == SQLITE_TEXT) {
        const auto b = ParseBooleanText(c.Text(0));
        if (!b)
            throw kTypeMismatch;
        return c.SetBoolean(*b);
    }
    c.SetBoolean(c.Number(0) != 0);
}

void FnCDate(TCall& c) {
    c.SetDate(c.Date(0));
}

void FnCByte(TCall& c) {
    const qint64 v = c.Whole(0);
    if (v < 0 || v > 255)
        throw kOverflow;
    c.SetInteger(v);
}

// CVar, and CVDate kept for old queries: the value as it is.
void FnCVar(TCall& c) {
    c.SetValue(0);
}

// A stored date (ISO 8601 text) as Jet writes a date as text; any other value
// unchanged. The translation calls it where a known date becomes text.
void FnDateText(TCall& c) {
    if (c.Type(0) == SQLITE_TEXT) {
        TJetDate d;
        if (ParseIsoDate(c.Text(0), d))
            return c.SetText(GeneralDateText(d));
    }
    c.SetValue(0);
}

namespace {

// The value of a column whose type changes, converted as Jet converts a value
// to the new type: "integer" as CLng, "currency" as CCur, "date" as CDate,
// "bit" as CBool, "text" as CStr (numbers with a decimal comma); a blank text
// becomes null for the other types. False when the value does not convert;
// the result is then left unset.
bool Retype(TCall& c) {
    if (c.IsNull(0)) {
        c.SetNull();
        return true;
    }
    const QString kind = c.Text(1).toLower();
    if (kind == u"text") {
        if (c.Type(0) == SQLITE_BLOB)
            return false;
        if (c.IsNumber(0))
            FnCStr(c);
        else
            c.SetValue(0);
        return true;
    }
    if (c.Type(0) == SQLITE_TEXT && c.Text(0).trimmed().isEmpty()) {
        c.SetNull();
        return true;
    }
    try {
        if (kind == u"integer")
            FnCLng(c);
        else if (kind == u"currency")
            FnCCur(c);
        else if (kind == u"date")
            FnCDate(c);
        else if (kind == u"bit")
            FnCBool(c);
        else
            c.SetValue(0);
        return true;
    } catch (const TJetError&) {
        return false;
    }
}

} // namespace

// JETRETYPE(value, kind): the converted value, or the value unchanged when it
// does not convert.
void FnRetype(TCall& c) {
    if (!Retype(c))
        c.SetValue(0);
}

// JETCONVERTS(value, kind): whether the value converts.
void FnConverts(TCall& c) {
    c.SetBoolean(Retype(c));
}

void FnIIf(TCall& c) {
    const bool condition = !c.IsNull(0) && sqlite3_value_double(c.Value(0)) != 0.0;
    c.SetValue(condition ? 1 : 2);
}

void FnNz(TCall& c) {
    if (!c.IsNull(0))
        return c.SetValue(0);
    if (c.Count() > 1)
        return c.SetValue(1);
    c.SetText(QString());
}

// Switch(condition, value, ...): the value of the first true condition.
void FnSwitch(TCall& c) {
    if (c.Count() % 2)
        throw kInvalidArgument;
    for (int i = 0; i + 1 < c.Count(); i += 2)
        if (!c.IsNull(i) && c.Number(i) != 0)
            return c.SetValue(i + 1);
    c.SetNull();
}

// Choose(index, first, second, ...).
void FnChoose(TCall& c) {
    if (c.IsNull(0))
        return c.SetNull();
    const qint64 index = c.Whole(0);
    if (index < 1 || index >= c.Count())
        return c.SetNull();
    c.SetValue(static_cast<int>(index));
}

} // namespace jetsql
