// The SQLite implementation of the engine interface (UEngine.h): the only
// place, with the Jet dialect's registration, that speaks to SQLite itself.

#include "UEngine.h"

#include "ULog.h"
#include "UWorkTick.h"
#include "jet/JetRegistry.h"

#include <sqlite3.h>
#include <utility>

namespace {

// Engine instructions between two calls of the progress handler: often
// enough for a tick every 100 ms, rare enough to cost nothing measurable.
constexpr int kTickInstructions = 4000;

// Progress handler called by SQLite every kTickInstructions virtual-machine steps of a running
// statement; the void* is the null user data given at registration. Returning 0 is what keeps
// SQLite from interrupting the statement.
int TickDuringStatement(void*) {
    WorkTick();
    return 0;
}

// Takes the byte count SQLite reports instead of stopping at a NUL, so a text holding a NUL
// character is read whole.
QString Utf8(const unsigned char* text, int bytes) {
    return QString::fromUtf8(reinterpret_cast<const char*>(text), bytes);
}

// A null pointer, as sqlite3_column_decltype gives for an expression column, becomes a null
// QString.
QString Utf8(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

class TSqliteStatement;

// The statements alive on a connection, finalized when it closes: a statement
// kept by its owner past the close then steps to an error and reads nothing.
struct TLiveStatements {
    // Raw pointers, not owned: each statement adds itself on construction and removes itself on
    // destruction. The list sits behind a shared_ptr so that it outlives the connection when a
    // statement does.
    QList<TSqliteStatement*> Statements;
};

class TSqliteStatement final : public TEngineStatement {
public:
    // Registers at once, so that a Close from here on finalizes this statement.
    TSqliteStatement(sqlite3_stmt* stmt, std::shared_ptr<TLiveStatements> live)
        : m_stmt(stmt), m_live(std::move(live)) {
        m_live->Statements.append(this);
    }
    // After a Close, m_stmt is already null and sqlite3_finalize on null is a no-op, so the handle
    // is never finalized twice.
    ~TSqliteStatement() override {
        m_live->Statements.removeOne(this);
        sqlite3_finalize(m_stmt);
    }
    // A copy would share the handle and finalize it a second time.
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;

    // Called only by the connection's Close; nulling the handle is what makes the destructor's
    // finalize harmless afterwards.
    void Finalize() {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }

    // Every code other than ROW and DONE, busy and locked included, becomes Error; the caller
    // reads the reason from the connection.
    TStep Step() override {
        switch (sqlite3_step(m_stmt)) {
        case SQLITE_ROW:
            return TStep::Row;
        case SQLITE_DONE:
            return TStep::Done;
        default:
            return TStep::Error;
        }
    }
    void Reset() override { sqlite3_reset(m_stmt); }
    // The guard covers a statement already finalized by Close.
    void ClearBindings() override {
        if (m_stmt)
            sqlite3_clear_bindings(m_stmt);
    }

    int ParameterCount() const override { return sqlite3_bind_parameter_count(m_stmt); }
    // Binds are 1-based and succeed only on SQLITE_OK; an index past ParameterCount gives
    // SQLITE_RANGE and false.
    bool BindNull(int index) override { return sqlite3_bind_null(m_stmt, index) == SQLITE_OK; }
    bool BindInteger(int index, qint64 value) override {
        return sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK;
    }
    bool BindReal(int index, double value) override {
        return sqlite3_bind_double(m_stmt, index, value) == SQLITE_OK;
    }
    // The length passed is the UTF-8 byte count, not the QString size, and SQLITE_TRANSIENT makes
    // SQLite copy the bytes, since the local array dies on return.
    bool BindText(int index, const QString& value) override {
        const QByteArray text = value.toUtf8();
        return sqlite3_bind_text64(m_stmt, index, text.constData(), sqlite3_uint64(text.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
    }
    // sqlite3_bind_blob64 with a null data pointer binds SQL NULL, so an empty array goes through
    // zeroblob(0) to stay distinct from null.
    bool BindBlob(int index, const QByteArray& value) override {
        if (value.isEmpty()) // a blob of no bytes, not null
            return sqlite3_bind_zeroblob(m_stmt, index, 0) == SQLITE_OK;
        return sqlite3_bind_blob64(m_stmt, index, value.constData(), sqlite3_uint64(value.size()),
                                   SQLITE_TRANSIENT) == SQLITE_OK;
    }

    // Zero for a statement that returns no rows, such as an UPDATE.
    int ColumnCount() const override { return sqlite3_column_count(m_stmt); }
    QString ColumnName(int column) const override {
        return Utf8(sqlite3_column_name(m_stmt, column));
    }
    // The type written in the table's declaration; an expression column has none and gives a null
    // QString.
    QString ColumnDeclaredType(int column) const override {
        return Utf8(sqlite3_column_decltype(m_stmt, column));
    }
    // The storage class of the value in the current row, not of the column's declaration; it means
    // something only after Step returned Row. SQLITE_NULL falls to the default.
    TEngineType ColumnType(int column) const override {
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_INTEGER:
            return TEngineType::Integer;
        case SQLITE_FLOAT:
            return TEngineType::Real;
        case SQLITE_TEXT:
            return TEngineType::Text;
        case SQLITE_BLOB:
            return TEngineType::Blob;
        default:
            return TEngineType::Null;
        }
    }
    qint64 ColumnInteger(int column) const override { return sqlite3_column_int64(m_stmt, column); }
    double ColumnReal(int column) const override { return sqlite3_column_double(m_stmt, column); }
    // The text pointer is fetched before the byte count, so the count is the UTF-8 length of that
    // text; a NULL value gives a null QString.
    QString ColumnText(int column) const override {
        const unsigned char* text = sqlite3_column_text(m_stmt, column);
        return text ? Utf8(text, sqlite3_column_bytes(m_stmt, column)) : QString();
    }
    // For a NULL or empty blob the pointer is null and the count 0, which gives an empty array.
    QByteArray ColumnBlob(int column) const override {
        const void* data = sqlite3_column_blob(m_stmt, column);
        return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(m_stmt, column));
    }

    bool ReadOnly() const override { return sqlite3_stmt_readonly(m_stmt) != 0; }
    // True for an EXPLAIN or EXPLAIN QUERY PLAN statement.
    bool Explains() const override { return sqlite3_stmt_isexplain(m_stmt) != 0; }
    QString Sql() const override { return Utf8(sqlite3_sql(m_stmt)); }

private:
    // Null once the connection's Close has finalized it.
    sqlite3_stmt* m_stmt;
    std::shared_ptr<TLiveStatements> m_live;
};

// Owns one sqlite3 handle; every method checks m_db, which Close nulls, so a closed connection
// answers with failures or zeros instead of reaching SQLite.
class TSqliteConnection final : public TEngineConnection {
public:
    explicit TSqliteConnection(sqlite3* db) : m_db(db) {}
    ~TSqliteConnection() override { Close(); }

    // Every live statement is finalized first, so sqlite3_close_v2 finds none pending and closes
    // at once instead of leaving a zombie connection; the statements stay in the list until their
    // owners destroy them.
    void Close() override {
        if (!m_db)
            return;
        const QList<TSqliteStatement*> statements = m_live->Statements;
        for (TSqliteStatement* statement : statements)
            statement->Finalize();
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    TSqliteConnection(const TSqliteConnection&) = delete;
    TSqliteConnection& operator=(const TSqliteConnection&) = delete;

    // Compiles only the first statement of sql. rest receives how many QString characters SQLite
    // read, found by decoding the bytes before tail: for "SELECT 'é'; X" the tail lies 12 bytes
    // in, after the semicolon, and rest is 11 because é takes two bytes.
    std::unique_ptr<TEngineStatement> Prepare(const QString& sql, qsizetype* rest) override {
        // Cleared first so that a failure of an earlier call does not show through Failure for
        // this one.
        m_failure = TEngineFailure::None;
        if (!m_db) {
            m_failure = TEngineFailure::Other;
            return nullptr;
        }
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, &tail);
        if (rest)
            *rest = tail ? QString::fromUtf8(text.constData(), tail - text.constData()).size()
                         : sql.size();
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            Failed(rc);
            return nullptr;
        }
        // Text of only blanks, comments or semicolons compiles to no statement without error: null
        // returned with m_failure left None, which callers use to tell empty text from refused
        // text.
        if (!stmt)
            return nullptr;
        return std::make_unique<TSqliteStatement>(stmt, m_live);
    }

    // sqlite3_exec runs every statement in the text in turn and stops at the first error.
    bool Execute(const QString& sql) override {
        if (!m_db)
            return false;
        const QByteArray text = sql.toUtf8();
        const int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            Failed(rc);
            return false;
        }
        return true;
    }

