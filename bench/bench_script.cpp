// Times the scripts of data-entry forms. Every run puts the prelude library in
// front of its text and executes it in a fresh global, so the fixed cost of a
// run counts for each click or mouse-over handler:
//  - one handler run (prelude + a short body that reaches the host), called
//    through TfrmForm::RunScript on an open form, with the parts of its cost:
//    an engine running an empty statement, the prelude alone, then the form;
//  - the init script of a form of 50 controls that registers ~50 handlers and
//    reads a few values, run again and again on the open form, and once from
//    OpenObject until the init timer's work is done;
//  - the runs per second that implies and the process's peak memory.
// The resource database is built with sqlite3 in a temporary folder.

#include "BenchSupport.h"
#include "ScriptPrelude.h"
#include "ScriptTools.h"
#include "UDialogs.h"
#include "UForm.h"
#include "UJSEngine.h"
#include "ULang.h"
#include "UMain.h"
#include "UReflection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <sqlite3.h>
#include <vector>

namespace {

using orv::bench::ExecSql;
using orv::bench::MemoryKb;

// Untimed runs before each measurement, so one-time costs stay out of the figures.
constexpr int kWarmUp = 5;
// Timed runs of each handler measurement and of the init script; the first
// argument may give another count (fewer, for a run under a profiler).
int timedRuns = 200;
// When an argument is given, main sets this to half of timedRuns, and at least 1.
int initRuns = 100;

// Form 1: a small card with a button. Form 2 is added by AddBigForm.
const char kDefinition[] = R"sql(
INSERT INTO T_APPLICATION VALUES (2, 'RUNTIME', '1', NULL);
INSERT INTO T_FORM (PK_FORM, TABLE_NAME, CAPTION, CATEGORY, NORDER, AWIDTH, AHEIGHT) VALUES
  (1, 'CARD', 'Fiche', 'Test', 1, 500, 400),
  (2, 'FULL', 'Grande fiche', 'Test', 2, 760, 820);
INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE, CAPTION, NORDER,
  ATOP, ALEFT, AWIDTH, AHEIGHT, TAB_ORDER, DEFAULT_VALUE, REQUIRED, LIST_TYPE, "VALUES") VALUES
  (1, 1, 'NAME', 1, 'Nom', 1, 10, 10, 200, 39, 1, NULL, 0, 0, NULL),
  (2, 1, 'FIRSTNAME', 1, 'Prénom', 2, 10, 220, 200, 39, 2, NULL, 0, 0, NULL),
  (3, 1, 'KIND', 5, 'Genre', 3, 60, 10, 200, 39, 3, NULL, 0, 0,
     'Individuel' || char(13) || char(10) || 'Famille'),
  (4, 1, 'AGE', 2, 'Age', 4, 60, 220, 80, 39, 4, NULL, 0, 0, NULL),
  (5, 1, 'AMOUNT', 3, 'Montant', 5, 110, 10, 100, 39, 5, '20', 0, 0, NULL),
  (6, 1, 'BIRTH', 6, 'Naissance', 6, 110, 220, 120, 39, 6, NULL, 0, 0, NULL),
  (7, 1, 'ACTIVE', 9, 'Actif', 7, 160, 10, 100, 20, 7, NULL, 0, 0, NULL),
  (8, 1, 'STARS', 11, 'Note', 8, 160, 220, 100, 19, 8, NULL, 0, 0, NULL),
  (9, 1, 'NOTES', 15, 'Notes', 9, 200, 10, 400, 120, 9, NULL, 0, 0, NULL),
  (10, 1, 'SAVE', 16, 'Enregistrer', 10, 340, 10, 100, 25, 10, NULL, 0, 0, NULL);
)sql";

