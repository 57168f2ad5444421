/*
 * Tests a JavaScript script component whose named item "Host" forwards script calls to C++
 * handlers. Those handlers record alerts, Set arguments and Call arguments in the fixture's lists,
 * and Errors collects what OnError reports. Each test feeds script text through Run and then
 * compares those lists, the dialog texts or widget state with expected values. The fixture swaps
 * in a scripted dialog service for each test, and TearDown restores it along with the time and
 * memory limits. A global environment shuts the runtime down once, after the last test.
 */
#include "ScriptTools.h"
#include "TestSupport.h"
#include "UDialogs.h"
#include "UJSEngine.h"
#include "ULang.h"
#include "UReflection.h"
#include "UUserWait.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// SpiderMonkey is shut down once every test has run, while the application lives.
class TScriptRuntimeEnvironment : public ::testing::Environment {
public:
    // gtest calls this once after every test has finished, so no script may run after it.
    void TearDown() override { ShutDownScriptRuntime(); }
};
// The registration happens during static initialisation, before RUN_ALL_TESTS starts. The pointer
// is kept only so that the call is made.
const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new TScriptRuntimeEnvironment); // owned by gtest

// A script component with a Host item whose handlers record what scripts do.
class ScriptHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The service is swapped before any script runs, so every box a script raises is answered
        // from m_dialogs. The previous service is saved so TearDown can put it back.
        m_previousDialogs = SetDialogService(&m_dialogs);
        m_host = std::make_shared<THostScriptlet>();
        m_host->SetOnAlert([this](THostScriptlet*, const QString& text) { Alerts << text; });
        m_host->SetOnSet(
            [this](THostScriptlet*, const QString& a, const QString& b, const QString& c) {
                Sets << QStringList{a, b, c};
            });
        // The call handler receives the name plus five parameters. "wait" spends 150 ms inside the
        // host call. "ask" spends the same time while a TUserWait is alive, which the time-limit
        // test expects not to count. Every call returns CallResult, so a test can steer what a
        // script sees.
        m_host->SetOnCall([this](THostScriptlet*, const QString& name, const QString& p1,
                                 const QString& p2, const QString& p3, const QString& p4,
                                 const QString& p5, QString& result) {
            Calls << QStringList{name, p1, p2, p3, p4, p5};
            if (name == u"wait")
                QThread::msleep(150);
            if (name == u"ask") {
                TUserWait wait;
                QThread::msleep(150);
            }
            result = CallResult;
        });
        Script.AddScriptlet(m_host);
        Script.OnError = [this](TCustomScript*, const TScriptError& e) { Errors << e; };
    }
    void TearDown() override {
        // Closing comes first so the script is shut down while the scripted dialog service is
        // still installed. The limits are reset because several tests lower them.
        Script.Close();
        SetDialogService(m_previousDialogs);
        SetScriptTimeLimit(10000);
        SetScriptMemoryLimit(qint64(512) * 1024 * 1024);
    }

    void Run(const QString& text) {
        // Lines are split on '\n', and reported error lines are zero-based indexes into this list.
        // For example, a fault on the third line is reported as 2.
        Script.SetLines(text.split(u'\n'));
        Script.Execute();
    }
    // Each error becomes "line: description", and the result is empty when there are none.
    // Comparing it with QString() therefore asserts that no error occurred and prints the errors
    // if the check fails.
    QString ErrorText() const {
        QStringList out;
        for (const TScriptError& e : Errors)
            out << QStringLiteral("%1: %2").arg(e.Line).arg(e.Description);
        return out.join(u'\n');
    }

    TJavaScript Script;
    QStringList Alerts;
    QList<QStringList> Sets;
    QList<QStringList> Calls;
    QList<TScriptError> Errors;
    QString CallResult;
    // Tests queue answers here, and Texts() returns the questions that were asked.
    TScriptedDialogService m_dialogs;

private:
    std::shared_ptr<THostScriptlet> m_host;
    IDialogService* m_previousDialogs = nullptr;
};

