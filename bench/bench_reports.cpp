// Times the reports and quick statistics on generated data:
// - a grid report over 10,000 rows (goal under 3 s), with the PDF's size;
// - a standard report over 1,000 rows, each with its own 96 x 120 PNG photo
//   and a rating (goal under 5 s);
// - a statistic counting a field over 1,000,000 rows (goal under 500 ms).

#include "BenchSupport.h"
#include "UDialogs.h"
#include "ULang.h"
#include "UQStat.h"
#include "UReportDocument.h"
#include "USession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPieSeries>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Each seed gives a different PNG, so every member's photo blob differs. The background hue is
// seed * 37 mod 360 and the ellipse hue is seed * 53 mod 360. For seed 10 that is 10 and 170.
QByteArray Photo(int seed) {
    QImage image(96, 120, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv(seed * 37 % 360, 120, 220));
    QPainter painter(&image);
    painter.setBrush(QColor::fromHsv(seed * 53 % 360, 200, 120));
    painter.drawEllipse(18, 20, 60, 70);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Encoded into the in-memory byte array through the buffer, with no file.
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen is forced only when no platform is set, so a real display can still be chosen from
    // the environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Language().LoadFromFile(QStringLiteral(":/LANG"));
    TScriptedDialogService dialogs;
    SetDialogService(&dialogs);
    QTemporaryDir dir;

    // Two files in the temporary folder: the resource database that holds views and reports, and
    // the data database.
    const QString res = dir.filePath(QStringLiteral("bench.res"));
    const QString data = dir.filePath(QStringLiteral("bench.db"));
    QFile schema(QStringLiteral(":/resource_schema.sql"));
    schema.open(QIODevice::ReadOnly);
    sqlite3* db = nullptr;
    sqlite3_open(res.toUtf8().constData(), &db);
    // Builds the schema, then the resource rows. View 1 lists five member columns; view 2 lists
    // the photo and rating and keeps IDs up to 1000. char(13,10) puts CRLF between the lines of
    // each query. Report 1 uses view 1 and report 2 uses view 2. The statistic field points to
    // form field 1, CITY of VISITS. main returns 1 if any statement fails.
    if (!orv::bench::ExecSql(db, schema.readAll().constData()) ||
        !orv::bench::ExecSql(
            db, "INSERT INTO T_VIEW (PK_VIEW, QUERY_SQL) VALUES"
                " (1, 'SELECT' || char(13,10) || 'MEMBERS.ID as [ID], MEMBERS.NAME as [Nom], "
                "MEMBERS.CITY as [Ville], MEMBERS.FEE as [Cotisation], MEMBERS.JOINED as [Depuis]' "
                "|| char(13,10) || 'FROM MEMBERS' || char(13,10) || 'ORDER BY MEMBERS.ID'),"
                " (2, 'SELECT' || char(13,10) || 'MEMBERS.ID as [ID], MEMBERS.NAME as [Nom], "
                "MEMBERS.PHOTO as [Photo], MEMBERS.RATING as [Note]' || char(13,10) || "
                "'FROM MEMBERS' || char(13,10) || 'WHERE MEMBERS.ID <= 1000');"
                "INSERT INTO T_REPORT (PK_REPORT, FK_VIEW, AHEIGHT, REPORT_TYPE) VALUES"
                " (1, 1, 20, 2), (2, 2, 0, 0);"
                "INSERT INTO T_REPORT_FIELDS (FK_REPORT, FIELD_TYPE, ATOP, ALEFT, AWIDTH, AHEIGHT,"
                " CAPTION, AHEADER, FIELD) VALUES"
                " (1, 2, 0, 0, 50, 0, 'N°', 1, 'ID'), (1, 1, 0, 60, 180, 0, 'Nom', 1, 'NAME'),"
                " (1, 1, 0, 250, 120, 0, 'Ville', 1, 'CITY'), (1, 2, 0, 380, 60, 0, 'Cotis.', 1, "
                "'FEE'),"
                " (1, 6, 0, 450, 68, 0, 'Depuis', 1, 'JOINED'),"
                " (2, 1, 0, 0, 300, 0, 'Nom', 0, 'NAME'), (2, 7, 60, 0, 96, 120, '', 0, 'PHOTO'),"
                " (2, 11, 200, 0, 100, 19, '', 0, 'RATING'), (2, 13, 50, 0, 300, 180, '', 0, '');"
                "INSERT INTO T_FORM (PK_FORM, TABLE_NAME) VALUES (1, 'VISITS');"
                "INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, CAPTION) VALUES"
                " (1, 1, 'CITY', 'Ville');"
                "INSERT INTO T_QSTAT_FIELDS (PK_QSTAT_FIELD, FK_QSTAT, FK_FORM_FIELD, NORDER, "
                "SORT_MODE) VALUES (1, 1, 1, 1, 1);"))
        return 1;
    // Closed before the session opens the same file.
    sqlite3_close(db);

    sqlite3_open(data.toUtf8().constData(), &db);
    // MEMBERS gets 10,000 rows from a recursive CTE. CITY cycles through 40 values ('Ville 0' to
    // 'Ville 39'), FEE takes 20, 27.5 or 35, JOINED spans 1500 days and RATING runs 0 to 5. VISITS
    // gets 1,000,000 rows; each row with i % 7 == 0 has a NULL city, and the rest have one of the
    // 40 cities.
    if (!orv::bench::ExecSql(
            db, "CREATE TABLE MEMBERS (ID INTEGER PRIMARY KEY, NAME varchar(255) COLLATE NOCASE,"
                " CITY varchar(255) COLLATE NOCASE, FEE double, JOINED datetime, PHOTO longbinary,"
                " RATING integer);"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)"
                " INSERT INTO MEMBERS (NAME, CITY, FEE, JOINED, RATING)"
                " SELECT 'Adhérent ' || i, 'Ville ' || (i % 40),"
                " 20 + (i % 3) * 7.5, date('2020-01-01', '+' || (i % 1500) || ' days'), i % 6"
                " FROM n;"
                "CREATE TABLE VISITS (ID INTEGER PRIMARY KEY, CITY varchar(255) COLLATE NOCASE);"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)"
                " INSERT INTO VISITS (CITY)"
                " SELECT CASE i % 7 WHEN 0 THEN NULL ELSE 'Ville ' || (i % 40) END FROM n;"))
        return 1;
    sqlite3_stmt* stmt = nullptr;
    // All 1000 photo updates go in one transaction rather than one transaction per statement. Only
    // IDs 1 to 1000 get a photo, the same range view 2 keeps.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "UPDATE MEMBERS SET PHOTO = ? WHERE ID = ?", -1, &stmt, nullptr);
    for (int i = 1; i <= 1000; ++i) {
        const QByteArray png = Photo(i);
        // SQLITE_TRANSIENT makes SQLite copy the blob, since png is destroyed at the end of each
        // iteration.
        sqlite3_bind_blob(stmt, 1, png.constData(), int(png.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(stmt, 2, i);
        sqlite3_step(stmt);
        // Reset lets the one prepared statement be bound and stepped again.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    // The resource database is opened read-only; the data database is opened as well.
    TApplicationSession session{TStartupOptions{}};
    session.ADOConnection.SetReadOnly(true);
    session.ADOConnection.SetDataSource(res);
    session.ADOConnection.Open();
    session.ADOConnectionData.SetDataSource(data);
    session.ADOConnectionData.Open();

    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    // Times building the document and generating the PDF for one report key. Both reports write
    // the same path, so the size read afterwards is that of the report just generated.
    const auto report = [&](int key, const char* what, double goal) {
        QElapsedTimer timer;
        timer.start();
        TReportDocument document(session.Catalogue(), session.ADOConnectionData, key);
        const int pages = document.Generate(pdf);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        std::printf("%s: %.2f s (goal < %.0f s), %d pages, PDF %.1f MB\n", what, seconds, goal,
                    pages, double(QFileInfo(pdf).size()) / 1e6);
    };
    report(1, "grid report, 10,000 rows", 3);
    report(2, "standard report, 1,000 rows with a photo and a rating", 5);

    // Statistic 1. Showing it draws it once, so the timed clicks below leave out the first
    // drawing.
    TfrmQStat window(session, 1);
    window.show(); // draws the first statistic once
    QApplication::processEvents();
    double best = 1e9;
    // Best of five clicks on the first button.
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        window.ButtonClick(window.Buttons().first());
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("statistic over 1,000,000 rows: %.0f ms best of 5 (goal < 500 ms), %d slices\n",
                best, window.Series() ? int(window.Series()->count()) : 0);
    // Integer division, so the megabytes are truncated.
    std::printf("peak memory: %ld MB\n", orv::bench::MemoryKb("VmHWM:") / 1024);
    // Fails if the scripted dialog service recorded any text, so any message shown during the run
    // fails the bench.
    return dialogs.Texts().isEmpty() ? 0 : 1;
}
