/*
 * Exercises TADOTable, which shows one SQLite table record by record through a TConnection, and
 * TDataSource, which passes its notifications on. For each test the DataSetTest fixture writes a
 * fresh file from an SQL script, opens the connection on it and names the table. The test then
 * opens the table and drives it through navigation, filter and sort, editing, text conversion,
 * blobs and listeners. TRecorder logs the Before and After callbacks and the listener
 * notifications into one list in firing order, so a test can compare exact sequences, and
 * TSnapshot captures what a refused operation must leave unchanged. Stored and TypeOf read the
 * file through a separate QSqlQuery, so tests see what was written rather than what the table
 * displays.
 */
#include "TestSupport.h"
#include "UDataSet.h"
#include "UDatabase.h"
#include "UExceptions.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

namespace {

// The columns of a form's data table as the synchronisation creates them.
const QByteArray kClientsTable =
    "CREATE TABLE CLIENTS (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
    " NAME varchar(255) COLLATE NOCASE, CLIENT varchar(255) COLLATE NOCASE,"
    " AGE integer, AMOUNT Currency, SINCE DateTime, PHOTO LONGBINARY BLOB, VIP Bit,"
    " NOTES MEMO TEXT COLLATE NOCASE, CODE varchar(255) COLLATE NOCASE);"
    "CREATE UNIQUE INDEX IX_CODE ON CLIENTS (CODE);";

// Five rows, ID 1 to 5.
const QByteArray kFiveClients =
    "INSERT INTO CLIENTS (NAME, CLIENT, AGE, AMOUNT, SINCE, VIP, NOTES, CODE) VALUES"
    " ('Dupont', 'O''Brien', 41, 12.5, '2020-03-04 10:11:12', -1, 'first', 'A'),"
    " ('Martin', 'Smith', NULL, 0.1234, '2021-05-06', 0, NULL, 'B'),"
    " ('Bernard', 'o''brien', 30, -3, NULL, -1, 'third', 'C'),"
    " ('Albert', 'Jones', 25, 1000, '1999-12-31', 0, 'fourth', 'D'),"
    " ('Zoé', 'O''BRIEN', 60, NULL, '2024-02-29 23:59:59', NULL, NULL, 'E');";

// Runs f and returns the message of any ERuntimeError it throws. It returns "<no error>" when f
// does not throw, so a call that should have failed shows up as a mismatching message; other
// exception types are not caught.
QString ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ERuntimeError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

const char* StateName(TDataSetState s) {
    // Supplies the names used in StateChange log entries; "?" covers a value outside the four
    // listed states.
    switch (s) {
    case TDataSetState::Inactive:
        return "Inactive";
    case TDataSetState::Browse:
        return "Browse";
    case TDataSetState::Edit:
        return "Edit";
    case TDataSetState::Insert:
        return "Insert";
    }
    return "?";
}

// Records every event of a table and every listener notification, in order.
struct TRecorder {
    // Callback names and listener notifications share this one list, so their relative order is
    // checked too.
    QStringList log;
    // The recorder keeps a reference, so the table must outlive it.
    TADOTable& table;
    // The id returned by AddListener, needed to remove the same listener in the destructor.
    int listener = 0;

    explicit TRecorder(TADOTable& t) : table(t) {
        // Builds a callback per event that appends that event's name; name is a string literal, so
        // the pointer stays valid for as long as the callback is kept.
        auto on = [this](const char* name) {
            return [this, name](TADOTable&) { log << QLatin1String(name); };
        };
        t.AfterOpen = on("AfterOpen");
        t.BeforeScroll = on("BeforeScroll");
        t.AfterScroll = on("AfterScroll");
        t.BeforeInsert = on("BeforeInsert");
        t.AfterInsert = on("AfterInsert");
        t.BeforeEdit = on("BeforeEdit");
        t.AfterEdit = on("AfterEdit");
        t.BeforePost = on("BeforePost");
        t.AfterPost = on("AfterPost");
        t.BeforeCancel = on("BeforeCancel");
        t.AfterCancel = on("AfterCancel");
        t.BeforeDelete = on("BeforeDelete");
        t.AfterDelete = on("AfterDelete");
        // Notifications are logged by kind. FieldChange carries the field index, and StateChange
        // carries the state the table reports while notifying, for example "StateChange:Edit".
        listener = t.AddListener([this](TDataEvent event, int field) {
            switch (event) {
            case TDataEvent::DataSetChange:
                log << QStringLiteral("DataSetChange");
                break;
            case TDataEvent::DataSetScroll:
                log << QStringLiteral("DataSetScroll");
                break;
            case TDataEvent::RecordChange:
                log << QStringLiteral("RecordChange");
                break;
            case TDataEvent::FieldChange:
                log << QStringLiteral("FieldChange:%1").arg(field);
                break;
            case TDataEvent::StateChange:
                log << QStringLiteral("StateChange:") + QLatin1String(StateName(table.State()));
                break;
            case TDataEvent::UpdateRecord:
                log << QStringLiteral("UpdateRecord");
                break;
            }
        });
    }
    // Removing the listener and clearing all thirteen callbacks leaves nothing that captures this
    // recorder, so a recorder made inside one loop iteration can be destroyed while the table
    // lives on. This also clears any callback the test set itself.
    ~TRecorder() {
        table.RemoveListener(listener);
        for (auto event : {&TADOTable::AfterOpen, &TADOTable::BeforeScroll, &TADOTable::AfterScroll,
                           &TADOTable::BeforeInsert, &TADOTable::AfterInsert,
                           &TADOTable::BeforeEdit, &TADOTable::AfterEdit, &TADOTable::BeforePost,
                           &TADOTable::AfterPost, &TADOTable::BeforeCancel, &TADOTable::AfterCancel,
                           &TADOTable::BeforeDelete, &TADOTable::AfterDelete})
            table.*event = nullptr;
    }
    // Returns what was logged so far and empties the log, so each step compares only its own
    // events.
    QStringList Take() { return std::exchange(log, {}); }
};

// What must not change when an operation is refused.
struct TSnapshot {
    // The values field holds the current record's field values in field order.
    TDataSetState state;
    int recNo;
    int count;
    qint64 key;
    bool bof, eof, modified;
    QList<QVariant> values;

    // Reads everything through the table's public accessors, so a refused call is judged only by
    // what a caller can observe.
    static TSnapshot Of(const TADOTable& t) {
        TSnapshot s{t.State(), t.RecNo(), t.RecordCount(), t.Key(),
                    t.Bof(),   t.Eof(),   t.Modified(),    {}};
        for (int i = 0; i < t.FieldCount(); ++i)
            s.values << t.Value(i);
        return s;
    }
    // Equal only when state, position, count, key, both ends, the modified flag and every value
    // match.
    bool operator==(const TSnapshot& o) const {
        return state == o.state && recNo == o.recNo && count == o.count && key == o.key &&
               bof == o.bof && eof == o.eof && modified == o.modified && values == o.values;
    }
};

class DataSetTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order: path uses dir, and table takes the address of
    // connection, so moving either member below its user would use it before it is constructed.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("data.db"));
    TConnection connection;
    TADOTable table{&connection};

    // Runs the script on the file first, then opens the connection. The table only gets its name;
    // each test calls Open itself, which lets some tests set a filter or attach a recorder first.
    void Make(const QByteArray& script) {
        orv::test::RunSqlScript(path, script);
        connection.SetDataSource(path);
        connection.Open();
        table.SetTableName(QStringLiteral("CLIENTS"));
    }
    // The CLIENTS script gives an AUTOINCREMENT key, NOCASE text columns, typed integer, currency,
    // date, blob, boolean and memo columns, and a unique index on CODE. The five rows have IDs 1
    // to 5, nulls in several columns, -1 and 0 in VIP, and three case variants of O'Brien. With
    // rows false the table exists but is empty.
    void MakeClients(bool rows = true) {
        Make(kClientsTable + (rows ? kFiveClients : QByteArray()));
    }

    // One value straight from the file, as SQLite holds it ("type:value").
    QString Stored(const QString& sql) {
        // Goes straight to the connection's database, bypassing the table's current record.
        QSqlQuery q(connection.Database());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        // "<no row>" and "null" keep an empty result apart from a NULL value.
        if (!q.next())
            return QStringLiteral("<no row>");
        const QVariant v = q.value(0);
        return v.isNull() ? QStringLiteral("null") : v.toString();
    }
    QString TypeOf(const QString& column, qint64 id) {
        QSqlQuery q(connection.Database());
        // SQLite's typeof names the storage class, such as "integer" or "real", which shows how a
        // value was stored rather than how it reads back.
        q.exec(QStringLiteral("SELECT typeof(%1) FROM CLIENTS WHERE ID=%2").arg(column).arg(id));
        return q.next() ? q.value(0).toString() : QString();
    }
    QStringList Names() {
        QStringList names;
        // Walks from the first row to Eof, so the table is left at the end; callers that need a
        // position must set it again.
        table.First();
        while (!table.Eof()) {
            names << table.AsString(QStringLiteral("NAME"));
            table.Next();
        }
        return names;
    }
};

// --- Opening and columns ------------------------------------------------------

