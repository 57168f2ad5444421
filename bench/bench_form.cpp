// Times a data-entry form on a table of 1,000,000 rows: opening it until the
// first record shows, moving to the last record, posting 10,000 records one by
// one through the form's table, and the process's peak memory with it open.
// The data database is built once and kept in $TMPDIR/orv-bench-form.

#include "BenchSupport.h"
#include "UDBControls.h"
#include "UDialogs.h"
#include "UForm.h"
#include "ULang.h"
#include "UMain.h"
#include "UReflection.h"
#include "USimpleBase.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiSubWindow>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

using orv::bench::ExecSql;
using orv::bench::MemoryKb;

// The row count the table is filled with, also printed in the results.
constexpr int kRows = 1000000;

// Resource rows for one form, 'Grand fichier' on table BIG, with nine fields. main opens the form
// by that caption. NAME is the only field with REQUIRED -1, AMOUNT defaults to '20', and KIND's
// two values are separated by CR LF.
const char kDefinition[] = R"sql(
INSERT INTO T_APPLICATION VALUES (2, 'RUNTIME', '1', NULL);
INSERT INTO T_FORM (PK_FORM, TABLE_NAME, CAPTION, CATEGORY, NORDER, AWIDTH, AHEIGHT) VALUES
  (1, 'BIG', 'Grand fichier', 'Test', 1, 500, 400);
INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE, CAPTION, NORDER,
  ATOP, ALEFT, AWIDTH, AHEIGHT, TAB_ORDER, DEFAULT_VALUE, REQUIRED, LIST_TYPE, "VALUES") VALUES
  (1, 1, 'NAME', 1, 'Nom', 1, 10, 10, 200, 39, 1, NULL, -1, 0, NULL),
  (2, 1, 'FIRSTNAME', 1, 'Prénom', 2, 10, 220, 200, 39, 2, NULL, 0, 0, NULL),
  (3, 1, 'KIND', 5, 'Genre', 3, 60, 10, 200, 39, 3, NULL, 0, 0,
     'Individuel' || char(13) || char(10) || 'Famille'),
  (4, 1, 'AGE', 2, 'Age', 4, 60, 220, 80, 39, 4, NULL, 0, 0, NULL),
  (5, 1, 'AMOUNT', 3, 'Montant', 5, 110, 10, 100, 39, 5, '20', 0, 0, NULL),
  (6, 1, 'BIRTH', 6, 'Naissance', 6, 110, 220, 120, 39, 6, NULL, 0, 0, NULL),
  (7, 1, 'ACTIVE', 9, 'Actif', 7, 160, 10, 100, 20, 7, NULL, 0, 0, NULL),
  (8, 1, 'STARS', 11, 'Note', 8, 160, 220, 100, 19, 8, NULL, 0, 0, NULL),
  (9, 1, 'NOTES', 15, 'Notes', 9, 200, 10, 400, 120, 9, NULL, 0, 0, NULL);
)sql";

