/*
 * Declares the Jet SQL functions, each of which reads its arguments from a TCall and sets its
 * result on it, along with five week helpers. The conversion and test entries are defined in
 * JetFunctionsConvert.cpp. The date entries and the week helpers are defined in
 * JetFunctionsDates.cpp. Callers use the week helpers by reading the week options with
 * FirstDayOfWeek and FirstWeekOfYear, then passing them to Weekday or WeekOfYear.
 */
#pragma once

// The Jet functions by family, listed by the registry (JetRegistry.cpp), and
// the week rules shared by the date functions and Format.

#include "JetCall.h"

#include <QDate>

namespace jetsql {

void FnUCase(TCall& c);

void FnLCase(TCall& c);

void FnLen(TCall& c);

void FnLeft(TCall& c);

void FnRight(TCall& c);

void FnMid(TCall& c);

void FnInStr(TCall& c);

void FnInStrRev(TCall& c);

void FnStrReverse(TCall& c);

void FnStrConv(TCall& c);

void FnTrim(TCall& c);

void FnLTrim(TCall& c);

void FnRTrim(TCall& c);

void FnSpace(TCall& c);

void FnString(TCall& c);

void FnReplace(TCall& c);

void FnStrComp(TCall& c);

void FnChr(TCall& c);

void FnChrW(TCall& c);

void FnAsc(TCall& c);

void FnAscW(TCall& c);

void FnStr(TCall& c);

void FnCStr(TCall& c);

void FnHex(TCall& c);

void FnOct(TCall& c);

void FnVal(TCall& c);

void FnIsNull(TCall& c);

void FnIsNumeric(TCall& c);

void FnIsDate(TCall& c);

void FnCInt(TCall& c);

void FnCLng(TCall& c);

void FnCDbl(TCall& c);

void FnCSng(TCall& c);

void FnCCur(TCall& c);

void FnCBool(TCall& c);

void FnCDate(TCall& c);

void FnCByte(TCall& c);

void FnCVar(TCall& c);

void FnDateText(TCall& c);

void FnRetype(TCall& c);

void FnConverts(TCall& c);

void FnIIf(TCall& c);

void FnNz(TCall& c);

void FnSwitch(TCall& c);

void FnChoose(TCall& c);

void FnAbs(TCall& c);

void FnInt(TCall& c);

void FnFix(TCall& c);

void FnRound(TCall& c);

void FnSgn(TCall& c);

void FnSqr(TCall& c);

void FnExp(TCall& c);

void FnLog(TCall& c);

void FnAtn(TCall& c);

void FnCos(TCall& c);

void FnSin(TCall& c);

void FnTan(TCall& c);

void FnRnd(TCall& c);

void FnPartition(TCall& c);

void FnConcat(TCall& c);

void FnAdd(TCall& c);

void FnSub(TCall& c);

void FnDiv(TCall& c);

void FnIntDiv(TCall& c);

void FnMod(TCall& c);

void FnPow(TCall& c);

void FnXor(TCall& c);

void FnEqv(TCall& c);

void FnImp(TCall& c);

// The Sunday-based weekday (1 to 7) that Weekday and the week starts are computed from.
int SundayWeekday(const QDate& d);

// Reads argument i as a firstdayofweek. It returns fallback when the argument is absent, 2 for 0,
// and 1 to 7 as given; any other value throws kInvalidArgument.
int FirstDayOfWeek(const TCall& c, int i, int fallback = 1);

// Reads argument i as a firstweekofyear. It returns 1 when the argument is absent, 2 for 0, and 1
// to 3 as given; any other value throws.
int FirstWeekOfYear(const TCall& c, int i);

// The result is 1 on firstDay itself and 7 on the day before it.
int Weekday(const QDate& d, int firstDay);

// A 1-based week number; a date before its year's first week is counted in the previous year's
// weeks.
int WeekOfYear(const QDate& d, int firstDay, int firstWeek);

void FnNow(TCall& c);

void FnToday(TCall& c);

void FnTimeNow(TCall& c);

void FnYear(TCall& c);

void FnMonth(TCall& c);

void FnDay(TCall& c);

void FnHour(TCall& c);

void FnMinute(TCall& c);

void FnSecond(TCall& c);

void FnWeekday(TCall& c);

void FnDateAdd(TCall& c);

void FnDateDiff(TCall& c);

void FnDatePart(TCall& c);

void FnDateSerial(TCall& c);

void FnTimeSerial(TCall& c);

void FnDateValue(TCall& c);

void FnTimeValue(TCall& c);

void FnMonthName(TCall& c);

void FnWeekdayName(TCall& c);

void FnFormat(TCall& c);

void FnFormatDateTime(TCall& c);

void FnFormatNumber(TCall& c);

void FnFormatCurrency(TCall& c);

void FnFormatPercent(TCall& c);

} // namespace jetsql