TEST_F(DataSetTest, ColumnsAreTypedFromTheirDeclarations) {
    MakeClients();
    table.Open();
    // Ten columns, in declaration order.
    ASSERT_EQ(table.FieldCount(), 10);
    struct {
        const char* name;
        TColumnDataType type;
        bool key;
    } const cases[] = {
        {"ID", TColumnDataType::AutoIncrement, true}, {"NAME", TColumnDataType::OneByteText, false},
        {"AGE", TColumnDataType::Integer32, false},   {"AMOUNT", TColumnDataType::Currency, false},
        {"SINCE", TColumnDataType::DateTime, false},  {"PHOTO", TColumnDataType::Blob, false},
        {"VIP", TColumnDataType::Boolean, false},     {"NOTES", TColumnDataType::Memo, false},
    };
    for (const auto& c : cases) {
        // Lookup ignores case: "age" finds AGE, whose definition keeps the declared spelling.
        const int i = table.FieldByName(QLatin1String(c.name).toString().toLower());
        EXPECT_EQ(table.FieldDef(i).Name, QLatin1String(c.name));
        // Declared types map as follows: varchar to OneByteText, integer to Integer32, Currency,
        // DateTime, LONGBINARY to Blob, Bit to Boolean and MEMO to Memo. The AUTOINCREMENT key
        // maps to AutoIncrement with Key set; CLIENT and CODE are not checked.
        EXPECT_EQ(table.FieldDef(i).DataType, c.type) << c.name;
        EXPECT_EQ(table.FieldDef(i).Key, c.key) << c.name;
    }
    // FieldIndex reports an unknown name with -1, while FieldByName throws with the name as
    // written.
    EXPECT_EQ(table.FieldIndex(QStringLiteral("nope")), -1);
    EXPECT_EQ(ErrorOf([&] { table.FieldByName(QStringLiteral("NOPE")); }),
              QStringLiteral("Le champ 'NOPE' est introuvable"));
}

TEST_F(DataSetTest, ValuesAreTypedByTheirColumns) {
    MakeClients();
    table.Open();
    // Integer columns come back as qlonglong, AMOUNT as a double, SINCE as a QDateTime, and the
    // stored -1 in VIP as true.
    EXPECT_EQ(table.Value(QStringLiteral("ID")), QVariant(qlonglong(1)));
    EXPECT_EQ(table.Value(QStringLiteral("NAME")), QVariant(QStringLiteral("Dupont")));
    EXPECT_EQ(table.Value(QStringLiteral("AGE")), QVariant(qlonglong(41)));
    EXPECT_EQ(table.Value(QStringLiteral("AMOUNT")), QVariant(12.5));
    EXPECT_EQ(table.Value(QStringLiteral("SINCE")),
              QVariant(QDateTime(QDate(2020, 3, 4), QTime(10, 11, 12))));
    EXPECT_EQ(table.Value(QStringLiteral("VIP")), QVariant(true));
    EXPECT_TRUE(table.IsNull(QStringLiteral("PHOTO")));
    // AsString formats with a decimal comma, day/month/year dates and True or False for booleans.
    EXPECT_EQ(table.AsString(QStringLiteral("AMOUNT")), QStringLiteral("12,5"));
    EXPECT_EQ(table.AsString(QStringLiteral("SINCE")), QStringLiteral("04/03/2020 10:11:12"));
    EXPECT_EQ(table.AsString(QStringLiteral("VIP")), QStringLiteral("True"));
    EXPECT_EQ(table.AsInteger(QStringLiteral("AGE")), 41);
    EXPECT_TRUE(table.AsBoolean(QStringLiteral("VIP")));

    table.Next();
    EXPECT_TRUE(table.IsNull(QStringLiteral("AGE")));
    // A null reads as an empty string, and as 0 through AsInteger.
    EXPECT_EQ(table.AsString(QStringLiteral("AGE")), QString());
    EXPECT_EQ(table.AsInteger(QStringLiteral("AGE")), 0);
    EXPECT_EQ(table.AsString(QStringLiteral("AMOUNT")), QStringLiteral("0,1234"));
    // A value stored without a time is shown without one.
    EXPECT_EQ(table.AsString(QStringLiteral("SINCE")), QStringLiteral("06/05/2021"));
    EXPECT_EQ(table.AsString(QStringLiteral("VIP")), QStringLiteral("False"));
    EXPECT_FALSE(table.AsBoolean(QStringLiteral("VIP")));
    table.Last();
    EXPECT_EQ(table.AsString(QStringLiteral("NAME")), QStringLiteral("Zoé"));
    // A null boolean reads as false.
    EXPECT_FALSE(table.AsBoolean(QStringLiteral("VIP"))); // null
}

TEST_F(DataSetTest, AnUnknownTableRaisesTheEngineMessage) {
    MakeClients();
    table.SetTableName(QStringLiteral("MISSING"));
    // The engine's message, which names the missing table, is passed on inside the error text.
    const QString message = ErrorOf([&] { table.Open(); });
    EXPECT_TRUE(message.contains(QStringLiteral("La table « MISSING » n'existe pas")))
        << message.toStdString();
    // A failed Open leaves the table inactive, and setting a correct name is enough to open it
    // afterwards.
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(table.State(), TDataSetState::Inactive);

    // The table opens once the name is right.
    table.SetTableName(QStringLiteral("CLIENTS"));
    table.Open();
    EXPECT_EQ(table.RecordCount(), 5);
}

TEST_F(DataSetTest, AClosedTableRefusesValues) {
    MakeClients();
    // Value on a closed table throws, while RecordCount and RecNo just return 0.
    EXPECT_EQ(ErrorOf([&] { table.Value(0); }), QStringLiteral("L'ensemble de données est fermé"));
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_EQ(table.RecNo(), 0);
    table.Open();
    table.Close();
    EXPECT_FALSE(table.Active());
    // After Close, moves and Edit throw EDatabaseError.
    EXPECT_THROW(table.Next(), EDatabaseError);
    EXPECT_THROW(table.Edit(), EDatabaseError);
    TConnection closed;
    TADOTable other(&closed);
    other.SetTableName(QStringLiteral("CLIENTS"));
    // A table on a connection that was never opened refuses Open with its own message.
    EXPECT_EQ(ErrorOf([&] { other.Open(); }),
              QStringLiteral("La base de données n'est pas ouverte"));
}

TEST_F(DataSetTest, NamesAreQuotedWhateverTheyHold) {
    // The table and column names hold spaces, double quotes and a closing bracket, written doubled
    // inside double quotes in the script; the table must quote them itself when it reads, updates,
    // inserts and deletes.
    Make("CREATE TABLE \"odd \"\"name] x\" (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
         " \"a \"\"b\"\" c\" varchar(255), \"x] y\" integer);"
         "INSERT INTO \"odd \"\"name] x\" (\"a \"\"b\"\" c\", \"x] y\")"
         " VALUES ('one', 1), ('two', 2);");
    // The name is given raw, without quotes.
    table.SetTableName(QStringLiteral("odd \"name] x"));
    table.Open();
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.AsString(1), QStringLiteral("one"));
    table.Edit();
    // The value holds an apostrophe, a double quote and a bracket, and must come back unchanged
    // after Requery.
    table.SetAsString(1, QStringLiteral("un ' \" ]"));
    table.SetAsInteger(2, 7);
    table.Post();
    table.Append();
    table.SetAsString(1, QStringLiteral("three"));
    table.Post();
    // Requery reads the rows again from the file, so the checks below see what Post wrote.
    table.Requery();
    table.First();
    EXPECT_EQ(table.AsString(1), QStringLiteral("un ' \" ]"));
    EXPECT_EQ(table.AsInteger(2), 7);
    table.Last();
    EXPECT_EQ(table.AsString(1), QStringLiteral("three"));
    // Deleting the appended third row leaves the two original ones.
    table.Delete();
    EXPECT_EQ(table.RecordCount(), 2);
}

TEST_F(DataSetTest, ATableWithoutIdUsesTheRowid) {
    // NOTES has no ID column, so rows are known by SQLite's rowid: the first row has key 1.
    Make("CREATE TABLE NOTES (TXT varchar(255), N integer);"
         "INSERT INTO NOTES VALUES ('a', 1), ('b', 2), ('c', 3);");
    table.SetTableName(QStringLiteral("NOTES"));
    table.Open();
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(table.Key(), 1);
    table.Next();
    table.Edit();
    table.SetAsString(QStringLiteral("TXT"), QStringLiteral("B"));
    table.Post();
    // Insert at row 2 puts the new row there; after Post its key is rowid 4, the next free one,
    // and it keeps position 2.
    table.Insert();
    table.SetAsString(QStringLiteral("TXT"), QStringLiteral("new"));
    table.Post();
    EXPECT_EQ(table.Key(), 4);
    EXPECT_EQ(table.RecNo(), 2);
    // Changing the sort keeps the current row current; First then shows the new order, with "new"
    // before "c" in descending text order.
    table.SetSort(QStringLiteral("TXT DESC"));
    EXPECT_EQ(table.AsString(0), QStringLiteral("new")); // still the current row
    table.First();
    EXPECT_EQ(table.AsString(0), QStringLiteral("new"));
    table.Next();
    EXPECT_EQ(table.AsString(0), QStringLiteral("c"));
    // Locate takes a key, here rowid 2, the row that was edited to "B".
    EXPECT_TRUE(table.Locate(2));
    EXPECT_EQ(table.AsString(0), QStringLiteral("B"));
}

// --- Navigation ---------------------------------------------------------------