// The 50 controls of form 2: name prefix, field type and count.
struct TKind {
    // Prefix of the field names, numbered from 1: "TEXTE" gives TEXTE1, TEXTE2 and so on.
    const char* Prefix;
    // Written to FIELD_TYPE.
    int Type;
    int Count;
};
// The counts add up to 50: 14 + 8 + 4 + 6 + 5 + 4 + 2 + 3 + 2 + 2.
const TKind kKinds[] = {
    {"TEXTE", 1, 14}, {"NOMBRE", 2, 8}, {"MONTANT", 3, 4}, {"CHOIX", 5, 6},  {"DATE", 6, 5},
    {"COCHE", 9, 4},  {"NOTE", 11, 2},  {"MEMO", 15, 3},   {"TITRE", 14, 2}, {"BOUTON", 16, 2},
};

// The init script of form 2: a few reads, then a handler for most controls
// and for the table's events, as an application's form script would.
QString BigInitScript(int* registrations) {
    // s collects the script's lines; n counts the handlers registered, which the caller compares
    // with what the form recorded.
    QStringList s;
    int n = 0;
    // These reads and the setGlobalVar register nothing, so n is not raised for them.
    s << QStringLiteral("// Fiche complète : lectures, puis les gestionnaires des contrôles.")
      << QStringLiteral("var nom = $(\"#TEXTE1\").val();")
      << QStringLiteral("var quantite = $(\"#NOMBRE1\").val();")
      << QStringLiteral("var titre = $(\"#TITRE1\").val();")
      << QStringLiteral("var actif = $(\"#COCHE1\").val();")
      << QStringLiteral("action.setGlobalVar(\"fiche\", nom === \"\" ? \"vide\" : nom);");
    // n goes up in each loop's increment, one per registration. The loops give 14 + 8 + 4 + 4 + 6
    // + 4 + 3 = 43 handlers.
    for (int i = 1; i <= 14; ++i, ++n)
        s << QStringLiteral("$(\"#TEXTE%1\").click(function () {\n"
                            "    var v = $(\"#TEXTE%1\").val();\n"
                            "    if (v.length > 40)\n"
                            "        alert(\"Texte trop long : \" + v.length + \" caractères\");\n"
                            "    action.setGlobalVar(\"dernier\", \"TEXTE%1\");\n"
                            "});")
                 .arg(i);
    for (int i = 1; i <= 8; ++i, ++n)
        s << QStringLiteral("$(\"#NOMBRE%1\").mouseover(function () {\n"
                            "    $(\"#NOMBRE%1\").css(\"color\", \"#0000FF\");\n"
                            "});")
                 .arg(i);
    // Only NOMBRE1 to NOMBRE4 get a mouseleave handler, while all eight get a mouseover handler.
    for (int i = 1; i <= 4; ++i, ++n)
        s << QStringLiteral("$(\"#NOMBRE%1\").mouseleave(function () {\n"
                            "    $(\"#NOMBRE%1\").css(\"color\", \"#000000\");\n"
                            "});")
                 .arg(i);
    // Each amount's mouseover writes into TITRE2, so this handler changes another control.
    for (int i = 1; i <= 4; ++i, ++n)
        s << QStringLiteral("$(\"#MONTANT%1\").mouseover(function () {\n"
                            "    var m = Number($(\"#MONTANT%1\").val());\n"
                            "    $(\"#TITRE2\").val(\"Montant : \" + m.toFixed(2));\n"
                            "});")
                 .arg(i);
    for (int i = 1; i <= 6; ++i, ++n)
        s << QStringLiteral("$(\"#CHOIX%1\").click(function () {\n"
                            "    if ($(\"#CHOIX%1\").val() === \"B\")\n"
                            "        action.setDisplay(\"MEMO1\", false);\n"
                            "});")
                 .arg(i);
    for (int i = 1; i <= 4; ++i, ++n)
        s << QStringLiteral("$(\"#COCHE%1\").click(function () {\n"
                            "    action.setGlobalVar(\"coche%1\", $(\"#COCHE%1\").val());\n"
                            "});")
                 .arg(i);
    for (int i = 1; i <= 3; ++i, ++n)
        s << QStringLiteral("$(\"#MEMO%1\").dblclick(function () {\n"
                            "    $(\"#MEMO%1\").val(new Date().format(\"dd/mm/yyyy hh:nn\"));\n"
                            "});")
                 .arg(i);
    s << QStringLiteral("$(\"#BOUTON1\").click(function () {\n"
                        "    action.doDataset(\"POST\");\n"
                        "});")
      << QStringLiteral("$(\"#BOUTON2\").click(function () {\n"
                        "    var ville = action.pickListShow(\"Ville\");\n"
                        "    if (ville !== \"\")\n"
                        "        $(\"#TEXTE2\").val(ville);\n"
                        "});");
    // The two button handlers are added in one statement, so they are counted together: 45 so far.
    n += 2;
    // Five dataset events. ON_POST is given as a script string rather than a function.
    s << QStringLiteral("action.onDatasetEvent(\"ON_DATA_CHANGE\", function () {\n"
                        "    $(\"#TITRE1\").val(\"Fiche de \" + $(\"#TEXTE1\").val());\n"
                        "});")
      << QStringLiteral("action.onDatasetEvent(\"ON_EDIT\", function () {\n"
                        "    action.setGlobalVar(\"modif\", \"1\");\n"
                        "});")
      << QStringLiteral("action.onDatasetEvent(\"ON_INSERT\", function () {\n"
                        "    $(\"#DATE1\").val(new Date().format(\"dd/mm/yyyy\"));\n"
                        "});")
      << QStringLiteral("action.onDatasetEvent(\"ON_POST\", "
                        "\"if ($('#TEXTE1').val() === '') alert('Nom obligatoire');\");")
      << QStringLiteral("action.onDatasetEvent(\"ON_DELETE\", function () {\n"
                        "    action.setGlobalVar(\"modif\", \"\");\n"
                        "});");
    // 45 + 5 makes 50 registrations in all.
    n += 5;
    *registrations = n;
    // The lines are joined with CRLF.
    return s.join(QStringLiteral("\r\n"));
}

