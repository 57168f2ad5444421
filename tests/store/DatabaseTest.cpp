/*
 * Google Test cases that check the database layer end to end. TConnection opens SQLite files
 * exclusively or read-only and runs hooks. TQuery and TStatement bind values and read typed rows.
 * TWriteScope nests transactions as savepoints. The suite also covers the read-only statement
 * check, the Jet resource path and the work tick handler. Each test builds its own temporary files
 * through DataFile, so the tests share no database. ErrorOf turns an expected failure into its
 * message text, which the tests compare with the French or engine wording. Only the last test
 * touches shared state: the global tick counter and the installed handler.
 */
#include "TestSupport.h"
#include "UDatabase.h"
#include "UExceptions.h"
#include "UJetImport.h"
#include "USimpleBase.h"
#include "UWorkTick.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <climits>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Owns a temporary folder holding data.db with CLIENTS and two rows. Row 1 is Dupont: age 41, VIP
// -1, SINCE with a time. Row 2 is Martin: age NULL, VIP 0, SINCE with a date only. The file goes
// away with the folder when the struct is destroyed.
struct DataFile {
    QTemporaryDir dir;
    // Relies on declaration order: dir is constructed before path, so filePath already has a
    // folder to use.
    QString path = dir.filePath(QStringLiteral("data.db"));
    explicit DataFile(const QByteArray& script = {}) {
        // The extra script is appended after the inserts, so statements in it, such as a view, see
        // both rows.
        orv::test::RunSqlScript(path, "CREATE TABLE CLIENTS (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
                                      " NAME TEXT COLLATE NOCASE, AGE INTEGER, VIP BOOLEAN,"
                                      " SINCE TEXT, PHOTO BLOB);"
                                      "INSERT INTO CLIENTS (NAME, AGE, VIP, SINCE) VALUES"
                                      " ('Dupont', 41, -1, '2020-03-04 10:11:12'),"
                                      " ('Martin', NULL, 0, '2021-05-06');" +
                                          script);
    }
};