TEST_F(DataSetTest, AnEmptyTableIsAtBothEnds) {
    // Every move below leaves an empty table at both ends with RecNo 0; MoveBy reports 0 rows
    // moved, and SetRecNo has no effect.
    MakeClients(false);
    table.Open();
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_TRUE(table.Bof());
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.RecNo(), 0);
    EXPECT_EQ(table.Key(), 0);
    EXPECT_TRUE(table.IsNull(QStringLiteral("NAME")));
    table.Next();
    table.Prior();
    table.First();
    table.Last();
    EXPECT_EQ(table.MoveBy(3), 0);
    table.SetRecNo(2);
    EXPECT_TRUE(table.Bof());
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.RecNo(), 0);
    // Locate and Seek find nothing, and Delete refuses with its own message.
    EXPECT_FALSE(table.Locate(1));
    EXPECT_FALSE(table.Seek(1));
    EXPECT_EQ(ErrorOf([&] { table.Delete(); }), QStringLiteral("L'ensemble de données est vide"));
}

TEST_F(DataSetTest, OneRowTable) {
    MakeClients(false);
    connection.Execute(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('only')"));
    table.Open();
    // With one row, Bof and Eof follow the last move rather than the position.
    EXPECT_TRUE(table.Bof());
    EXPECT_FALSE(table.Eof());
    EXPECT_EQ(table.RecNo(), 1);
    // Next past the only row sets Eof but keeps RecNo 1, and the row stays readable.
    table.Next();
    EXPECT_FALSE(table.Bof());
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.RecNo(), 1);
    table.Prior();
    EXPECT_TRUE(table.Bof());
    EXPECT_FALSE(table.Eof());
    // Last also reports Eof, and the only row is still current.
    table.Last();
    EXPECT_FALSE(table.Bof());
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.AsString(QStringLiteral("NAME")), QStringLiteral("only"));
}

TEST_F(DataSetTest, MovesSetPositionAndEnds) {
    MakeClients();
    // Each step starts from where the previous one left the table, so the steps must keep their
    // order.
    table.Open();
    // Each step from the state the previous one left.
    struct {
        const char* what;
        std::function<int(TADOTable&)> move;
        int moved, recNo;
        bool bof, eof;
    } const steps[] = {
        {"open", [](TADOTable&) { return 0; }, 0, 1, true, false},
        {"next",
         [](TADOTable& t) {
             t.Next();
             return 0;
         },
         0, 2, false, false},
        {"prior",
         [](TADOTable& t) {
             t.Prior();
             return 0;
         },
         0, 1, false, false},
        {"prior at first",
         [](TADOTable& t) {
             t.Prior();
             return 0;
         },
         0, 1, true, false},
        {"moveby 3", [](TADOTable& t) { return t.MoveBy(3); }, 3, 4, false, false},
        {"moveby 10", [](TADOTable& t) { return t.MoveBy(10); }, 1, 5, false, true},
        {"next at eof", [](TADOTable& t) { return t.MoveBy(1); }, 0, 5, false, true},
        {"moveby -2", [](TADOTable& t) { return t.MoveBy(-2); }, -2, 3, false, false},
        {"moveby -9", [](TADOTable& t) { return t.MoveBy(-9); }, -2, 1, true, false},
        {"last",
         [](TADOTable& t) {
             t.Last();
             return 0;
         },
         0, 5, false, true},
        {"first",
         [](TADOTable& t) {
             t.First();
             return 0;
         },
         0, 1, true, false},
        {"recno 4",
         [](TADOTable& t) {
             t.SetRecNo(4);
             return 0;
         },
         0, 4, false, false},
        {"recno 99",
         [](TADOTable& t) {
             t.SetRecNo(99);
             return 0;
         },
         0, 5, false, false},
        {"next to past the end",
         [](TADOTable& t) {
             t.Next();
             return 0;
         },
         0, 5, false, true},
    };
    // Bof and Eof report hitting an end rather than being on the first or last row. A Prior from
    // row 2 lands on row 1 with Bof false, and only a second Prior sets it. MoveBy moves as far as
    // it can and returns how far: from row 4, MoveBy(10) moves 1 and sets Eof; from row 3,
    // MoveBy(-9) moves -2 and sets Bof. SetRecNo(99) stops at row 5 without setting Eof.
    for (const auto& s : steps) {
        EXPECT_EQ(s.move(table), s.moved) << s.what;
        EXPECT_EQ(table.RecNo(), s.recNo) << s.what;
        EXPECT_EQ(table.Bof(), s.bof) << s.what;
        EXPECT_EQ(table.Eof(), s.eof) << s.what;
        EXPECT_EQ(table.Key(), s.recNo) << s.what; // IDs 1 to 5 in key order
        EXPECT_EQ(table.Value(0).toLongLong(), s.recNo) << s.what;
    }
}

TEST_F(DataSetTest, LocateAndSeek) {
    MakeClients();
    table.Open();
    // Locate searches by key: 4 is Albert.
    EXPECT_TRUE(table.Locate(4));
    EXPECT_EQ(table.AsString(QStringLiteral("NAME")), QStringLiteral("Albert"));
    // A failed Locate leaves the current row alone.
    EXPECT_FALSE(table.Locate(42));
    EXPECT_EQ(table.RecNo(), 4); // not moved

    // Seek looks at the first sort column; the key when there is no sort.
    EXPECT_TRUE(table.Seek(2));
    EXPECT_EQ(table.AsString(QStringLiteral("NAME")), QStringLiteral("Martin"));
    // The text "5" is converted to the key's type before comparing.
    EXPECT_TRUE(table.Seek(QStringLiteral("5")));
    EXPECT_EQ(table.RecNo(), 5);
    // Seek now compares with CLIENT, the first sort column; three rows match when case is ignored,
    // and NAME orders them among themselves.
    table.SetSort(QStringLiteral("CLIENT DESC, NAME"));
    EXPECT_TRUE(table.Seek(QStringLiteral("o'brien"))); // text equality ignores case
    EXPECT_EQ(table.AsString(QStringLiteral("NAME")), QStringLiteral("Bernard")); // first in order
    EXPECT_FALSE(table.Seek(QStringLiteral("nobody")));
    EXPECT_EQ(table.AsString(QStringLiteral("NAME")), QStringLiteral("Bernard"));
    // A bracketed column name is accepted in the sort text.
    table.SetSort(QStringLiteral("[AGE]"));
    EXPECT_TRUE(table.Seek(30));
    EXPECT_EQ(table.AsString(QStringLiteral("NAME")), QStringLiteral("Bernard"));
    // Text that does not convert to the integer sort column throws instead of matching nothing.
    EXPECT_THROW(table.Seek(QStringLiteral("abc")), EDatabaseError); // no integer
    table.SetSort(QStringLiteral("SINCE"));
    // Date text is read day first and compared with SINCE.
    EXPECT_TRUE(table.Seek(QStringLiteral("31/12/1999")));
    EXPECT_EQ(table.AsString(QStringLiteral("NAME")), QStringLiteral("Albert"));
}

// --- Filter, sort, requery ----------------------------------------------------

TEST_F(DataSetTest, FilterAndSort) {
    MakeClients();
    table.Open();
    // Setting the filter text does not apply it; SetFiltered(true) does.
    table.SetFilter(QStringLiteral("CLIENT='O''Brien'"));
    EXPECT_EQ(table.RecordCount(), 5); // not switched on yet
    table.SetFiltered(true);
    // Filtered rows keep key order: IDs 1, 3 and 5.
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Dupont"), QStringLiteral("Bernard"),
                                    QStringLiteral("Zoé")}));
    table.SetSort(QStringLiteral("NAME DESC"));
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Zoé"), QStringLiteral("Dupont"),
                                    QStringLiteral("Bernard")}));
    // A new filter text applies at once while filtering is on, and the sort by NAME DESC stays.
    table.SetFilter(QStringLiteral("AGE >= 30 AND VIP = true"));
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Dupont"), QStringLiteral("Bernard")}));
    // The date is written between # signs; Bernard's null SINCE does not pass the comparison.
    table.SetFilter(QStringLiteral("SINCE < #01/01/2021#"));
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Dupont"), QStringLiteral("Albert")}));
    // LIKE ignores case here: 'b%' finds Bernard.
    table.SetFilter(QStringLiteral("NAME LIKE 'b%'"));
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Bernard")}));

    // An invalid text leaves the table as it was.
    table.SetFilter(QStringLiteral("AGE > 20"));
    table.SetRecNo(2);
    const TSnapshot before = TSnapshot::Of(table);
    // A filter or sort naming an unknown column throws; the snapshot, Filter() and Sort() show
    // that nothing changed.
    EXPECT_THROW(table.SetFilter(QStringLiteral("NOPE = 1")), EDatabaseError);
    EXPECT_THROW(table.SetSort(QStringLiteral("NOPE")), EDatabaseError);
    EXPECT_TRUE(TSnapshot::Of(table) == before);
    EXPECT_EQ(table.Filter(), QStringLiteral("AGE > 20"));
    EXPECT_EQ(table.Sort(), QStringLiteral("NAME DESC"));

    // Switching the filter off restores all five rows, and an empty sort text returns to key
    // order.
    table.SetFiltered(false);
    EXPECT_EQ(table.RecordCount(), 5);
    table.SetSort(QString());
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Dupont"), QStringLiteral("Martin"),
                                    QStringLiteral("Bernard"), QStringLiteral("Albert"),
                                    QStringLiteral("Zoé")}));
}

