/*
 * Runs each script in the table through TJavaScript with a host scriptlet added, after appending a
 * line that passes String(r) to Host.Alert. It then compares the joined alerts with the expected
 * text and requires that no error was reported. Cases print and are named by their name field. A
 * separate test calls ApplyConditionalCompilation directly: it checks that the newline count is
 * kept and the @if branch is chosen. It also checks that an error after a conditional block is
 * still placed on its line in the source text.
 */
#include "ScriptTools.h"
#include "UJScriptCompat.h"

#include <gtest/gtest.h>

#include <ostream>

// Scripts written for the Windows JScript engine, run through the script host:
// what they read where SpiderMonkey alone would differ, and what stays as
// modern engines do it.

namespace {

// One table row. script must assign r, because the appended line reads r, and expected is compared
// with the text of String(r).
struct JScriptCase {
    const char* name;
    const char* script; // sets r
    const char* expected;
};

// Lets gtest print a failing parameter by its name rather than as raw bytes.
std::ostream& operator<<(std::ostream& os, const JScriptCase& c) {
    return os << c.name;
}

// Expected values are the String() forms of r, so booleans and numbers appear as text, e.g. true
// as "true" and an unknown conditional variable as "NaN".
const JScriptCase kCases[] = {
    // Followed as JScript does it.
    {"GetYearIsTheFullYearFrom2000", "r = new Date(2021, 2, 5).getYear()", "2021"},
    {"GetYearCountsFrom1900InThatCentury", "r = new Date(1999, 2, 5).getYear()", "99"},
    {"GetYearBefore1900IsTheFullYear", "r = new Date(1850, 0, 1).getYear()", "1850"},
    {"LocaleDateIsFrench", "r = new Date(2021, 2, 5, 7, 4, 9).toLocaleDateString()", "05/03/2021"},
    {"LocaleDateTimeIsFrench", "r = new Date(2021, 2, 5, 7, 4, 9).toLocaleString()",
     "05/03/2021 07:04:09"},
    {"LocaleTimeIsFrench", "r = new Date(2021, 2, 5, 7, 4, 9).toLocaleTimeString()", "07:04:09"},
    {"LocaleNumberIsFrench", "r = (1234.5).toLocaleString()", "1\u202f234,5"},
    {"GetVarDateGivesTheSameMoment",
     "var d = new Date(2021, 2, 5); r = d.getVarDate().getTime() === d.getTime()", "true"},
    {"GetVarDateReadsAsAShortDate",
     "r = new Date(2021, 2, 5).getVarDate() + '|' + new Date(2021, 2, 5, 7, 4, 9).getVarDate()",
     "05/03/2021|05/03/2021 07:04:09"},
    {"ErrorsHaveADescription",
     "try { null.x; } catch (e) { r = e.description === e.message && e.description !== ''; }",
     "true"},
    {"ThrownErrorsDescriptionCanBeSet",
     "var e = new Error('a'); e.description = 'b'; r = e.message", "b"},
    {"ScriptEngineIsJScript58",
     "r = ScriptEngine() + ScriptEngineMajorVersion() + '.' + ScriptEngineMinorVersion()",
     "JScript5.8"},
    {"VBArrayWrapsAnArray",
     "var v = new VBArray([[1, 2], [3, 4], [5, 6]]); r = [v.dimensions(), v.lbound(), "
     "v.ubound(1), v.ubound(2), v.getItem(1, 0), v.toArray().join('')].join(' ')",
     "2 0 2 1 3 123456"},
    {"ConditionalCommentIsCode", "r = /*@cc_on!@*/false", "true"},
    {"ConditionalIfTakesTheJScriptBranch",
     "/*@cc_on\n@if (@_jscript_version >= 5)\nr = 'jscript ' + @_jscript_version;\n@else @*/\n"
     "r = 'other';\n/*@end\n@*/",
     "jscript 5.8"},
    {"ConditionalElifAndNesting",
     "/*@cc_on @*/ /*@if (@_mac) r = 1; @elif (@_win32 && !@_win16) @if (@_x86) r = 2; @else "
     "r = 3; @end @else r = 4; @end @*/",
     "2"},
    {"ConditionalSetDefinesAVariable",
     "/*@cc_on @set @level = 2 * (1 + 2) @*/ /*@if (@level == 6) r = @level; @else r = 0; @end "
     "@*/",
     "6"},
    {"UnknownConditionalVariableIsNaN", "/*@cc_on r = @_alpha; @*/", "NaN"},
    {"ConditionalMarkersInStringsAndRegexpsStay",
     "/*@cc_on @*/ r = '/*@cc_on!@*/' + /@if\\/*/.test('@if/') + \"@*/\"", "/*@cc_on!@*/true@*/"},
    {"ConditionalCodeKeepsDivisions",
     "/*@cc_on @*/ var a = 8, b = 2; r = a / b / 2 + '' + (a) / b + [a][0] / 4", "242"},
    {"ConditionalCommentsAreCommentsUntilTurnedOn",
     "r = 'a'; /*@ r = 'b'; @*/ /* @cc_on r = 'c'; */", "a"},

    // Left as modern engines do it (see the cases' names).
    {"SubstrWithANegativeStartCountsFromTheEnd", "r = 'abcdef'.substr(-2)", "ef"},
    {"TrailingCommaEndsTheArray", "r = [1, 2,].length", "2"},
    {"ParseIntReadsDecimal", "r = parseInt('08')", "8"},
    {"SlashedDatesAreMonthFirstAsInJScript", "r = new Date('05/03/2021').getMonth()", "4"},
    {"TwoDigitYearsAreTwentiethCentury", "r = new Date('7/20/96').getFullYear()", "1996"},
    {"EscapeAsJScript", "r = escape('é€ a+b/') + unescape('%E9%u20AC')", "%E9%u20AC%20a+b/é€"},
    {"ArrayToStringLeavesNullEmpty", "r = [null, undefined, 1, [2, 3]].toString()", ",,1,2,3"},
    {"ArgumentsCallerIsGone", "r = (function () { return typeof arguments.caller; })()",
     "undefined"},
};

class JScriptTable : public ::testing::TestWithParam<JScriptCase> {};

// Errors are joined so a failure shows every message, and alerts are joined with | so an extra or
// missing alert changes the compared text.
TEST_P(JScriptTable, RunsAsAuthorsExpect) {
    TJavaScript script;
    auto host = std::make_shared<THostScriptlet>();
    QStringList alerts;
    QStringList errors;
    host->SetOnAlert([&](THostScriptlet*, const QString& text) { alerts << text; });
    script.AddScriptlet(host);
    script.OnError = [&](TCustomScript*, const TScriptError& e) { errors << e.Description; };
    // The alert line is added on a line of its own, so the case's own lines keep their numbers;
    // the whole text is then split on newlines into separate lines.
    script.SetLines(
        (QString::fromUtf8(GetParam().script) + QStringLiteral("\nHost.Alert(String(r));"))
            .split(u'\n'));
    script.Execute();
    EXPECT_EQ(errors.join(u'\n').toStdString(), "");
    EXPECT_EQ(alerts.join(u'|').toStdString(), GetParam().expected);
}

// Test names come from each case's name, so names must be unique within the table and usable as
// gtest names.
INSTANTIATE_TEST_SUITE_P(Cases, JScriptTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The text has eight lines. The @if (@_win32) branch is kept and the @else branch dropped, while
// every line end stays, so undefinedName() is still on the last line.
TEST(JScriptConditionalCompilation, KeepsTheLinesOfTheText) {
    const QString text = QStringLiteral("/*@cc_on\n@if (@_win32)\nvar a = 1;\n@else @*/\n"
                                        "var a = 2;\n/*@end\n@*/\nundefinedName();");
    const QString out = ApplyConditionalCompilation(text);
    EXPECT_EQ(out.count(u'\n'), text.count(u'\n'));
    EXPECT_TRUE(out.contains(QLatin1String("var a = 1;")));
    EXPECT_FALSE(out.contains(QLatin1String("var a = 2;")));

    // An error after the block is reported on its own line.
    TJavaScript script;
    QList<TScriptError> errors;
    script.OnError = [&](TCustomScript*, const TScriptError& e) { errors << e; };
    script.SetLines(text.split(u'\n'));
    script.Execute();
    ASSERT_EQ(errors.size(), 1);
    // 7 is the index of undefinedName(); in the split text, counting from 0.
    EXPECT_EQ(errors[0].Line, 7u);

    // Without "@cc_on", "@if" or "@set" the text is not touched.
    const QString plain = QStringLiteral("var x = '@'; /*@ hidden @*/ // @end");
    EXPECT_EQ(ApplyConditionalCompilation(plain), plain);
}

} // namespace
