/*
 * Support shared by the view and grid benchmarks. TBenchShell stands in for the program's shell:
 * every open request returns nullptr, status text is dropped, and only the list of global
 * variables is real. DataFile builds a PEOPLE table for a given row count once and reuses it on
 * later runs. Resources writes the resource schema and two views over PEOPLE into a given file.
 * OpenViewFiles calls DataFile, then Resources, then opens the resource connection read-only and
 * the data connection.
 */
#pragma once

// What the view and grid benchmarks share: a shell that opens nothing, a data
// file of people made once and kept, the resource database of its views.

#include "BenchSupport.h"
#include "UDatabase.h"
#include "UShell.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <sqlite3.h>

namespace orv::bench {

// Lets code that needs an IShell run without windows. Each open returns nullptr, so callers get no
// object back.
class TBenchShell : public IShell {
public:
    QObject* OpenObject(int, int, const QString&) override { return nullptr; }
    QObject* OpenObjectById(int, int) override { return nullptr; }
    QObject* OpenFormByTable(const QString&, int) override { return nullptr; }
    void SetStatusPanel(int, const QString&) override {}
    // Points into this object's own list, so the list lives only as long as the shell and callers
    // may change it.
    QStringList* GlobalVars() override { return &vars; }

    QStringList vars;
};

// The data file: PEOPLE with rows rows, made once and kept.
inline QString DataFile(int rows) {
    // One file per row count, e.g. rows 1000 gives /tmp/orv_bench_view/people_1000.db.
    const QString folder = QStringLiteral("/tmp/orv_bench_view");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/people_%1.db").arg(rows);
    // An existing file is taken as complete, since the final name is only given after COMMIT and
    // close.
    if (QFile::exists(path))
        return path;
    const QString partial = path + QStringLiteral(".partial");
    // A leftover .partial from an interrupted build is removed so the inserts start from an empty
    // file.
    QFile::remove(partial);
    sqlite3* db = nullptr;
    sqlite3_open(partial.toUtf8().constData(), &db);
    orv::bench::ExecSql(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                            "CREATE TABLE PEOPLE (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
                            " NAME varchar(255) COLLATE NOCASE, CITY varchar(100) COLLATE NOCASE,"
                            " AGE integer, PAID Bit); BEGIN;");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO PEOPLE (NAME, CITY, AGE, PAID) VALUES (?, ?, ?, ?)", -1,
                       &stmt, nullptr);
    static const char* const cities[] = {"Lyon", "Paris", "Nantes", "Lille", "Brest", "Metz"};
    for (int i = 0; i < rows; ++i) {
        // 64-bit multiply so i*7919 cannot overflow int; e.g. rows 10, i 3: 23757 % 10 = 7, giving
        // "Personne 7".
        const QByteArray name = "Personne " + QByteArray::number((i * 7919LL) % rows);
        // TRANSIENT because name is rebuilt each pass, while the city literals below live for the
        // whole program and can be STATIC.
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, cities[i % 6], -1, SQLITE_STATIC);
        sqlite3_bind_int(stmt, 3, 18 + i % 70);
        // PAID is -1 on rows 0, 3, 6, … and 0 on the others.
        sqlite3_bind_int(stmt, 4, i % 3 == 0 ? -1 : 0);
        sqlite3_step(stmt);
        // Reset lets the one prepared statement be stepped again with the next row's bindings.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    orv::bench::ExecSql(db, "COMMIT");
    sqlite3_close(db);
    // Giving the final name only now means a file under that name is always fully written.
    QFile::rename(partial, path);
    return path;
}

// The view queries are joined with char(13,10), so their lines are separated by CR LF. View 2 is
// view 1 ordered by NAME.
inline void Resources(const QString& path) {
    QFile schema(QStringLiteral(":/resource_schema.sql"));
    schema.open(QIODevice::ReadOnly);
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    orv::bench::ExecSql(db, schema.readAll().constData());
    orv::bench::ExecSql(
        db, "INSERT INTO T_VIEW (PK_VIEW, CAPTION, QUERY_SQL) VALUES"
            " (1, 'Personnes', 'SELECT' || char(13,10) || 'PEOPLE.ID as [ID], PEOPLE.NAME as "
            "[Nom], PEOPLE.CITY as [Ville], PEOPLE.AGE as [Âge], PEOPLE.PAID as [Payé]' || "
            "char(13,10) || 'FROM PEOPLE'),"
            " (2, 'Personnes par nom', 'SELECT' || char(13,10) || 'PEOPLE.ID as [ID], PEOPLE.NAME "
            "as [Nom], PEOPLE.CITY as [Ville], PEOPLE.AGE as [Âge], PEOPLE.PAID as [Payé]' || "
            "char(13,10) || 'FROM PEOPLE' || char(13,10) || 'ORDER BY PEOPLE.NAME');");
    sqlite3_close(db);
}

// The resource database written at `resPath` and the shared data file of
// `rows` rows, both opened (the resources read-only).
inline void OpenViewFiles(TConnection& resources, TConnection& data, const QString& resPath,
                          int rows) {
    // On the first run for a row count this builds the data file, which can take long.
    const QString dataPath = DataFile(rows);
    Resources(resPath);
    // Read-only is set before Open so that it applies to the opened connection.
    resources.SetReadOnly(true);
    resources.SetDataSource(resPath);
    resources.Open();
    data.SetDataSource(dataPath);
    data.Open();
}

// Milliseconds with fractions, e.g. 1,500,000 ns gives 1.5.
inline double Ms(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace orv::bench
