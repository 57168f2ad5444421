// The registration of the Jet dialect on a connection: the aggregates (First,
// Last, StDev, Var...), the single list of Jet functions with their argument
// counts, the dispatch of a call and RegisterJetFunctions.

#include "JetCollation.h"
#include "JetFunctions.h"
#include "UJetSql.h"

#include <cmath>
#include <new>
#include <sqlite3.h>

using namespace jetsql;

namespace jetsql {

namespace {

// Running state of First and Last, zero-filled by sqlite3_aggregate_context on first use, so Value
// starts null and Set false.
struct TFirstLast {
    sqlite3_value* Value;
    bool Set;
};

// Each row's value is copied with sqlite3_value_dup so it outlives the row; First keeps the first
// copy, Last frees the previous one and keeps the newest.
template <bool Last> void FirstLastStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* s = static_cast<TFirstLast*>(sqlite3_aggregate_context(ctx, sizeof(TFirstLast)));
    if (!s)
        return sqlite3_result_error_nomem(ctx);
    // Nulls are not skipped: First over (null, 5) keeps the null.
    if (s->Set && !Last)
        return;
    if (s->Value)
        sqlite3_value_free(s->Value);
    s->Value = sqlite3_value_dup(argv[0]);
    s->Set = true;
    if (!s->Value)
        sqlite3_result_error_nomem(ctx);
}

void FirstLastFinal(sqlite3_context* ctx) {
    // Size 0 asks for the state without creating it, so a group with no rows gets a null pointer
    // and a null result.
    auto* s = static_cast<TFirstLast*>(sqlite3_aggregate_context(ctx, 0));
    if (!s || !s->Value)
        return sqlite3_result_null(ctx);
    // sqlite3_result_value copies the value, so the stored copy can be freed at once; clearing the
    // pointer prevents a second free.
    sqlite3_result_value(ctx, s->Value);
    sqlite3_value_free(s->Value);
    s->Value = nullptr;
}

// Variance over the non-null values (Welford's running sums).
struct TVariance {
    qint64 Count;
    double Mean;
    double Squares;
};

// Null rows and values that TryNumber cannot read as numbers are left out of Count entirely.
void VarianceStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* s = static_cast<TVariance*>(sqlite3_aggregate_context(ctx, sizeof(TVariance)));
    if (!s)
        return sqlite3_result_error_nomem(ctx);
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    TCall call(ctx, 1, argv);
    const auto v = call.TryNumber(0);
    if (!v)
        return;
    // For 2 then 4: after 2 Count is 1, Mean 2, Squares 0; after 4 delta is 2, Mean 3 and Squares
    // 2 * (4 - 3) = 2.
    ++s->Count;
    const double delta = *v - s->Mean;
    s->Mean += delta / double(s->Count);
    s->Squares += delta * (*v - s->Mean);
}

template <bool Population, bool Root> void VarianceFinal(sqlite3_context* ctx) {
    auto* s = static_cast<TVariance*>(sqlite3_aggregate_context(ctx, 0));
    const qint64 n = s ? s->Count : 0;
    // Sample forms need two values and population forms one; with 2 and 4, Var = 2 / 1 = 2, VarP =
    // 2 / 2 = 1 and StDevP = 1.
    if (n < (Population ? 1 : 2))
        return sqlite3_result_null(ctx);
    const double variance = s->Squares / double(Population ? n : n - 1);
    sqlite3_result_double(ctx, Root ? std::sqrt(variance) : variance);
}

using TJetFunction = void (*)(TCall&);

// One entry per Jet name; its address is the user data of every registration of that name, from
// which Dispatch reads the rest.
struct TFunctionDef {
    const char* Name;
    int MinArgs;
    int MaxArgs;        // -1: any number
    bool NullIfAnyNull; // the usual Jet rule: a null argument gives null
    // False for Rnd and the current-time functions, so SQLite evaluates each call again instead of
    // treating it as constant.
    bool Deterministic;
    TJetFunction Fn;
};