// Returns the ERuntimeError message, or the "<no error>" sentinel when f returns normally.
// Exceptions of other types pass through and fail the calling test.
QString ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ERuntimeError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(Database, OpenFailuresGiveClearMessages) {
    QTemporaryDir dir;
    TConnection c;
    c.SetDataSource(dir.filePath(QStringLiteral("missing.db")));
    // The missing file must not be created as a side effect of the failed open.
    EXPECT_TRUE(ErrorOf([&] { c.Open(); }).contains(QStringLiteral("introuvable")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.db")))); // never created

    const QString junk = dir.filePath(QStringLiteral("junk.db"));
    // 4096 bytes of 'j' make a file the engine rejects; the message must carry both the French
    // prefix and the engine's own text.
    orv::test::WriteFileBytes(junk, QByteArray(4096, 'j'));
    c.SetDataSource(junk);
    const QString message = ErrorOf([&] { c.Open(); });
    EXPECT_TRUE(message.contains(QStringLiteral("Impossible d'ouvrir"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("not a database"))) << message.toStdString();
    EXPECT_FALSE(c.Connected());
    // A refused open leaves the file byte for byte as it was.
    EXPECT_EQ(orv::test::ReadFileBytes(junk), QByteArray(4096, 'j'));
}

TEST(Database, ExclusiveConnectionKeepsOtherWritersOut) {
    DataFile f;
    TConnection first;
    first.SetDataSource(f.path);
    first.Open();

    TConnection second;
    second.SetDataSource(f.path);
    // While first holds the file, a second connection in the same process is refused with the
    // "already opened by another program" message.
    const QString message = ErrorOf([&] { second.Open(); });
    EXPECT_TRUE(message.contains(QStringLiteral("déjà ouverte par un autre programme")))
        << message.toStdString();

    // Another program cannot write either.
    const QString cli = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    // The check is skipped quietly when no sqlite3 executable is found on the search path; the 10
    // s wait bounds a hung process.
    if (!cli.isEmpty()) {
        QProcess p;
        p.start(cli, {f.path, QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('x');")});
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_NE(p.exitCode(), 0);
        EXPECT_TRUE(p.readAllStandardError().contains("locked"));
    }

    first.Close();
    // The refusal holds no state: the same object opens once the lock is gone.
    second.Open(); // free again once the first has closed
    EXPECT_TRUE(second.Connected());
}

TEST(Database, HooksRunAroundOpenAndClose) {
    DataFile f;
    QStringList calls;
    TConnection c;
    c.SetDataSource(f.path);
    // Each hook receives the data source path, so the expected list embeds f.path.
    c.SetBeforeOpenHook([&](const QString& p) { calls << QStringLiteral("open ") + p; });
    c.SetAfterCloseHook([&](const QString& p) { calls << QStringLiteral("close ") + p; });
    c.Open();
    c.Close();
    c.Close(); // closing a closed connection runs nothing
    EXPECT_EQ(calls,
              (QStringList{QStringLiteral("open ") + f.path, QStringLiteral("close ") + f.path}));

    // A throwing before-open hook stops Open. Its message reaches the caller unchanged, and the
    // connection stays closed.
    c.SetBeforeOpenHook([](const QString&) { throw EFileError(QStringLiteral("header")); });
    EXPECT_EQ(ErrorOf([&] { c.Open(); }), QStringLiteral("header"));
    EXPECT_FALSE(c.Connected());
}

TEST(Database, QueriesReadRowsForwardWithTypedColumns) {
    DataFile f;
    TConnection c;
    c.SetDataSource(f.path);
    c.Open();
    TQuery q(c);
    // The lines are joined with newlines, as SQL() shows. The parameter bound as "min" fills :MIN,
    // so parameter names are matched without regard to case.
    q.SetSQL(QStringList{QStringLiteral("SELECT * FROM CLIENTS"),
                         QStringLiteral("WHERE AGE IS NULL OR AGE>:MIN"),
                         QStringLiteral("ORDER BY ID")});
    // With a minimum of 18, Dupont (41) passes through AGE>18 and Martin passes through IS NULL,
    // giving 2 rows.
    q.SetParam(QStringLiteral("min"), 18);
    q.Open();
    EXPECT_EQ(q.SQL(),
              QStringLiteral("SELECT * FROM CLIENTS\nWHERE AGE IS NULL OR AGE>:MIN\nORDER BY ID"));
    EXPECT_EQ(q.RecordCount(), 2);
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.AsString(QStringLiteral("name")), QStringLiteral("Dupont"));
    // Column 2 is AGE, since the columns are ID, NAME, AGE, VIP, SINCE, PHOTO.
    EXPECT_EQ(q.AsInteger(2), 41);
    // VIP holds -1 for Dupont; it must read as true.
    EXPECT_TRUE(q.AsBoolean(QStringLiteral("VIP")));
    EXPECT_EQ(q.AsDateTime(QStringLiteral("SINCE")),
              QDateTime(QDate(2020, 3, 4), QTime(10, 11, 12)));
    EXPECT_TRUE(q.IsNull(QStringLiteral("PHOTO")));
    q.Next();
    ASSERT_FALSE(q.Eof());
    EXPECT_TRUE(q.IsNull(QStringLiteral("AGE")));
    // A NULL integer reads as 0, so IsNull is the only way to tell it from a stored zero.
    EXPECT_EQ(q.AsInteger(QStringLiteral("AGE")), 0);
    EXPECT_FALSE(q.AsBoolean(QStringLiteral("VIP")));
    // A date-only text reads as midnight of that day.
    EXPECT_EQ(q.AsDateTime(QStringLiteral("SINCE")), QDateTime(QDate(2021, 5, 6), QTime(0, 0)));
    EXPECT_THROW(q.AsString(QStringLiteral("NOPE")), EDatabaseError);
    EXPECT_THROW(q.AsInteger(QStringLiteral("NAME")), EDatabaseError); // "Martin" is no number
    q.Next();
    EXPECT_TRUE(q.Eof());

    // An empty result still names its columns.
    q.SetSQL(QStringLiteral("SELECT NAME, AGE FROM CLIENTS WHERE ID=:ID"));
    // An unset parameter binds null, and ID=NULL matches no row. The column names are still
    // reported.
    q.Open(); // :ID never set: null
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.FieldCount(), 2);
    EXPECT_EQ(q.FieldName(1), QStringLiteral("AGE"));
    EXPECT_EQ(q.RecordCount(), 0);
}

TEST(Database, TypedValuesNeverChangeTheStatement) {
    DataFile f;
    TConnection c;
    c.SetDataSource(f.path);
    c.Open();
    // Each hostile string is bound as a value, so it matches no name and the count is 0.
    for (const char* hostile : {"' OR '1'='1", "x'; DROP TABLE CLIENTS; --", "Dupont' --"}) {
        TQuery q(c);
        q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM CLIENTS WHERE NAME=:NAME"));
        q.SetParam(QStringLiteral("NAME"), QString::fromUtf8(hostile));
        q.Open();
        EXPECT_EQ(q.AsInteger(0), 0) << hostile;
    }
    // The table list proves the DROP inside the second string never ran.
    EXPECT_EQ(c.GetTableNames(), QStringList{QStringLiteral("CLIENTS")});
}

TEST(Database, ExecuteErrorsAndTransactions) {
    DataFile f("CREATE VIEW V_CLIENTS AS SELECT NAME FROM CLIENTS;");
    TConnection c;
    c.SetDataSource(f.path);
    c.Open();
    // Execute returns the changed row count. Only Dupont has a non-null age, so 1.
    EXPECT_EQ(c.Execute(QStringLiteral("UPDATE CLIENTS SET AGE=AGE+1 WHERE AGE IS NOT NULL")), 1);
    // Engine errors come back with the engine's own text.
    EXPECT_EQ(ErrorOf([&] { c.Execute(QStringLiteral("DELETE FROM NOWHERE")); }),
              QStringLiteral("no such table: NOWHERE"));
    {
        // The scope is left without Commit, so the delete is rolled back and the count below stays
        // 2.
        TWriteScope t(c);
        c.Execute(QStringLiteral("DELETE FROM CLIENTS"));
    } // not committed: rolled back
    TQuery q(c);
    q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM CLIENTS"));
    q.Open();
    EXPECT_EQ(q.AsInteger(0), 2);
    {
        TWriteScope t(c);
        // Binding "martin" in lower case still deletes Martin, because NAME is declared COLLATE
        // NOCASE.
        c.Execute(QStringLiteral("DELETE FROM CLIENTS WHERE NAME=:N"),
                  {{QStringLiteral("N"), QStringLiteral("martin")}});
        t.Commit();
    }
    q.Open();
    EXPECT_EQ(q.AsInteger(0), 1);

    // System tables are never listed; stored views only when asked.
    EXPECT_EQ(c.GetTableNames(), QStringList{QStringLiteral("CLIENTS")});
    // Views are listed only with the true flag, after the tables in this order.
    EXPECT_EQ(c.GetTableNames(true),
              (QStringList{QStringLiteral("CLIENTS"), QStringLiteral("V_CLIENTS")}));
    // The table name lookup ignores case.
    EXPECT_EQ(c.GetFieldNames(QStringLiteral("clients")),
              (QStringList{"ID", "NAME", "AGE", "VIP", "SINCE", "PHOTO"}));
    // Index 1 is NAME. The declared type is just TEXT, without the collation clause.
    EXPECT_EQ(c.GetColumns(QStringLiteral("CLIENTS"))[1].DeclaredType, QStringLiteral("TEXT"));
}

TEST(Database, ReadOnlyConnectionNeverWrites) {
    DataFile f;
    const QByteArray before = orv::test::ReadFileBytes(f.path);
    TConnection c;
    c.SetReadOnly(true);
    c.SetDataSource(f.path);
    c.Open();
    // A read-only connection refuses a write statement with EDatabaseError.
    EXPECT_THROW(c.Execute(QStringLiteral("DELETE FROM CLIENTS")), EDatabaseError);
    c.Close();
    // After Close the file bytes are unchanged, so opening and closing read-only wrote nothing.
    EXPECT_EQ(orv::test::ReadFileBytes(f.path), before);
}

TEST(Database, CreateDataDatabaseMakesAnEmptyFileOrNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.db"));
    CreateDataDatabase(path);
    // The new file starts with the SQLite header and holds no table or view.
    EXPECT_TRUE(orv::test::ReadFileBytes(path).startsWith("SQLite format 3"));
    TConnection c;
    c.SetDataSource(path);
    c.Open();
    EXPECT_TRUE(c.GetTableNames(true).isEmpty());
    c.Close();

    // An existing file is never overwritten: the call fails with "existe déjà".
    EXPECT_TRUE(ErrorOf([&] { CreateDataDatabase(path); }).contains(QStringLiteral("existe déjà")));
    const QString nowhere = dir.filePath(QStringLiteral("no/such/folder/x.db"));
    EXPECT_TRUE(ErrorOf([&] {
                    CreateDataDatabase(nowhere);
                }).startsWith(QStringLiteral("Impossible de créer la base de données")));
    // The failed creation under a missing folder leaves no stray file beside new.db.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("new.db")});
}

TEST(Database, JetResourceDatabasesAreReadThroughACopyInMemory) {
    const QString fixtures = orv::test::SharedFixtureFolder();
    if (fixtures.isEmpty())
        GTEST_SKIP() << "the shared Jet fixtures are absent";
    QTemporaryDir dir;
    const struct {
        const char* file;
        bool hide;
        const char* table;
        const char* count;
    } cases[] = {{"nwind-jet3.mdb", false, "Orders", "830"},
                 {"datetest-jet4.mdb", true, "DateTest", nullptr}};
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.file));
        ASSERT_TRUE(
            QFile::copy(fixtures + QStringLiteral("/jet/") + QString::fromUtf8(c.file), path));
        // The copy gets owner read and write permission, so the read-only behaviour comes from the
        // connection and not from the file.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        if (c.hide)
            HideDatabaseFile(path); // as left on Windows between two runs
        const QByteArray before = orv::test::ReadFileBytes(path);
        {
            TConnection con;
            con.SetReadOnly(true);
            con.SetDataSource(path);
            // Jet files open only through OpenResourceDatabase, here with a read-only connection.
            OpenResourceDatabase(con);
            EXPECT_TRUE(con.GetTableNames().contains(QString::fromUtf8(c.table))) << c.file;
            TQuery q(con);
            q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(QString::fromUtf8(c.table)));
            q.Open();
            if (c.count)
                EXPECT_EQ(q.AsString(0), QString::fromUtf8(c.count));
            else
                EXPECT_GT(q.AsInteger(0), 0);
            // A Jet file is not written through a connection.
            TConnection writer;
            writer.SetDataSource(path);
            // While the reader is open, a writing connection on the Jet file is refused.
            EXPECT_THROW(writer.Open(), EDatabaseError);
        }
        // Closed again, the file is back in the form it was found in.
        EXPECT_EQ(orv::test::ReadFileBytes(path), before) << c.file;
        // A plain open does not read Jet: refused, the file left as it was.
        TConnection plain;
        plain.SetReadOnly(true);
        plain.SetDataSource(path);
        // A plain TConnection refuses a Jet file even read-only. It stays closed and leaves the
        // bytes unchanged.
        EXPECT_THROW(plain.Open(), EDatabaseError);
        EXPECT_FALSE(plain.Connected());
        EXPECT_EQ(orv::test::ReadFileBytes(path), before) << c.file;
    }
}