    qint64 Changes() const override { return m_db ? sqlite3_changes64(m_db) : 0; }
    qint64 LastInsertId() const override { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }
    // The low byte strips the extended code that is enabled at open; SQLITE_BUSY_SNAPSHOT, 517,
    // masks to 5, SQLITE_BUSY. Only when the connection's last call succeeded does the class
    // Prepare recorded decide.
    TEngineFailure Failure() const override {
        if (!m_db)
            return TEngineFailure::Other;
        const int rc = sqlite3_errcode(m_db) & 0xFF;
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            return TEngineFailure::Busy;
        if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
            return TEngineFailure::Other;
        return m_failure;
    }
    QString ErrorMessage() const override {
        return m_db ? Utf8(sqlite3_errmsg(m_db)) : QStringLiteral("the database is closed");
    }

    // Autocommit is off exactly while a BEGIN is open.
    bool InTransaction() const override { return m_db && sqlite3_get_autocommit(m_db) == 0; }
    // sqlite3_db_readonly gives 1, 0, or -1 for no such database, so only 1 counts.
    bool FileReadOnly() const override { return m_db && sqlite3_db_readonly(m_db, "main") == 1; }

    // The underscore is escaped because LIKE would otherwise let it match any character; names
    // follow the rowid order of the schema table. A failed read returns an empty list.
    QStringList TableNames(bool includeViews) override {
        QStringList names;
        Rows(includeViews ? "SELECT name FROM sqlite_master WHERE type IN ('table','view') "
                            "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"
                          : "SELECT name FROM sqlite_master WHERE type='table' "
                            "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid",
             {}, [&](sqlite3_stmt* s) { names.append(Text(s, 0)); });
        return names;
    }

