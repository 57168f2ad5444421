#pragma once

// Connections to the databases (TConnection), transactions and savepoints
// (TWriteScope) and queries written in Jet SQL (TQuery). A connection reaches
// its engine through the engine interface (UEngine.h); single statements in
// the engine's own SQL run through TStatement (UStatement.h). Every engine
// error is raised as EDatabaseError carrying the engine's message.

#include "UEngine.h"
#include "UJetSql.h"
#include "UStatement.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class TConnection {
public:
    using THook = std::function<void(const QString& dataSource)>;

    TConnection();
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // Settings taken while the connection is closed.
    void SetDataSource(const QString& path);
    const QString& DataSource() const { return m_dataSource; }
    // Exclusive: the file is held by this program alone until the connection
    // closes; a second program gets an error when it opens the file.
    void SetExclusive(bool exclusive) { m_exclusive = exclusive; }
    bool Exclusive() const { return m_exclusive; }
    // Read-only connections never write the file.
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool ReadOnly() const { return m_readOnly; }

    // Hooks run before every open and after every close with the data source;
    // by default they restore and hide the file's header. An error raised by
    // the open hook makes the open fail.
    void SetBeforeOpenHook(THook hook) { m_beforeOpen = std::move(hook); }
    void SetAfterCloseHook(THook hook) { m_afterClose = std::move(hook); }

    // Opens the file, which must exist and be an SQLite database (a Jet file
    // is read through OpenResourceDatabase, UJetImport.h, and refused here
    // for writing). A writable connection refuses a file that cannot be written (the file or its
    // folder read-only), and rebuilds once the text indexes of a file written by an earlier
    // version, whose order the other SQLite programs did not share. Throws EDatabaseError.
    void Open();
    // Opens a private database in memory instead of the data source, which
    // only names it in messages; it goes when the connection closes.
    void OpenInMemory();
    // Opens a private database in memory that fill makes from the data
    // source (a file of another format, only read): the file is held and the
    // hooks run around it as for Open. Throws EDatabaseError.
    void OpenCopy(const std::function<void(TConnection&)>& fill);
    void Close();
    bool Connected() const { return m_open; }

    // Names of the user tables (and, when asked, the stored views), system
    // tables excluded, in the order the engine lists them.
    QStringList GetTableNames(bool includeViews = false) const;
    QStringList GetFieldNames(const QString& table) const;
    QList<TColumnInfo> GetColumns(const QString& table) const;

    // The classes of the columns of the open database, as the dialect layer
    // needs them (TranslateJetSql), read again when the schema changes; null
    // while closed. version receives the schema version they belong to.
    const TColumnClasses* ColumnClasses(int* version = nullptr) const;

    // Runs a Jet statement that returns no rows; the number of rows changed.
    int Execute(const QString& jetSql, const QVariantHash& params = {});

    // The engine connection of the open database, for statements
    // (TStatement); null while closed.
    std::shared_ptr<TEngineConnection> Engine() const { return m_engine; }

    // Listeners told just before the connection closes: whoever keeps
    // statements prepared on it lets them go there (a statement kept past the
    // close holds the closed database's resources until it goes). An
    // exception from a listener does not stop the close.
    int AddCloseListener(std::function<void()> listener);
    void RemoveCloseListener(int id);

    // Logs a database error and raises it.
    [[noreturn]] static void Fail(const QString& message);
    // The same for a failure shown to the user: the engine's usual English
    // texts (a missing table or column, a duplicate in a unique column) are
    // given in French.
    [[noreturn]] static void FailForUser(const QString& engineText);
    static QString UserEngineMessage(const QString& engineText);

private:
    void EnsureOpen() const;
    // What every open checks first: a data source that names an existing
    // file no connection of this program holds; runs the open hook.
    void CheckBeforeOpen();

    std::shared_ptr<TEngineConnection> m_engine;
    QString m_dataSource;
    QString m_fileKey;
    bool m_exclusive = true;
    bool m_readOnly = false;
    bool m_open = false;
    bool m_fromFile = false; // opened from the data source, not in memory
    THook m_beforeOpen;
    THook m_afterClose;
    int m_nextCloseListener = 1;
    QList<QPair<int, std::function<void()>>> m_closeListeners;
    mutable TColumnClasses m_columnClasses;
    mutable int m_columnClassesVersion = -1;
};

// The class of a column as SQLite's affinity rules read its declared type.
TColumnClass ColumnClassOfType(const QString& declared);

// The marker (SQLite's application id) of a data database whose text indexes
// are in SQLite's own NOCASE order.
inline constexpr int kDataDatabaseId = 0x4F52564C;

