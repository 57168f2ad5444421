/*
 * Tests TdmDBUpdate, which brings a data database in line with the forms of a resource database:
 * one table with an ID key per form, one column per data field and one unique index per unique
 * field. The fixture rebuilds the resource database from SQL with Define and runs
 * SynchronizeDataSchema through Sync, which collects index errors instead of stopping. Afterwards
 * Statements, Changes, Refusals and Copy tell what the run built, what it reported, which names it
 * refused and which backup it kept. The tests also cover converting a Jet file to SQLite, backups
 * before runs that lose data, and names the data database cannot hold.
 */
#include "TestSupport.h"
#include "UDBUpdate.h"
#include "UDatabase.h"
#include "UExceptions.h"
#include "UJetSchema.h"
#include "USimpleBase.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A resource database whose forms are given as SQL, and a data database.
class DBUpdateTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // dir is declared first, so both paths are built inside a folder that already exists.
    QString resPath = dir.filePath(QStringLiteral("app.res"));
    QString dataPath = dir.filePath(QStringLiteral("app.db"));
    TConnection res;
    TConnection data;
    QStringList indexErrors;

    // res is closed first so its file can be removed and rebuilt, then reopened read-only on the
    // new definitions.
    void Define(const QByteArray& script) {
        res.Close();
        QFile::remove(resPath);
        orv::test::CreateResourceDatabase(resPath, script);
        res.SetReadOnly(true);
        res.SetDataSource(resPath);
        res.Open();
    }
    // The data source is set on every call because tests close the connection or replace its file
    // between runs; the error handler must be in place before the run starts.
    void Sync(TdmDBUpdate& update) {
        data.SetDataSource(dataPath);
        update.OnIndexError = [this](const QString& m) { indexErrors.append(m); };
        update.SynchronizeDataSchema();
    }
    QStringList Columns(const QString& table) { return data.GetFieldNames(table); }
    QString DeclaredType(const QString& table, const QString& column) {
        for (const TColumnInfo& c : data.GetColumns(table))
            if (c.Name == column)
                return c.DeclaredType;
        return QStringLiteral("<none>");
    }
    // Each row becomes its fields joined by "|", with "null" written for NULL, so a whole result
    // compares as one string list.
    QStringList Rows(const QString& sql) {
        TQuery q(data);
        q.SetSQL(sql);
        QStringList rows;
        for (q.Open(); !q.Eof(); q.Next()) {
            QStringList row;
            for (int i = 0; i < q.FieldCount(); ++i)
                row.append(q.IsNull(i) ? QStringLiteral("null") : q.AsString(i));
            rows.append(row.join(u'|'));
        }
        return rows;
    }
};

// From the statements expected below: type 1 becomes varchar(255), 2 integer, 3 Currency, 6
// DateTime, 7 LongBinary, 9 Bit and 15 Memo, while 14 and 16 make no column. ITEMS has NORDER 1,
// so it comes before CLIENTS, and only EMAIL is unique (AUNIQUE -1).
const QByteArray kTwoForms =
    "INSERT INTO T_FORM (PK_FORM, TABLE_NAME, NORDER) VALUES (1, 'CLIENTS', 2), (2, 'ITEMS', 1);"
    "INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE, NORDER, AUNIQUE) "
    "VALUES (1, 1, 'NAME', 1, 2, 0), (2, 1, 'TITLE', 14, 1, 0), (3, 1, 'AGE', 2, 3, 0),"
    " (4, 1, 'PHOTO', 7, 4, 0), (5, 1, 'VIP', 9, 5, 0), (6, 1, 'NOTES', 15, 6, 0),"
    " (7, 1, 'SINCE', 6, 7, 0), (8, 1, 'PRICE', 3, 8, 0), (9, 1, 'GO', 16, 9, 0),"
    " (10, 1, 'EMAIL', 1, 10, -1), (11, 2, 'LABEL', 1, 1, 0);";

} // namespace

TEST_F(DBUpdateTest, EmptyDataDatabaseGetsOneTablePerForm) {
    Define(kTwoForms);
    TdmDBUpdate update(res, data);
    Sync(update);
    EXPECT_TRUE(QFile::exists(dataPath));
    // The tables follow form NORDER: ITEMS (1) before CLIENTS (2).
    EXPECT_EQ(data.GetTableNames(), (QStringList{"ITEMS", "CLIENTS"}));
    EXPECT_EQ(
        Columns(QStringLiteral("CLIENTS")),
        (QStringList{"ID", "NAME", "AGE", "PHOTO", "VIP", "NOTES", "SINCE", "PRICE", "EMAIL"}));
    ASSERT_GE(update.Statements().size(), 3);
    EXPECT_EQ(update.Statements()[0],
              QStringLiteral("CREATE TABLE ITEMS\n(\nID AUTOINCREMENT NOT NULL ,\n"
                             "[LABEL] varchar(255)\n,\nPRIMARY KEY (ID)\n)"));
    EXPECT_EQ(update.Statements()[1],
              QStringLiteral(
                  "CREATE TABLE CLIENTS\n(\nID AUTOINCREMENT NOT NULL ,\n[NAME] varchar(255)\n,\n"
                  "[AGE] integer\n,\n[PHOTO] LongBinary\n,\n[VIP] Bit\n,\n[NOTES] Memo\n,\n"
                  "[SINCE] DateTime\n,\n[PRICE] Currency\n,\n[EMAIL] varchar(255)\n,\n"
                  "PRIMARY KEY (ID)\n)"));
    // The unique index is named table, underscore, field, and is created after the table
    // statements.
    EXPECT_EQ(update.Statements()[2],
              QStringLiteral("CREATE UNIQUE INDEX CLIENTS_EMAIL\nON CLIENTS\n(EMAIL)"));
    // A Memo field is declared as MEMO TEXT in the data database.
    EXPECT_EQ(DeclaredType(QStringLiteral("CLIENTS"), QStringLiteral("NOTES")),
              QStringLiteral("MEMO TEXT"));

    // Stored values keep their kind: a memo of digits stays text, names compare
    // without regard to case, the key counts up.
    data.Execute(
        QStringLiteral("INSERT INTO CLIENTS (NAME, NOTES, VIP) VALUES ('Émile', '0123', true)"));
    EXPECT_EQ(Rows(QStringLiteral("SELECT ID, NOTES, VIP FROM CLIENTS WHERE NAME='émile'")),
              QStringList{QStringLiteral("1|0123|-1")});
    // The two equal values in one statement break the unique index on EMAIL, so the insert fails.
    EXPECT_THROW(data.Execute(QStringLiteral("INSERT INTO CLIENTS (EMAIL) VALUES ('a'), ('a')")),
                 EDatabaseError);
}

