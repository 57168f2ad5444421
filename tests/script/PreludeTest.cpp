/*
 * Checks the text that ScriptPrelude returns and how the names it defines behave. Sandbox makes a
 * fresh SpiderMonkey global on the shared context. RunAfterPrelude evaluates kFakeHost there
 * first, which defines Host and Form objects that log calls and hold answers. It then evaluates
 * the prelude and the case's script as one text and returns the completion value or the error as
 * an Outcome. The tables compare that value with the expected text, and the error-line cases check
 * that the prelude's 321 lines shift reported lines. PreludeOnHost runs the same text through
 * TJavaScript, with a THostScriptlet whose callbacks record alerts, sets and calls.
 */
#include "ScriptPrelude.h"
#include "ScriptTools.h"
#include "UJSEngine.h"

#include <gtest/gtest.h>

#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/Initialization.h>
#include <js/SourceText.h>
#include <jsapi.h>

#include <QString>
#include <QStringList>

#include <ostream>
#include <string>

// Most cases run the prelude on SpiderMonkey directly, in a global of their
// own, with a small stand-in for the host objects written in JavaScript: it
// records every call to Host in Host.log, answers Host.Call from Host.answers,
// and keeps registered handler bodies in Host.handlers the way the form does.
// A last group runs the prelude through the script host itself.

namespace {

// SpiderMonkey is shut down once every test has run.
class TScriptRuntimeEnvironment : public ::testing::Environment {
public:
    // Runs once after every test of the program, so SpiderMonkey stays up across all the Sandbox
    // instances and is shut down only at the end.
    void TearDown() override { ShutDownScriptRuntime(); }
};
// Registering during static initialisation, before the tests run, is what makes gtest call
// TearDown after all of them.
const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new TScriptRuntimeEnvironment); // owned by gtest

// ---------------------------------------------------------------------------
// A minimal evaluator, on the program's one engine context

const JSClass kGlobalClass = {
    "global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};

// Result of one evaluation; ok decides whether value or error and line are filled. RunAfterPrelude
// also builds one directly when no engine is available.
struct Outcome {
    bool ok = false;
    QString value;     // the completion value as text, when ok
    QString error;     // the error message, when not ok
    unsigned line = 0; // the error's 1-based line, when not ok
};

// A fresh global with the standard classes; Run evaluates texts in it.
class Sandbox {
public:
    // If there is no shared context, or no global can be made, m_ready stays false; callers check
    // Ready before Run. The standard classes are set up inside the new global's realm, so they
    // land on this global.
    Sandbox() : m_cx(SharedJSContext()) {
        if (!m_cx)
            return;
        JS::RealmOptions options;
        m_global.init(m_cx, JS_NewGlobalObject(m_cx, &kGlobalClass, nullptr,
                                               JS::FireOnNewGlobalHook, options));
        if (!m_global)
            return;
        JSAutoRealm realm(m_cx, m_global);
        m_ready = JS::InitRealmStandardClasses(m_cx);
    }
    // The persistent root is dropped first so that the collection that follows can take this
    // global before the next Sandbox makes its own; nothing is done when there was no context.
    ~Sandbox() {
        if (!m_cx)
            return;
        m_global.reset();
        // Globals are reclaimed by the collector only.
        JS_GC(m_cx);
    }
    // Copying is deleted so that a single object owns the rooted global and resets it once.
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    bool Ready() const { return m_ready; }

    Outcome Run(const QString& text) {
        Outcome out;
        JSAutoRealm realm(m_cx, m_global);
        JS::CompileOptions options(m_cx);
        options.setFileAndLine("script", 1);
        JS::SourceText<char16_t> source;
        // size() is in UTF-16 code units, which is the length SourceText<char16_t> expects.
        if (!source.init(m_cx, reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()),
                         JS::SourceOwnership::Borrowed)) {
            out.error = QStringLiteral("source not accepted");
            return out;
        }
        JS::RootedValue result(m_cx);
        if (!JS::Evaluate(m_cx, options, source, &result)) {
            TakeError(out);
            return out;
        }
        // ToString can run script, such as an object's own toString, so it can throw just like the
        // evaluation.
        JS::RootedString string(m_cx, JS::ToString(m_cx, result));
        if (!string) {
            TakeError(out);
            return out;
        }
        JS::UniqueChars chars = JS_EncodeStringToUTF8(m_cx, string);
        out.ok = true;
        out.value = QString::fromUtf8(chars.get());
        return out;
    }

private:
    // Takes the pending exception out of the context, so the next Run starts without one, and
    // fills error and line from its report. When no exception can be taken or no report can be
    // built, a fixed message is set and line stays 0.
    void TakeError(Outcome& out) {
        JS::ExceptionStack stack(m_cx);
        if (!JS::StealPendingExceptionStack(m_cx, &stack)) {
            out.error = QStringLiteral("uncatchable error");
            return;
        }
        JS::ErrorReportBuilder report(m_cx);
        // WithSideEffects lets building the report call into script to read the thrown value; if
        // that fails, the exception it leaves pending is cleared.
        if (!report.init(m_cx, stack, JS::ErrorReportBuilder::WithSideEffects)) {
            JS_ClearPendingException(m_cx);
            out.error = QStringLiteral("error without a report");
            return;
        }
        out.error = QString::fromUtf8(report.toStringResult().c_str());
        // lineno counts from the 1 set in Run's compile options.
        out.line = report.report() ? report.report()->lineno : 0;
    }

    // Comes from SharedJSContext and is not destroyed here; it may be null, and then m_ready stays
    // false.
    JSContext* m_cx;
    JS::PersistentRootedObject m_global;
    // True only after the global exists and its standard classes are set up.
    bool m_ready = false;
};