// The second host has the same item name, so NamedItems keeps one entry and only the first host's
// handler sees the alert.
TEST_F(ScriptHostTest, DuplicateNamedItemKeepsTheFirst) {
    auto second = std::make_shared<THostScriptlet>();
    QStringList secondAlerts;
    second->SetOnAlert([&](THostScriptlet*, const QString& text) { secondAlerts << text; });
    Script.AddScriptlet(second);
    ASSERT_EQ(Script.NamedItems().size(), 1);
    Run(QStringLiteral("Host.Alert('x');"));
    EXPECT_EQ(Alerts, QStringList{QStringLiteral("x")});
    EXPECT_TRUE(secondAlerts.isEmpty());
}

// Member names match case-insensitively, as alert, set, call and CALL show. Alert acts only with
// one argument, and a call it ignores returns undefined. Set with two arguments is recorded as
// {"", a, b}, while one or four arguments are ignored. Call passes undefined and null as empty
// strings and drops a seventh argument. CreateObject of an unknown class gives null. Echo raises
// no error even though no handler is set.
TEST_F(ScriptHostTest, HostMethodsActOnlyWithTheirArgumentCounts) {
    CallResult = QStringLiteral("R");
    Run(QStringLiteral("Host.Alert();\n"
                       "Host.Alert('a', 'b');\n"
                       "Host.Alert(typeof Host.Alert());\n"
                       "Host.alert('lower case');\n"
                       "Host.Set('x');\n"
                       "Host.Set('a', 'b');\n"
                       "Host.set('t', 'e', 'c');\n"
                       "Host.Set('1', '2', '3', '4');\n"
                       "Host.Alert(Host.call('f'));\n"
                       "Host.CALL('g', 1.5, true, undefined, null, 7, 'beyond');\n"
                       "Host.Alert(String(Host.CreateObject('Inconnu.Objet')));\n"
                       "Host.Echo('no handler');"));
    EXPECT_EQ(ErrorText(), QString());
    EXPECT_EQ(Alerts, (QStringList{"undefined", "lower case", "R", "null"}));
    EXPECT_EQ(Sets, (QList<QStringList>{{"", "a", "b"}, {"t", "e", "c"}}));
    EXPECT_EQ(Calls,
              (QList<QStringList>{{"f", "", "", "", "", ""}, {"g", "1.5", "true", "", "", "7"}}));
}

// The function is not executed. Its source text is passed as the third argument, with line breaks
// turned into "\r\n".
TEST_F(ScriptHostTest, FunctionArgumentArrivesAsItsSourceText) {
    Run(QStringLiteral("Host.Set('DATASET', 'ON_POST', function () {\n"
                       "  Host.Alert(\"posted\");\n"
                       "});"));
    ASSERT_EQ(Sets.size(), 1);
    EXPECT_EQ(Sets[0][2], QStringLiteral("function () {\r\n  Host.Alert(\"posted\");\r\n}"));
    EXPECT_TRUE(Alerts.isEmpty());
}

// In each case the first line alerts, the second line fails at run time, and the third line never
// runs. The failing line is therefore reported as 1.
TEST_F(ScriptHostTest, UnresolvedNamesAreRunTimeErrors) {
    // The items are visible by name only: their members are not global names.
    const struct {
        const char* script;
        quint32 line;
    } cases[] = {
        {"Host.Alert('one');\nAlert('two');\nHost.Alert('three');", 1},
        {"Host.Alert('one');\nHost.Missing('two');\nHost.Alert('three');", 1},
        {"Host.Alert('one');\nHost.Alert(Host.Nothing);\nHost.Alert('three');", 1},
        {"Host.Alert('one');\nHost.Call = 1;\nHost.Alert('three');", 1},
        {"Host.Alert('one');\nForm.Caption = 'x';\nHost.Alert('three');", 1},
    };
    // The lists are cleared by hand because the fixture is not rebuilt between cases.
    for (const auto& c : cases) {
        Alerts.clear();
        Errors.clear();
        Run(QString::fromUtf8(c.script));
        // The script text is attached to any failure report, so the failing case can be
        // identified.
        SCOPED_TRACE(c.script);
        EXPECT_EQ(Alerts, QStringList{QStringLiteral("one")});
        ASSERT_EQ(Errors.size(), 1);
        EXPECT_EQ(Errors[0].Line, c.line);
        EXPECT_FALSE(Errors[0].Description.isEmpty());
    }
}