TEST(Database, AnUnwritableDataDatabaseIsRefusedAtOpen) {
    // The loop runs once with the file made read-only and once with its folder made read-only.
    for (const bool folder : {false, true}) {
        DataFile data;
        TConnection c;
        c.SetDataSource(data.path);
        {
            // The read-only state applies only while readOnly lives in this block.
            orv::test::TReadOnlyPath readOnly(folder ? data.dir.path() : data.path);
            if (!readOnly.Effective())
                GTEST_SKIP() << "cannot make a file read-only here";
            // A writable open is refused up front with the full French message that names the
            // path.
            EXPECT_EQ(ErrorOf([&] { c.Open(); }),
                      QStringLiteral("La base de données \"%1\" ne peut pas être modifiée : le "
                                     "fichier ou son dossier est en lecture seule")
                          .arg(data.path))
                << (folder ? "folder" : "file");
            EXPECT_FALSE(c.Connected());
            // Reading it stays possible.
            c.SetReadOnly(true);
            // The same unwritable file still opens once the connection is set read-only.
            EXPECT_NO_THROW(c.Open());
            c.Close();
        }
    }
}

TEST(Database, OnlyStatementsThatReadPassTheReadOnlyCheck) {
    DataFile data;
    TConnection c;
    c.SetDataSource(data.path);
    c.Open();
    const struct {
        const char* sql;
        bool reads;
    } cases[] = {
        {"SELECT * FROM CLIENTS WHERE NAME = 'dupont'", true},
        {"SELECT DISTINCT NAME FROM CLIENTS ORDER BY 1 ASC", true},
        {"WITH X AS (SELECT 1 AS N) SELECT N FROM X", true},
        {"DROP TABLE CLIENTS", false},
        {"DELETE * FROM CLIENTS", false},
        {"UPDATE CLIENTS SET AGE = 1", false},
        {"INSERT INTO CLIENTS (NAME) VALUES ('x')", false},
        {"CREATE TABLE X (A TEXT)", false},
        {"ALTER TABLE CLIENTS ADD COLUMN X TEXT", false},
        {"SELECT 1; DROP TABLE CLIENTS", false},
        {"ATTACH DATABASE 'other.db' AS o", false},
        {"PRAGMA user_version = 3", false},
        {"BEGIN", false},
    };
    for (const auto& k : cases) {
        const QString error = ErrorOf([&] { CheckReadOnlyStatement(c, QString::fromUtf8(k.sql)); });
        if (k.reads)
            EXPECT_EQ(error, u"<no error>") << k.sql;
        else
            EXPECT_TRUE(error.startsWith(QStringLiteral("Seules les requêtes de lecture")))
                << k.sql << " -> " << error.toStdString();
    }
    // The table still has its 6 columns and 2 rows, so checking the statements executed none of
    // them.
    EXPECT_EQ(c.GetFieldNames(QStringLiteral("CLIENTS")).size(), 6);
    TQuery q(c);
    q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM CLIENTS"));
    q.Open();
    EXPECT_EQ(q.AsInteger(0), 2);
}