// Stand-ins for the host objects. Arguments reach the host as texts, undefined
// and null as empty texts, functions as their source text. Form._CITY and the
// other controls match property names ignoring letter case, as the form does,
// and read "Visible" as the text "True" or "False".
const char* const kFakeHost = R"JS(
var Host = {
    log: [],
    answers: {},
    handlers: {},
    text: function (v) { return v === undefined || v === null ? "" : String(v); },
    Alert: function (msg) {
        if (arguments.length === 1)
            this.log.push("Alert|" + this.text(msg));
    },
    Set: function () {
        var a = Array.prototype.map.call(arguments, this.text);
        if (a.length === 2)
            a.unshift("");
        if (a.length !== 3)
            return;
        this.log.push("Set|" + a.join("|"));
        var code = a[2], open = code.indexOf("{");
        var body = (open < 0 ? code : code.substr(open + 1)).slice(0, -1).trim();
        var key = a[1] === "click" || a[1] === "dblclick" || a[1] === "mouseover" ||
                  a[1] === "mouseleave" ? a[0] + "." + a[1] : a[0] === "DATASET" ? "DATASET." + a[1] : "";
        if (key !== "")
            this.handlers[key] = body;
    },
    Call: function (name) {
        var a = Array.prototype.map.call(arguments, this.text);
        this.log.push(a.join("|"));
        return this.answers.hasOwnProperty(name) ? String(this.answers[name]) : "";
    },
};
function fakeControl(props) {
    var store = {};
    for (var k in props)
        store[k.toUpperCase()] = props[k];
    return new Proxy({}, {
        get: function (t, name) { return store[String(name).toUpperCase()]; },
        set: function (t, name, v) {
            Host.log.push("put|" + String(name) + "|" + String(v));
            store[String(name).toUpperCase()] = v;
            return true;
        },
    });
}
var Form = {
    _CITY: fakeControl({ Left: 10, Top: 20, Width: 100, Visible: "True", Color: 255,
                         Caption: "City", Font: fakeControl({ Color: 255 }) }),
    _HIDDEN: fakeControl({ Visible: "False" }),
};
)JS";

// Runs expression after the prelude, as a form runs a script: the prelude
// followed directly by the script text, in one evaluation.
Outcome RunAfterPrelude(const QString& script) {
    // A new Sandbox per call means Host.log, Host.answers and Host.handlers start empty for each
    // case.
    Sandbox sandbox;
    if (!sandbox.Ready())
        return {false, {}, QStringLiteral("no script engine"), 0};
    const Outcome host = sandbox.Run(QString::fromUtf8(kFakeHost));
    if (!host.ok)
        return host;
    // The prelude ends with CR LF, so the script starts on a line of its own.
    return sandbox.Run(ScriptPrelude() + script);
}

// ---------------------------------------------------------------------------
// The text of the prelude

TEST(PreludeText, Has321LinesEndedByCrLfTheLastTwoEmpty) {
    const QString text = ScriptPrelude();
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n\r\n\r\n")));
    EXPECT_FALSE(text.endsWith(QStringLiteral("\r\n\r\n\r\n\r\n")));
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), kScriptPreludeLines);
    // Pinned to 321, the count the error-line tests build on: 321 prelude lines plus one puts a
    // script's first line at 322.
    EXPECT_EQ(kScriptPreludeLines, 321);
    // No line end other than CR LF: no lone LF, no lone CR.
    EXPECT_EQ(text.count(QLatin1Char('\n')), kScriptPreludeLines);
    EXPECT_EQ(text.count(QLatin1Char('\r')), kScriptPreludeLines);
    // Splitting on CR LF gives 322 pieces: the 321 lines plus the empty text after the last CR LF,
    // which takeLast removes. Indexes 319 and 320 are then the last two lines, which must be
    // empty, and 318 the last line with text.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), kScriptPreludeLines + 1); // the part after the last CR LF
    EXPECT_TRUE(lines.takeLast().isEmpty());
    EXPECT_TRUE(lines.at(319).isEmpty());
    EXPECT_TRUE(lines.at(320).isEmpty());
    EXPECT_FALSE(lines.at(318).isEmpty());
}

