#pragma once

// The engine interface: everything the runtime asks of a database engine.
// A TEngineConnection is one open database, a TEngineStatement one prepared
// statement on it. Nothing above this interface knows which engine it speaks
// to; SQLite is the one engine today (USqliteEngine.cpp, which also installs
// the Jet dialect's functions and collation on its connections).
//
// The rest of the runtime does not use this interface directly: connections
// are TConnection (UDatabase.h), statements are run through TStatement
// (UStatement.h), transactions and savepoints are opened by TWriteScope
// (UDatabase.h).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

// A column of a table as the engine declares it.
struct TColumnInfo {
    QString Name;
    QString DeclaredType; // as written in CREATE TABLE, e.g. "varchar(255)"
    bool NotNull = false;
    bool PrimaryKey = false;
};

// The type of a value as the engine holds it.
enum class TEngineType { Null, Integer, Real, Text, Blob };

// What went wrong, as far as callers act on it.
enum class TEngineFailure {
    None,
    Busy,  // another program holds the file
    Other, // anything else: the engine's message tells
};

// How a database is opened.
struct TEngineOpenOptions {
    bool ReadOnly = false;
    bool Create = false; // create the file when it does not exist
    bool Memory = false; // a private database in memory, the path unused
    // The file is held by this connection alone until it closes: a writer
    // keeps others out entirely, a reader keeps writers out. The open also
    // proves that the file is a database.
    bool Exclusive = false;
};

class TEngineStatement {
public:
    virtual ~TEngineStatement() = default;

    enum class TStep { Row, Done, Error };
    // Runs to the next row. On Error the connection's error tells why.
    virtual TStep Step() = 0;
    // Back to before the first row; the bindings stay.
    virtual void Reset() = 0;
    virtual void ClearBindings() = 0;

    // Parameters count from 1. False when the engine refused the value.
    virtual int ParameterCount() const = 0;
    virtual bool BindNull(int index) = 0;
    virtual bool BindInteger(int index, qint64 value) = 0;
    virtual bool BindReal(int index, double value) = 0;
    virtual bool BindText(int index, const QString& value) = 0;
    virtual bool BindBlob(int index, const QByteArray& value) = 0; // empty stays a blob

    // Columns count from 0; values are those of the current row.
    virtual int ColumnCount() const = 0;
    virtual QString ColumnName(int column) const = 0;
    virtual QString ColumnDeclaredType(int column) const = 0; // empty for an expression
    virtual TEngineType ColumnType(int column) const = 0;
    virtual qint64 ColumnInteger(int column) const = 0;
    virtual double ColumnReal(int column) const = 0;
    virtual QString ColumnText(int column) const = 0;
    virtual QByteArray ColumnBlob(int column) const = 0;

    // Whether running the statement leaves the database unchanged.
    virtual bool ReadOnly() const = 0;
    // Whether the statement explains another instead of running it.
    virtual bool Explains() const = 0;
    // The statement's text.
    virtual QString Sql() const = 0;
};

class TEngineConnection {
public:
    virtual ~TEngineConnection() = default;

    // Prepares the first statement of sql. When rest is given, it receives
    // the position in sql where the next statement starts (sql.size() at the
    // end). Null with no error when sql holds no statement (blanks,
    // comments); null with an error (see Failure) when the engine refused it.
    virtual std::unique_ptr<TEngineStatement> Prepare(const QString& sql,
                                                      qsizetype* rest = nullptr) = 0;
    // Runs one or more statements that return no rows; false on error.
    virtual bool Execute(const QString& sql) = 0;

    // Rows changed by the last statement that changed rows.
    virtual qint64 Changes() const = 0;
    virtual qint64 LastInsertId() const = 0;
    // The last error of this connection.
    virtual TEngineFailure Failure() const = 0;
    virtual QString ErrorMessage() const = 0;

    // Whether a transaction is open.
    virtual bool InTransaction() const = 0;
    // Whether the open database cannot be written (the file read-only).
    virtual bool FileReadOnly() const = 0;

    // The catalogue: user tables (and stored views) in the order the engine
    // keeps them, system tables left out; the columns of one table; the
    // declared types of the columns of every table and view; a number that
    // changes whenever the schema does.
    virtual QStringList TableNames(bool includeViews) = 0;
    virtual QList<TColumnInfo> Columns(const QString& table) = 0;
    virtual QList<TColumnInfo> AllColumns() = 0;
    virtual int SchemaVersion() = 0;

    // Installs the Jet dialect's functions and text comparison on this
    // connection; false when the engine refused.
    virtual bool InstallDialect() = 0;
    // Puts the text indexes of a data database in the engine's own
    // letter-case order once and marks the file as done; later calls find the
    // mark and do nothing. False with the error in message on failure.
    virtual bool RepairTextIndexes(int marker, QString* message) = 0;
    // Marks a new data database as one whose text indexes are in order.
    virtual bool MarkDataDatabase(int marker) = 0;
    // Whether the database passes the engine's quick check of its structure.
    virtual bool QuickCheck() = 0;
    // Closes the database: statements still held by their owners are
    // finalized (they step to an error and read nothing) and the file is
    // let go at once. Every call after it fails.
    virtual void Close() = 0;
    // Writes a consistent copy of the whole database to a new file while the
    // connection stays open; false with the error in message on failure.
    virtual bool BackupTo(const QString& path, QString* message) = 0;
};

// Opens a database with the one engine there is. On failure returns null and
// puts the engine's message in message (and what failed in failure).
std::shared_ptr<TEngineConnection> OpenEngineConnection(const QString& path,
                                                        const TEngineOpenOptions& options,
                                                        QString* message,
                                                        TEngineFailure* failure = nullptr);