    QList<TColumnInfo> Columns(const QString& table) override {
        QList<TColumnInfo> columns;
        Rows("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)", table,
             [&](sqlite3_stmt* s) {
                 columns.append({Text(s, 0), Text(s, 1), sqlite3_column_int(s, 2) != 0,
                                 sqlite3_column_int(s, 3) != 0});
             });
        return columns;
    }

    // Names and declared types of every column of every table and view, without the table, so one
    // name may come several times.
    QList<TColumnInfo> AllColumns() override {
        QList<TColumnInfo> columns;
        Rows("SELECT p.name, p.type FROM sqlite_master m, pragma_table_info(m.name) p "
             "WHERE m.type IN ('table','view') AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
             {}, [&](sqlite3_stmt* s) {
                 columns.append({Text(s, 0), Text(s, 1)});
             });
        return columns;
    }

    int SchemaVersion() override {
        int version = -1;
        Rows("PRAGMA schema_version", {},
             [&](sqlite3_stmt* s) { version = sqlite3_column_int(s, 0); });
        return version;
    }

    bool InstallDialect() override {
        if (!m_db)
            return false;
        // A double-quoted name is always a name: SQLite would otherwise take a
        // misspelt column for a text constant.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        return RegisterJetFunctions(m_db);
    }

    // The indexes of a file written by an earlier version were ordered by a
    // NOCASE of the runtime's own; rebuilt once in SQLite's order, the file is
    // marked so that later starts skip this.
    bool RepairTextIndexes(int marker, QString* message) override {
        // An application_id of 0 marks an unmarked file, which gets the marker; a file with
        // another id is rebuilt but keeps its id.
        int id = 0;
        if (!Rows("PRAGMA application_id", {},
                  [&](sqlite3_stmt* s) { id = sqlite3_column_int(s, 0); })) {
            *message = ErrorMessage();
            return false;
        }
        if (id == marker)
            return true;
        // REINDEX NOCASE rebuilds every index using that collation; BEGIN IMMEDIATE takes the
        // write lock first, so the rebuild and the mark commit together or not at all.
        QByteArray steps = "BEGIN IMMEDIATE; REINDEX NOCASE;";
        if (id == 0)
            steps += "PRAGMA application_id=" + QByteArray::number(marker) + ';';
        steps += "COMMIT;";
        if (sqlite3_exec(m_db, steps.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            *message = ErrorMessage();
            // An error after BEGIN leaves the transaction open; it is rolled back so the
            // connection is not left holding the lock.
            if (InTransaction())
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        LogLine(QStringLiteral("database"),
                QStringLiteral("text indexes rebuilt in SQLite's NOCASE order: ") +
                    Utf8(sqlite3_db_filename(m_db, "main")));
        return true;
    }

    bool MarkDataDatabase(int marker) override {
        if (!m_db)
            return false;
        return Execute(QStringLiteral("PRAGMA application_id=%1").arg(marker));
    }

    bool QuickCheck() override {
        QString result;
        return Rows("PRAGMA quick_check", {},
                    [&](sqlite3_stmt* s) {
                        if (result.isEmpty())
                            result = Text(s, 0);
                    }) &&
               result == u"ok";
    }

    // Opens or creates the target file and copies the whole main database in one backup step (-1
    // means every page). The first error met is the one reported; a close error counts only when
    // nothing failed before it.
    bool BackupTo(const QString& path, QString* message) override {
        if (!m_db) {
            *message = ErrorMessage();
            return false;
        }
        sqlite3* copy = nullptr;
        QString error;
        if (sqlite3_open_v2(path.toUtf8().constData(), &copy,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            error = Utf8(sqlite3_errmsg(copy));
        } else if (sqlite3_backup* backup = sqlite3_backup_init(copy, "main", m_db, "main")) {
            const int rc = sqlite3_backup_step(backup, -1);
            // Finish is called whatever the step returned, releasing the backup before the copy
            // closes.
            sqlite3_backup_finish(backup);
            if (rc != SQLITE_DONE)
                error = Utf8(sqlite3_errstr(rc));
        } else {
            error = Utf8(sqlite3_errmsg(copy));
        }
        if (copy && sqlite3_close(copy) != SQLITE_OK && error.isEmpty())
            error = Utf8(sqlite3_errmsg(copy));
        if (!error.isEmpty()) {
            *message = error;
            return false;
        }
        return true;
    }

private:
    static QString Text(sqlite3_stmt* s, int column) {
        const unsigned char* text = sqlite3_column_text(s, column);
        return text ? Utf8(text, sqlite3_column_bytes(s, column)) : QString();
    }

    // Busy and locked both mean another connection holds the file, which callers treat apart from
    // every other failure.
    void Failed(int rc) {
        const int code = rc & 0xFF;
        m_failure = code == SQLITE_BUSY || code == SQLITE_LOCKED ? TEngineFailure::Busy
                                                                 : TEngineFailure::Other;
    }

    // Runs a catalogue statement with at most one text parameter.
    template <typename F> bool Rows(const char* sql, const QString& parameter, F&& row) {
        // Prepares, binds the parameter at index 1 only when the statement has one, and calls row
        // once per row. It returns true only when stepping reached DONE, so an error midway
        // returns false after row has already seen the earlier rows.
        if (!m_db)
            return false;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return false;
        }
        const QByteArray bytes = parameter.toUtf8();
        if (sqlite3_bind_parameter_count(stmt) > 0)
            sqlite3_bind_text64(stmt, 1, bytes.constData(), sqlite3_uint64(bytes.size()),
                                SQLITE_TRANSIENT, SQLITE_UTF8);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            row(stmt);
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE;
    }

    sqlite3* m_db;
    // Created with each connection and shared with each of its statements.
    std::shared_ptr<TLiveStatements> m_live = std::make_shared<TLiveStatements>();
    TEngineFailure m_failure = TEngineFailure::None;
};

} // namespace

std::shared_ptr<TEngineConnection> OpenEngineConnection(const QString& path,
                                                        const TEngineOpenOptions& options,
                                                        QString* message, TEngineFailure* failure) {
    // A handle, which sqlite3_open_v2 usually gives even when opening fails, yields the fuller
    // message; without one, the message comes from the code. sqlite3_close_v2 on null is a no-op.
    auto fail = [&](sqlite3* db, int rc) -> std::shared_ptr<TEngineConnection> {
        if (message)
            *message = db ? Utf8(sqlite3_errmsg(db)) : Utf8(sqlite3_errstr(rc));
        if (failure)
            *failure = (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED
                           ? TEngineFailure::Busy
                           : TEngineFailure::Other;
        sqlite3_close_v2(db);
        return nullptr;
    };
    // Create or Memory override ReadOnly, so an in-memory database is always writable.
    int flags = options.ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (options.Create || options.Memory)
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // Multi-thread mode: SQLite takes no mutex on this connection, so it must not be used from two
    // threads at once.
    flags |= SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    // ":memory:" opens a private in-memory database; path is then ignored.
    const QByteArray file = options.Memory ? QByteArray(":memory:") : path.toUtf8();
    int rc = sqlite3_open_v2(file.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK)
        return fail(db, rc);
    // Extended codes are on, and each classification of failures here masks them back to their low
    // byte.
    sqlite3_extended_result_codes(db, 1);
    // Fail at once when another program holds the file instead of waiting.
    sqlite3_busy_timeout(db, 0);
    // A long statement (a sort of every row) lets the user interface keep
    // its windows drawn; the statement always goes on.
    sqlite3_progress_handler(db, kTickInstructions, &TickDuringStatement, nullptr);
    // Opening does not read the file; a file that is no database fails here with SQLITE_NOTADB.
    // Without Exclusive only the SELECT runs, as that proof.
    if (!options.Memory) {
        // Take the file: in exclusive locking mode SQLite keeps the locks it
        // gets, an exclusive one for a writer, a shared one (which keeps
        // writers out) for a reader. The first read also proves that the file
        // is a database.
        QByteArray steps;
        if (options.Exclusive)
            steps += "PRAGMA locking_mode=EXCLUSIVE;";
        if (options.Exclusive && !options.ReadOnly)
            steps += "BEGIN EXCLUSIVE; COMMIT;";
        steps += "SELECT count(*) FROM sqlite_master;";
        rc = sqlite3_exec(db, steps.constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            // A failing COMMIT leaves the BEGIN EXCLUSIVE open; it is rolled back before the
            // handle closes.
            if (sqlite3_get_autocommit(db) == 0)
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return fail(db, sqlite3_extended_errcode(db));
        }
    }
    return std::make_shared<TSqliteConnection>(db);
}