TEST_F(DataSetTest, FilterSortAndMovesPostAPendingChangeFirst) {
    MakeClients();
    table.Open();
    table.Edit();
    table.SetAsString(QStringLiteral("NAME"), QStringLiteral("Edited"));
    // An invalid text is refused before the change is posted.
    EXPECT_THROW(table.SetSort(QStringLiteral("NOPE")), EDatabaseError);
    EXPECT_EQ(table.State(), TDataSetState::Edit);
    EXPECT_EQ(table.AsString(QStringLiteral("NAME")), QStringLiteral("Edited"));
    // A valid sort posts the pending edit first, writes it to the file and keeps the edited row
    // current at its sorted place.
    table.SetSort(QStringLiteral("NAME"));
    EXPECT_EQ(table.State(), TDataSetState::Browse);
    EXPECT_EQ(Stored(QStringLiteral("SELECT NAME FROM CLIENTS WHERE ID=1")),
              QStringLiteral("Edited"));
    EXPECT_EQ(table.RecNo(), 3); // Albert, Bernard, Edited, Martin, Zoé

    table.Insert();
    table.SetAsString(QStringLiteral("NAME"), QStringLiteral("Aaron"));
    // Moving away posts the new row at the place where it was inserted rather than its sorted
    // place; it moves only when Requery reads the rows in sort order.
    EXPECT_TRUE(table.Locate(5));
    EXPECT_EQ(table.AsString(QStringLiteral("NAME")), QStringLiteral("Zoé"));
    EXPECT_EQ(table.RecordCount(), 6); // posted where it was inserted
    table.Requery();
    table.First();
    EXPECT_EQ(table.AsString(QStringLiteral("NAME")), QStringLiteral("Aaron")); // sorted now

    table.Edit();
    // Changing the filter posts AGE 3 before filtering, so the edited row passes AGE < 10.
    table.SetAsString(QStringLiteral("AGE"), QStringLiteral("3"));
    table.SetFilter(QStringLiteral("AGE < 10"));
    table.SetFiltered(true);
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Aaron")}));
}

TEST_F(DataSetTest, FilterAndSortSetBeforeOpening) {
    MakeClients();
    // Filter, Filtered and Sort set on a closed table take effect at Open; the filter matches all
    // three O'Brien spellings.
    table.SetFilter(QStringLiteral("CLIENT = 'o''BRIEN'"));
    table.SetFiltered(true);
    table.SetSort(QStringLiteral("AGE DESC"));
    table.Open();
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Zoé"), QStringLiteral("Dupont"),
                                    QStringLiteral("Bernard")}));
    // A filter with a parameter that nobody sets compares with null.
    table.SetFilter(QStringLiteral("NAME = :WHO"));
    // Changing the filter on an open, filtered table applies it at once.
    EXPECT_TRUE(table.IsEmpty());
}

TEST_F(DataSetTest, SortKeepsTheCurrentRow) {
    MakeClients();
    table.Open();
    table.Locate(3); // Bernard
    // Sorting by NAME moves Bernard from position 3 to 2 while it stays the current row.
    table.SetSort(QStringLiteral("NAME"));
    EXPECT_EQ(table.AsString(QStringLiteral("NAME")), QStringLiteral("Bernard"));
    EXPECT_EQ(table.RecNo(), 2); // Albert, Bernard, ...
}

