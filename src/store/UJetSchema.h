#pragma once

#include "UControlField.h"

#include <QString>
#include <QStringList>

class TConnection;

// The schema side of the Jet dialect layer: Jet's DDL statements carried out
// the SQLite way, and the column types of the data database.
//
// Jet column types become these SQLite declarations; each keeps the stored
// values exact (text affinity for texts and memos, blob affinity for binary
// data) and is classified back to the Jet type it came from:
//   varchar(n)  -> varchar(n) COLLATE NOCASE
//   Memo        -> MEMO TEXT COLLATE NOCASE
//   LongBinary  -> LONGBINARY BLOB
//   integer, Currency, DateTime, Bit -> as written
//   AUTOINCREMENT -> INTEGER PRIMARY KEY AUTOINCREMENT

// The declared SQLite type of a Jet column type, and its full declaration with
// the collation.
QString DataColumnType(const QString& jetType);
QString DataColumnDefinition(const QString& jetType);

// The column data type of a declared SQLite type, for the classification of
// existing columns.
TColumnDataType ClassifyDeclaredType(const QString& declaredType);

// Whether two declared types are the same (blanks and letter case aside).
bool SameDeclaredType(const QString& a, const QString& b);

// Makes an integer column of a table its auto-numbered primary key, keeping
// every row and value (a table copied from a Jet file loses its AutoNumber
// key). False when the column is missing, not an integer, already the key, or
// holds nulls or repeated values. Throws EDatabaseError.
bool PromoteKeyColumn(TConnection& connection, const QString& table, const QString& column);

// How a table, column or index name is written in a Jet statement so that the
// engine reads it whole: bare when it is a plain name (a letter or "_", then
// letters, digits and "_"), else in brackets ("[Order Details]").
QString JetName(const QString& name);

// What keeps a name from being held the same way from one start to the next.
enum class TNameFault {
    None,
    Empty,      // no name at all
    OuterBlank, // blanks before or after it (Jet drops them, SQLite keeps them)
    Bracket,    // "[" or "]", which no bracketed name can hold
    Control,    // a control character (line break, tab...)
    Reserved,   // "sqlite_...", kept by the engine for itself
};
TNameFault CheckObjectName(const QString& name);

// The index of a table that a Jet index name stands for. Jet keeps index names
// per table, SQLite per file: an index whose name is taken in the file by
// another object is made under that name followed by "~" and a number
// ("T_A_B~2"). Empty when the table has no such index.
QString IndexOfTable(TConnection& connection, const QString& table, const QString& jetIndex);
// Whether an index name of the file stands for a Jet index name: the name
// itself or the name followed by "~" and a number (letter case ignored).
bool IsIndexNameFor(const QString& fileName, const QString& jetIndex);

// Whether a table has a unique index on that one column (letter case ignored),
// under any name; the index's name, or empty.
QString UniqueIndexOn(TConnection& connection, const QString& table, const QString& column);

// Gives a table back its auto-numbered key ID when the column ID is there but
// is not the key (an earlier run rebuilt it as a plain column). Done only when
// every value is a whole number, written as such and present once, so that no
// value changes; true when done. Throws EDatabaseError.
bool RestoreKeyColumn(TConnection& connection, const QString& table);

// Whether a statement is DDL that this unit carries out.
bool IsJetDDL(const QString& jet);

// What a DDL statement did.
enum class TSchemaEffect {
    None,    // nothing to do: the schema already was as asked
    Changed, // the schema was changed
};

// What a DDL statement did beyond its effect, for the caller's report.
struct TSchemaDetails {
    bool CaseRenamed = false; // ADD COLUMN renamed a column in letter case only
    bool Retyped = false;     // a column's stored type changed (the table was rebuilt)
    bool KeyRenamed = false;  // DROP COLUMN renamed the table's integer key to ID
    qint64 Unconverted = 0;   // values kept as they were: they do not convert
};

// Runs one Jet DDL statement:
//  - CREATE TABLE with an AUTOINCREMENT key and a PRIMARY KEY clause;
//  - ALTER TABLE t ADD COLUMN (a column that exists under another letter case
//    is renamed to the case asked, keeping its data);
//  - ALTER TABLE t ALTER COLUMN: nothing when the stored type already is the
//    target type, else the table is rebuilt with the new type, every row kept
//    and every value converted as Jet converts it (JETRETYPE); a value that
//    does not convert is kept as it was, and counted;
//  - ALTER TABLE t DROP COLUMN (a table's integer key is renamed to ID
//    instead, so that the table keeps its key and rows);
//  - DROP TABLE of a table or a stored view;
//  - CREATE [UNIQUE] INDEX (under a free name, see IndexOfTable) and
//    DROP INDEX i ON t (only ever an index of t).
// The caller brackets statements in transactions. Throws EDatabaseError.
TSchemaEffect ExecuteJetDDL(TConnection& connection, const QString& jet,
                            TSchemaDetails* details = nullptr);