// Every character must be below 0x80, so any ASCII-compatible encoding reads the same text; ASSERT
// stops at the first character that fails.
TEST(PreludeText, IsPlainAsciiSoNoEncodingCanChangeIt) {
    const QString text = ScriptPrelude();
    for (qsizetype i = 0; i < text.size(); ++i)
        ASSERT_LT(text.at(i).unicode(), 0x80) << "at character " << i;
}

// Each definition must be found after the one before it. A missing one gives indexOf -1, which can
// never be greater than previous, so it always fails. Only the first occurrence of each text is
// checked.
TEST(PreludeText, DefinesItsNamesInOrder) {
    const QString text = ScriptPrelude();
    const char* const definitions[] = {
        "function alert(",
        "function prompt(",
        "var window =",
        "function isDefined(",
        "function HTML2Text(",
        "function HTML2Color(",
        "function color2HTML(",
        "function EmuleJQuery(",
        "var gvalue",
        "function $(",
        "function Action(",
        "var action =",
        "String.prototype.trim =",
        "String.prototype.replaceAll =",
        "String.prototype.textAfter =",
        "String.prototype.textBefore =",
        "String.prototype.tagValue =",
        "String.prototype.noAccents =",
        "Date.prototype.encode =",
        "Date.prototype.format =",
        "function colour_rgb(",
    };
    qsizetype previous = -1;
    for (const char* definition : definitions) {
        const qsizetype at = text.indexOf(QString::fromUtf8(definition));
        EXPECT_GT(at, previous) << definition;
        previous = at;
    }
}

// Two calls compare equal, so callers get the same text however often they ask.
TEST(PreludeText, ReturnsTheSameTextEveryTime) {
    EXPECT_EQ(ScriptPrelude(), ScriptPrelude());
}

// ---------------------------------------------------------------------------
// Running the prelude

TEST(PreludeRun, LoadsWithoutTouchingTheHost) {
    // No Host and no Form at all: the prelude only defines names.
    Sandbox sandbox;
    ASSERT_TRUE(sandbox.Ready());
    // gvalue reads as undefined because loading only declares it; a css read gives it a value
    // later.
    const Outcome out =
        sandbox.Run(ScriptPrelude() +
                    QStringLiteral("[typeof alert, typeof prompt, typeof window, typeof isDefined, "
                                   "typeof HTML2Text, typeof HTML2Color, typeof color2HTML, "
                                   "typeof EmuleJQuery, typeof gvalue, typeof $, typeof Action, "
                                   "typeof action, typeof ''.noAccents, typeof new Date().format, "
                                   "typeof colour_rgb].join()"));
    ASSERT_TRUE(out.ok) << out.error.toStdString();
    EXPECT_EQ(out.value.toStdString(),
              "function,function,object,function,function,function,function,function,"
              "undefined,function,function,object,function,function,function");
}

// line is the expected 1-based line in the combined text of prelude and script.
struct LineCase {
    const char* name;
    const char* script;
    unsigned line;
};

// Prints only the name when gtest shows a failing parameter.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class PreludeErrorLine : public ::testing::TestWithParam<LineCase> {};

// Error lines count the prelude: the first line of a script is line 322.
TEST_P(PreludeErrorLine, CountsThePreludeLines) {
    // Each script must fail. Line n of the script is reported as 321 + n, e.g. its third line as
    // 324.
    const Outcome out = RunAfterPrelude(QString::fromUtf8(GetParam().script));
    ASSERT_FALSE(out.ok);
    EXPECT_EQ(out.line, GetParam().line) << out.error.toStdString();
}

// Script lines are separated by CR LF like the prelude's. The syntax case checks that a compile
// error, raised before anything runs, is placed the same way.
const LineCase kLineCases[] = {
    {"ThrowOnFirstLine", "throw new Error('first');", 322},
    {"SyntaxErrorOnFirstLine", "var = 1;", 322},
    {"ReferenceErrorOnThirdLine", "var a = 1;\r\nvar b = 2;\r\nmissing();", 324},
};
INSTANTIATE_TEST_SUITE_P(Lines, PreludeErrorLine, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Behaviour of the names the prelude defines: script -> completion value

struct Case {
    const char* name;
    const char* script;
    const char* expected;
};

// Shows the script next to the name, since a failure is easier to read with the text that produced
// it.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name << ": " << c.script;
}

class PreludeCase : public ::testing::TestWithParam<Case> {};

// The value is the completion value of the last expression statement, turned into text by Run.
// That is why the cases end with an expression such as Host.log.join(';').
TEST_P(PreludeCase, GivesTheExpectedValue) {
    const Outcome out = RunAfterPrelude(QString::fromUtf8(GetParam().script));
    ASSERT_TRUE(out.ok) << out.error.toStdString() << " (line " << out.line << ")";
    EXPECT_EQ(out.value.toStdString(), GetParam().expected);
}