TEST_F(DataSetTest, RequeryReadsRowsAddedAndRemovedElsewhere) {
    MakeClients();
    table.Open();
    table.Locate(3);
    // Changes made through the connection, bypassing the table, are not seen until Requery: the
    // count stays 5.
    connection.Execute(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('Xavier')"));
    connection.Execute(QStringLiteral("DELETE FROM CLIENTS WHERE ID=1"));
    EXPECT_EQ(table.RecordCount(), 5);
    // After Requery ID 1 is gone and Xavier, ID 6, has been added, so the count is 5 again; the
    // row with ID 3 stays current and moves from position 3 to 2.
    table.Requery();
    EXPECT_EQ(table.RecordCount(), 5);
    EXPECT_EQ(table.Key(), 3); // still on its row
    EXPECT_EQ(table.RecNo(), 2);
    table.Last();
    EXPECT_EQ(table.AsString(QStringLiteral("NAME")), QStringLiteral("Xavier"));

    // A row deleted elsewhere shows as all null until the keys are read again.
    connection.Execute(QStringLiteral("DELETE FROM CLIENTS WHERE ID=5"));
    // The key list still holds ID 5, so Prior reaches it; its values read as null because the row
    // is gone.
    table.Prior();
    EXPECT_EQ(table.Key(), 5);
    for (int i = 0; i < table.FieldCount(); ++i)
        EXPECT_TRUE(table.IsNull(i)) << i;
    table.Requery();
    EXPECT_EQ(table.RecordCount(), 4);
    // After Requery four keys remain (2, 3, 4, 6) and the position is kept rather than the key, so
    // row 4 is now Xavier.
    EXPECT_EQ(table.RecNo(), 4); // the same place
    EXPECT_EQ(table.AsString(QStringLiteral("NAME")), QStringLiteral("Xavier"));
}

// --- Editing ------------------------------------------------------------------

TEST_F(DataSetTest, EventsRunInTheirOrder) {
    MakeClients();
    // The recorder is attached before Open, so the open events are logged too.
    TRecorder r(table);
    // NAME's field index, as FieldChange reports it.
    const int name = 1;
    struct {
        const char* what;
        std::function<void(TADOTable&)> action;
        QStringList events;
    } const steps[] = {
        {"open",
         [](TADOTable& t) { t.Open(); },
         {"StateChange:Browse", "DataSetChange", "AfterOpen"}},
        {"next", [](TADOTable& t) { t.Next(); }, {"BeforeScroll", "DataSetScroll", "AfterScroll"}},
        {"edit",
         [](TADOTable& t) { t.Edit(); },
         {"BeforeEdit", "StateChange:Edit", "RecordChange", "AfterEdit"}},
        {"edit again", [](TADOTable& t) { t.Edit(); }, {}},
        {"set", [&](TADOTable& t) { t.SetAsString(name, QStringLiteral("X")); }, {"FieldChange:1"}},
        {"post",
         [](TADOTable& t) { t.Post(); },
         {"UpdateRecord", "BeforePost", "StateChange:Browse", "DataSetChange", "AfterPost"}},
        {"post in browse", [](TADOTable& t) { t.Post(); }, {}},
        {"edit, cancel",
         [](TADOTable& t) {
             t.Edit();
             t.Cancel();
         },
         {"BeforeEdit", "StateChange:Edit", "RecordChange", "AfterEdit", "BeforeCancel",
          "StateChange:Browse", "DataSetChange", "AfterCancel"}},
        {"cancel in browse", [](TADOTable& t) { t.Cancel(); }, {}},
        {"insert",
         [](TADOTable& t) { t.Insert(); },
         {"BeforeInsert", "BeforeScroll", "StateChange:Insert", "DataSetChange", "AfterInsert",
          "AfterScroll"}},
        {"move without change cancels",
         [](TADOTable& t) { t.Next(); },
         {"BeforeScroll", "UpdateRecord", "BeforeCancel", "StateChange:Browse", "DataSetChange",
          "AfterCancel", "DataSetScroll", "AfterScroll"}},
        {"append, set",
         [&](TADOTable& t) {
             t.Append();
             t.SetAsString(name, QStringLiteral("Y"));
         },
         {"BeforeInsert", "BeforeScroll", "StateChange:Insert", "DataSetChange", "AfterInsert",
          "AfterScroll", "FieldChange:1"}},
        {"move with a change posts",
         [](TADOTable& t) { t.First(); },
         {"BeforeScroll", "UpdateRecord", "BeforePost", "StateChange:Browse", "DataSetChange",
          "AfterPost", "DataSetScroll", "AfterScroll"}},
        {"delete",
         [](TADOTable& t) { t.Delete(); },
         {"BeforeDelete", "BeforeScroll", "DataSetChange", "AfterDelete", "AfterScroll"}},
        {"delete while editing",
         [](TADOTable& t) {
             t.Edit();
             t.Delete();
         },
         {"BeforeEdit", "StateChange:Edit", "RecordChange", "AfterEdit", "BeforeDelete",
          "BeforeScroll", "StateChange:Browse", "DataSetChange", "AfterDelete", "AfterScroll"}},
        {"close", [](TADOTable& t) { t.Close(); }, {"StateChange:Inactive", "DataSetChange"}},
    };
    // The steps run in order on one table, and each compares only its own events. Edit while
    // editing, and Post or Cancel in Browse, emit nothing. Post sends UpdateRecord to listeners
    // before BeforePost. Insert and Append are wrapped in scroll events because the new row takes
    // a position. Leaving an unchanged new row cancels it and leaving a changed one posts it,
    // before the scroll is reported. Delete while editing returns to Browse before the delete
    // notification.
    for (const auto& s : steps) {
        s.action(table);
        EXPECT_EQ(r.Take(), s.events) << s.what;
    }
}

TEST_F(DataSetTest, EditPostWritesOnlyTheChangedColumns) {
    MakeClients();
    table.Open();
    table.Next(); // Martin, ID 2
    // Written elsewhere after the row was read: Edit starts from the stored row
    // and Post leaves the columns it did not change alone.
    connection.Execute(QStringLiteral("UPDATE CLIENTS SET NOTES='elsewhere' WHERE ID=2"));
    // Edit reads the row again, so the NOTES value written elsewhere after Next shows up.
    table.Edit();
    EXPECT_EQ(table.AsString(QStringLiteral("NOTES")), QStringLiteral("elsewhere"));
    connection.Execute(QStringLiteral("UPDATE CLIENTS SET CLIENT='other' WHERE ID=2"));
    // Modified stays false until a value is set.
    EXPECT_FALSE(table.Modified());
    // Spaces around the number are trimmed, and the value is converted to AGE's integer type.
    table.SetAsString(QStringLiteral("AGE"), QStringLiteral(" 52 "));
    EXPECT_TRUE(table.Modified());
    EXPECT_EQ(table.Value(QStringLiteral("AGE")), QVariant(qlonglong(52)));
    table.Post();
    EXPECT_EQ(table.State(), TDataSetState::Browse);
    EXPECT_FALSE(table.Modified());
    // Only AGE is written, so the CLIENT value changed elsewhere during the edit survives.
    EXPECT_EQ(Stored(QStringLiteral("SELECT AGE FROM CLIENTS WHERE ID=2")), QStringLiteral("52"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT CLIENT FROM CLIENTS WHERE ID=2")),
              QStringLiteral("other"));
    EXPECT_EQ(table.AsString(QStringLiteral("CLIENT")), QStringLiteral("other")); // read again
    EXPECT_EQ(table.RecNo(), 2);

    // Setting a value to what it is still counts as a change.
    table.Edit();
    table.SetValue(QStringLiteral("AGE"), qlonglong(52));
    EXPECT_TRUE(table.Modified());
    table.Cancel();
}

TEST_F(DataSetTest, SettingAValueNeedsEditMode) {
    MakeClients();
    table.Open();
    // Setting a value in Browse state throws, and the value stays.
    EXPECT_EQ(ErrorOf([&] { table.SetAsString(QStringLiteral("NAME"), QStringLiteral("x")); }),
              QStringLiteral("L'ensemble de données n'est pas en mode édition ou insertion"));
    EXPECT_EQ(table.AsString(QStringLiteral("NAME")), QStringLiteral("Dupont"));
    table.Edit();
    // The key column refuses changes even in Edit state.
    EXPECT_EQ(ErrorOf([&] { table.SetAsInteger(QStringLiteral("ID"), 9); }),
              QStringLiteral("Le champ 'ID' ne peut pas être modifié"));
    // A field index out of range throws EDatabaseError.
    EXPECT_THROW(table.SetValue(99, 1), EDatabaseError);
}

TEST_F(DataSetTest, InsertAndAppendPlaceTheNewRow) {
    MakeClients();
    table.Open();
    table.SetRecNo(3); // Bernard, ID 3
    // Insert puts an empty new record at the current position, with key 0 until it is posted.
    table.Insert();
    EXPECT_EQ(table.State(), TDataSetState::Insert);
    EXPECT_EQ(table.RecNo(), 3);
    EXPECT_EQ(table.Key(), 0);
    EXPECT_TRUE(table.IsNull(QStringLiteral("NAME")));
    table.SetAsString(QStringLiteral("NAME"), QStringLiteral("Inserted"));
    table.Post();
    // Post gives the next key, 6 after IDs 1 to 5; the row stays at position 3, and the previous
    // third row moves to 4.
    EXPECT_EQ(table.Key(), 6);
    EXPECT_EQ(table.RecNo(), 3);
    EXPECT_EQ(table.RecordCount(), 6);
    EXPECT_EQ(table.AsString(QStringLiteral("NAME")), QStringLiteral("Inserted"));
    table.Next();
    EXPECT_EQ(table.Key(), 3); // the row that was current

    // Cancel returns to the row that was current before.
    table.SetRecNo(2);
    table.Insert();
    table.SetAsString(QStringLiteral("NAME"), QStringLiteral("Dropped"));
    // Nothing reaches the file, so the count stays 6.
    table.Cancel();
    EXPECT_EQ(table.RecNo(), 2);
    EXPECT_EQ(table.Key(), 2);
    EXPECT_EQ(table.AsString(QStringLiteral("NAME")), QStringLiteral("Martin"));
    EXPECT_EQ(table.RecordCount(), 6);

    // Append adds after the last row: with six rows, the new one is row 7.
    table.Append();
    EXPECT_EQ(table.RecNo(), 7);
    table.SetAsString(QStringLiteral("NAME"), QStringLiteral("Appended"));
    table.Post();
    EXPECT_EQ(table.RecNo(), 7);
    EXPECT_EQ(table.Key(), 7);
    table.Next();
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM CLIENTS")), QStringLiteral("7"));

    // A new row with nothing set is stored with its defaults (nulls here).
    table.Insert();
    table.Post();
    // The empty row still gets the next key, 8.
    EXPECT_EQ(table.Key(), 8);
    EXPECT_TRUE(table.IsNull(QStringLiteral("NAME")));
}

TEST_F(DataSetTest, EditOfAnEmptyTableInserts) {
    MakeClients(false);
    TRecorder r(table);
    table.Open();
    r.Take();
    // Edit on an empty table starts an insert instead, with the same events as Insert.
    table.Edit();
    EXPECT_EQ(table.State(), TDataSetState::Insert);
    EXPECT_EQ(r.Take(), (QStringList{"BeforeInsert", "BeforeScroll", "StateChange:Insert",
                                     "DataSetChange", "AfterInsert", "AfterScroll"}));
    // Cancel leaves the table empty and at both ends.
    table.Cancel();
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_TRUE(table.Bof());
    EXPECT_TRUE(table.Eof());
    table.Edit();
    table.SetAsString(QStringLiteral("NAME"), QStringLiteral("first"));
    table.Post();
    // Post then stores it as the table's first row.
    EXPECT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.RecNo(), 1);
    EXPECT_EQ(table.Key(), 1);
    EXPECT_FALSE(table.Eof());
}

TEST_F(DataSetTest, DeleteMovesToTheNextRowOrTheNewLast) {
    MakeClients();
    table.Open();
    table.SetRecNo(2);
    // Deleting row 2 moves to the next row, ID 3, which takes position 2.
    table.Delete();
    EXPECT_EQ(table.RecordCount(), 4);
    EXPECT_EQ(table.Key(), 3);
    EXPECT_EQ(table.RecNo(), 2);
    table.Last();
    // Deleting the last row moves to the new last row, ID 4 at position 3.
    table.Delete();
    EXPECT_EQ(table.Key(), 4);
    EXPECT_EQ(table.RecNo(), 3);
    EXPECT_EQ(Stored(QStringLiteral("SELECT group_concat(ID) FROM CLIENTS")),
              QStringLiteral("1,3,4"));
    // Delete until empty; the table is then at both ends with RecNo 0.
    while (!table.IsEmpty())
        table.Delete();
    EXPECT_TRUE(table.Bof());
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.RecNo(), 0);

    // Deleting a row being inserted drops it.
    table.Insert();
    table.Delete();
    // Nothing was stored, so the state returns to Browse and the table is still empty.
    EXPECT_EQ(table.State(), TDataSetState::Browse);
    EXPECT_TRUE(table.IsEmpty());
}

TEST_F(DataSetTest, ARefusingBeforeEventLeavesEverythingAsItWas) {
    MakeClients();
    table.Open();
    // Every case starts at row 2 in Browse, and the loop's Cancel restores that state.
    table.SetRecNo(2);
    struct {
        const char* what;
        // Pointer to the callback member that will refuse.
        TADOTable::TEvent TADOTable::*event;
        std::function<void(TADOTable&)> prepare; // puts the table in the state to test
        std::function<void(TADOTable&)> action;
    } const cases[] = {
        {"BeforeEdit", &TADOTable::BeforeEdit, [](TADOTable&) {}, [](TADOTable& t) { t.Edit(); }},
        {"BeforeInsert", &TADOTable::BeforeInsert, [](TADOTable&) {},
         [](TADOTable& t) { t.Insert(); }},
        {"BeforeDelete", &TADOTable::BeforeDelete, [](TADOTable&) {},
         [](TADOTable& t) { t.Delete(); }},
        {"BeforeScroll", &TADOTable::BeforeScroll, [](TADOTable&) {},
         [](TADOTable& t) { t.Next(); }},
        {"BeforePost", &TADOTable::BeforePost,
         [](TADOTable& t) {
             t.Edit();
             t.SetAsString(QStringLiteral("NAME"), QStringLiteral("changed"));
         },
         [](TADOTable& t) { t.Post(); }},
        {"BeforePost of an insert", &TADOTable::BeforePost,
         [](TADOTable& t) {
             t.Insert();
             t.SetAsString(QStringLiteral("NAME"), QStringLiteral("new"));
         },
         [](TADOTable& t) { t.Post(); }},
        {"BeforeScroll while editing", &TADOTable::BeforeScroll,
         [](TADOTable& t) {
             t.Edit();
             t.SetAsString(QStringLiteral("NAME"), QStringLiteral("changed"));
         },
         [](TADOTable& t) { t.Last(); }},
        {"BeforeCancel", &TADOTable::BeforeCancel,
         [](TADOTable& t) {
             t.Edit();
             t.SetAsString(QStringLiteral("NAME"), QStringLiteral("changed"));
         },
         [](TADOTable& t) { t.Cancel(); }},
        {"BeforeDelete while editing", &TADOTable::BeforeDelete,
         [](TADOTable& t) {
             t.Edit();
             t.SetAsString(QStringLiteral("NAME"), QStringLiteral("changed"));
         },
         [](TADOTable& t) { t.Delete(); }},
    };
    // Each case prepares, then takes a snapshot and a fingerprint of all stored rows, then
    // installs a Before callback that throws. The action must fail with that message and leave
    // both unchanged, including the edits left pending by prepare.
    for (const auto& c : cases) {
        c.prepare(table);
        const TSnapshot before = TSnapshot::Of(table);
        // The group_concat of ID and NAME over all rows changes if the refused call writes, adds
        // or removes any row.
        const QString stored =
            Stored(QStringLiteral("SELECT group_concat(ID || NAME) FROM CLIENTS"));
        table.*(c.event) = [](TADOTable&) { throw ERuntimeError(QStringLiteral("refused")); };
        EXPECT_EQ(ErrorOf([&] { c.action(table); }), QStringLiteral("refused")) << c.what;
        EXPECT_TRUE(TSnapshot::Of(table) == before) << c.what;
        EXPECT_EQ(Stored(QStringLiteral("SELECT group_concat(ID || NAME) FROM CLIENTS")), stored)
            << c.what;
        // The callback is removed before Cancel so that BeforeCancel does not refuse the cleanup;
        // Cancel in Browse emits nothing, as the event test shows.
        table.*(c.event) = nullptr;
        table.Cancel();
        EXPECT_EQ(table.State(), TDataSetState::Browse) << c.what;
        EXPECT_EQ(table.RecNo(), 2) << c.what;
    }
}