// Checks that a Jet statement, once translated, only reads (every statement of
// the text, when it holds several); else raises EDatabaseError with a clear
// message. Views, reports, statistics and lists run author SQL through it, so
// that a stored query can never change the database.
void CheckReadOnlyStatement(TConnection& connection, const QString& jetSql);

// One write, all or nothing: a transaction of its own, or a savepoint when the
// connection already holds a transaction (so a failure undoes this write only,
// and the caller's transaction goes on). Committed by Commit; when the scope
// ends without it, what was done is undone, or, for a scope made with
// TUncommitted::Keep (a long run whose parts each have their own scope),
// kept as it is.
class TWriteScope {
public:
    enum class TUncommitted { Undo, Keep };

    explicit TWriteScope(TConnection& connection, TUncommitted uncommitted = TUncommitted::Undo);
    ~TWriteScope();
    TWriteScope(const TWriteScope&) = delete;
    TWriteScope& operator=(const TWriteScope&) = delete;
    void Commit();
    // Whether this scope opened a savepoint inside a transaction.
    bool Savepoint() const { return m_savepoint; }

private:
    void Exec(const QString& sql);
    std::shared_ptr<TEngineConnection> m_engine;
    TUncommitted m_uncommitted;
    bool m_savepoint = false;
    bool m_done = false;
};

// A query on a connection: Jet SQL set as lines, named parameters written
// ":NAME" and set by name, rows read forward.
class TQuery {
public:
    explicit TQuery(TConnection& connection);
    ~TQuery();

    TConnection& Connection() const { return *m_connection; }
    void SetConnection(TConnection& connection);

    // The statement as lines joined by line breaks.
    void SetSQL(const QStringList& lines);
    void SetSQL(const QString& text);
    const QString& SQL() const { return m_sql; }

    // Sets a parameter by name (without the colon, letter case ignored); a
    // parameter never set is null.
    void SetParam(const QString& name, const QVariant& value);
    void ClearParams() { m_params.clear(); }

    void Open();
    void Close();
    bool Active() const { return m_active; }
    // Runs a statement that returns no rows; the number of rows changed.
    int ExecSQL();

    bool Eof() const { return m_eof; }
    void Next();
    // Number of rows the statement returns (counted by the engine).
    int RecordCount();

    int FieldCount() const { return int(m_names.size()); }
    QString FieldName(int index) const { return m_names.value(index); }
    int FieldIndex(const QString& name) const; // -1 when there is no such column

    // Column values of the current row, by name or position (0 is the first).
    // A missing column raises EDatabaseError.
    QVariant Value(const QString& name) const;
    QVariant Value(int index) const;
    bool IsNull(const QString& name) const { return Value(name).isNull(); }
    bool IsNull(int index) const { return Value(index).isNull(); }
    QString AsString(const QString& name) const { return ToString(Value(name)); }
    QString AsString(int index) const { return ToString(Value(index)); }
    qint64 AsInteger(const QString& name) const { return ToInteger(Value(name)); }
    qint64 AsInteger(int index) const { return ToInteger(Value(index)); }
    bool AsBoolean(const QString& name) const { return ToBoolean(Value(name)); }
    bool AsBoolean(int index) const { return ToBoolean(Value(index)); }
    QDateTime AsDateTime(const QString& name) const { return ToDateTime(Value(name)); }
    QDateTime AsDateTime(int index) const { return ToDateTime(Value(index)); }

    // Conversions of stored values as the accessors above make them: null is
    // empty text, 0, false or an invalid date; a text that is no number or no
    // date raises EDatabaseError.
    static QString ToString(const QVariant& v);
    static qint64 ToInteger(const QVariant& v);
    static bool ToBoolean(const QVariant& v);
    static QDateTime ToDateTime(const QVariant& v);

private:
    TStatement Prepare(const TJetStatement& statement) const;
    // The statement translated for SQLite, kept until the text changes.
    const TJetStatement& Translated();
    void Fetch();

    TConnection* m_connection;
    QString m_sql;
    std::optional<TJetStatement> m_translated;
    int m_translatedVersion = -1; // the schema version the translation knew
    QVariantHash m_params;        // upper-cased name -> value
    std::optional<TStatement> m_query;
    QStringList m_names;
    QList<QVariant> m_values;
    bool m_active = false;
    bool m_eof = true;
    int m_recordCount = -1;
};

// Creates an empty database file; the path must not exist yet. The file is
// built under a temporary name and renamed, so a failure leaves nothing behind.
// Throws EDatabaseError.
void CreateDataDatabase(const QString& path);