TEST_F(ScriptHostTest, SyntaxErrorRunsNothingAndReportsItsLine) {
    Run(QStringLiteral("Host.Alert('before');\n// comment\nvar x = ;\nHost.Alert('after');"));
    EXPECT_TRUE(Alerts.isEmpty());
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_EQ(Errors[0].Line, 2u);
    EXPECT_FALSE(Errors[0].Description.isEmpty());
}

TEST_F(ScriptHostTest, EveryExecuteRunsInAFreshGlobal) {
    // A global defined in one Execute is not visible in the next, so typeof gives "undefined".
    Run(QStringLiteral("var kept = 1;"));
    Run(QStringLiteral("Host.Alert(typeof kept);"));
    EXPECT_EQ(Alerts, QStringList{QStringLiteral("undefined")});
    // Many runs in a row: the globals of closed engines are collected.
    for (int i = 0; i < 700; ++i)
        Run(QStringLiteral("var big = new Array(1000).fill('x');"));
    // After 700 runs that each build a 1000-element array, a plain script must still run without
    // error.
    Run(QStringLiteral("Host.Alert('still running');"));
    EXPECT_EQ(Alerts.last(), QStringLiteral("still running"));
    EXPECT_EQ(ErrorText(), QString());
}

// A run moves through Initialized, Started and Connected, and the component stays open afterwards.
// Only Close produces ssClosed. OnEnter and OnLeave each fire once for the single run.
TEST_F(ScriptHostTest, StatesEnterLeaveAndClose) {
    QList<TScriptState> states;
    int enters = 0, leaves = 0;
    Script.OnStateChange = [&](TCustomScript*, TScriptState s) { states << s; };
    Script.OnEnter = [&](TCustomScript*) { ++enters; };
    Script.OnLeave = [&](TCustomScript*) { ++leaves; };
    Run(QStringLiteral("Host.Alert('x');"));
    EXPECT_TRUE(Script.IsOpen());
    Script.Close();
    EXPECT_FALSE(Script.IsOpen());
    using S = TScriptState;
    EXPECT_EQ(states, (QList<S>{S::ssInitialized, S::ssStarted, S::ssConnected, S::ssClosed}));
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(leaves, 1);
    // ScriptStateOf maps an integer to a state; the test expects 5 to give ssInitialized and 42 to
    // give ssUninitialized.
    EXPECT_EQ(ScriptStateOf(5), S::ssInitialized);
    EXPECT_EQ(ScriptStateOf(42), S::ssUninitialized);
}