TEST_F(DataSetTest, ARequiredColumnWithoutValueRefusesThePost) {
    MakeClients();
    table.Open();
    // FieldDef returns a definition that can be changed; marking NAME required makes Post refuse a
    // null NAME.
    table.FieldDef(table.FieldByName(QStringLiteral("NAME"))).Required = true;
    table.SetRecNo(3);
    table.Insert();
    table.SetAsString(QStringLiteral("AGE"), QStringLiteral("33"));
    EXPECT_EQ(ErrorOf([&] { table.Post(); }),
              QStringLiteral("Le champ 'NAME' doit avoir une valeur"));
    // The refusal keeps the Insert state, the AGE already typed, the modified flag and the row
    // count.
    EXPECT_EQ(table.State(), TDataSetState::Insert);
    EXPECT_EQ(table.AsInteger(QStringLiteral("AGE")), 33);
    EXPECT_TRUE(table.Modified());
    EXPECT_EQ(table.RecordCount(), 5);

    // BeforePost runs before the check and may fill the value.
    table.BeforePost = [](TADOTable& t) {
        if (t.IsNull(QStringLiteral("NAME")))
            t.SetAsString(QStringLiteral("NAME"), QStringLiteral("filled"));
    };
    // The callback fills NAME, so Post succeeds.
    table.Post();
    EXPECT_EQ(table.AsString(QStringLiteral("NAME")), QStringLiteral("filled"));
    table.BeforePost = nullptr;

    table.Edit();
    // An empty text sets NAME to null, which the required check refuses.
    table.SetAsString(QStringLiteral("NAME"), QString());
    EXPECT_THROW(table.Post(), EDatabaseError);
    EXPECT_EQ(table.State(), TDataSetState::Edit);
    // Moving away posts, and the post is refused the same way: no move.
    EXPECT_THROW(table.First(), EDatabaseError);
    // The refused post leaves the state and row 3 as they were.
    EXPECT_EQ(table.State(), TDataSetState::Edit);
    EXPECT_EQ(table.RecNo(), 3);
    table.Cancel();
    // Cancel restores the stored "filled".
    EXPECT_EQ(table.AsString(QStringLiteral("NAME")), QStringLiteral("filled"));
    // The setting stays across a close and an open.
    table.Close();
    table.Open();
    EXPECT_TRUE(table.FieldDef(table.FieldByName(QStringLiteral("NAME"))).Required);
}

TEST_F(DataSetTest, AnEngineErrorAtPostKeepsTheChange) {
    MakeClients();
    table.Open();
    table.Next();
    table.Edit();
    table.SetAsString(QStringLiteral("CODE"), QStringLiteral("a")); // A exists (NOCASE)
    table.SetAsString(QStringLiteral("NOTES"), QStringLiteral("kept"));
    // The snapshot is taken after both changes: the failed post must leave both in the record.
    const TSnapshot before = TSnapshot::Of(table);
    const QString message = ErrorOf([&] { table.Post(); });
    // The message names the duplicate value and the column.
    EXPECT_TRUE(message.contains(QStringLiteral("La valeur « a » existe déjà dans le champ « CODE »")))
        << message.toStdString();
    EXPECT_TRUE(TSnapshot::Of(table) == before);
    // NOTES is still null in the file: the post failed as a whole, so neither column was written.
    EXPECT_EQ(Stored(QStringLiteral("SELECT NOTES FROM CLIENTS WHERE ID=2")),
              QStringLiteral("null"));

    table.SetAsString(QStringLiteral("CODE"), QStringLiteral("Z"));
    // With a free code, Post writes both pending changes.
    table.Post();
    EXPECT_EQ(Stored(QStringLiteral("SELECT NOTES FROM CLIENTS WHERE ID=2")),
              QStringLiteral("kept"));

    table.Insert();
    table.SetAsString(QStringLiteral("CODE"), QStringLiteral("c")); // C is Bernard's
    // Inserting a duplicate fails the same way: the Insert state is kept, no row is added and the
    // typed value stays.
    EXPECT_THROW(table.Post(), EDatabaseError);
    EXPECT_EQ(table.State(), TDataSetState::Insert);
    EXPECT_EQ(table.RecordCount(), 5);
    EXPECT_EQ(table.AsString(QStringLiteral("CODE")), QStringLiteral("c"));
    table.Cancel();

    // The connection is usable afterwards: no transaction was left open.
    EXPECT_EQ(connection.Execute(QStringLiteral("UPDATE CLIENTS SET AGE=1 WHERE ID=1")), 1);
}

TEST_F(DataSetTest, PostInsideACallersTransactionUsesASavepoint) {
    MakeClients();
    table.Open();
    {
        // The test's own transaction is open while Post runs.
        TTransaction outer(connection);
        table.Edit();
        table.SetAsString(QStringLiteral("CODE"), QStringLiteral("B")); // taken
        // The failed post must not end or roll back the outer transaction, since the next post
        // still lands inside it.
        EXPECT_THROW(table.Post(), EDatabaseError);
        table.SetAsString(QStringLiteral("CODE"), QStringLiteral("Q"));
        table.Post();
        // The successful post is visible inside the transaction.
        EXPECT_EQ(Stored(QStringLiteral("SELECT CODE FROM CLIENTS WHERE ID=1")),
                  QStringLiteral("Q"));
        // outer rolled back at the end of the scope
    }
    // Once outer has been rolled back, the post's change is gone too, so the post was made inside
    // that transaction.
    EXPECT_EQ(Stored(QStringLiteral("SELECT CODE FROM CLIENTS WHERE ID=1")), QStringLiteral("A"));
}

TEST_F(DataSetTest, AnEditedRowDeletedElsewhereIsReported) {
    MakeClients();
    table.Open();
    table.Edit();
    table.SetAsString(QStringLiteral("NAME"), QStringLiteral("late"));
    // The row is deleted behind the table's back while its edit is pending.
    connection.Execute(QStringLiteral("DELETE FROM CLIENTS WHERE ID=1"));
    EXPECT_EQ(ErrorOf([&] { table.Post(); }),
              QStringLiteral("L'enregistrement a été supprimé par un autre utilisateur"));
    // The refused post keeps the edit.
    EXPECT_EQ(table.State(), TDataSetState::Edit);
    table.Cancel();
    table.Delete(); // already gone: the key is dropped all the same
    // Delete drops the key from the table even though no row is left to delete in the file: the
    // count becomes 4.
    EXPECT_EQ(table.RecordCount(), 4);
}

// --- Conversions --------------------------------------------------------------