// Runs the event loop in 5 ms slices until the window is Ready or Closing. There is no timeout,
// and it also returns on Closing, so callers must check Stage.
void Pump(TfrmMain& w) {
    while (w.Stage() != TfrmMain::TStage::Ready && w.Stage() != TfrmMain::TStage::Closing)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Fills the table made by the first start with a million rows.
bool FillTable(const QString& path) {
    // Called before the plain SQLite open and paired with HideDatabaseFile after the close.
    RestoreDatabaseFile(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // Any failure ends the loop and skips COMMIT. false makes main exit before writing the ready
    // marker, so the next run builds again.
    bool ok = ExecSql(db, "BEGIN");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO BIG (NAME, FIRSTNAME, KIND, AGE, AMOUNT, BIRTH, ACTIVE, STARS, "
                       "NOTES) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &stmt, nullptr);
    for (int i = 0; ok && i < kRows; ++i) {
        // A length of -1 makes SQLite read up to the terminating NUL that QByteArray keeps.
        const QByteArray name = "Nom " + QByteArray::number(i);
        // Birth dates cycle through 20000 days from 1950-01-01.
        const QByteArray date = QDate(1950, 1, 1).addDays(i % 20000).toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text(stmt, 1, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, "Prénom", -1, SQLITE_STATIC);
        // Odd rows get Famille and even rows Individuel, the two values listed for KIND.
        sqlite3_bind_text(stmt, 3, i % 2 ? "Famille" : "Individuel", -1, SQLITE_STATIC);
        sqlite3_bind_int(stmt, 4, i % 90);
        sqlite3_bind_double(stmt, 5, (i % 1000) / 4.0);
        sqlite3_bind_text(stmt, 6, date.constData(), -1, SQLITE_TRANSIENT);
        // ACTIVE is 0 on every third row and -1 otherwise; STARS cycles 0 to 5.
        sqlite3_bind_int(stmt, 7, i % 3 ? -1 : 0);
        sqlite3_bind_int(stmt, 8, i % 6);
        sqlite3_bind_text(stmt, 9, "Une remarque de quelques mots sur la fiche.", -1,
                          SQLITE_STATIC);
        ok = sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    ok = ok && ExecSql(db, "COMMIT");
    sqlite3_close(db);
    HideDatabaseFile(path);
    return ok;
}

// Takes a copy and sorts it; with 7 runs the result is element 3. The vector must not be empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // Without a display the program still runs, unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Language().LoadFromFile(QStringLiteral(":/LANG"));
    // Answers Yes to every confirmation so no dialog waits for a user. Its recorded texts are
    // printed if the start fails.
    TScriptedDialogService dialogs;
    dialogs.DefaultConfirmation = TMsgResult::Yes;
    SetDialogService(&dialogs);

    const QString folder = QDir::tempPath() + QStringLiteral("/orv-bench-form");
    QDir().mkpath(folder);
    // Set before any TfrmMain is built, so settings and state are kept in the bench folder.
    qputenv("XDG_CONFIG_HOME", (folder + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_STATE_HOME", (folder + QStringLiteral("/state")).toUtf8());
    const QString res = folder + QStringLiteral("/Big.res");
    const QString data = folder + QStringLiteral("/Big.db");
    // The marker is written last. When it is absent, an earlier build did not finish, so res and
    // data are removed and everything is built again.
    const QString ready = folder + QStringLiteral("/ready");

    TStartupOptions options;
    options.ExecutablePath = folder + QStringLiteral("/Big");
    options.ResourceArgument = res;
    options.InitInterval = 0;

    if (!QFile::exists(ready)) {
        QFile::remove(res);
        QFile::remove(data);
        QFile schema(QStringLiteral(":/resource_schema.sql"));
        schema.open(QIODevice::ReadOnly);
        sqlite3* db = nullptr;
        sqlite3_open(res.toUtf8().constData(), &db);
        // && means kDefinition only runs if the schema succeeded.
        const bool ok = ExecSql(db, schema.readAll().constData()) && ExecSql(db, kDefinition);
        sqlite3_close(db);
        if (!ok)
            return 1;
        {
            // The first start creates the data database and its table.
            TfrmMain w(options);
            // The window is destroyed at the end of this block, before FillTable opens the file
            // directly.
            w.show();
            Pump(w);
            w.close();
        }
        QElapsedTimer fill;
        fill.start();
        if (!FillTable(data))
            return 1;
        std::printf("built the table of %d rows in %.1f s\n", kRows, fill.elapsed() / 1000.0);
        // Creates an empty marker file; the temporary QFile closes it at once.
        QFile(ready).open(QIODevice::WriteOnly);
    }

    TfrmMain w(options);
    w.show();
    Pump(w);
    // Pump also returns on Closing, so Ready is checked here.
    if (w.Stage() != TfrmMain::TStage::Ready) {
        std::fprintf(stderr, "start failed: %s\n", qPrintable(dialogs.Texts().join(u'|')));
        return 1;
    }
    QApplication::processEvents();
    // Resident memory once startup events are handled, before any form is open.
    const long baseline = MemoryKb("VmRSS:");

    std::vector<double> opens;
    TfrmForm* form = nullptr;
    // Seven timed opens; the first six forms are closed, so the seventh stays open and form points
    // to it for the rest of main.
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer clock;
        clock.start();
        form = qobject_cast<TfrmForm*>(w.OpenObject(1, 0, QStringLiteral("Grand fichier")));
        QApplication::processEvents();
        // Non-empty text in the NAME editor is what shows that the first record reached the
        // screen.
        auto* name = qobject_cast<TDBEdit*>(FindOwnedComponent(form, QStringLiteral("_NAME")));
        if (!name || name->text().isEmpty()) {
            std::fprintf(stderr, "the first record is not shown\n");
            return 1;
        }
        opens.push_back(clock.nsecsElapsed() / 1e6);
        if (run < 6) {
            form->SubWindow()->close();
            QApplication::processEvents();
        }
    }
    // Both read while the seventh form is still open.
    const long peak = MemoryKb("VmHWM:");
    const long open = MemoryKb("VmRSS:");
    std::printf("open the form on %d rows until the first record shows: best %.1f ms, median "
                "%.1f ms\n",
                kRows, *std::min_element(opens.begin(), opens.end()), Median(opens));

    std::vector<double> lasts;
    for (int run = 0; run < 7; ++run) {
        // First before each timed Last, so every run moves across the whole table.
        form->ExecuteDataSetAction(TDataSetAction::First);
        QElapsedTimer clock;
        clock.start();
        form->ExecuteDataSetAction(TDataSetAction::Last);
        QApplication::processEvents();
        lasts.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("move to the last record: best %.2f ms, median %.2f ms (status bar %s)\n",
                *std::min_element(lasts.begin(), lasts.end()), Median(lasts),
                qPrintable(w.StatusPanels[1]->text()));

    // Each post is a transaction of its own, so its time is mostly the disk's
    // flush at commit; a second round without the flush shows the program's share.
    TADOTable& table = form->ADOTable;
    // The flushed round runs first. synchronous=OFF is never set back, so it stays off for the
    // rest of the run.
    for (const bool flush : {true, false}) {
        if (!flush)
            w.Session().ADOConnectionData.Execute(QStringLiteral("PRAGMA synchronous=OFF"));
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 10000; ++i) {
            table.Insert();
            // The "Nouveau " prefix is what the cleanup below matches. The built rows are named
            // "Nom …", so they never match it.
            table.SetAsString(QStringLiteral("NAME"), QStringLiteral("Nouveau %1").arg(i));
            table.SetAsString(QStringLiteral("AGE"), QString::number(i % 90));
            // A date given as dd/MM/yyyy text, passed through the table's own text conversion.
            table.SetAsString(QStringLiteral("BIRTH"), QStringLiteral("12/03/1985"));
            table.Post();
        }
        const double posting = clock.nsecsElapsed() / 1e6;
        std::printf("post 10,000 records one by one%s: %.0f ms (%.3f ms each)\n",
                    flush ? "" : " (without the disk flush at commit)", posting, posting / 10000);
    }
    std::printf("memory: %ld kB before opening, %ld kB with the form open, peak %ld kB "
                "(%.1f MB)\n",
                baseline, open, peak, peak / 1024.0);

    // Leave the table as it was built, for the next run.
    form->SubWindow()->close();
    // Lets the window close finish before the cleanup runs.
    QApplication::processEvents();
    // Removes the 20,000 posted rows, so the next run starts from the table as built.
    w.Session().ADOConnectionData.Execute(
        QStringLiteral("DELETE FROM BIG WHERE NAME LIKE 'Nouveau %'"));
    w.close();
    // Unset before the local dialogs object is destroyed at the end of main.
    SetDialogService(nullptr);
    return 0;
}