// Adds the 50 controls of form 2 in kKinds order, then stores the script as the form's JS_ACTION.
// Returns false on the first failed step.
bool AddBigForm(sqlite3* db, const QString& script) {
    sqlite3_stmt* stmt = nullptr;
    // Keys start at 100, clear of form 1's keys 1 to 10.
    sqlite3_prepare_v2(db,
                       "INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE, "
                       "CAPTION, NORDER, ATOP, ALEFT, AWIDTH, AHEIGHT, TAB_ORDER, LIST_TYPE, "
                       "\"VALUES\") VALUES (?, 2, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)",
                       -1, &stmt, nullptr);
    bool ok = true;
    int order = 0;
    for (const TKind& kind : kKinds) {
        // ok in the loop condition stops the inserts after a failure. The outer loop keeps going,
        // but its inner loops then do nothing.
        for (int i = 1; ok && i <= kind.Count; ++i) {
            const QByteArray name = QByteArray(kind.Prefix) + QByteArray::number(i);
            // "TEXTE1" becomes "Texte1".
            const QByteArray caption = name.left(1) + name.mid(1).toLower();
            // Type 15 (the MEMO kind) is 60 high, type 9 (COCHE) is 20, and every other kind is
            // 39.
            const int height = kind.Type == 15 ? 60 : kind.Type == 9 ? 20 : 39;
            sqlite3_bind_int(stmt, 1, 100 + order);
            sqlite3_bind_text(stmt, 2, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(stmt, 3, kind.Type);
            sqlite3_bind_text(stmt, 4, caption.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(stmt, 5, order + 1);
            // Three columns, 47 apart vertically and 250 horizontally. Order 7 gives row 2 and
            // column 1: top 104, left 260.
            sqlite3_bind_int(stmt, 6, 10 + (order / 3) * 47);
            sqlite3_bind_int(stmt, 7, 10 + (order % 3) * 250);
            sqlite3_bind_int(stmt, 8, 230);
            sqlite3_bind_int(stmt, 9, height);
            sqlite3_bind_int(stmt, 10, order + 1);
            // Only type 5 (CHOIX) gets a list of values, "A", "B" and "C", which the CHOIX
            // handlers test for "B".
            if (kind.Type == 5)
                sqlite3_bind_text(stmt, 11, "A\r\nB\r\nC", -1, SQLITE_STATIC);
            else
                sqlite3_bind_null(stmt, 11);
            ok = sqlite3_step(stmt) == SQLITE_DONE;
            sqlite3_reset(stmt);
            ++order;
        }
    }
    sqlite3_finalize(stmt);
    if (!ok)
        return false;
    // SQLITE_STATIC needs the bytes to stay alive until the step, and text lives to the end of the
    // function.
    const QByteArray text = script.toUtf8();
    sqlite3_prepare_v2(db, "UPDATE T_FORM SET JS_ACTION = ? WHERE PK_FORM = 2", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, text.constData(), int(text.size()), SQLITE_STATIC);
    ok = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_finalize(stmt);
    return ok;
}

// All values in milliseconds. Total is the sum of all timed runs.
struct TFigures {
    double Best = 0, Median = 0, Mean = 0, P90 = 0, Worst = 0, Total = 0;
};

// Runs `run` kWarmUp times untimed, then `count` times timed, one by one.
TFigures Time(int count, const std::function<void()>& run) {
    for (int i = 0; i < kWarmUp; ++i)
        run();
    std::vector<double> times;
    times.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        QElapsedTimer clock;
        clock.start();
        run();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    TFigures f;
    // Summed before sorting; the order does not change the sum.
    f.Total = std::accumulate(times.begin(), times.end(), 0.0);
    std::sort(times.begin(), times.end());
    f.Best = times.front();
    // The median is the upper of the middle pair for an even count: the 101st of 200.
    f.Median = times[times.size() / 2];
    f.Mean = f.Total / double(times.size());
    // Index size * 9 / 10: the 181st of 200 runs.
    f.P90 = times[times.size() * 9 / 10];
    f.Worst = times.back();
    return f;
}

void Print(const char* what, int count, const TFigures& f) {
    std::printf("%-52s best %6.3f ms, median %6.3f ms, mean %6.3f ms, p90 %6.3f ms, worst %6.3f "
                "ms (%d runs)\n",
                what, f.Best, f.Median, f.Mean, f.P90, f.Worst, count);
}

// Processes events for up to 5 ms at a time until the main window is ready or closing.
void Pump(TfrmMain& w) {
    while (w.Stage() != TfrmMain::TStage::Ready && w.Stage() != TfrmMain::TStage::Closing)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Sees the init timer fire, before the form's own handler runs.
class TTimerWatch : public QObject {
public:
    // Stays -1 until the first timer event; later events leave it alone.
    qint64 FiredAt = -1;
    const QElapsedTimer* Clock = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer && FiredAt < 0)
            FiredAt = Clock->nsecsElapsed();
        // The base filter lets the event through, so the timer still reaches the form.
        return QObject::eventFilter(watched, event);
    }
};

// Milliseconds from the start of OpenObject.
struct TOpenTimes {
    TfrmForm* Form = nullptr;
    double Open = 0, Wait = 0, Init = 0, Total = 0;
};

// Opens form 2 and waits until its init timer ran the init script and the
// data-change handler.
TOpenTimes OpenBigForm(TfrmMain& w) {
    TOpenTimes t;
    QElapsedTimer clock;
    clock.start();
    // Null if OpenObject returns nothing or something other than a TfrmForm.
    t.Form = qobject_cast<TfrmForm*>(w.OpenObject(2, 0, QStringLiteral("Grande fiche")));
    const qint64 opened = clock.nsecsElapsed();
    // An inactive timer means the init work is already done or never scheduled, so its timing
    // could not be observed.
    if (!t.Form || !t.Form->TimerInit->isActive()) {
        std::fprintf(stderr, "the form did not open, or its init timer already ran\n");
        t.Form = nullptr;
        return t;
    }
    TTimerWatch watch;
    watch.Clock = &clock;
    // The filter sees the QEvent::Timer before timeout() is emitted, which marks where waiting
    // ends and the init work begins.
    t.Form->TimerInit->installEventFilter(&watch);
    qint64 done = -1;
    // Connected after the form's own handler, so it runs once that one is done.
    QObject::connect(t.Form->TimerInit, &QTimer::timeout, &watch,
                     [&] { done = clock.nsecsElapsed(); });
    // Waits up to 10 s, processing events for at most 1 ms per call.
    while (done < 0 && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    t.Form->TimerInit->removeEventFilter(&watch);
    if (done < 0 || watch.FiredAt < 0) {
        std::fprintf(stderr, "the init timer did not run\n");
        t.Form = nullptr;
        return t;
    }
    // The parts add up to the total. If OpenObject ends at 3 ms, the timer fires at 28 and the
    // work is done at 40, then Open is 3, Wait 25, Init 12 and Total 40.
    t.Open = double(opened) / 1e6;
    t.Wait = double(watch.FiredAt - opened) / 1e6;
    t.Init = double(done - watch.FiredAt) / 1e6;
    t.Total = double(done) / 1e6;
    return t;
}

void PrintOpen(const char* what, const TOpenTimes& t) {
    std::printf("%s: %.1f ms from OpenObject until the init timer's work is done (OpenObject %.1f "
                "ms, waiting for the 25 ms timer %.1f ms, init script + data-change handler %.1f "
                "ms)\n",
                what, t.Total, t.Open, t.Wait, t.Init);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Only a positive first argument changes the counts.
    if (argc > 1 && QByteArray(argv[1]).toInt() > 0) {
        timedRuns = QByteArray(argv[1]).toInt();
        initRuns = std::max(1, timedRuns / 2);
    }
    Language().LoadFromFile(QStringLiteral(":/LANG"));
    TScriptedDialogService dialogs;
    // Every confirmation is answered Yes.
    dialogs.DefaultConfirmation = TMsgResult::Yes;
    SetDialogService(&dialogs);
    QTemporaryDir dir;
    // Configuration and state files go into the temporary folder.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")).toUtf8());

    int registrations = 0;
    const QString initScript = BigInitScript(&registrations);
    const QString res = dir.filePath(QStringLiteral("Scripts.res"));
    {
        QFile schema(QStringLiteral(":/resource_schema.sql"));
        schema.open(QIODevice::ReadOnly);
        sqlite3* db = nullptr;
        sqlite3_open(res.toUtf8().constData(), &db);
        // Schema, then form 1 and the two forms' rows, then form 2's controls and init script. The
        // file is closed before the main window opens it.
        const bool ok = ExecSql(db, schema.readAll().constData()) && ExecSql(db, kDefinition) &&
                        AddBigForm(db, initScript);
        sqlite3_close(db);
        if (!ok)
            return 1;
    }

    TStartupOptions options;
    options.ExecutablePath = dir.filePath(QStringLiteral("Scripts"));
    options.ResourceArgument = res;
    options.InitInterval = 0;
    int code = 0;
    {
        // Scoped so the main window and its forms are destroyed before the script runtime is shut
        // down.
        TfrmMain w(options);
        w.show();
        Pump(w);
        // On failure, the texts of any dialogs shown explain why.
        if (w.Stage() != TfrmMain::TStage::Ready) {
            std::fprintf(stderr, "start failed: %s\n", qPrintable(dialogs.Texts().join(u'|')));
            return 1;
        }
        // One row in each table, so both forms open on a record with values.
        w.Session().ADOConnectionData.Execute(QStringLiteral(
            "INSERT INTO CARD (NAME, FIRSTNAME, AGE) VALUES ('Martin', 'Paul', 40)"));
        w.Session().ADOConnectionData.Execute(QStringLiteral(
            "INSERT INTO FULL (TEXTE1, NOMBRE1, MONTANT1, CHOIX1, COCHE1) VALUES ('Durand', 3, "
            "12.5, 'A', -1)"));
        QApplication::processEvents();
        // Resident memory after start, printed at the end beside the current and peak values.
        const long baseline = MemoryKb("VmRSS:");
        // The init script has no final newline, so its line count is its newline count plus one.
        std::printf("prelude %lld lines; form 2: 50 controls, init script of %lld lines with %d "
                    "handler registrations\n",
                    ScriptPrelude().count(u'\n'), initScript.count(u'\n') + 1, registrations);

        // --- The init script of the 50-control form --------------------------
        const TOpenTimes cold = OpenBigForm(w);
        if (!cold.Form)
            return 1;
        // The first open includes starting the script engine, so it is reported on its own.
        PrintOpen("first open in the process (starts SpiderMonkey)", cold);
        cold.Form->SubWindow()->close();
        QApplication::processEvents();
        std::vector<double> warmTotals, warmInits;
        TOpenTimes warm;
        // Five more opens. The first four are closed again; the last stays open and is used below.
        for (int i = 0; i < 5; ++i) {
            warm = OpenBigForm(w);
            if (!warm.Form)
                return 1;
            warmTotals.push_back(warm.Total);
            warmInits.push_back(warm.Init);
            if (i < 4) {
                warm.Form->SubWindow()->close();
                QApplication::processEvents();
            }
        }
        PrintOpen("last of 5 later opens", warm);
        // With five values, index 2 is the median.
        std::sort(warmTotals.begin(), warmTotals.end());
        std::sort(warmInits.begin(), warmInits.end());
        std::printf("later opens: until done best %.1f ms, median %.1f ms; init timer's work best "
                    "%.2f ms, median %.2f ms\n",
                    warmTotals.front(), warmTotals[2], warmInits.front(), warmInits[2]);
        TfrmForm* big = warm.Form;
        // Compares the handlers the form recorded with the 50 that BigInitScript counted.
        if (big->ClickScripts.Count() + big->MouseOverScripts.Count() +
                big->MouseLeaveScripts.Count() + big->DblClickScripts.Count() +
                big->DatasetScripts.Count() !=
            registrations) {
            std::fprintf(stderr, "the init script did not register every handler: %s\n",
                         qPrintable(dialogs.Texts().join(u'|')));
            return 1;
        }
        // Reruns the init script on the open form, without reopening it.
        const TFigures init = Time(initRuns, [&] { big->RunScript(big->InitScript, true); });
        Print("init script of the 50-control form (RunScript)", initRuns, init);

        // --- One handler ---------------------------------------------------
        const QString body =
            QStringLiteral("$(\"#NAME\").val(\"x\");\r\naction.setGlobalVar(\"k\", \"v\");");
        const QString bigBody =
            QStringLiteral("$(\"#TEXTE1\").val(\"x\");\r\naction.setGlobalVar(\"k\", \"v\");");

        // The parts: an engine with no host object, running an empty statement
        // (a new global and its standard classes), then the prelude in front.
        TJavaScript bare;
        // A bare engine has no form to report to, so errors go to stderr.
        bare.OnError = [](TCustomScript*, const TScriptError& e) {
            std::fprintf(stderr, "script error: %s\n", qPrintable(e.Description));
        };
        // A lone ";" gives the cost of a new global and its standard classes alone.
        bare.SetLines({QStringLiteral(";")});
        const TFigures empty = Time(timedRuns, [&] { bare.Execute(); });
        // The prelude is split on CRLF into lines, with ";" as the body.
        bare.SetLines((ScriptPrelude() + QStringLiteral(";")).split(QStringLiteral("\r\n")));
        const TFigures prelude = Time(timedRuns, [&] { bare.Execute(); });
        bare.Close();

        // Form 1, the small card, for handler runs without form 2's data-change handler.
        auto* card = qobject_cast<TfrmForm*>(w.OpenObject(1, 0, QStringLiteral("Fiche")));
        QApplication::processEvents();
        if (!card) {
            std::fprintf(stderr, "form 1 did not open\n");
            return 1;
        }
        const TFigures onFormEmpty =
            Time(timedRuns, [&] { card->RunScript(QStringLiteral(";"), true); });
        const TFigures handler = Time(timedRuns, [&] { card->RunScript(body, true); });
        // On form 2 the value written fires the data-change handler that the
        // init script registered: a second, nested run. Then without it.
        const TFigures bigHandler = Time(timedRuns, [&] { big->RunScript(bigBody, true); });
        // The data-change handler is saved, cleared for the bigAlone runs, then put back.
        const QString dataChange = big->DatasetScripts.Value(QStringLiteral("ON_DATA_CHANGE"));
        big->DatasetScripts.Set(QStringLiteral("ON_DATA_CHANGE"), QString());
        const TFigures bigAlone = Time(timedRuns, [&] { big->RunScript(bigBody, true); });
        big->DatasetScripts.Set(QStringLiteral("ON_DATA_CHANGE"), dataChange);
        // Checks that the last handler runs wrote both fields and the global, and that no dialog
        // appeared.
        if (card->ADOTable.AsString(QStringLiteral("NAME")) != u"x" ||
            big->ADOTable.AsString(QStringLiteral("TEXTE1")) != u"x" ||
            GetGlobalVar(*w.GlobalVars(), QStringLiteral("k")) != u"v" ||
            !dialogs.Texts().isEmpty()) {
            std::fprintf(stderr, "the handler did not do its work: %s\n",
                         qPrintable(dialogs.Texts().join(u'|')));
            code = 1;
        }
        Print("engine alone, empty statement", timedRuns, empty);
        Print("engine alone, prelude + empty statement", timedRuns, prelude);
        Print("form RunScript, prelude + empty statement", timedRuns, onFormEmpty);
        Print("form RunScript, handler (val + setGlobalVar)", timedRuns, handler);
        Print("same on the 50-control form (+ data-change run)", timedRuns, bigHandler);
        Print("same on the 50-control form, no data-change", timedRuns, bigAlone);

        // Median 0.8 ms gives 1250 runs per second. The overall rate, 1000 * runs / Total,
        // includes the slower runs.
        std::printf("handler runs per second: %.0f at the median, %.0f over all %d runs (GC "
                    "included); init scripts per second: %.0f at the median, %.0f overall\n",
                    1000.0 / handler.Median, 1000.0 * timedRuns / handler.Total, timedRuns,
                    1000.0 / init.Median, 1000.0 * initRuns / init.Total);
        std::printf("goal for a handler run: under 2 ms -> median %s\n",
                    handler.Median < 2.0 ? "met" : "NOT met");

        // Cancels the edits the handlers made, so the memo test starts from unchanged records.
        card->ADOTable.Cancel();
        big->ADOTable.Cancel();

        // --- A long single-line text written into a memo --------------------
        // From the script's val() until the memo has laid it out and painted.
        auto* notes = card->findChild<QPlainTextEdit*>(QStringLiteral("_NOTES"));
        // Each piece is 4 characters, and join over n + 1 empty elements gives n pieces. For 100
        // KB, kb * 1000 / 4 + 1 = 25,001 elements give 25,000 pieces, which is 100,000 characters.
        for (const auto& [label, piece] :
             {std::pair{"words", "mot "}, std::pair{"one word", "abcd"}})
            for (int kb : {100, 1000}) {
                const QString script = QStringLiteral("$('#NOTES').val(new Array(%1).join('%2'));")
                                           .arg(kb * 1000 / 4 + 1)
                                           .arg(QLatin1String(piece));
                QElapsedTimer clock;
                clock.start();
                card->RunScript(script, true);
                QApplication::processEvents();
                // A repaint forces the memo to paint before the clock is read.
                if (notes)
                    notes->repaint();
                const double ms = double(clock.nsecsElapsed()) / 1e6;
                // The memo must hold exactly kb * 1000 characters.
                if (!notes || notes->toPlainText().size() != kb * 1000) {
                    std::fprintf(stderr, "the memo does not show the text\n");
                    code = 1;
                }
                std::printf("memo: %4d KB single-line text (%s) shown in %.0f ms\n", kb, label, ms);
                // Cancels the memo edit before the next size.
                card->ADOTable.Cancel();
                QApplication::processEvents();
            }

        // Peak memory is shown in kB and MB.
        std::printf("memory: %ld kB after start, %ld kB now, peak (VmHWM) %ld kB (%.1f MB)\n",
                    baseline, MemoryKb("VmRSS:"), MemoryKb("VmHWM:"),
                    double(MemoryKb("VmHWM:")) / 1024.0);
        w.close();
    }
    // Called after the main window's scope has ended.
    ShutDownScriptRuntime();
    SetDialogService(nullptr);
    return code;
}