// Shared by every PreludeCase table. Each instantiation has its own prefix, so names only need to
// differ within a table.
auto CaseName = [](const auto& info) { return std::string(info.param.name); };

// Host.log entries are a call's arguments joined with |, with undefined and null as empty text, as
// in prompt|Name?|. With no entry in Host.answers, Host.Call returns empty text, which the
// cancelled-prompt case reads back.
const Case kBrowserCases[] = {
    {"AlertShowsTheMessage", "alert('Total#10due'); Host.log.join(';')", "Alert|Total#10due"},
    {"AlertWithoutMessageShowsAnEmptyBox", "alert(); Host.log.join(';')", "Alert|"},
    {"AlertReturnsNothing", "String(alert('x'))", "undefined"},
    {"PromptPassesMessageAndDefault",
     "Host.answers.prompt = 'Bob'; prompt('Name?', 'Al') + ';' + Host.log.join(';')",
     "Bob;prompt|Name?|Al"},
    {"PromptWithoutDefaultPresetsNothing", "prompt('Name?'); Host.log.join(';')", "prompt|Name?|"},
    {"PromptCancelledGivesEmptyText", "JSON.stringify(prompt('Name?', 'Al'))", "\"\""},
    {"WindowHoldsAlertAndPrompt", "window.alert === alert && window.prompt === prompt", "true"},
    {"IsDefinedOnlyRejectsUndefined",
     "[isDefined(undefined), isDefined(), isDefined(null), isDefined(0), isDefined(''), "
     "isDefined(window.missing)].join()",
     "false,false,true,true,true,false"},
    {"HTML2TextAsksTheHost",
     "Host.answers.HTML2Text = 'Bold'; HTML2Text('<b>Bold</b>') + ';' + Host.log.join(';')",
     "Bold;HTML2Text|<b>Bold</b>"},
};
INSTANTIATE_TEST_SUITE_P(Browser, PreludeCase, ::testing::ValuesIn(kBrowserCases), CaseName);

// HTML2Color turns #RRGGBB into the text 0xBBGGRR: #FF8000 gives 0x0080FF, which evaluates to 0x80
// * 256 + 0xFF = 33023. color2HTML goes the other way from a number or a decimal text, keeping
// only the low 24 bits, so 0x1ff0000 is read as 0xff0000 and gives #0000ff. colour_rgb takes
// percentages clamped to 0..100 and gives 00 to ff for each part.
const Case kColourCases[] = {
    {"HTML2ColorSwapsRedAndBlue", "HTML2Color('#FF8000')", "0x0080FF"},
    {"HTML2ColorKeepsLetterCase", "HTML2Color('#ff80a0')", "0xa080ff"},
    {"HTML2ColorTakesEachPair", "HTML2Color('#123456')", "0x563412"},
    {"HTML2ColorGivesANumberLiteral", "eval(HTML2Color('#FF8000'))", "33023"},
    {"Color2HTMLOfANumber", "color2HTML(255)", "#ff0000"},
    {"Color2HTMLOfADecimalText", "color2HTML('255')", "#ff0000"},
    {"Color2HTMLPadsWithZeros", "color2HTML(0) + color2HTML(65280)", "#000000#00ff00"},
    {"Color2HTMLSwapsBlueAndRed", "color2HTML(0x563412)", "#123456"},
    {"Color2HTMLOfWhite", "color2HTML(16777215)", "#ffffff"},
    {"Color2HTMLKeepsTheLow24Bits", "color2HTML(0x1ff0000)", "#0000ff"},
    {"Color2HTMLOfTextWithSpaces", "color2HTML(' 65280 ')", "#00ff00"},
    {"Color2HTMLOfASystemColourIsEmpty", "JSON.stringify(color2HTML(-16777201))", "\"\""},
    {"Color2HTMLOfNonNumbersIsEmpty",
     "JSON.stringify([color2HTML(''), color2HTML('red'), color2HTML(undefined)])",
     "[\"\",\"\",\"\"]"},
    {"ColourRoundTrip", "color2HTML(Number(HTML2Color('#1a2b3c')))", "#1a2b3c"},
    {"ColourRgbRoundsHalfPercentDown", "colour_rgb(100, 50, 'x')", "#ff7f00"},
    {"ColourRgbOfBlackAndWhite", "colour_rgb(0, 0, 0) + colour_rgb(100, 100, 100)",
     "#000000#ffffff"},
    {"ColourRgbClampsToZeroToHundred", "colour_rgb(150, -20, '50')", "#ff007f"},
    {"ColourRgbPadsSmallValues", "colour_rgb(2, 1, 0)", "#050300"},
    {"ColourRgbCountsMissingValuesAsZero", "colour_rgb(100)", "#ff0000"},
};
INSTANTIATE_TEST_SUITE_P(Colours, PreludeCase, ::testing::ValuesIn(kColourCases), CaseName);

