/*
 * Checks that a data database written through TConnection stays an ordinary SQLite file. The stock
 * sqlite3 program, run as a child process through Stock, must be able to check, query, reindex and
 * vacuum it, and the runtime's row counts must be the same afterwards. AccentedNames supplies
 * forty names that differ only in accents or letter case, and RuntimeCounts looks up each one
 * through a reused TQuery, so the first two tests compare the same eighty counts. One test builds
 * a file directly with the SQLite C API and a NOCASE collation that folds accents, and expects
 * that opening it with TConnection leaves an index the stock program accepts. The last two tests
 * load files from a plain SQL script and expect equality, DISTINCT and GROUP BY to ignore case,
 * accented capitals included, while accents still count.
 */
#include "TestSupport.h"
#include "UApplication.h"
#include "UDatabase.h"
#include "UExceptions.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

// A data database written by the runtime is an ordinary SQLite file: the stock
// sqlite3 program checks, reads and repairs it with the runtime's results.

namespace {

// Absolute path of the stock program; tests that need it call REQUIRE_STOCK_TOOL and are skipped
// when the file is not there.
const QString kStockTool = QStringLiteral("/usr/bin/sqlite3");

// Runs the stock sqlite3 program on a file; its output, trimmed.
QString Stock(const QString& path, const QString& sql) {
    QProcess p;
    // The database path and the SQL go as two separate arguments, so no shell parses them and the
    // SQL needs no extra quoting.
    p.start(kStockTool, {path, sql});
    // The checks are EXPECT, not ASSERT, so on a timeout or a failing exit the test is marked
    // failed but the helper still returns whatever output it read, and the caller's own comparison
    // fails as well.
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Trimming drops the trailing newline, so a single result compares equal to plain text such as
    // "ok" or "1".
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Expands to a bare if whose body is GTEST_SKIP, which returns from the enclosing function; it
// only skips the test when written directly in a TEST body, not in a helper the test calls.
#define REQUIRE_STOCK_TOOL()                                                                       \
    if (!QFileInfo::exists(kStockTool))                                                            \
    GTEST_SKIP() << "the stock sqlite3 program is not installed (scripts/setup.sh installs it)"

// Forty names whose letters differ beyond ASCII: a unique text field.
QStringList AccentedNames() {
    QStringList names;
    // Four spellings per round give forty names; within one round "zoé3" and "Zoe3" differ only by
    // accent and case, so a unique index on them must keep both rows.
    for (int i = 0; i < 10; ++i)
        names << QStringLiteral("zoé%1").arg(i) << QStringLiteral("Zoe%1").arg(i)
              << QStringLiteral("Émile%1").arg(i) << QStringLiteral("œuvre ça %1").arg(i);
    return names;
}

// How many rows the runtime finds for each name, written as typed and in
// capitals (Jet ignores letter case beyond ASCII).
QList<qint64> RuntimeCounts(TConnection& c, const QStringList& names) {
    QList<qint64> counts;
    TQuery q(c);
    q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM CLIENTS WHERE NAME = :N"));
    // The result holds two counts per name, the name as given and then its upper case, in the
    // order of names: forty names give eighty entries.
    for (const QString& name : names)
        for (const QString& spelling : {name, name.toUpper()}) {
            q.SetParam(QStringLiteral("N"), spelling);
            q.Open();
            counts << q.AsInteger(0);
        }
    return counts;
}

} // namespace

TEST(DataFile, TheStockToolChecksReadsAndRepairsWhatTheRuntimeWrote) {
    REQUIRE_STOCK_TOOL();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.db"));
    const QStringList names = AccentedNames();
    QList<qint64> before;
    {
        CreateDataDatabase(path);
        TConnection c;
        c.SetDataSource(path);
        c.Open();
        // The table is declared with AUTOINCREMENT as a column type and a bracketed column name;
        // the stock program's later queries expect a CLIENTS table with a NAME column to come out
        // of it.
        c.Execute(QStringLiteral("CREATE TABLE CLIENTS\n(\nID AUTOINCREMENT NOT NULL ,\n[NAME] "
                                 "varchar(255)\n,\nPRIMARY KEY (ID)\n)"));
        c.Execute(QStringLiteral("CREATE UNIQUE INDEX CLIENTS_NAME\nON CLIENTS\n(NAME)"));
        for (const QString& name : names)
            c.Execute(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES (:N)"),
                      {{QStringLiteral("N"), name}});
        before = RuntimeCounts(c, names);
        // Every spelling must find exactly one row: "ZOÉ3" matches "zoé3" and not "Zoe3", so
        // eighty ones are expected.
        EXPECT_EQ(before, QList<qint64>(names.size() * 2, 1));
        // The lookup goes through the index.
        TQuery plan(c);
        plan.SetSQL(
            QStringLiteral("EXPLAIN QUERY PLAN SELECT ID FROM CLIENTS WHERE NAME = 'ZOÉ3'"));
        plan.Open();
        QString steps;
        for (; !plan.Eof(); plan.Next())
            steps += plan.AsString(3) + u'\n';
        EXPECT_TRUE(steps.contains(QStringLiteral("INDEX CLIENTS_NAME"))) << steps.toStdString();
        // A step naming the index and no full scan of CLIENTS shows that the equality lookup goes
        // through CLIENTS_NAME.
        EXPECT_FALSE(steps.contains(QStringLiteral("SCAN CLIENTS"))) << steps.toStdString();
        // The connection is closed before the child process opens the file, so the stock program
        // works on a file that nothing else holds open.
        c.Close();
    }

    EXPECT_EQ(Stock(path, QStringLiteral("PRAGMA integrity_check")), u"ok");
    for (const QString& name : names)
        EXPECT_EQ(
            Stock(path, QStringLiteral("SELECT count(*) FROM CLIENTS WHERE NAME='%1'").arg(name)),
            u"1")
            << name.toStdString();
    // REINDEX rebuilds every index with the stock program's comparisons, and VACUUM rewrites the
    // whole file; both run in one invocation before the check.
    EXPECT_EQ(Stock(path, QStringLiteral("REINDEX; VACUUM; PRAGMA integrity_check")), u"ok");

    TConnection c;
    c.SetDataSource(path);
    c.Open();
    // After the stock program has rewritten the file, the runtime must give the same eighty counts
    // as before.
    EXPECT_EQ(RuntimeCounts(c, names), before);
}

TEST(DataFile, IndexesOfAnEarlierVersionAreRebuiltOnceAtOpen) {
    REQUIRE_STOCK_TOOL();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.db"));
    {
        // As earlier versions wrote it: an index ordered by a NOCASE that
        // folded every letter.
        sqlite3* db = nullptr;
        // The file is written with the SQLite C API, bypassing TConnection, so it holds exactly
        // what the script below creates.
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        // Registering a collation named NOCASE on this handle replaces the built-in one for this
        // connection; the index built below is ordered by it.
        sqlite3_create_collation(
            db, "NOCASE", SQLITE_UTF8, nullptr,
            [](void*, int n1, const void* p1, int n2, const void* p2) {
                // Accented letters with their base letter.
                auto base = [](const void* p, int n) {
                    QString s = QString::fromUtf8(static_cast<const char*>(p), n)
                                    .normalized(QString::NormalizationForm_D);
                    s.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
                    return s;
                };
                // Equal bases fall back to a case-insensitive comparison of the original text:
                // "zoé3" and "Zoe3" share the base "zoe3" but still compare unequal, so both fit
                // in the unique index.
                const int r = base(p1, n1).compare(base(p2, n2), Qt::CaseInsensitive);
                return r ? r
                         : QString::fromUtf8(static_cast<const char*>(p1), n1)
                               .compare(QString::fromUtf8(static_cast<const char*>(p2), n2),
                                        Qt::CaseInsensitive);
            });
        // The column is declared COLLATE NOCASE, so the unique index uses the collation registered
        // above.
        QByteArray script = "CREATE TABLE CLIENTS (ID INTEGER PRIMARY KEY, NAME varchar(255) "
                            "COLLATE NOCASE); CREATE UNIQUE INDEX CLIENTS_NAME ON CLIENTS (NAME);";
        for (const QString& name : AccentedNames())
            script += "INSERT INTO CLIENTS (NAME) VALUES ('" + name.toUtf8() + "');";
        ASSERT_EQ(sqlite3_exec(db, script.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // The test requires that the stock program's check does not report ok on this file, so the ok
    // expected after opening can only come from the rebuild.
    ASSERT_NE(Stock(path, QStringLiteral("PRAGMA integrity_check")), u"ok");

    TConnection c;
    c.SetDataSource(path);
    // Opening the file is the step expected to rebuild the index.
    c.Open();
    EXPECT_EQ(RuntimeCounts(c, AccentedNames()), QList<qint64>(80, 1));
    c.Close();
    EXPECT_EQ(Stock(path, QStringLiteral("PRAGMA integrity_check")), u"ok");
    // The file's SQLite application_id must then equal kDataDatabaseId.
    EXPECT_EQ(Stock(path, QStringLiteral("PRAGMA application_id")),
              QString::number(kDataDatabaseId));
}

TEST(DataFile, TextComparisonsIgnoreCaseOnColumnsMadeElsewhere) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("made-elsewhere.db"));
    // The script declares plain TEXT columns with no collation.
    orv::test::RunSqlScript(
        path,
        "CREATE TABLE USERS (LOGIN TEXT, PROFILE TEXT);"
        "INSERT INTO USERS VALUES ('admin', 'Gestion'), ('zoé', 'Accueil'), ('Martin', 'Compta');"
        "CREATE TABLE T_APPLICATION (PAPPLICATION INTEGER, PNAME TEXT, "
        "PVALUE TEXT, BVALUE BLOB);"
        "INSERT INTO T_APPLICATION VALUES (0, 'runtime', 'Orvalis', NULL);");
    TConnection c;
    c.SetDataSource(path);
    c.Open();
    TQuery q(c);
    q.SetSQL(QStringLiteral("SELECT PROFILE FROM USERS WHERE LOGIN = :L"));
    // An empty profile stands for no row: "zoe" has no accent and must not match "zoé".
    const struct {
        const char* login;
        const char* profile;
    } cases[] = {{"ADMIN", "Gestion"},
                 {"Admin", "Gestion"},
                 {"ZOÉ", "Accueil"},
                 {"MARTIN", "Compta"},
                 {"zoe", ""}};
    for (const auto& k : cases) {
        q.SetParam(QStringLiteral("L"), QString::fromUtf8(k.login));
        q.Open();
        EXPECT_EQ(q.Eof() ? QString() : q.AsString(0), QString::fromUtf8(k.profile)) << k.login;
    }
    // Case is ignored inside an IN list too, so two rows match.
    q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE LOGIN IN ('ADMIN', 'ZOÉ')"));
    q.Open();
    EXPECT_EQ(q.AsInteger(0), 2);
    TdmApplication app(c);
    // The parameter is stored under the lower-case name 'runtime' and looked up in capitals, so
    // the match depends on the same case-insensitive comparison.
    EXPECT_EQ(app.GetParam(psCommon, QStringLiteral("RUNTIME"), QStringLiteral("absent")),
              u"Orvalis");
}

TEST(DataFile, DistinctAndGroupingFollowJetsComparison) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.db"));
    // Three spellings of one city differ only in case, accented capital included, and Eze is a
    // different word.
    orv::test::RunSqlScript(path, "CREATE TABLE T (CITY varchar(50) COLLATE NOCASE, N INTEGER);"
                                  "INSERT INTO T VALUES ('Évian', 1), ('ÉVIAN', 2), ('évian', 3), "
                                  "('Paris', 4), ('PARIS', 5), ('Eze', 6);");
    TConnection c;
    c.SetDataSource(path);
    c.Open();
    TQuery q(c);
    q.SetSQL(QStringLiteral("SELECT DISTINCT CITY FROM T ORDER BY 1"));
    q.Open();
    QStringList cities;
    for (; !q.Eof(); q.Next())
        cities << q.AsString(QStringLiteral("CITY")).toUpper();
    EXPECT_EQ(cities, (QStringList{"ÉVIAN", "EZE", "PARIS"}));
    q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM T GROUP BY CITY ORDER BY CITY"));
    q.Open();
    QList<qint64> counts;
    for (; !q.Eof(); q.Next())
        counts << q.AsInteger(0);
    // The groups come in the same order as the distinct cities: three Évian rows, one Eze and two
    // Paris.
    EXPECT_EQ(counts, (QList<qint64>{3, 1, 2}));
}