// Each name is registered once per argument count from MinArgs to MaxArgs, so SQLite itself
// rejects other counts; CVDate shares FnCDate with CDate.
const TFunctionDef kFunctions[] = {
    // Text
    {"UCase", 1, 1, true, true, FnUCase},
    {"LCase", 1, 1, true, true, FnLCase},
    {"Len", 1, 1, true, true, FnLen},
    {"JETLEFT", 2, 2, true, true, FnLeft},
    {"JETRIGHT", 2, 2, true, true, FnRight},
    {"Mid", 2, 3, true, true, FnMid},
    {"InStr", 2, 4, false, true, FnInStr},
    {"InStrRev", 2, 4, true, true, FnInStrRev},
    {"StrReverse", 1, 1, true, true, FnStrReverse},
    {"StrConv", 2, 3, true, true, FnStrConv},
    {"Trim", 1, 1, true, true, FnTrim},
    {"LTrim", 1, 1, true, true, FnLTrim},
    {"RTrim", 1, 1, true, true, FnRTrim},
    {"Space", 1, 1, true, true, FnSpace},
    {"String", 2, 2, true, true, FnString},
    {"Replace", 3, 6, true, true, FnReplace},
    {"StrComp", 2, 3, true, true, FnStrComp},
    {"Chr", 1, 1, true, true, FnChr},
    {"ChrW", 1, 1, true, true, FnChrW},
    {"Asc", 1, 1, true, true, FnAsc},
    {"AscW", 1, 1, true, true, FnAscW},
    {"Str", 1, 1, true, true, FnStr},
    {"CStr", 1, 1, true, true, FnCStr},
    {"Hex", 1, 1, true, true, FnHex},
    {"Oct", 1, 1, true, true, FnOct},
    {"Format", 1, 4, false, true, FnFormat},
    {"FormatDateTime", 1, 2, true, true, FnFormatDateTime},
    {"FormatNumber", 1, 5, true, true, FnFormatNumber},
    {"FormatCurrency", 1, 5, true, true, FnFormatCurrency},
    {"FormatPercent", 1, 5, true, true, FnFormatPercent},
    {"MonthName", 1, 2, true, true, FnMonthName},
    {"WeekdayName", 1, 3, true, true, FnWeekdayName},
    // Conversions and tests
    {"Val", 1, 1, true, true, FnVal},
    {"JETISNULL", 1, 1, false, true, FnIsNull},
    {"IsNumeric", 1, 1, false, true, FnIsNumeric},
    {"IsDate", 1, 1, false, true, FnIsDate},
    {"CInt", 1, 1, true, true, FnCInt},
    {"CLng", 1, 1, true, true, FnCLng},
    {"CDbl", 1, 1, true, true, FnCDbl},
    {"CSng", 1, 1, true, true, FnCSng},
    {"CCur", 1, 1, true, true, FnCCur},
    {"CBool", 1, 1, true, true, FnCBool},
    {"CDate", 1, 1, true, true, FnCDate},
    {"CVDate", 1, 1, true, true, FnCDate},
    {"CByte", 1, 1, true, true, FnCByte},
    {"CVar", 1, 1, false, true, FnCVar},
    {"IIf", 3, 3, false, true, FnIIf},
    {"Nz", 1, 2, false, true, FnNz},
    {"Switch", 2, -1, false, true, FnSwitch},
    {"Choose", 2, -1, false, true, FnChoose},
    // Numbers
    {"Abs", 1, 1, true, true, FnAbs},
    {"Int", 1, 1, true, true, FnInt},
    {"Fix", 1, 1, true, true, FnFix},
    {"Round", 1, 2, true, true, FnRound},
    {"Sgn", 1, 1, true, true, FnSgn},
    {"Sqr", 1, 1, true, true, FnSqr},
    {"Exp", 1, 1, true, true, FnExp},
    {"Log", 1, 1, true, true, FnLog},
    {"Atn", 1, 1, true, true, FnAtn},
    {"Cos", 1, 1, true, true, FnCos},
    {"Sin", 1, 1, true, true, FnSin},
    {"Tan", 1, 1, true, true, FnTan},
    {"Rnd", 0, 1, false, false, FnRnd},
    {"Partition", 4, 4, true, true, FnPartition},
    // Dates
    {"Now", 0, 0, false, false, FnNow},
    {"JETDATE", 0, 0, false, false, FnToday},
    {"JETTIME", 0, 0, false, false, FnTimeNow},
    {"Year", 1, 1, true, true, FnYear},
    {"Month", 1, 1, true, true, FnMonth},
    {"Day", 1, 1, true, true, FnDay},
    {"Hour", 1, 1, true, true, FnHour},
    {"Minute", 1, 1, true, true, FnMinute},
    {"Second", 1, 1, true, true, FnSecond},
    {"Weekday", 1, 2, true, true, FnWeekday},
    {"DateAdd", 3, 3, true, true, FnDateAdd},
    {"DateDiff", 3, 4, true, true, FnDateDiff},
    {"DatePart", 2, 4, true, true, FnDatePart},
    {"DateSerial", 3, 3, true, true, FnDateSerial},
    {"TimeSerial", 3, 3, true, true, FnTimeSerial},
    {"DateValue", 1, 1, true, true, FnDateValue},
    {"TimeValue", 1, 1, true, true, FnTimeValue},
    // Operators of the translation
    {"JETCONCAT", 1, -1, false, true, FnConcat},
    {"JETADD", 2, 2, false, true, FnAdd},
    {"JETSUB", 2, 2, false, true, FnSub},
    {"JETDIV", 2, 2, true, true, FnDiv},
    {"JETIDIV", 2, 2, true, true, FnIntDiv},
    {"JETMOD", 2, 2, true, true, FnMod},
    {"JETPOW", 2, 2, true, true, FnPow},
    {"JETXOR", 2, 2, true, true, FnXor},
    {"JETEQV", 2, 2, true, true, FnEqv},
    {"JETIMP", 2, 2, true, true, FnImp},
    {"JETLIKE", 2, 2, true, true, FnLike},
    {"JETDATETEXT", 1, 1, false, true, FnDateText},
    {"JETRETYPE", 2, 2, false, true, FnRetype},
    {"JETCONVERTS", 2, 2, false, true, FnConverts},
    {"JETLOW", 1, 1, true, true, FnLow},
    {"JETHIGH", 1, 1, true, true, FnHigh},
    {"JETSPELLINGS", 1, 1, true, true, FnSpellings},
};