TEST_F(ScriptHostTest, ReadTextAndWriteText) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a0 = dir.filePath("a0.txt"), ab = dir.filePath("ab.txt");
    const QString utf16 = dir.filePath("utf16.txt"), utf8 = dir.filePath("utf8.txt");
    const QString existing = dir.filePath("existing.txt"), missing = dir.filePath("missing.txt");
    orv::test::WriteFileBytes(a0, QByteArray("A\0", 2));
    orv::test::WriteFileBytes(ab, "AB");
    orv::test::WriteFileBytes(utf16, QByteArray("\xe9\0t\0\xe9\0", 6));
    orv::test::WriteFileBytes(utf8, "\xc3\xa9t\xc3\xa9\r\n");
    orv::test::WriteFileBytes(existing, "keep");
    // Files saved with a byte-order mark: "Unicode" and "Unicode big endian"
    // of Windows tools, and UTF-8 with its mark.
    orv::test::WriteFileBytes(dir.filePath("le.txt"), QByteArray("\xFF\xFE"
                                                                 "A\0B\0\xe9\0",
                                                                 8));
    orv::test::WriteFileBytes(dir.filePath("be.txt"), QByteArray("\xFE\xFF\0A\0\xe9", 6));
    orv::test::WriteFileBytes(dir.filePath("bom8.txt"), "\xEF\xBB\xBF\xc3\xa9t\xc3\xa9");
    // The script has no other way to learn the temporary folder, so it reads it back through
    // Host.Call('dir').
    CallResult = dir.path();
    // ReadText of a missing file yields an empty string. The CRLF in utf8.txt is kept, and each
    // byte-order mark selects its own decoding. WriteText with empty text leaves an existing file
    // unchanged and does not create a missing one. A missing folder or a third argument writes
    // nothing and raises no error.
    Run(QStringLiteral("var d = Host.Call('dir') + '/';\n"
                       "Host.Alert(Host.ReadText(d + 'a0.txt'));\n"
                       "Host.Alert(Host.ReadText(d + 'ab.txt'));\n"
                       "Host.Alert(Host.ReadText(d + 'utf16.txt'));\n"
                       "Host.Alert(Host.ReadText(d + 'utf8.txt'));\n"
                       "Host.Alert('[' + Host.ReadText(d + 'missing.txt') + ']');\n"
                       "Host.Alert(Host.ReadText(d + 'le.txt'));\n"
                       "Host.Alert(Host.ReadText(d + 'be.txt'));\n"
                       "Host.Alert(Host.ReadText(d + 'bom8.txt'));\n"
                       "Host.WriteText(d + 'existing.txt', '');\n"
                       "Host.WriteText(d + 'missing.txt', '');\n"
                       "Host.WriteText(d + 'written.txt', 'été\\nfin');\n"
                       "Host.WriteText(d + 'no/such/folder.txt', 'x');\n"
                       "Host.WriteText(d + 'extra.txt', 'x', 'y');"));
    EXPECT_EQ(ErrorText(), QString());
    EXPECT_EQ(Alerts, (QStringList{"A", "AB", "été", "été\r\n", "[]", "ABé", "Aé", "été"}));
    // WriteText writes UTF-8 and keeps "\n" as it is.
    EXPECT_EQ(orv::test::ReadFileBytes(existing), QByteArray("keep"));
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(orv::test::ReadFileBytes(dir.filePath("written.txt")),
              QByteArray("\xc3\xa9t\xc3\xa9\nfin"));
    EXPECT_FALSE(QFile::exists(dir.filePath("extra.txt")));
}

TEST_F(ScriptHostTest, FormPropertiesAndOwnedComponents) {
    QWidget form;
    MarkAsWindow(&form);
    form.setObjectName(QStringLiteral("frmForm"));
    form.setWindowTitle(QStringLiteral("Fiche"));
    auto* city = new QLineEdit(&form);
    city->setObjectName(QStringLiteral("_CITY"));
    city->setGeometry(12, 30, 100, 21);
    // The component scriptlet publishes the form's properties and its child widgets, found by
    // object name, under the item name "Form".
    Script.AddScriptlet(CreateComponentScriptlet(&form, QStringLiteral("Form")));

    // Left is numeric, so Left + 1 gives 12 + 1 = 13. Enabled reads as the string "True".
    // Assigning to a child's own name is ignored without error. Property and child names both
    // match case-insensitively.
    Run(QStringLiteral("Host.Alert(Form.Caption);\n"
                       "Form.caption = 'Nouvelle fiche';\n"
                       "Host.Alert(Form._CITY.Left + 1);\n"
                       "Form._city.Left = 40;\n"
                       "Form._CITY.Text = 'Lyon';\n"
                       "Host.Alert(Form._CITY.Enabled);\n"
                       "Form._CITY = 'ignored';\n"
                       "Host.Alert(Form._CITY.Left);"));
    EXPECT_EQ(ErrorText(), QString());
    EXPECT_EQ(Alerts, (QStringList{"Fiche", "13", "True", "40"}));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Nouvelle fiche"));
    EXPECT_EQ(city->x(), 40);
    EXPECT_EQ(city->text(), QStringLiteral("Lyon"));

    // An owned component wins over the published property of the same name.
    auto* label = new QLabel(QStringLiteral("Étiquette"), &form);
    label->setObjectName(QStringLiteral("Caption"));
    Alerts.clear();
    // Form.Caption now resolves to the label, so assigning a string to it changes neither the
    // window title nor the label text.
    Run(QStringLiteral("Host.Alert(Form.Caption.Caption);\nForm.Caption = 'x';"));
    EXPECT_EQ(Alerts, QStringList{QStringLiteral("Étiquette")});
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Nouvelle fiche"));
    EXPECT_EQ(label->text(), QStringLiteral("Étiquette"));

    // Method calls on a component are errors; so is a name it does not have.
    Errors.clear();
    // Each of the two runs reports exactly one error.
    Run(QStringLiteral("Form._CITY.SetFocus();"));
    Run(QStringLiteral("Host.Alert(Form._NOWHERE.Left);"));
    EXPECT_EQ(Errors.size(), 2);
}