TEST_F(DBUpdateTest, SecondRunChangesNothingAndKeepsTheUniqueIndex) {
    Define(kTwoForms);
    {
        TdmDBUpdate update(res, data);
        Sync(update);
    }
    data.Execute(QStringLiteral("INSERT INTO CLIENTS (NAME, EMAIL) VALUES ('x', 'x@y')"));
    TdmDBUpdate again(res, data);
    Sync(again);
    // A second run over unchanged definitions reports nothing, even though the data database now
    // holds a row.
    EXPECT_TRUE(again.Changes().isEmpty()) << again.Changes().join(u'\n').toStdString();
    // The statements are built as always: the index drop and its re-creation
    // appear, though the index in place is kept.
    EXPECT_TRUE(again.Statements().contains(QStringLiteral("DROP INDEX CLIENTS_EMAIL ON CLIENTS")));
    EXPECT_TRUE(again.Statements().contains(
                    QStringLiteral("ALTER TABLE CLIENTS\nALTER COLUMN \n[PRICE] Currency")) ==
                false); // a currency column is classified as currency
    // 'X@Y' collides with the stored 'x@y': the kept index compares letters without regard to
    // case.
    EXPECT_THROW(data.Execute(QStringLiteral("INSERT INTO CLIENTS (EMAIL) VALUES ('X@Y')")),
                 EDatabaseError);
    EXPECT_TRUE(indexErrors.isEmpty());
}

TEST_F(DBUpdateTest, FieldsTurningIntoDataAndBack) {
    Define(kTwoForms);
    {
        TdmDBUpdate update(res, data);
        Sync(update);
    }
    data.Execute(QStringLiteral("INSERT INTO CLIENTS (NAME, AGE) VALUES ('Ann', 30)"));
    // TITLE: Label -> Text; AGE: Numeric -> Label; NAME: Text -> List (same column type).
    Define(kTwoForms + "UPDATE T_FORM_FIELDS SET FIELD_TYPE=1 WHERE FIELD_NAME='TITLE';"
                       "UPDATE T_FORM_FIELDS SET FIELD_TYPE=14 WHERE FIELD_NAME='AGE';"
                       "UPDATE T_FORM_FIELDS SET FIELD_TYPE=5 WHERE FIELD_NAME='NAME';");
    TdmDBUpdate update(res, data);
    Sync(update);
    const QStringList& s = update.Statements();
    EXPECT_TRUE(
        s.contains(QStringLiteral("ALTER TABLE CLIENTS\nADD COLUMN \n[TITLE] varchar(255)")));
    // AGE becoming a label field (type 14) drops its column, and its value 30 with it.
    EXPECT_TRUE(s.contains(QStringLiteral("ALTER TABLE CLIENTS DROP COLUMN [AGE]")));
    EXPECT_TRUE(
        s.contains(QStringLiteral("ALTER TABLE CLIENTS\nALTER COLUMN \n[NAME] varchar(255)")));
    EXPECT_EQ(
        Columns(QStringLiteral("CLIENTS")),
        (QStringList{"ID", "NAME", "PHOTO", "VIP", "NOTES", "SINCE", "PRICE", "EMAIL", "TITLE"}));
    // The new TITLE column starts out null for the existing row, while NAME keeps its value
    // through the type change to list.
    EXPECT_EQ(Rows(QStringLiteral("SELECT ID, NAME, TITLE FROM CLIENTS")),
              QStringList{"1|Ann|null"});
    // A list column over the same text type is not rebuilt: no change reported for it.
    for (const QString& change : update.Changes())
        EXPECT_FALSE(change.contains(QStringLiteral("CLIENTS.NAME"))) << change.toStdString();
}

// The NAME type changes from text (1) to integer (2), which makes the run rebuild the table.
TEST_F(DBUpdateTest, RealTypeChangeKeepsEveryRow) {
    Define(kTwoForms);
    {
        TdmDBUpdate update(res, data);
        Sync(update);
    }
    data.Execute(QStringLiteral(
        "INSERT INTO CLIENTS (NAME, EMAIL) VALUES ('12', 'a'), ('abc', 'b'), (NULL, 'c')"));
    data.Execute(
        QStringLiteral("DELETE FROM CLIENTS WHERE NAME IS NULL")); // the key counter stays at 3
    Define(kTwoForms + "UPDATE T_FORM_FIELDS SET FIELD_TYPE=2 WHERE FIELD_NAME='NAME';");
    TdmDBUpdate update(res, data);
    Sync(update);
    EXPECT_EQ(DeclaredType(QStringLiteral("CLIENTS"), QStringLiteral("NAME")).toUpper(),
              QStringLiteral("INTEGER"));
    // '12' becomes the integer 12, while 'abc' cannot convert and stays text rather than being
    // lost.
    EXPECT_EQ(Rows(QStringLiteral("SELECT ID, NAME, typeof(NAME), EMAIL FROM CLIENTS ORDER BY ID")),
              (QStringList{"1|12|integer|a", "2|abc|text|b"}));
    data.Execute(QStringLiteral("INSERT INTO CLIENTS (EMAIL) VALUES ('d')"));
    // ID 3 was deleted before the rebuild, yet the next key is 4: the rebuild keeps the
    // autoincrement counter.
    EXPECT_EQ(Rows(QStringLiteral("SELECT MAX(ID) FROM CLIENTS")), QStringList{"4"});
    // The unique index survived the rebuild.
    EXPECT_THROW(data.Execute(QStringLiteral("INSERT INTO CLIENTS (EMAIL) VALUES ('a')")),
                 EDatabaseError);
}