// $ builds a new EmuleJQuery whose objectId is the id with its first # turned into _, the name of
// the Form control. Handlers reach Host.Set with the event name and their source, and
// Host.handlers keeps the body. css writes turn texts that read as numbers, booleans or quoted
// strings into those values without running them, e.g. ' 25 ' becomes 25 and '0x10' becomes 16.
// val and attr('src') go through Host.Call.
const Case kWrapperCases[] = {
    {"DollarReplacesTheHashByUnderscore", "$('#CITY').objectId", "_CITY"},
    {"DollarKeepsAnIdWithoutHash", "$('CITY').objectId", "CITY"},
    {"DollarReplacesOnlyTheFirstHash", "$('#A#B').objectId", "_A#B"},
    {"DollarMakesANewWrapper", "$('#CITY') instanceof EmuleJQuery && $('#CITY') !== $('#CITY')",
     "true"},
    {"ClickRegistersTheFunction",
     "$('#CITY').click(function () { alert('hi'); }); Host.log.join(';') + ';' + "
     "Host.handlers['_CITY.click']",
     "Set|_CITY|click|function () { alert('hi'); };alert('hi');"},
    {"EveryMouseEventRegisters",
     "['click', 'dblclick', 'mouseover', 'mouseleave'].forEach(function (e) { "
     "$('#CITY')[e](function () { go(e); }); }); "
     "Object.keys(Host.handlers).join() + ';' + Host.handlers['_CITY.mouseleave']",
     "_CITY.click,_CITY.dblclick,_CITY.mouseover,_CITY.mouseleave;go(e);"},
    {"HandlerGivenAsTextKeepsItsWholeBody",
     "$('#CITY').click('if (a) { b(); } c()'); Host.handlers['_CITY.click']",
     "if (a) { b(); } c()"},
    {"HandlerLeftOutRemovesTheRegistration",
     "$('#CITY').click(); JSON.stringify(Host.handlers['_CITY.click'])", "\"\""},
    {"CssColourWriteSetsTheFontColourAndReturnsNothing",
     "Host.answers.setColor = 'x'; String($('#CITY').css('color', '#FF8000')) + ';' + "
     "Host.log.join(';')",
     "undefined;setColor|_CITY|0x0080FF"},
    {"CssColourReadGivesHtml",
     "Host.answers.getColor = '255'; $('#CITY').css('color') + ';' + Host.log.join(';')",
     "#ff0000;getColor|_CITY"},
    {"CssBackgroundWriteSetsColorAsNumber",
     "$('#CITY').css('background-color', '#FF8000'); Form._CITY.Color", "33023"},
    {"CssBackgroundReadGivesTheNumber",
     "var c = $('#CITY').css('background-color'); typeof c + ':' + c", "number:255"},
    {"CssXAndYAreLeftAndTop",
     "var before = $('#CITY').css('x') + ',' + $('#CITY').css('y'); "
     "$('#CITY').css('x', 5); $('#CITY').css('y', 7); "
     "before + ';' + Form._CITY.Left + ',' + Form._CITY.Top",
     "10,20;5,7"},
    {"CssReachesAnyPropertyIgnoringCase", "$('#CITY').css('WIDTH', 80); $('#CITY').css('width')",
     "80"},
    {"CssTextValueCarriesItsQuotes", "$('#CITY').css('Caption', \"'Town'\"); Form._CITY.Caption",
     "Town"},
    {"CssWriteReturnsNothing", "String($('#CITY').css('Left', 3))", "undefined"},
    {"CssReadKeepsTheValueInGvalue", "$('#CITY').css('Caption'); gvalue", "City"},
    {"CssReadOfVisibleGivesText", "$('#CITY').css('visible')", "True"},
    {"CssValueIsNeverEvaluated",
     "var style = 'global'; $('#CITY').css('Caption', 'style'); "
     "$('#CITY').css('Left', \"1; Host.Call('setGlobalVar', 'inj', 'yes')\"); "
     "Form._CITY.Caption + ';' + Host.log.filter(function (e) { "
     "return e.indexOf('setGlobalVar') === 0; }).length",
     "style;0"},
    {"CssTextsOfNumbersAndBooleansWriteThem",
     "$('#CITY').css('Left', ' 25 '); $('#CITY').css('Width', '0x10'); "
     "$('#CITY').css('visible', 'false'); $('#CITY').css('Caption', '\"A \\\\\" B\"'); "
     "[typeof Form._CITY.Left, Form._CITY.Left, Form._CITY.Width, Form._CITY.Visible, "
     "Form._CITY.Caption].join()",
     "number,25,16,false,A \" B"},
    {"CssFontColourReadGivesHtml", "$('#CITY').css('font.color')", "#ff0000"},
    {"AttrSrcLoadsThePictureIntoTheField",
     "$('#PHOTO').attr('src', 'http://host/p.jpg'); $('#PHOTO').attr('alt', 'x'); "
     "Host.log.join(';')",
     "loadImage|PHOTO|http://host/p.jpg"},
    {"ValReadsTheValue",
     "Host.answers.getValue = 'Paris'; $('#CITY').val() + ';' + Host.log.join(';')",
     "Paris;getValue|_CITY"},
    {"ValWritesTheValueAndReturnsNothing",
     "String($('#CITY').val('Lyon')) + ';' + Host.log.join(';')", "undefined;setValue|_CITY|Lyon"},
    {"ValWritesNumbersAndEmptyText",
     "$('#QTY').val(3); $('#CITY').val(''); $('#CITY').val(null); Host.log.join(';')",
     "setValue|_QTY|3;setValue|_CITY|;setValue|_CITY|"},
};
INSTANTIATE_TEST_SUITE_P(Wrapper, PreludeCase, ::testing::ValuesIn(kWrapperCases), CaseName);