// Single entry point for every registered function: the definition comes from the user data, so
// one callback serves the whole table.
void Dispatch(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const auto* def = static_cast<const TFunctionDef*>(sqlite3_user_data(ctx));
    // Needed only for names registered with any number of arguments, e.g. Switch called with one
    // argument; fixed ranges are already enforced by SQLite.
    if (argc < def->MinArgs) {
        sqlite3_result_error(ctx, "wrong number of arguments", -1);
        return;
    }
    // The null rule runs before the function, which then never sees a null argument; functions
    // with the flag off handle nulls themselves.
    if (def->NullIfAnyNull)
        for (int i = 0; i < argc; ++i)
            if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
                return sqlite3_result_null(ctx);
    // No C++ exception may cross back into SQLite's C frames, so each becomes a result here: a
    // TJetError gives the function name and its message, e.g. "Sqr: " followed by it.
    try {
        TCall call(ctx, argc, argv);
        def->Fn(call);
    } catch (const TJetError& e) {
        const QByteArray message = QByteArray(def->Name) + ": " + e.Message;
        sqlite3_result_error(ctx, message.constData(), int(message.size()));
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    } catch (...) {
        const QByteArray message = QByteArray(def->Name) + ": internal error";
        sqlite3_result_error(ctx, message.constData(), int(message.size()));
    }
}

} // namespace

} // namespace jetsql

// The collation and every function and aggregate are attempted even after a failure; ok stays true
// only if SQLite accepted each one.
bool RegisterJetFunctions(sqlite3* db) {
    if (!db)
        return false;
    bool ok = sqlite3_create_collation_v2(db, kJetCollation, SQLITE_UTF8, nullptr, CompareNoCase,
                                          nullptr) == SQLITE_OK;
    for (const TFunctionDef& f : kFunctions) {
        const int flags = SQLITE_UTF8 | (f.Deterministic ? SQLITE_DETERMINISTIC : 0);
        // The API takes a non-const pointer; Dispatch only reads through it.
        auto* data = const_cast<TFunctionDef*>(&f);
        if (f.MaxArgs < 0) {
            // The call is placed before && ok so an earlier failure cannot short-circuit it away.
            ok = sqlite3_create_function_v2(db, f.Name, -1, flags, data, Dispatch, nullptr, nullptr,
                                            nullptr) == SQLITE_OK &&
                 ok;
            continue;
        }
        for (int n = f.MinArgs; n <= f.MaxArgs; ++n)
            ok = sqlite3_create_function_v2(db, f.Name, n, flags, data, Dispatch, nullptr, nullptr,
                                            nullptr) == SQLITE_OK &&
                 ok;
    }
    // Aggregates take exactly one argument, carry no user data and are not marked deterministic.
    struct TAggregate {
        const char* Name;
        void (*Step)(sqlite3_context*, int, sqlite3_value**);
        void (*Final)(sqlite3_context*);
    };
    static const TAggregate aggregates[] = {
        {"First", FirstLastStep<false>, FirstLastFinal},
        {"Last", FirstLastStep<true>, FirstLastFinal},
        {"StDev", VarianceStep, VarianceFinal<false, true>},
        {"StDevP", VarianceStep, VarianceFinal<true, true>},
        {"Var", VarianceStep, VarianceFinal<false, false>},
        {"VarP", VarianceStep, VarianceFinal<true, false>},
    };
    for (const TAggregate& a : aggregates)
        ok = sqlite3_create_function_v2(db, a.Name, 1, SQLITE_UTF8, nullptr, nullptr, a.Step,
                                        a.Final, nullptr) == SQLITE_OK &&
             ok;
    return ok;
}