TEST_F(DBUpdateTest, UnnamedTablesAndViewsAreDroppedAndKeysKept) {
    Define(kTwoForms);
    orv::test::RunSqlScript(
        dataPath,
        "CREATE TABLE OLD (A TEXT);"
        "CREATE VIEW V_OLD AS SELECT A FROM OLD;"
        "CREATE TABLE ITEMS (id INTEGER PRIMARY KEY AUTOINCREMENT, label TEXT, Extra TEXT);"
        "INSERT INTO ITEMS (label, Extra) VALUES ('one', 'x');");
    TdmDBUpdate update(res, data);
    Sync(update);
    // The table OLD and the view V_OLD belong to no form, so both are dropped with DROP TABLE.
    EXPECT_EQ(data.GetTableNames(true), (QStringList{"ITEMS", "CLIENTS"}));
    const QStringList& s = update.Statements();
    EXPECT_TRUE(s.contains(QStringLiteral("DROP TABLE OLD")));
    EXPECT_TRUE(s.contains(QStringLiteral("DROP TABLE V_OLD")));
    // "id" in lower case is dropped by the statement; its rows keep their key as ID.
    EXPECT_TRUE(s.contains(QStringLiteral("ALTER TABLE ITEMS DROP COLUMN [id]")));
    EXPECT_TRUE(s.contains(QStringLiteral("ALTER TABLE ITEMS DROP COLUMN [Extra]")));
    // "label" differs from LABEL in letter case only: ADD COLUMN is issued and
    // the column takes the defined name with its data.
    EXPECT_TRUE(s.contains(QStringLiteral("ALTER TABLE ITEMS\nADD COLUMN \n[LABEL] varchar(255)")));
    // Extra is gone and the lower-case id column ends as the defined ID key.
    EXPECT_EQ(Columns(QStringLiteral("ITEMS")), (QStringList{"ID", "LABEL"}));
    EXPECT_TRUE(update.Changes().contains(QStringLiteral("Colonne ITEMS.LABEL renommée")));
    EXPECT_EQ(Rows(QStringLiteral("SELECT ID, LABEL FROM ITEMS")), QStringList{"1|one"});
}

TEST_F(DBUpdateTest, TwoFormsNamingOneTableStopTheRun) {
    // 'items' and 'ITEMS' name one table once letter case is ignored, so the run fails with
    // EDatabaseError.
    Define(kTwoForms + "INSERT INTO T_FORM (PK_FORM, TABLE_NAME, NORDER) VALUES (3, 'items', 3);");
    TdmDBUpdate update(res, data);
    data.SetDataSource(dataPath);
    EXPECT_THROW(update.SynchronizeDataSchema(), EDatabaseError);
    // The tables done before the failing statement stay done.
    EXPECT_EQ(data.GetTableNames(), (QStringList{"ITEMS", "CLIENTS"}));
}

// ITEMS already holds 'same' and 'SAME', which break a case-insensitive unique index on LABEL;
// TITLE is a label field with no column. The two failures go to OnIndexError while the run goes
// on.
TEST_F(DBUpdateTest, UniqueFieldOverDuplicatesShowsTheErrorAndGoesOn) {
    Define(kTwoForms);
    {
        TdmDBUpdate update(res, data);
        Sync(update);
    }
    data.Execute(QStringLiteral("INSERT INTO ITEMS (LABEL) VALUES ('same'), ('SAME')"));
    Define(kTwoForms + "UPDATE T_FORM_FIELDS SET AUNIQUE=-1 WHERE FIELD_NAME IN ('LABEL', 'TITLE');"
                       "UPDATE T_FORM_FIELDS SET AUNIQUE=0 WHERE FIELD_NAME='EMAIL';");
    TdmDBUpdate update(res, data);
    Sync(update);
    ASSERT_EQ(indexErrors.size(), 2) << indexErrors.join(u'\n').toStdString();
    // The engine's message, a line feed, the table, a blank and the field.
    EXPECT_TRUE(indexErrors.contains(QStringLiteral("no such column: TITLE\nCLIENTS TITLE")))
        << indexErrors.join(u'|').toStdString();
    EXPECT_TRUE(
        indexErrors.contains(QStringLiteral("UNIQUE constraint failed: ITEMS.LABEL\nITEMS LABEL")));
    // EMAIL is no longer unique: its index is gone.
    data.Execute(QStringLiteral("INSERT INTO CLIENTS (EMAIL) VALUES ('a'), ('a')"));
    // With EMAIL no longer unique, duplicates insert above, and the dropped index is reported by
    // name.
    EXPECT_TRUE(update.Changes().contains(QStringLiteral("Index CLIENTS_EMAIL supprimé")));
}