// action methods pass their arguments to Host.Call under the method's own name. getHTTP and
// pickListCount give the answer back as text, so pickListCount() + 1 with answer 3 gives 31.
// pickListExist and stateDataset give true only for the text true. show* and gotoURL give nothing
// even when the host answers. setDisplay and getDisplay use the control's Visible property on
// Form.
const Case kActionCases[] = {
    {"ActionIsAnAction", "action instanceof Action", "true"},
    {"ShowOpensObjectsAndReturnsNothing",
     "Host.answers.showForm = 'x'; "
     "[action.showForm(3), action.showView('4'), action.showReport(5)].join() + ';' + "
     "Host.log.join(';')",
     ",,;showForm|3;showView|4;showReport|5"},
    {"SetDisplayWritesVisible",
     "action.setDisplay('CITY', false); Host.log.join(';') + ';' + Form._CITY.Visible",
     "put|visible|false;false"},
    {"GetDisplayReadsVisible", "[action.getDisplay('CITY'), action.getDisplay('HIDDEN')].join()",
     "true,false"},
    {"GetHTTPGivesTheBody",
     "Host.answers.getHTTP = '<p>'; action.getHTTP('http://x') + ';' + Host.log.join(';')",
     "<p>;getHTTP|http://x"},
    {"GotoURLReturnsNothing",
     "Host.answers.gotoURL = 'x'; String(action.gotoURL('/tmp/a.pdf')) + ';' + Host.log.join(';')",
     "undefined;gotoURL|/tmp/a.pdf"},
    {"PickListClearAndAdd",
     "action.pickListClear(); action.pickListAdd('One', 1); Host.log.join(';')",
     "pickListClear;pickListAdd|One|1"},
    {"PickListShowGivesTheChoice",
     "Host.answers.pickListShow = '7'; action.pickListShow('Choose') + ';' + Host.log.join(';')",
     "7;pickListShow|Choose"},
    {"PickListExistIsABoolean",
     "var found = [typeof action.pickListExist('One'), action.pickListExist('One')]; "
     "Host.answers.pickListExist = 'true'; found.concat(action.pickListExist('One')).join()",
     "boolean,false,true"},
    {"PickListCountIsText", "Host.answers.pickListCount = '3'; action.pickListCount() + 1", "31"},
    {"OnDatasetEventRegistersUnderDataset",
     "action.onDatasetEvent('ON_POST', function () { alert('saved'); }); "
     "Host.log.join(';') + ';' + Host.handlers['DATASET.ON_POST']",
     "Set|DATASET|ON_POST|function () { alert('saved'); };alert('saved');"},
    {"DoDatasetPassesActionAndParameter",
     "action.doDataset('GOTO', 3); action.doDataset('FIRST'); Host.log.join(';')",
     "doDataset|GOTO|3;doDataset|FIRST|"},
    {"StateDatasetIsTrueOnlyForTrue",
     "var s = [action.stateDataset('FIRST')]; Host.answers.stateDataset = 'true'; "
     "s.concat(action.stateDataset('LAST')).join() + ';' + Host.log.join(';')",
     "false,true;stateDataset|FIRST;stateDataset|LAST"},
    {"GlobalVars",
     "Host.answers.getGlobalVar = '42'; JSON.stringify([action.setGlobalVar('N', 41), "
     "action.getGlobalVar('N')]) + ';' + Host.log.join(';')",
     "[\"\",\"42\"];setGlobalVar|N|41;getGlobalVar|N"},
};
INSTANTIATE_TEST_SUITE_P(Action, PreludeCase, ::testing::ValuesIn(kActionCases), CaseName);