// Every kind of value goes in as the data database stores it and comes back as
// the engine holds it.
TEST(Database, StatementsBindAndReadEveryKindOfValue) {
    // Booleans are bound as -1 and integers read back as qint64. A QDateTime is stored as
    // "yyyy-MM-dd hh:mm:ss" text. An empty QByteArray is stored as an empty blob, not as null.
    DataFile f;
    TConnection c;
    c.SetDataSource(f.path);
    c.Open();
    const struct {
        QVariant bound;
        const char* type; // typeof() in SQLite
        QVariant read;
    } cases[] = {
        {QVariant(), "null", QVariant()},
        {QVariant(42), "integer", QVariant(qint64(42))},
        {QVariant(qint64(1) << 40), "integer", QVariant(qint64(1) << 40)},
        {QVariant(true), "integer", QVariant(qint64(-1))}, // Jet's true
        {QVariant(2.5), "real", QVariant(2.5)},
        {QVariant(QStringLiteral("é\"'x")), "text", QVariant(QStringLiteral("é\"'x"))},
        {QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 5))), "text",
         QVariant(QStringLiteral("2024-02-29 13:05:00"))},
        {QVariant(QByteArray("\0\1\2", 3)), "blob", QVariant(QByteArray("\0\1\2", 3))},
        {QVariant(QByteArray("")), "blob", QVariant(QByteArray())}, // an empty blob is no null
    };
    for (const auto& test : cases) {
        // ?1 appears twice, so one binding feeds both the value and its typeof().
        TStatement s(c, QStringLiteral("SELECT ?1, typeof(?1)"));
        s.Bind(1, test.bound);
        ASSERT_TRUE(s.Next());
        EXPECT_EQ(s.Text(1), QLatin1String(test.type)) << test.type;
        EXPECT_EQ(s.Value(0), test.read) << test.type;
        // The type id is compared too, because QVariant equality alone can match an int with a
        // qint64.
        EXPECT_EQ(s.Value(0).typeId(), test.read.typeId()) << test.type;
        // The statement yields exactly one row.
        EXPECT_FALSE(s.Next());
    }

    // Columns, declared types, changes and the new key.
    TStatement insert(c, QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES (?)"));
    insert.BindText(1, QStringLiteral("Durand"));
    EXPECT_EQ(insert.Execute(), 1);
    // The two seeded rows hold ids 1 and 2, so the new AUTOINCREMENT key is 3.
    EXPECT_EQ(insert.LastInsertId(), 3);
    TStatement read(c, QStringLiteral("SELECT ID, NAME, AGE + 1 AS NEXT FROM CLIENTS"));
    EXPECT_EQ(read.ColumnCount(), 3);
    EXPECT_EQ(read.ColumnName(2), QStringLiteral("NEXT"));
    EXPECT_EQ(read.DeclaredType(1), QStringLiteral("TEXT"));
    // The expression column AGE + 1 has no declared type and gives an empty string.
    EXPECT_EQ(read.DeclaredType(2), QString());
    // ReadOnly is true for the SELECT and false for the INSERT.
    EXPECT_TRUE(read.ReadOnly());
    EXPECT_FALSE(insert.ReadOnly());

    // Errors: the engine's text, or its French form for what the user sees; an
    // empty text is refused.
    EXPECT_EQ(ErrorOf([&] { TStatement(c, QStringLiteral("SELECT * FROM NOWHERE")); }),
              QStringLiteral("no such table: NOWHERE"));
    // With TErrors::User, the engine text is replaced by the message UserEngineMessage gives for
    // it.
    EXPECT_EQ(ErrorOf([&] {
                  TStatement(c, QStringLiteral("SELECT * FROM NOWHERE"), TStatement::TErrors::User);
              }),
              TConnection::UserEngineMessage(QStringLiteral("no such table: NOWHERE")));
    // A text holding only a comment compiles to no statement and must be refused.
    EXPECT_NE(ErrorOf([&] { TStatement(c, QStringLiteral("  -- nothing")); }),
              QStringLiteral("<no error>"));
    c.Close();
    // Preparing on a closed connection throws.
    EXPECT_NE(ErrorOf([&] { TStatement(c, QStringLiteral("SELECT 1")); }),
              QStringLiteral("<no error>"));
}