TEST_F(DBUpdateTest, JetDataDatabaseIsMigratedOnceAndTheOriginalKept) {
    const QString fixtures = orv::test::SharedFixtureFolder();
    if (fixtures.isEmpty())
        GTEST_SKIP() << "the shared Jet fixtures are absent";
    // A Jet 4 data database as the runtime leaves it on Windows: in closed form.
    ASSERT_TRUE(QFile::copy(fixtures + QStringLiteral("/jet/datetest-jet4.mdb"), dataPath));
    QFile::setPermissions(dataPath, QFile::ReadOwner | QFile::WriteOwner);
    // The fixture copy is put into the state the data file has on Windows before it is read.
    HideDatabaseFile(dataPath);
    const QByteArray original = orv::test::ReadFileBytes(dataPath);
    Define(
        "INSERT INTO T_FORM (PK_FORM, TABLE_NAME, NORDER) VALUES (1, 'DateTest', 1);"
        "INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE, NORDER) VALUES"
        " (1, 1, 'ShortTextCol', 1, 1), (2, 1, 'LongTextCol', 15, 2), (3, 1, 'DateCol', 6, 3),"
        " (4, 1, 'Added', 2, 4);");
    TdmDBUpdate update(res, data);
    Sync(update);
    // The Jet original is kept beside the data file under this name.
    const QString backup = dir.filePath(QStringLiteral("app.jet-original.mdb"));
    EXPECT_EQ(orv::test::ReadFileBytes(backup), original); // kept, byte for byte
    // "SQLite format 3" is the header every SQLite database file begins with, so the data file was
    // converted in place.
    EXPECT_TRUE(orv::test::ReadFileBytes(dataPath).startsWith("SQLite format 3"));
    ASSERT_FALSE(update.Changes().isEmpty());
    EXPECT_TRUE(update.Changes()[0].startsWith(QStringLiteral("Base Jet")))
        << update.Changes()[0].toStdString();
    // ID is not made by a synchronisation of an existing table; the other
    // columns follow the definitions.
    EXPECT_EQ(Columns(QStringLiteral("DateTest")),
              (QStringList{"DateCol", "LongTextCol", "ShortTextCol", "Added"}));
    EXPECT_EQ(
        Rows(QStringLiteral("SELECT ShortTextCol FROM DateTest ORDER BY ShortTextCol LIMIT 1"))
            .size(),
        1);
    EXPECT_EQ(DeclaredType(QStringLiteral("DateTest"), QStringLiteral("LongTextCol")),
              QStringLiteral("LONGTEXT"));

    // A table with an integer ID gets it back as its auto-numbered key.
    orv::test::RunSqlScript(
        dir.filePath(QStringLiteral("keys.db")),
        "CREATE TABLE T (ID INTEGER, NAME TEXT); INSERT INTO T VALUES (5, 'a'), (9, 'b');"
        "CREATE TABLE U (ID INTEGER); INSERT INTO U VALUES (1), (1);");
    {
        TConnection keys;
        keys.SetDataSource(dir.filePath(QStringLiteral("keys.db")));
        keys.Open();
        // T's IDs 5 and 9 are distinct, so the column becomes the key; U's repeated 1 prevents it
        // and the call returns false.
        EXPECT_TRUE(PromoteKeyColumn(keys, QStringLiteral("T"), QStringLiteral("ID")));
        EXPECT_FALSE(PromoteKeyColumn(keys, QStringLiteral("U"), QStringLiteral("ID"))); // repeated
        keys.Execute(QStringLiteral("INSERT INTO T (NAME) VALUES ('c')"));
        TQuery q(keys);
        q.SetSQL(QStringLiteral("SELECT ID, NAME FROM T ORDER BY ID"));
        QStringList rows;
        for (q.Open(); !q.Eof(); q.Next())
            rows.append(q.AsString(0) + u'|' + q.AsString(1));
        // The row inserted without an ID gets 10, one more than the largest key 9.
        EXPECT_EQ(rows, (QStringList{"5|a", "9|b", "10|c"}));
    }

    // Once migrated, the next run finds an SQLite file and changes nothing.
    TdmDBUpdate again(res, data);
    Sync(again);
    EXPECT_TRUE(again.Changes().isEmpty()) << again.Changes().join(u'|').toStdString();
}

TEST_F(DBUpdateTest, UnreadableJetDataDatabaseIsLeftInPlace) {
    // A file with the Jet marker but nothing readable after it.
    QByteArray junk(8192, '\x11');
    junk.replace(4, 15, "Standard Jet DB");
    junk[20] = 1;
    orv::test::WriteFileBytes(dataPath, junk);
    Define(kTwoForms);
    TdmDBUpdate update(res, data);
    data.SetDataSource(dataPath);
    try {
        update.SynchronizeDataSchema();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Impossible de convertir la base Jet")))
            << e.what();
        // Named as the user knows it, not by the working copy.
        EXPECT_FALSE(e.message().contains(QStringLiteral(".jet-reading"))) << e.what();
        EXPECT_TRUE(
            e.message().contains(QStringLiteral("Impossible de lire la base Jet \"") + dataPath))
            << e.what();
    }
    // On failure the data file stays byte for byte as it was.
    EXPECT_EQ(orv::test::ReadFileBytes(dataPath), junk);
    // No working copy or backup is left beside the two database files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"app.db", "app.res"}));
}

namespace {

// What the stock sqlite3 tool says of a file's integrity; empty when the tool
// is absent.
QString IntegrityCheck(const QString& path) {
    if (!QFile::exists(QStringLiteral("/usr/bin/sqlite3")))
        return {};
    QProcess p;
    p.start(QStringLiteral("/usr/bin/sqlite3"), {path, QStringLiteral("PRAGMA integrity_check")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Lists the backups made before a run, sorted by name.
QStringList CopiesIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("app.before-sync-*.db")}, QDir::Files,
                                  QDir::Name);
}

} // namespace