TEST_F(DataSetTest, TextConvertsToTheColumnsType) {
    MakeClients();
    table.Open();
    // All cases run on row 1 within one edit that is never posted.
    table.Edit();
    struct {
        const char* field;
        QString text;
        QVariant value;
        QString shown;
    } const cases[] = {
        {"AGE", QStringLiteral("42"), qlonglong(42), QStringLiteral("42")},
        {"AGE", QStringLiteral(" -7 "), qlonglong(-7), QStringLiteral("-7")},
        {"AGE", QStringLiteral("+15"), qlonglong(15), QStringLiteral("15")},
        {"AGE", QString(), QVariant(), QString()},
        {"AGE", QStringLiteral("  "), QVariant(), QString()},
        {"AMOUNT", QStringLiteral("12,50"), 12.5, QStringLiteral("12,5")},
        {"AMOUNT", QStringLiteral("12.5"), 12.5, QStringLiteral("12,5")},
        {"AMOUNT", QStringLiteral("-0,12346"), -0.1235, QStringLiteral("-0,1235")},
        {"AMOUNT", QStringLiteral("1 234,5"), 1234.5, QStringLiteral("1234,5")},
        {"AMOUNT", QStringLiteral("7"), 7.0, QStringLiteral("7")},
        {"AMOUNT", QStringLiteral(",25"), 0.25, QStringLiteral("0,25")},
        {"SINCE", QStringLiteral("29/02/2024"), QDateTime(QDate(2024, 2, 29), QTime(0, 0)),
         QStringLiteral("29/02/2024")},
        {"SINCE", QStringLiteral("1/2/2024"), QDateTime(QDate(2024, 2, 1), QTime(0, 0)),
         QStringLiteral("01/02/2024")},
        {"SINCE", QStringLiteral("01/02/2024 13:45"), QDateTime(QDate(2024, 2, 1), QTime(13, 45)),
         QStringLiteral("01/02/2024 13:45:00")},
        {"SINCE", QStringLiteral("01/02/2024 13:45:30"),
         QDateTime(QDate(2024, 2, 1), QTime(13, 45, 30)), QStringLiteral("01/02/2024 13:45:30")},
        {"SINCE", QStringLiteral("2024-03-05"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)),
         QStringLiteral("05/03/2024")},
        {"SINCE", QStringLiteral("2024-03-05 08:09:10"),
         QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10)), QStringLiteral("05/03/2024 08:09:10")},
        {"SINCE", QStringLiteral("2024-03-05T08:09:10"),
         QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10)), QStringLiteral("05/03/2024 08:09:10")},
        {"VIP", QStringLiteral("True"), true, QStringLiteral("True")},
        {"VIP", QStringLiteral("faux"), false, QStringLiteral("False")},
        {"VIP", QStringLiteral("VRAI"), true, QStringLiteral("True")},
        {"VIP", QStringLiteral("Oui"), true, QStringLiteral("True")},
        {"VIP", QStringLiteral("non"), false, QStringLiteral("False")},
        {"VIP", QStringLiteral("-1"), true, QStringLiteral("True")},
        {"VIP", QStringLiteral("1"), true, QStringLiteral("True")},
        {"VIP", QStringLiteral("0"), false, QStringLiteral("False")},
        {"NAME", QStringLiteral(" spaced "), QStringLiteral(" spaced "),
         QStringLiteral(" spaced ")},
        {"NAME", QString(), QVariant(), QString()},
        {"NOTES", QStringLiteral("line 1\nline 2"), QStringLiteral("line 1\nline 2"),
         QStringLiteral("line 1\nline 2")},
    };
    // Integers accept surrounding spaces and a sign. Amounts accept a comma or a dot, a space
    // between thousands and a leading comma, and are rounded to four decimals, so -0,12346 becomes
    // -0.1235. Dates accept day/month/year with an optional time, or year-month-day with a space
    // or T before the time. Booleans accept English and French words in any case, as well as -1, 1
    // and 0. An empty or blank text sets null, while plain text keeps its spaces.
    for (const auto& c : cases) {
        const QString field = QLatin1String(c.field);
        table.SetAsString(field, c.text);
        EXPECT_EQ(table.Value(field), c.value) << c.field << " " << c.text.toStdString();
        EXPECT_EQ(table.AsString(field), c.shown) << c.field << " " << c.text.toStdString();
    }
}

TEST_F(DataSetTest, ATextThatDoesNotConvertChangesNothing) {
    MakeClients();
    table.Open();
    table.Edit();
    struct {
        const char* field;
        QString text;
        QString message;
    } const cases[] = {
        {"AGE", QStringLiteral("abc"), QStringLiteral("'abc' n'est pas une valeur entière valide")},
        {"AGE", QStringLiteral("12a"), QStringLiteral("'12a' n'est pas une valeur entière valide")},
        {"AGE", QStringLiteral("1.5"), QStringLiteral("'1.5' n'est pas une valeur entière valide")},
        {"AGE", QStringLiteral("99999999999999999999"),
         QStringLiteral("'99999999999999999999' n'est pas une valeur entière valide")},
        {"AMOUNT", QStringLiteral("12,5,0"),
         QStringLiteral("'12,5,0' n'est pas une valeur numérique valide")},
        {"AMOUNT", QStringLiteral("douze"),
         QStringLiteral("'douze' n'est pas une valeur numérique valide")},
        {"SINCE", QStringLiteral("31/02/2024"),
         QStringLiteral("'31/02/2024' n'est pas une date valide")},
        {"SINCE", QStringLiteral("demain"), QStringLiteral("'demain' n'est pas une date valide")},
        {"SINCE", QStringLiteral("12/13/2024"),
         QStringLiteral("'12/13/2024' n'est pas une date valide")},
        {"SINCE", QStringLiteral("01/02/2024 25:00"),
         QStringLiteral("'01/02/2024 25:00' n'est pas une date valide")},
        {"VIP", QStringLiteral("peut-être"),
         QStringLiteral("'peut-être' n'est pas une valeur booléenne valide")},
    };
    // Each text must throw its message and change nothing: no value, no modified flag and no
    // notification. A new recorder in each iteration checks the last point, and its destructor
    // clears its callbacks before the next iteration starts. Refused cases include 1.5 for an
    // integer, twenty nines beyond the 64-bit range, an impossible day or month, and hour 25.
    for (const auto& c : cases) {
        const TSnapshot before = TSnapshot::Of(table);
        TRecorder r(table);
        EXPECT_EQ(ErrorOf([&] { table.SetAsString(QLatin1String(c.field), c.text); }), c.message)
            << c.field;
        EXPECT_TRUE(TSnapshot::Of(table) == before) << c.field << " " << c.text.toStdString();
        EXPECT_TRUE(r.Take().isEmpty()) << c.field; // no FieldChange either
    }
    // After all the refusals the edit is still open and unmodified.
    EXPECT_EQ(table.State(), TDataSetState::Edit);
    EXPECT_FALSE(table.Modified());
}