TEST_F(ScriptHostTest, ComponentScriptletOutlivingItsComponentDoesNothing) {
    auto form = std::make_unique<QWidget>();
    MarkAsWindow(form.get());
    Script.AddScriptlet(CreateComponentScriptlet(form.get(), QStringLiteral("Form")));
    // The widget is destroyed while the scriptlet is still registered under "Form".
    form.reset();
    // The first line still runs; "Form" no longer resolves, so only the second line fails.
    Run(QStringLiteral("Host.Alert('before');\nForm.Caption = 'x';"));
    EXPECT_EQ(Alerts, QStringList{QStringLiteral("before")});
    EXPECT_EQ(Errors.size(), 1); // the name no longer resolves
}

// Each bad script is reported through OnError and the next script runs.
TEST_F(ScriptHostTest, BadScriptsAreReportedAndTheProgramGoesOn) {
    // The lower memory limit lets the allocation cases fail early, and TearDown restores the
    // default.
    SetScriptMemoryLimit(qint64(256) * 1024 * 1024);
    // The exact messages come from the language tables, so the comparison follows the loaded
    // translation.
    const QString stopped = Language().SectionText("Script", "msgScriptStopped");
    const QString outOfMemory = Language().SectionText("Script", "msgScriptOutOfMemory");
    const struct {
        const char* name;
        const char* script;
        int timeLimit; // 0: the user is never asked
        quint32 line;
        QString description; // empty: any engine message
    } cases[] = {
        {"throws", "var a = 1;\nthrow new Error('bad input');", 300, 1, "bad input"},
        {"loops", "var i = 0;\nwhile (true) { i++; }", 300, 1, stopped},
        {"recurses", "function f(n) { return f(n + 1) + 1; }\nf(0);", 300, 0, {}},
        {"allocates objects", "var a = [];\nwhile (true) a.push({n: a.length, s: 'x' + a.length});",
         0, 1, outOfMemory},
        {"allocates buffers", "var a = [];\nwhile (true) a.push(new Array(200000).fill(1.5));", 0,
         1, outOfMemory},
    };
    // Each case queues one Yes answer. The time-limit test shows that Yes stops the script at the
    // timeout question. The follow-up run checks that the engine still works after the failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A limit of 0 marks cases where the user is never asked.
        SetScriptTimeLimit(c.timeLimit);
        Errors.clear();
        Alerts.clear();
        m_dialogs.Clear();
        m_dialogs.QueueAnswer(TMsgResult::Yes);
        Run(QString::fromUtf8(c.script));
        ASSERT_EQ(Errors.size(), 1) << ErrorText().toStdString();
        EXPECT_EQ(Errors[0].Line, c.line);
        if (c.description.isEmpty())
            EXPECT_FALSE(Errors[0].Description.isEmpty());
        else
            EXPECT_EQ(Errors[0].Description, c.description);
        Errors.clear();
        Run(QStringLiteral("Host.Alert('next');"));
        EXPECT_EQ(Alerts, QStringList{QStringLiteral("next")});
        EXPECT_EQ(ErrorText(), QString());
    }
}