TEST_F(DBUpdateTest, NamesAreWrittenWholeAndRefusedWhenTheyCannotBeHeld) {
    // A table from Windows with a blank in its name, with a unique field, and
    // names the data database cannot hold the same way twice.
    const QByteArray forms =
        "INSERT INTO T_FORM (PK_FORM, TABLE_NAME, CAPTION, NORDER) VALUES"
        " (1, 'Order Details', 'Lignes', 1), (2, 'Clients ', 'Clients', 2),"
        " (3, '[Stock]', 'Stock', 3), (4, 'NOTES', 'Notes', 4);"
        "INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE, NORDER,"
        " AUNIQUE) VALUES (1, 1, 'Unit Price', 3, 1, 0), (2, 1, 'Ref', 1, 2, -1),"
        " (3, 2, 'NAME', 1, 1, 0), (4, 3, 'QTY', 2, 1, 0),"
        " (5, 4, 'A]', 1, 1, 0), (6, 4, '', 1, 2, 0), (7, 4, 'TEXT', 1, 3, 0),"
        " (8, 4, 'text', 15, 4, 0), (9, 4, 'Tab\tName', 1, 5, 0);";
    Define(forms);
    // What an earlier start left of the bracketed table and the "A]" field.
    orv::test::RunSqlScript(dataPath, "CREATE TABLE Stock (ID INTEGER PRIMARY KEY, QTY integer);"
                                      "INSERT INTO Stock (QTY) VALUES (7);"
                                      "CREATE TABLE NOTES (ID INTEGER PRIMARY KEY, A TEXT);"
                                      "INSERT INTO NOTES (A) VALUES ('kept');");
    // Two runs: the first sets up the schema, and the second must report no changes despite the
    // refused names.
    for (int run = 0; run < 2; ++run) {
        TdmDBUpdate update(res, data);
        Sync(update);
        EXPECT_EQ(data.GetTableNames(), (QStringList{"Stock", "NOTES", "Order Details"}));
        EXPECT_EQ(Columns(QStringLiteral("Order Details")),
                  (QStringList{"ID", "Unit Price", "Ref"}));
        EXPECT_EQ(Columns(QStringLiteral("NOTES")), (QStringList{"ID", "A", "TEXT"}));
        EXPECT_EQ(Rows(QStringLiteral("SELECT QTY FROM Stock")), QStringList{"7"});
        EXPECT_EQ(Rows(QStringLiteral("SELECT A FROM NOTES")), QStringList{"kept"});
        const QStringList& r = update.Refusals();
        ASSERT_EQ(r.size(), 6) << r.join(u'\n').toStdString();
        EXPECT_EQ(r[0], QStringLiteral("Formulaire « Clients » : le nom de table « Clients  » est "
                                       "refusé (espace au début ou à la fin du nom) ; sa table "
                                       "reste telle quelle"));
        // section keeps the text after the first "(", so only the reason and the outcome are
        // compared, not the bracketed table name.
        EXPECT_EQ(r[1].section(u'(', 1), QStringLiteral("crochet dans le nom) ; sa table reste "
                                                        "telle quelle"));
        EXPECT_EQ(r[2], QStringLiteral("Formulaire « Notes », table « NOTES » : le champ « A] » "
                                       "est refusé (crochet dans le nom) ; sa colonne reste "
                                       "telle quelle"));
        EXPECT_TRUE(r[3].contains(QStringLiteral("champ «  » est refusé (nom vide)")));
        EXPECT_TRUE(r[4].contains(QStringLiteral(
            "champ « text » est refusé (un autre champ du formulaire porte déjà ce nom)")));
        EXPECT_TRUE(r[5].contains(QStringLiteral("(caractère de contrôle dans le nom)")));
        if (run == 1) {
            EXPECT_TRUE(update.Changes().isEmpty()) << update.Changes().join(u'\n').toStdString();
        }
    }
    EXPECT_TRUE(indexErrors.isEmpty()) << indexErrors.join(u'\n').toStdString();
    // Ref is unique, so 'A' after 'a' breaks its case-insensitive index.
    data.Execute(QStringLiteral("INSERT INTO [Order Details] (Ref) VALUES ('a')"));
    EXPECT_THROW(data.Execute(QStringLiteral("INSERT INTO [Order Details] (Ref) VALUES ('A')")),
                 EDatabaseError);

    // A table with a blank in its name is dropped whole when no form names it.
    Define("INSERT INTO T_FORM (PK_FORM, TABLE_NAME, NORDER) VALUES (1, 'NOTES', 1);");
    // The only form left is NOTES, so Order Details belongs to no form.
    TdmDBUpdate update(res, data);
    Sync(update);
    // The name is written whole between brackets so that the blank does not split it.
    EXPECT_TRUE(update.Statements().contains(QStringLiteral("DROP TABLE [Order Details]")));
    EXPECT_EQ(data.GetTableNames(), QStringList{"NOTES"});
}