TEST_F(DataSetTest, ValuesAreStoredTheJetWay) {
    MakeClients(false);
    table.Open();
    // The insert goes into an empty table, so the new row gets ID 1, which TypeOf reads.
    table.Insert();
    table.SetAsString(QStringLiteral("NAME"), QStringLiteral("Stored"));
    table.SetAsString(QStringLiteral("AMOUNT"), QStringLiteral("10,123456"));
    table.SetAsString(QStringLiteral("SINCE"), QStringLiteral("05/06/2023"));
    table.SetAsBoolean(QStringLiteral("VIP"), true);
    table.SetValue(QStringLiteral("AGE"), 12.6); // a number rounds to the integer
    table.Post();
    // The amount is stored rounded to four decimals, as a real.
    EXPECT_EQ(Stored(QStringLiteral("SELECT AMOUNT FROM CLIENTS")), QStringLiteral("10.1235"));
    EXPECT_EQ(TypeOf(QStringLiteral("AMOUNT"), 1), QStringLiteral("real"));
    // A date without a time is stored as year-month-day text, and the boolean true as -1.
    EXPECT_EQ(Stored(QStringLiteral("SELECT SINCE FROM CLIENTS")), QStringLiteral("2023-06-05"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT VIP FROM CLIENTS")), QStringLiteral("-1"));
    // 12.6 is stored as the integer 13.
    EXPECT_EQ(Stored(QStringLiteral("SELECT AGE FROM CLIENTS")), QStringLiteral("13"));
    EXPECT_EQ(TypeOf(QStringLiteral("AGE"), 1), QStringLiteral("integer"));

    table.Edit();
    table.SetValue(QStringLiteral("SINCE"), QDateTime(QDate(2023, 6, 5), QTime(7, 8, 9)));
    table.SetAsBoolean(QStringLiteral("VIP"), false);
    table.Post();
    // With a time, the stored text adds hours, minutes and seconds.
    EXPECT_EQ(Stored(QStringLiteral("SELECT SINCE FROM CLIENTS")),
              QStringLiteral("2023-06-05 07:08:09"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT VIP FROM CLIENTS")), QStringLiteral("0"));

    // Dates written in the other forms TQuery reads are read too.
    struct {
        const char* stored;
        QDateTime expected;
    } const dates[] = {
        {"'2023-06-05 07:08'", QDateTime(QDate(2023, 6, 5), QTime(7, 8))},
        {"'2023-06-05T07:08:09'", QDateTime(QDate(2023, 6, 5), QTime(7, 8, 9))},
        {"'2023-06-05 07:08:09.250'", QDateTime(QDate(2023, 6, 5), QTime(7, 8, 9, 250))},
        {"45082.5", QDateTime(QDate(2023, 6, 5), QTime(12, 0))},
    };
    // Each form is written into the file directly, and Requery then reads it back as a QDateTime;
    // a bare number is accepted too.
    for (const auto& c : dates) {
        connection.Execute(QStringLiteral("UPDATE CLIENTS SET SINCE=") + QLatin1String(c.stored));
        table.Requery();
        EXPECT_EQ(table.Value(QStringLiteral("SINCE")), QVariant(c.expected)) << c.stored;
    }
}

// --- Blobs --------------------------------------------------------------------

TEST_F(DataSetTest, BlobsGoToAndFromFilesUnchanged) {
    MakeClients();
    table.Open();
    QByteArray bytes;
    // 768 bytes with every value from 0 to 255 three times, then 1000 zero bytes, so zeros both
    // inside the data and at its end must survive.
    for (int i = 0; i < 3 * 256; ++i)
        bytes.append(char(i % 256));
    bytes.append(QByteArray(1000, '\0'));
    const QString in = dir.filePath(QStringLiteral("in.bin"));
    const QString out = dir.filePath(QStringLiteral("out.bin"));
    orv::test::WriteFileBytes(in, bytes);

    const int photo = table.FieldByName(QStringLiteral("PHOTO"));
    // Loading a blob needs edit mode.
    EXPECT_THROW(table.LoadBlobFromFile(photo, in), EDatabaseError); // not editing
    table.Edit();
    table.LoadBlobFromFile(photo, in);
    EXPECT_EQ(table.Value(photo).toByteArray(), bytes);
    // Post stores every byte: the stored length equals the file's size.
    table.Post();
    EXPECT_EQ(Stored(QStringLiteral("SELECT length(PHOTO) FROM CLIENTS WHERE ID=1")),
              QString::number(bytes.size()));
    table.Next();
    // Moving away and back reads the row again before it is saved to a file.
    table.First();
    table.SaveBlobToFile(photo, out);
    EXPECT_EQ(orv::test::ReadFileBytes(out), bytes);

    // Null saves an empty file; an empty file loads as null.
    table.Next();
    // Row 2 has a null PHOTO.
    table.SaveBlobToFile(photo, out);
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_EQ(QFile(out).size(), 0);
    table.Edit();
    table.LoadBlobFromFile(photo, out);
    // Loading the empty file sets the field to null.
    EXPECT_TRUE(table.IsNull(photo));
    table.Cancel();

    // File errors.
    const QString missing = dir.filePath(QStringLiteral("missing/none.bin"));
    table.Edit();
    // A file in a directory that does not exist fails with a message that starts with the path.
    const QString loadError = ErrorOf([&] { table.LoadBlobFromFile(photo, missing); });
    EXPECT_TRUE(
        loadError.startsWith(QStringLiteral("Impossible d'accéder au fichier \"") + missing))
        << loadError.toStdString();
    // The failed load leaves the record unmodified.
    EXPECT_FALSE(table.Modified());
    table.Cancel();
    try {
        // Saving to the same path throws EFileError, which is caught by type here.
        table.SaveBlobToFile(photo, missing);
        ADD_FAILURE() << "no error";
    } catch (const EFileError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Impossible d'accéder au fichier")));
    }
}

// --- Listeners and data sources -----------------------------------------------

TEST_F(DataSetTest, DisabledControlsAreToldOnceEnabled) {
    MakeClients();
    table.Open();
    TRecorder r(table);
    // DisableControls counts its calls: two calls need two EnableControls before listeners are
    // told anything again.
    table.DisableControls();
    table.DisableControls();
    table.Next();
    table.Edit();
    table.SetAsString(QStringLiteral("NAME"), QStringLiteral("quiet"));
    table.EnableControls();
    // Callbacks still run while controls are disabled; only listener notifications are held back.
    EXPECT_EQ(r.Take(), (QStringList{"BeforeScroll", "AfterScroll", "BeforeEdit", "AfterEdit"}));
    table.EnableControls();
    // The last EnableControls sends one StateChange and one DataSetChange for everything that
    // happened meanwhile, reporting the state as it is now.
    EXPECT_EQ(r.Take(), (QStringList{"StateChange:Edit", "DataSetChange"}));
    table.EnableControls(); // one too many does nothing
    EXPECT_TRUE(r.Take().isEmpty());
    table.Cancel();
}

TEST_F(DataSetTest, DataSourceForwardsChanges) {
    MakeClients();
    QStringList log;
    auto source = std::make_unique<TDataSource>();
    // OnDataChange gets the field index from FieldChange and -1 for the other data notifications;
    // OnStateChange has no arguments.
    source->OnDataChange = [&](int field) { log << QStringLiteral("data %1").arg(field); };
    source->OnStateChange = [&] { log << QStringLiteral("state"); };
    source->SetDataSet(&table);
    EXPECT_EQ(source->DataSet(), &table);
    table.Open();
    table.Next();
    table.Edit();
    table.SetAsString(QStringLiteral("AGE"), QStringLiteral("1"));
    table.Post();
    // Open gives state then data, Next gives data, Edit gives state then data, setting AGE (field
    // 3) gives data 3, and Post gives state then data; UpdateRecord produces no call.
    EXPECT_EQ(log, (QStringList{"state", "data -1", "data -1", "state", "data -1", "data 3",
                                "state", "data -1"}));

    // Rebound, it stops listening to the first table.
    log.clear();
    TADOTable other(&connection);
    // Rebinding detaches the source from the first table.
    source->SetDataSet(&other);
    table.Next();
    EXPECT_TRUE(log.isEmpty());
    source->SetDataSet(&table);
    // Destroying the source detaches it while its table lives on.
    source.reset();
    table.Next(); // the destroyed source is not called
    EXPECT_TRUE(log.isEmpty());

    // A table destroyed first leaves the source harmless.
    auto shortLived = std::make_unique<TADOTable>(&connection);
    TDataSource late;
    late.SetDataSet(shortLived.get());
    // The table is destroyed while still bound; the source must then be rebound or destroyed
    // without touching it.
    shortLived.reset();
    late.SetDataSet(nullptr);
}

TEST_F(DataSetTest, AListenerMayRemoveItselfWhileTold) {
    MakeClients();
    table.Open();
    int calls = 0, second = 0;
    int id = 0;
    // id is assigned before any notification can run, so the lambda removes its own registration.
    id = table.AddListener([&](TDataEvent, int) {
        ++calls;
        table.RemoveListener(id);
    });
    table.AddListener([&](TDataEvent, int) { ++second; });
    table.Next();
    table.Next();
    // The removing listener ran once and the other one ran on both moves, so a removal during a
    // notification skipped nobody.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(second, 2);
}

// --- The connection -----------------------------------------------------------

TEST_F(DataSetTest, ClosingTheConnectionClosesTheTable) {
    MakeClients();
    table.Open();
    table.Last();
    TRecorder r(table);
    // Closing the connection closes its tables, with the same notifications as Close.
    connection.Close();
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(r.Take(), (QStringList{"StateChange:Inactive", "DataSetChange"}));
    // The file was let go: another connection takes it.
    TConnection second;
    second.SetDataSource(path);
    second.Open();
    TADOTable again(&second);
    again.SetTableName(QStringLiteral("CLIENTS"));
    again.Open();
    EXPECT_EQ(again.RecordCount(), 5);
    second.Close();
    connection.Open();
    // Reopened, the table starts again at row 1; the old position is not kept.
    table.Open();
    EXPECT_EQ(table.RecNo(), 1);
}

TEST_F(DataSetTest, ATableMayOutliveItsConnection) {
    // The connection is owned here so that it can be destroyed before the table.
    auto own = std::make_unique<TConnection>();
    orv::test::RunSqlScript(path, kClientsTable + kFiveClients);
    own->SetDataSource(path);
    own->Open();
    TADOTable t(own.get());
    t.SetTableName(QStringLiteral("CLIENTS"));
    t.Open();
    // Destroying the connection leaves the table inactive; the table itself is destroyed later, at
    // the end of the test.
    own.reset();
    EXPECT_FALSE(t.Active());
}

} // namespace

TEST_F(DataSetTest, AUniqueTextFieldRefusesASpellingThatDiffersInAccentedCapitals) {
    // CODE is NOCASE and unique; this test expects the duplicate check to fold accented capitals
    // as well, while "Zoe" and "Zoè" count as different letters and are accepted.
    MakeClients();
    table.Open();
    table.Insert();
    // Zoé gets ID 6, after the five rows.
    table.SetAsString(QStringLiteral("CODE"), QStringLiteral("Zoé"));
    table.Post();
    const struct {
        const char* code;
        bool accepted;
    } cases[] = {{"ZOÉ", false}, {"zoÉ", false}, {"Zoe", true}, {"Zoè", true}};
    for (const auto& k : cases) {
        table.Insert();
        table.SetAsString(QStringLiteral("CODE"), QString::fromUtf8(k.code));
        // ErrorOf returns "<no error>" for accepted spellings, and the branch below ignores it.
        const QString message = ErrorOf([&] { table.Post(); });
        if (k.accepted) {
            EXPECT_EQ(table.State(), TDataSetState::Browse) << k.code;
            continue;
        }
        // The message quotes the spelling that was typed.
        EXPECT_EQ(message, QStringLiteral("La valeur « %1 » existe déjà dans le champ « CODE »")
                               .arg(QString::fromUtf8(k.code)));
        // What was typed stays in the record being inserted.
        EXPECT_EQ(table.State(), TDataSetState::Insert);
        EXPECT_EQ(table.AsString(QStringLiteral("CODE")), QString::fromUtf8(k.code));
        table.Cancel();
    }
    // The row itself may take another spelling of its own value.
    ASSERT_TRUE(table.Locate(6)); // Zoé
    table.Edit();
    // Changing the row's own code to another spelling is not a duplicate of itself.
    table.SetAsString(QStringLiteral("CODE"), QStringLiteral("ZOÉ"));
    table.Post();
    // LIKE 'zo%' matches the renamed ZOÉ and the two accepted spellings.
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM CLIENTS WHERE CODE LIKE 'zo%'")),
              QStringLiteral("3"));
}