// A scope opens a transaction, or a savepoint inside one: an inner failure
// undoes the inner part only. A scope that keeps its work commits it even when
// left without Commit.
TEST(Database, WriteScopesNestAsSavepoints) {
    DataFile f;
    TConnection c;
    c.SetDataSource(f.path);
    c.Open();
    // Returns -1 when the count statement gives no row.
    const auto count = [&] {
        TStatement s(c, QStringLiteral("SELECT COUNT(*) FROM CLIENTS"));
        return s.Next() ? s.Integer(0) : -1;
    };
    {
        TWriteScope outer(c);
        // The first scope on an idle connection opens a transaction, not a savepoint.
        EXPECT_FALSE(outer.Savepoint());
        c.Execute(QStringLiteral("DELETE FROM CLIENTS WHERE NAME='Dupont'"));
        {
            TWriteScope inner(c);
            EXPECT_TRUE(inner.Savepoint());
            c.Execute(QStringLiteral("DELETE FROM CLIENTS"));
            EXPECT_EQ(count(), 0);
        } // undone
        // Only the inner delete is undone. Martin remains after Dupont's deletion, so the count is
        // 1.
        EXPECT_EQ(count(), 1);
        {
            TWriteScope inner(c);
            c.Execute(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('Petit')"));
            inner.Commit();
        }
        outer.Commit();
    }
    // After both commits the rows are Martin and Petit, so the count is 2.
    EXPECT_EQ(count(), 2);
    try {
        // TUncommitted::Keep makes the scope keep its work when the exception leaves it
        // uncommitted. Petit's deletion stays and the count drops to 1.
        TWriteScope run(c, TWriteScope::TUncommitted::Keep);
        c.Execute(QStringLiteral("DELETE FROM CLIENTS WHERE NAME='Petit'"));
        throw EDatabaseError(QStringLiteral("stopped"));
    } catch (const EDatabaseError&) {
    }
    EXPECT_EQ(count(), 1);
    // No transaction is left open: a new one starts as a transaction.
    TWriteScope after(c);
    // A scope opened now starts a transaction, which shows no transaction was left open.
    EXPECT_FALSE(after.Savepoint());
}

// Closing a connection lets the file go even while a query on it is still
// open: another connection takes the file at once, and the old query reads
// nothing more.
TEST(Database, CloseLetsTheFileGoUnderAnOpenQuery) {
    DataFile f;
    TConnection c;
    c.SetDataSource(f.path);
    c.Open();
    TQuery q(c);
    q.SetSQL(QStringLiteral("SELECT NAME FROM CLIENTS ORDER BY ID"));
    q.Open();
    ASSERT_FALSE(q.Eof());
    // The statement has already stepped onto a row when the connection closes.
    TStatement held(c, QStringLiteral("SELECT ID FROM CLIENTS"));
    ASSERT_TRUE(held.Next());
    c.Close();

    TConnection other;
    other.SetDataSource(f.path);
    // The second connection opens at once, so Close released the exclusive lock despite the live
    // query and statement.
    other.Open();
    // The update changes both rows, so the file is fully writable.
    EXPECT_EQ(other.Execute(QStringLiteral("UPDATE CLIENTS SET AGE=1")), 2);
    EXPECT_THROW(q.Next(), EDatabaseError);
    EXPECT_THROW(held.Next(), EDatabaseError);
    // After the failed step, the held statement reads an empty QVariant.
    EXPECT_EQ(held.Value(0), QVariant());
}

namespace {

// Counts handler calls. It is atomic because a second thread runs statements while the handler is
// installed.
std::atomic<int> g_ticks = 0;

void CountTick() noexcept {
    ++g_ticks;
}

} // namespace

// A long statement ticks for the user interface now and then, on the thread
// that installed the handler only, and no more once the handler is removed.
TEST(Database, LongStatementsTickForTheUserInterface) {
    DataFile f;
    TConnection c;
    c.SetDataSource(f.path);
    c.Open();
    // A recursive CTE counts to 400000, so each run takes long enough to give the handler a chance
    // to tick.
    const QString counting = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400000)"
        " SELECT count(*) FROM n");
    // Statements run for ms, or until enough ticks came (on a loaded machine
    // the process may wait long between two of them).
    const auto runFor = [&](TConnection& connection, qint64 ms, int enough) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms && g_ticks < enough) {
            TQuery q(connection);
            q.SetSQL(counting);
            q.Open();
            EXPECT_EQ(q.AsInteger(0), 400000);
        }
    };
    g_ticks = 0;
    SetWorkTickHandler(&CountTick);
    QElapsedTimer clock;
    clock.start();
    runFor(c, 20000, 3);
    EXPECT_GE(g_ticks, 3);
    // At most one tick every 100 ms.
    EXPECT_LE(g_ticks, clock.elapsed() / 100);
    const int ticks = g_ticks;
    DataFile otherFile;
    // Statements run on another thread, on another file, for 250 ms. They must add no tick,
    // because only the installing thread ticks.
    std::thread other([&] {
        TConnection elsewhere;
        elsewhere.SetDataSource(otherFile.path);
        elsewhere.Open();
        runFor(elsewhere, 250, INT_MAX);
    });
    other.join();
    EXPECT_EQ(g_ticks, ticks);
    SetWorkTickHandler(nullptr);
    // With the handler removed, 250 ms more of work on the main thread adds no tick either.
    runFor(c, 250, INT_MAX);
    EXPECT_EQ(g_ticks, ticks);
}