TEST_F(DBUpdateTest, AFieldNamedIdIsRefusedAndTheTableKeepsItsKey) {
    Define(kTwoForms);
    {
        TdmDBUpdate update(res, data);
        Sync(update);
    }
    data.Execute(QStringLiteral("INSERT INTO ITEMS (LABEL) VALUES ('one')"));
    // Three spellings times three types make nine runs; each refuses the ID field in both forms,
    // so Refusals holds two entries.
    for (const char* field : {"ID", "id", "Id"}) {
        for (const int type : {1, 2, 6}) {
            Define(kTwoForms + QStringLiteral("INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, "
                                              "FIELD_NAME, FIELD_TYPE, NORDER) VALUES (20, 2, "
                                              "'%1', %2, 0),(21, 1, '%1', %2, 0);")
                                   .arg(QLatin1String(field))
                                   .arg(type)
                                   .toUtf8());
            // A new table too: a fresh data database beside.
            TdmDBUpdate update(res, data);
            Sync(update);
            EXPECT_EQ(update.Refusals().size(), 2);
            EXPECT_TRUE(update.Refusals().value(0).contains(
                QStringLiteral("(ID est le nom de la clé de la table)")));
            for (const char* table : {"ITEMS", "CLIENTS"}) {
                const QList<TColumnInfo> columns = data.GetColumns(QLatin1String(table));
                // Each run must leave ID as the first column, an INTEGER primary key, whatever
                // type the refused field asked for.
                EXPECT_EQ(columns.value(0).Name, QStringLiteral("ID"));
                EXPECT_TRUE(columns.value(0).PrimaryKey);
                EXPECT_EQ(columns.value(0).DeclaredType, QStringLiteral("INTEGER"));
            }
            data.Execute(QStringLiteral("INSERT INTO ITEMS (LABEL) VALUES ('more')"));
        }
    }
    EXPECT_EQ(Rows(QStringLiteral("SELECT ID, LABEL FROM ITEMS ORDER BY ID")).value(0),
              QStringLiteral("1|one"));
    // The first row plus one 'more' row per run gives 1 + 9 = 10 distinct keys, so no run reset
    // the key.
    EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(DISTINCT ID) FROM ITEMS")), QStringList{"10"});
    // A table whose key an earlier run turned into a plain text column gets
    // it back, values unchanged; one whose values would change keeps them.
    data.Close();
    // ITEMS gets a text ID whose values '1' and '7' stay equal as integers; CLIENTS holds '007',
    // which would read as 7.
    orv::test::RunSqlScript(
        dataPath, "DROP TABLE ITEMS; CREATE TABLE ITEMS (ID varchar(255) NOT NULL, LABEL TEXT);"
                  "INSERT INTO ITEMS VALUES ('1', 'a'), ('7', 'b');"
                  "DROP TABLE CLIENTS; CREATE TABLE CLIENTS (ID varchar(255), NAME TEXT);"
                  "INSERT INTO CLIENTS VALUES ('007', 'x');");
    Define(kTwoForms);
    TdmDBUpdate update(res, data);
    Sync(update);
    EXPECT_TRUE(update.Changes().contains(QStringLiteral("Clé ID de la table ITEMS rétablie")));
    data.Execute(QStringLiteral("INSERT INTO ITEMS (LABEL) VALUES ('c')"));
    // The restored key keeps 1 and 7 as integers, and the next insert gets 8.
    EXPECT_EQ(Rows(QStringLiteral("SELECT ID, typeof(ID), LABEL FROM ITEMS ORDER BY ID")),
              (QStringList{"1|integer|a", "7|integer|b", "8|integer|c"}));
    // CLIENTS keeps its text key, since converting '007' would change the value.
    EXPECT_EQ(Rows(QStringLiteral("SELECT ID FROM CLIENTS")), QStringList{"007"});
}

TEST_F(DBUpdateTest, EveryUniqueFieldHasItsOwnIndex) {
    // T.A_B and T_A.B both give the Jet index name T_A_B.
    const QByteArray forms =
        "INSERT INTO T_FORM (PK_FORM, TABLE_NAME, NORDER) VALUES (1, 'T', 1), (2, 'T_A', 2);"
        "INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE, NORDER,"
        " AUNIQUE) VALUES (1, 1, 'A_B', 1, 1, -1), (2, 2, 'B', 1, 1, -1), (3, 2, 'Mail', 1, 2, "
        "-1);";
    // A_B on T and B on T_A both give the name T_A_B, so the second index must take another name.
    Define(forms);
    for (int run = 0; run < 3; ++run) {
        TdmDBUpdate update(res, data);
        Sync(update);
        EXPECT_TRUE(indexErrors.isEmpty()) << indexErrors.join(u'\n').toStdString();
        EXPECT_EQ(UniqueIndexOn(data, QStringLiteral("T"), QStringLiteral("A_B")),
                  QStringLiteral("T_A_B"));
        EXPECT_EQ(UniqueIndexOn(data, QStringLiteral("T_A"), QStringLiteral("B")),
                  QStringLiteral("T_A_B~2"));
        if (run > 0) {
            EXPECT_TRUE(update.Changes().isEmpty()) << update.Changes().join(u'\n').toStdString();
        }
    }
    // Jet's DROP INDEX i ON t only ever drops an index of t.
    data.Execute(QStringLiteral("DROP INDEX T_A_B ON T_A"));
    EXPECT_EQ(UniqueIndexOn(data, QStringLiteral("T"), QStringLiteral("A_B")),
              QStringLiteral("T_A_B"));
    EXPECT_TRUE(UniqueIndexOn(data, QStringLiteral("T_A"), QStringLiteral("B")).isEmpty());
    // T_A_Mail lives on T_A, so asking to drop it from T fails.
    EXPECT_THROW(data.Execute(QStringLiteral("DROP INDEX T_A_Mail ON T")), EDatabaseError);

    // Renaming a unique field in letter case only keeps its index, silently;
    // with a type change too, both are told.
    data.Execute(QStringLiteral("INSERT INTO T_A (B, Mail) VALUES ('1', 'x@y')"));
    // Mail becomes MAIL, a change of letter case only, while B becomes b and also changes from
    // text to integer.
    Define(forms + "UPDATE T_FORM_FIELDS SET FIELD_NAME='MAIL' WHERE PK_FORM_FIELD=3;"
                   "UPDATE T_FORM_FIELDS SET FIELD_NAME='b', FIELD_TYPE=2 WHERE PK_FORM_FIELD=2;");
    TdmDBUpdate update(res, data);
    Sync(update);
    EXPECT_TRUE(indexErrors.isEmpty()) << indexErrors.join(u'\n').toStdString();
    EXPECT_EQ(update.Changes().filter(QStringLiteral("T_A.")),
              (QStringList{"Colonne T_A.b renommée", "Type de la colonne T_A.b modifié",
                           "Colonne T_A.MAIL renommée"}));
    EXPECT_FALSE(UniqueIndexOn(data, QStringLiteral("T_A"), QStringLiteral("MAIL")).isEmpty());
    EXPECT_FALSE(UniqueIndexOn(data, QStringLiteral("T_A"), QStringLiteral("b")).isEmpty());
    // After the rename and the type change the stored '1' reads back as the integer 1, and both
    // unique indexes remain.
    EXPECT_EQ(Rows(QStringLiteral("SELECT b, typeof(b), MAIL FROM T_A")),
              QStringList{"1|integer|x@y"});
}