TEST_F(ScriptHostTest, TimeLimitAsksAgainWhenTheUserLetsTheScriptRun) {
    // The first answer, No, lets the loop go on until the question is asked again, and Yes then
    // stops it, giving one error.
    SetScriptTimeLimit(200);
    m_dialogs.QueueAnswer(TMsgResult::No);
    m_dialogs.QueueAnswer(TMsgResult::Yes);
    Run(QStringLiteral("while (true) {}"));
    const QString question = Language().SectionText("Script", "msgScriptTimeout");
    ASSERT_FALSE(question.isEmpty());
    EXPECT_EQ(m_dialogs.Texts(), (QStringList{question, question}));
    EXPECT_EQ(Errors.size(), 1);
    // Time spent in host calls is the script's too...
    m_dialogs.Clear();
    Errors.clear();
    // A handler is installed that neither pumps events nor refuses.
    Script.OnQueryContinue = [](TCustomScript*, bool&) {};
    m_dialogs.QueueAnswer(TMsgResult::Yes);
    // Each call spends 150 ms in the handler, so two calls already pass the 200 limit and the
    // question is asked once.
    Run(QStringLiteral("while (true) Host.Call('wait');"));
    EXPECT_EQ(m_dialogs.Texts(), QStringList{question});
    EXPECT_EQ(Errors.size(), 1);
    // ...but not the time the user takes to answer a box.
    m_dialogs.Clear();
    Errors.clear();
    // The three asks sleep 450 ms in total under TUserWait, yet no question is asked and no error
    // occurs.
    Run(QStringLiteral("for (var i = 0; i < 3; i++) Host.Call('ask');"));
    EXPECT_TRUE(m_dialogs.Texts().isEmpty());
    EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(ScriptHostTest, QueryContinueRefusalStopsTheScript) {
    Script.OnQueryContinue = [](TCustomScript*, bool& allow) { allow = false; };
    Run(QStringLiteral("var i = 0;\nwhile (true) { try { i++; } catch (e) {} }"));
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_EQ(Errors[0].Line, 1u);
}

TEST_F(ScriptHostTest, NestedRunStartsFromThePollAndCanCloseTheOuterRun) {
    // The poll pumps events; an event posted before the run starts a nested run,
    // as a click during a long script does in a form.
    Script.OnQueryContinue = [](TCustomScript*, bool&) { QCoreApplication::processEvents(); };
    TJavaScript nested;
    auto nestedHost = std::make_shared<THostScriptlet>();
    int runningInNested = 0;
    bool closeOuter = false;
    nestedHost->SetOnCall([&](THostScriptlet*, const QString&, const QString&, const QString&,
                              const QString&, const QString&, const QString&, QString& result) {
        // Both the outer and the nested script are running at this point, so the count is expected
        // to be 2.
        runningInNested = RunningScriptCount();
        // This changes what the outer script's Host.Call('poll') returns, which ends its loop.
        CallResult = QStringLiteral("done");
        if (closeOuter)
            Script.Close();
        result = QStringLiteral("ok");
    });
    nested.AddScriptlet(nestedHost);
    nested.SetLines({QStringLiteral("Host.Call('mark');")});

    QTimer::singleShot(0, &nested, [&] { nested.Execute(); });
    // The nested run happens while the outer loop polls. After it, the outer loop ends and its
    // second line alerts.
    Run(QStringLiteral("while (Host.Call('poll') != 'done') {}\nHost.Alert('outer finished');"));
    EXPECT_EQ(runningInNested, 2);
    EXPECT_EQ(Alerts, QStringList{QStringLiteral("outer finished")});
    EXPECT_EQ(ErrorText(), QString());

    // A nested run that closes the running outer component stops it quietly.
    CallResult.clear();
    Alerts.clear();
    closeOuter = true;
    QTimer::singleShot(0, &nested, [&] { nested.Execute(); });
    // The nested call closes the outer component, which ends the endless loop without an error or
    // an alert. The component is left closed.
    Run(QStringLiteral("while (true) {}\nHost.Alert('never');"));
    EXPECT_TRUE(Alerts.isEmpty());
    EXPECT_EQ(ErrorText(), QString());
    EXPECT_FALSE(Script.IsOpen());
    // Execute after Close opens the component again and runs normally.
    Run(QStringLiteral("Host.Alert('again');"));
    EXPECT_EQ(Alerts, QStringList{QStringLiteral("again")});
}

} // namespace