// With two texts, replaceAll repeats a literal replace until the searched text no longer occurs,
// e.g. 'aab' with ab to ba gives 'aba' and then 'baa'. When the replacement contains the searched
// text, each occurrence is replaced once. A text that keeps growing ends in a RangeError. tagValue
// takes the text after the first '<tag' and its '>' up to the next '</tag>', so '<body>' matches b
// and gives '<b>bold'.
const Case kStringCases[] = {
    {"TrimDropsWhiteSpaceAtBothEnds", "'[' + ' \\t a  b \\r\\n'.trim() + ']'", "[a  b]"},
    {"TrimDropsNoBreakSpace", "'\\u00a0x\\u00a0'.trim()", "x"},
    {"ReplaceAllRepeatsUntilNoneIsLeft", "'aaaa'.replaceAll('aa', 'a')", "a"},
    {"ReplaceAllCollapsesSpaces", "'a b  c     d'.replaceAll('  ', ' ')", "a b c d"},
    {"ReplaceAllReplacesWhatReplacingCreates", "'aab'.replaceAll('ab', 'ba')", "baa"},
    {"ReplaceAllTakesTextsLiterally",
     "'x.y$z'.replaceAll('.', '$&') + ' ' + 'a.b'.replaceAll('.', '')", "x$&y$z ab"},
    {"ReplaceAllWithoutOccurrenceKeepsTheString", "'abc'.replaceAll('x', 'y')", "abc"},
    {"ReplaceAllConvertsArgumentsToText", "'1,2'.replaceAll(',', 0)", "102"},
    {"ReplaceAllWhenTheReplacementContainsTheTextReplacesOnce",
     "\"l'a'b\".replaceAll(\"'\", \"''\") + ' ' + 'ab'.replaceAll('a', 'aa')", "l''a''b aab"},
    {"ReplaceAllOfEmptyTextKeepsTheString", "'abc'.replaceAll('', '-')", "abc"},
    {"ReplaceAllThatGrowsWithoutEndStops",
     "try { 'aab'.replaceAll('ab', 'bbaa'); 'no error'; } catch (e) { e.name; }", "RangeError"},
    {"ReplaceAllLeavesRegularExpressionsToTheBuiltIn", "'a1b2'.replaceAll(/\\d/g, '#')", "a#b#"},
    {"ReplaceAllLeavesReplacerFunctionsToTheBuiltIn",
     "'abab'.replaceAll('a', function (m) { return m.toUpperCase(); })", "AbAb"},
    {"ReplaceAllOnALongText", "new Array(20001).join('a').replaceAll('aa', 'a')", "a"},
    {"TextAfterTheFirstOccurrence", "'a=b=c'.textAfter('=')", "b=c"},
    {"TextAfterMissingIsEmpty", "JSON.stringify(['abc'.textAfter('x'), 'abc'.textAfter('c')])",
     "[\"\",\"\"]"},
    {"TextBeforeTheFirstOccurrence", "'a=b=c'.textBefore('=')", "a"},
    {"TextBeforeMissingIsEmpty", "JSON.stringify(['abc'.textBefore('x'), '=x'.textBefore('=')])",
     "[\"\",\"\"]"},
    {"TagValueSkipsAttributes",
     "'<html><title lang=\"fr\">Accueil</title></html>'.tagValue('title')", "Accueil"},
    {"TagValueTakesTheFirstElement", "'<p>a</p><p>b</p>'.tagValue('p')", "a"},
    {"TagValueOfMissingOrUnclosedTagIsEmpty",
     "JSON.stringify(['<b>x</b>'.tagValue('i'), '<p>text'.tagValue('p')])", "[\"\",\"\"]"},
    {"TagValueMatchesATagThatStartsAnother", "'<body><b>bold</b></body>'.tagValue('b')", "<b>bold"},
    {"NoAccentsFoldsA", "'ÀÁÂÃÄÅ àáâãäå'.noAccents()", "aaaaaa aaaaaa"},
    {"NoAccentsFoldsLigatures", "'Æsop Œuvre cœur'.noAccents()", "aesop oeuvre coeur"},
    {"NoAccentsFoldsEveryLetter", "'Ça Été Ñandú Ÿves Ýr ÌÍÎÏ ÒÓÔÕÖ ÙÚÛÜ èêë'.noAccents()",
     "ca ete nandu yves yr iiii ooooo uuuu eee"},
    {"NoAccentsLowersAndKeepsOtherLetters", "'ABC ø ß'.noAccents()", "abc ø ß"},
};
// noAccents lowers the text and folds accented Latin letters and the Æ and Œ ligatures to plain
// letters; ø and ß stay as they are.
INSTANTIATE_TEST_SUITE_P(Strings, PreludeCase, ::testing::ValuesIn(kStringCases), CaseName);