TEST_F(DBUpdateTest, ATypeChangeConvertsValuesAsJetDoesAndKeepsTheOthers) {
    // N, D, B and C start as text (type 1) and T as currency (type 3); the second Define turns
    // them into integer, date, boolean, currency and text.
    const QByteArray forms =
        "INSERT INTO T_FORM (PK_FORM, TABLE_NAME, NORDER) VALUES (1, 'V', 1);"
        "INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE, NORDER) VALUES"
        " (1, 1, 'N', 1, 1), (2, 1, 'D', 1, 2), (3, 1, 'B', 1, 3), (4, 1, 'C', 1, 4),"
        " (5, 1, 'T', 3, 5);";
    Define(forms);
    {
        TdmDBUpdate update(res, data);
        Sync(update);
    }
    data.Execute(QStringLiteral(
        "INSERT INTO V (N, D, B, C, T) VALUES ('12', '02/01/2024', 'true', '12,5', 12.5),"
        " (' 1 234 ', '2024-03-04', 'Faux', '1 000,25 €', 3),"
        " ('douze', 'demain', 'peut-être', 'cher', NULL), ('', NULL, '0', '', 0)"));
    Define(forms + "UPDATE T_FORM_FIELDS SET FIELD_TYPE=2 WHERE FIELD_NAME='N';"
                   "UPDATE T_FORM_FIELDS SET FIELD_TYPE=6 WHERE FIELD_NAME='D';"
                   "UPDATE T_FORM_FIELDS SET FIELD_TYPE=9 WHERE FIELD_NAME='B';"
                   "UPDATE T_FORM_FIELDS SET FIELD_TYPE=3 WHERE FIELD_NAME='C';"
                   "UPDATE T_FORM_FIELDS SET FIELD_TYPE=1 WHERE FIELD_NAME='T';");
    TdmDBUpdate update(res, data);
    Sync(update);
    // Converted as Jet converts them with French settings; what does not
    // convert stays as it was, where the form shows it.
    EXPECT_EQ(Rows(QStringLiteral("SELECT N, typeof(N), D, B, C, typeof(C), T FROM V ORDER BY ID")),
              (QStringList{"12|integer|2024-01-02|-1|12.5|real|12,5",
                           "1234|integer|2024-03-04|0|1000.25|real|3",
                           "douze|text|demain|peut-être|cher|text|null",
                           "null|null|null|0|null|null|0"}));
    // Each of the four columns has exactly one value that stays as it was (the third row), and
    // each is reported once.
    for (const char* column : {"N", "D", "B", "C"})
        EXPECT_TRUE(update.Changes().contains(
            QStringLiteral("1 valeur de la colonne V.%1 non convertie au nouveau type, conservée "
                           "telle quelle")
                .arg(QLatin1String(column))))
            << update.Changes().join(u'\n').toStdString();
    // The copy made first holds the values as they were.
    ASSERT_FALSE(update.Copy().isEmpty());
    // The first change names the copy, which was made before any table was rebuilt.
    EXPECT_EQ(update.Changes().value(0),
              QStringLiteral("Copie de la base avant modification : ") + update.Copy());
    TConnection copy;
    copy.SetDataSource(update.Copy());
    copy.Open();
    TQuery q(copy);
    q.SetSQL(QStringLiteral("SELECT N FROM V WHERE ID=2"));
    q.Open();
    // The copy still holds the original text with its blanks.
    EXPECT_EQ(q.AsString(0), QStringLiteral(" 1 234 "));
    q.Close();
    copy.Close();
    const QString check = IntegrityCheck(dataPath);
    // The integrity check only runs when the sqlite3 tool is installed.
    if (!check.isEmpty()) {
        EXPECT_EQ(check, QStringLiteral("ok"));
    }
}

TEST_F(DBUpdateTest, ACopyIsKeptBeforeARunThatLosesDataAndOnlyThen) {
    Define(kTwoForms);
    {
        TdmDBUpdate update(res, data);
        Sync(update);
        EXPECT_TRUE(update.Copy().isEmpty());
    }
    // Changes that lose nothing: an empty column dropped, an empty table
    // dropped, a table added, an integer key renamed. No copy.
    data.Close();
    // Adds an empty table, an empty column and a table whose key is named in lower case; the run
    // below removes or renames these without losing a value, so no copy is made.
    orv::test::RunSqlScript(dataPath, "CREATE TABLE EMPTY (X TEXT);"
                                      "ALTER TABLE CLIENTS ADD COLUMN UNUSED TEXT;"
                                      "CREATE TABLE idlow (id INTEGER PRIMARY KEY, V varchar(255));"
                                      "INSERT INTO idlow (V) VALUES ('v');");
    Define(kTwoForms + "INSERT INTO T_FORM (PK_FORM, TABLE_NAME, NORDER) VALUES (3, 'idlow', 3),"
                       " (4, 'MORE', 4);"
                       "INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE,"
                       " NORDER) VALUES (30, 3, 'V', 1, 1);");
    {
        TdmDBUpdate update(res, data);
        Sync(update);
        EXPECT_TRUE(update.Copy().isEmpty()) << update.Changes().join(u'\n').toStdString();
        EXPECT_TRUE(update.Changes().contains(
            QStringLiteral("Colonne idlow.id renommée ID (clé de la table)")))
            << update.Changes().join(u'\n').toStdString();
        EXPECT_TRUE(CopiesIn(dir.path()).isEmpty());
    }
    // Each run that drops data keeps a copy first; the last five stay.
    for (int run = 0; run < 7; ++run) {
        if (run > 0) {
            Define(kTwoForms);
            TdmDBUpdate update(res, data);
            Sync(update);
            EXPECT_TRUE(update.Copy().isEmpty());
        }
        data.Execute(QStringLiteral("INSERT INTO ITEMS (LABEL) VALUES ('run %1')").arg(run));
        Define("INSERT INTO T_FORM (PK_FORM, TABLE_NAME, NORDER) VALUES (1, 'CLIENTS', 1);");
        TdmDBUpdate update(res, data);
        Sync(update);
        ASSERT_FALSE(update.Copy().isEmpty());
        // The copy is named after the data file followed by ".before-sync-", eight digits, a dash
        // and six digits, with an optional numeric suffix.
        EXPECT_TRUE(QFileInfo(update.Copy())
                        .fileName()
                        .contains(QRegularExpression(
                            QStringLiteral("^app\\.before-sync-\\d{8}-\\d{6}(-\\d+)?\\.db$"))))
            << update.Copy().toStdString();
        const QString check = IntegrityCheck(update.Copy());
        if (!check.isEmpty()) {
            EXPECT_EQ(check, QStringLiteral("ok"));
        }
        if (run == 6) {
            // The copy holds the table the run dropped, with every row.
            TConnection copy;
            copy.SetDataSource(update.Copy());
            copy.Open();
            EXPECT_EQ(copy.GetTableNames().filter(QStringLiteral("ITEMS")).size(), 1);
            TQuery q(copy);
            q.SetSQL(QStringLiteral("SELECT LABEL FROM ITEMS"));
            q.Open();
            EXPECT_EQ(q.AsString(0), QStringLiteral("run 6"));
        }
    }
    // Seven copies were made, yet only KeptCopies remain: older ones are removed.
    EXPECT_EQ(CopiesIn(dir.path()).size(), TdmDBUpdate::KeptCopies);
    // Without the tool IntegrityCheck returns empty, so the test is reported as skipped rather
    // than as passed.
    if (IntegrityCheck(dataPath).isEmpty())
        GTEST_SKIP() << "/usr/bin/sqlite3 is absent: the integrity check was not run";
    EXPECT_EQ(IntegrityCheck(dataPath), QStringLiteral("ok"));
}

TEST_F(DBUpdateTest, AJetConversionCutShortIsFinishedOrDoneAgain) {
    const QString fixtures = orv::test::SharedFixtureFolder();
    if (fixtures.isEmpty())
        GTEST_SKIP() << "the shared Jet fixtures are absent";
    Define("INSERT INTO T_FORM (PK_FORM, TABLE_NAME, NORDER) VALUES (1, 'DateTest', 1);"
           "INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE, NORDER)"
           " VALUES (1, 1, 'ShortTextCol', 1, 1);");
    const QString jet = fixtures + QStringLiteral("/jet/datetest-jet4.mdb");
    const QString kept = dir.filePath(QStringLiteral("app.jet-original.mdb"));

    // Stopped between the conversion and the switch, as an earlier version
    // could leave it: the data database missing, the converted file beside.
    {
        ASSERT_TRUE(QFile::copy(jet, dataPath));
        TdmDBUpdate update(res, data);
        Sync(update);
        data.Close();
    }
    // Renaming the converted file leaves no data file and a ".migrating" file beside it; the next
    // run must take it up as the interrupted conversion.
    ASSERT_TRUE(QFile::rename(dataPath, dataPath + QStringLiteral(".migrating")));
    {
        TdmDBUpdate update(res, data);
        Sync(update);
        EXPECT_EQ(
            update.Changes().value(0),
            QStringLiteral("Conversion interrompue de la base Jet %1 terminée").arg(dataPath));
        // The finished conversion holds the Jet rows.
        EXPECT_FALSE(Rows(QStringLiteral("SELECT ShortTextCol FROM DateTest")).isEmpty());
        data.Close();
    }

    // Stopped before the switch: the Jet file is still in place and a copy of
    // it kept; the next start converts again and uses that copy.
    QFile::remove(dataPath);
    ASSERT_TRUE(QFile::copy(jet, dataPath));
    QFile::setPermissions(dataPath, QFile::ReadOwner | QFile::WriteOwner);
    {
        TdmDBUpdate update(res, data);
        Sync(update);
        // The file named at the end of the first change is the copy kept by the first part, so
        // this run uses that copy instead of making another.
        EXPECT_EQ(update.Changes().value(0).section(u':', -1).trimmed(), kept);
    }
    data.Close();
    // Only names made of letters, dots and dashes pass the filter, which excludes timestamped
    // backups; no working file remains beside the three kept ones.
    EXPECT_EQ(QDir(dir.path())
                  .entryList({QStringLiteral("app.*")}, QDir::Files)
                  .filter(QRegularExpression(QStringLiteral("^app\\.[a-z.-]+$"))),
              (QStringList{"app.db", "app.jet-original.mdb", "app.res"}));

    // A failure names the data database and says why.
    data.Close();
    QFile::remove(dataPath);
    ASSERT_TRUE(QFile::copy(jet, dataPath));
    // A folder at the working file's name blocks the conversion, so the run must fail.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("app.db.jet-reading")));
    try {
        TdmDBUpdate update(res, data);
        Sync(update);
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("Impossible de convertir la base Jet \"%1\" : ").arg(dataPath)))
            << e.what();
        // The error must give a real reason rather than a generic "Unknown error".
        EXPECT_FALSE(e.message().contains(QStringLiteral("Unknown error"))) << e.what();
    }
}