// format replaces dd, mm, yyyy, hh, nn and ss with zero-padded parts and leaves any other text,
// including yy, as it is. encode reads y-m-d or d/m/y text into a new Date at midnight. For a text
// it cannot read, or a day that does not exist such as 31/02/2021, it returns the same Date it was
// called on.
const Case kDateCases[] = {
    {"FormatFillsEveryToken", "new Date(2021, 2, 5, 7, 4, 9).format('dd/mm/yyyy hh:nn:ss')",
     "05/03/2021 07:04:09"},
    {"FormatLateInTheYear", "new Date(2021, 11, 25, 23, 59, 58).format('yyyy-mm-dd hh.nn.ss')",
     "2021-12-25 23.59.58"},
    {"FormatKeepsOtherText", "new Date(2021, 2, 5).format('Le dd, yy')", "Le 05, yy"},
    {"EncodeReadsYearMonthDay",
     "new Date(2000, 0, 1).encode('2021-03-05').format('dd/mm/yyyy hh:nn:ss')",
     "05/03/2021 00:00:00"},
    {"EncodeReadsDayMonthYear",
     "new Date(2000, 0, 1).encode('05/03/2021').format('dd/mm/yyyy hh:nn:ss')",
     "05/03/2021 00:00:00"},
    {"EncodeReadsPartsWithoutZeros", "new Date().encode('5/3/2021').format('dd/mm/yyyy')",
     "05/03/2021"},
    {"EncodeIgnoresATimeAfterTheDay",
     "new Date().encode('2021-03-05 10:30').format('dd/mm/yyyy hh:nn')", "05/03/2021 00:00"},
    {"EncodeMakesANewDate",
     "var d = new Date(2000, 0, 1); var e = d.encode('2021-03-05'); e !== d && d.getFullYear()",
     "2000"},
    {"EncodeKeepsALeapDay", "new Date().encode('29/02/2024').format('dd/mm/yyyy')", "29/02/2024"},
    {"EncodeTakesYearsAsWritten", "new Date().encode('01/01/0021').getFullYear()", "21"},
    {"EncodeOfUnreadableTextGivesTheDateItself",
     "var d = new Date(2000, 0, 1); "
     "['20210305', '2021-03', 'aa/bb/cccc', '31/02/2021', '29/02/2023', '2021-13-01', '']"
     ".map(function (s) { return d.encode(s) === d; }).join()",
     "true,true,true,true,true,true,true"},
};
INSTANTIATE_TEST_SUITE_P(Dates, PreludeCase, ::testing::ValuesIn(kDateCases), CaseName);

// ---------------------------------------------------------------------------
// Through the script host: the prelude followed by a script, as a form runs it

class PreludeOnHost : public ::testing::Test {
protected:
    // Every callback records into this fixture's lists, and OnCall answers every call with Answer,
    // which a test sets before Run. Only the name and the first two parameters are kept, so a call
    // with one parameter is recorded with empty text in the third place.
    void SetUp() override {
        auto host = std::make_shared<THostScriptlet>();
        host->SetOnAlert([this](THostScriptlet*, const QString& text) { Alerts << text; });
        host->SetOnSet(
            [this](THostScriptlet*, const QString& a, const QString& b, const QString& c) {
                Sets << QStringList{a, b, c};
            });
        host->SetOnCall([this](THostScriptlet*, const QString& name, const QString& p1,
                               const QString& p2, const QString&, const QString&, const QString&,
                               QString& result) {
            Calls << QStringList{name, p1, p2};
            result = Answer;
        });
        Script.AddScriptlet(host);
        Script.OnError = [this](TCustomScript*, const TScriptError& e) { Errors << e; };
    }
    // The script is closed after each test, while the fixture whose lists its callbacks fill still
    // exists.
    void TearDown() override { Script.Close(); }

    void Run(const QString& script) {
        // Splitting on CR LF keeps the prelude's 321 lines as separate entries and puts the
        // script's first line in entry 321, after the empty text that follows the prelude's last
        // CR LF.
        Script.SetLines((ScriptPrelude() + script).split(QStringLiteral("\r\n")));
        Script.Execute();
    }

    TJavaScript Script;
    QString Answer;
    QStringList Alerts;
    QList<QStringList> Sets;
    QList<QStringList> Calls;
    QList<TScriptError> Errors;
};

TEST_F(PreludeOnHost, ReportsAnErrorOnTheScriptsFirstLineAsLine322) {
    Run(QStringLiteral("missing();"));
    ASSERT_EQ(Errors.size(), 1);
    // Entry 321 of the split list, counting from 0, is the same line that RunAfterPrelude reports
    // as 322.
    EXPECT_EQ(Errors.at(0).Line + 1, 322u); // Line counts from 0
}

TEST_F(PreludeOnHost, ReachesTheHostFunctions) {
    // Every Host.Call gets the answer 3, so val() reads "3" and pickListCount() + 1 gives "31".
    // click reaches OnSet with the handler's source text and never appears among the calls.
    Answer = QStringLiteral("3");
    Run(QStringLiteral("$('#CITY').val('Lyon'); alert($('#CITY').val());\r\n"
                       "action.doDataset('FIRST'); alert(action.pickListCount() + 1);\r\n"
                       "$('#CITY').click(function () { go(); });"));
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_EQ(Calls, (QList<QStringList>{{"setValue", "_CITY", "Lyon"},
                                         {"getValue", "_CITY", ""},
                                         {"doDataset", "FIRST", ""},
                                         {"pickListCount", "", ""}}));
    EXPECT_EQ(Alerts, (QStringList{"3", "31"}));
    EXPECT_EQ(Sets, (QList<QStringList>{{"_CITY", "click", "function () { go(); }"}}));
}

} // namespace
