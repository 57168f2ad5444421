// Internal to the ADODB objects: the classes and conversions the recordset, the
// connection and the command share.
#pragma once

#include "UAutomation.h"
#include "UControlField.h"
#include "UDatabase.h"
#include "UJetSql.h"

#include <QStringList>
#include <QVariant>
#include <memory>
#include <sqlite3.h>
#include <utility>

namespace adodetail {

// The ADO cursor type numbers; a recordset starts as adOpenForwardOnly until a script sets
// CursorType.
enum TCursorType { adOpenForwardOnly = 0, adOpenKeyset = 1, adOpenDynamic = 2, adOpenStatic = 3 };
enum TCommandType { adCmdText = 1, adCmdTable = 2, adCmdTableDirect = 512 };

// ---- writes ----

struct TPendingWrite {
    // One write statement and its named parameters, kept in a connection's pending lists until the
    // outermost CommitTrans passes it to RunWrites.
    QString Sql;
    QVariantHash Params;
};

// The data connection as the script objects reach it.
TConnection& DataConnection(const TAutomationContext& context);
// Runs the statements in list order; its result is what TAdoConnection::Write returns when no
// transaction is open.
int RunWrites(TConnection& connection, const QList<TPendingWrite>& writes);

// ---- reading ----

TValueKind KindOfDeclared(const char* declared);
// The ADO type number of a column.
int AdoType(TValueKind kind, const QVariant& sample);
TScriptValue ScriptValue(const QVariant& v, TValueKind kind);
// A value as text, the way the runtime shows Jet values.
QString FieldText(const TScriptValue& value);
// Binds one value at a 1-based SQLite parameter index, the way BindAll passes it.
void Bind(sqlite3_stmt* stmt, int index, const QVariant& value);

// The rows of one SELECT, read as the script moves through them. The
// statement is finalized when the recordset closes or the data connection
// closes, whichever comes first.
class TRowReader {
public:
    // The Jet text is translated once, in the initializer. m_state must exist before Prepare,
    // because Prepare stores the statement in it. If Prepare fails, no close listener has been
    // registered yet.
    TRowReader(TConnection& connection, const QString& jetSql, const QVariantHash& params)
        : m_connection(&connection),
          m_statement(TranslateJetSql(jetSql, nullptr, SourceOf(connection, params))),
          m_params(params) {
        m_state = std::make_shared<TState>();
        Prepare();
        // The listener holds only a weak pointer, so it never keeps the state alive; once the
        // reader is gone, lock() yields null and the listener does nothing.
        std::weak_ptr<TState> state = m_state;
        m_listener = connection.AddCloseListener([state] {
            if (auto s = state.lock()) {
                // Clearing Stmt makes later Next or Rewind calls fail with msgNoDataConnection,
                // and the destructor's finalize then gets null, which SQLite ignores.
                sqlite3_finalize(std::exchange(s->Stmt, nullptr));
                s->ConnectionClosed = true;
            }
        });
    }
    // ConnectionClosed records that the close listener has already run, so the listener is removed
    // only while the connection is still open.
    ~TRowReader() {
        sqlite3_finalize(std::exchange(m_state->Stmt, nullptr));
        if (!m_state->ConnectionClosed)
            m_connection->RemoveCloseListener(m_listener);
    }
    // A crosstab reads its columns through the connection, with these parameters.
    static TJetSource SourceOf(TConnection& connection, const QVariantHash& params) {
        TJetSource source;
        source.Db = connection.NativeHandle();
        source.Parameter = [params](const QString& name) { return params.value(name.toUpper()); };
        return source;
    }
    TRowReader(const TRowReader&) = delete;
    TRowReader& operator=(const TRowReader&) = delete;

    // True only when Prepare found result columns on a read-only statement.
    bool ReturnsRows() const { return !m_names.isEmpty(); }
    const QStringList& Names() const { return m_names; }
    const QList<TValueKind>& Kinds() const { return m_kinds; }

    // The next row, false at the end.
    bool Next(QVariantList& row) {
        // Stmt() fails once the connection has closed. At SQLITE_DONE the row is left as it was;
        // any other step result except SQLITE_ROW fails with SQLite's message.
        sqlite3_stmt* stmt = Stmt();
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            return false;
        if (rc != SQLITE_ROW)
            TConnection::Fail(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt))));
        row.clear();
        for (int i = 0; i < m_names.size(); ++i) {
            // Each value is converted by its storage type in this row, not by the declared type,
            // so one column can give different QVariant types from row to row.
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_NULL:
                row.append(QVariant());
                break;
            case SQLITE_INTEGER:
                row.append(QVariant(qint64(sqlite3_column_int64(stmt, i))));
                break;
            case SQLITE_FLOAT:
                row.append(QVariant(sqlite3_column_double(stmt, i)));
                break;
            case SQLITE_BLOB:
                row.append(
                    QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                        sqlite3_column_bytes(stmt, i))));
                break;
            // Covers SQLITE_TEXT; the byte count is read after the text, so the UTF-8 length
            // matches it.
            default:
                row.append(QVariant(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                      sqlite3_column_bytes(stmt, i))));
                break;
            }
        }
        return true;
    }
    // Starts again from the first row.
    void Rewind() { sqlite3_reset(Stmt()); }
    // Counts on a separate statement over the same database by wrapping the query: "SELECT a FROM
    // t" becomes "SELECT COUNT(*) FROM (SELECT a FROM t)". The same parameters are bound, and the
    // rows already read are not touched.
    int Count() {
        sqlite3* db = Db();
        const QByteArray sql =
            (QStringLiteral("SELECT COUNT(*) FROM (") + m_statement.Sql + QStringLiteral(")"))
                .toUtf8();
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
            TConnection::Fail(QString::fromUtf8(sqlite3_errmsg(db)));
        BindAll(stmt);
        const int rc = sqlite3_step(stmt);
        const int count = rc == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
        // Finalized before the possible Fail, so the statement is released on both paths.
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW)
            TConnection::Fail(QString::fromUtf8(sqlite3_errmsg(db)));
        return count;
    }

private:
    // Shared with the close listener, which may clear Stmt while the reader still exists.
    struct TState {
        sqlite3_stmt* Stmt = nullptr;
        bool ConnectionClosed = false;
    };
    // Fails with msgNoDataConnection when the close listener has run or the connection has no
    // native handle.
    sqlite3* Db() const {
        sqlite3* db = m_state->ConnectionClosed ? nullptr : m_connection->NativeHandle();
        if (!db)
            TAutomationObject::Fail("msgNoDataConnection");
        return db;
    }
    sqlite3_stmt* Stmt() const {
        if (!m_state->Stmt)
            TAutomationObject::Fail("msgNoDataConnection");
        return m_state->Stmt;
    }
    // On a prepare error the partial statement is finalized before Fail. On success the statement
    // goes into m_state before binding, so the destructor finalizes it even if a later step fails.
    void Prepare() {
        sqlite3* db = Db();
        const QByteArray sql = m_statement.Sql.toUtf8();
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(stmt);
            TConnection::Fail(message);
        }
        m_state->Stmt = stmt;
        BindAll(stmt);
        const int columns = sqlite3_column_count(stmt);
        // Only statements that only read may give rows here.
        if (columns > 0 && sqlite3_stmt_readonly(stmt)) {
            for (int i = 0; i < columns; ++i) {
                m_names.append(QString::fromUtf8(sqlite3_column_name(stmt, i)));
                m_kinds.append(KindOfDeclared(sqlite3_column_decltype(stmt, i)));
            }
        }
    }
    // Parameters are bound in the order the translated statement lists them. A name missing from
    // m_params binds an empty QVariant.
    void BindAll(sqlite3_stmt* stmt) const {
        for (int i = 0; i < m_statement.Parameters.size(); ++i)
            Bind(stmt, i + 1, m_params.value(m_statement.Parameters[i].toUpper()));
    }

    // Kept as a pointer because the destructor needs it to remove the close listener.
    TConnection* m_connection;
    TJetStatement m_statement;
    QVariantHash m_params;
    std::shared_ptr<TState> m_state;
    // The id AddCloseListener returned, needed to remove the listener.
    int m_listener = 0;
    QStringList m_names;
    QList<TValueKind> m_kinds;
};

// ---- recordset ----

class TAdoConnection;

// The script's ADODB.Recordset. Rows come from a TRowReader and are kept in m_rows so the script
// can move back as well as forward.
class TAdoRecordset : public TAutomationObject {
public:
    explicit TAdoRecordset(TAutomationContext context)
        : TAutomationObject({"Open", "Close", "MoveFirst", "MoveNext", "MovePrevious", "MoveLast",
                             "Move", "Requery", "GetString"},
                            {"Fields", "EOF", "BOF", "RecordCount", "State", "AbsolutePosition",
                             "ActiveConnection", "CursorType", "LockType", "CursorLocation",
                             "Source"},
                            std::move(context)) {}

    // Runs a statement: rows are read from it; any other statement is run as
    // a write and leaves the recordset closed.
    void OpenSql(const QString& sql, const QVariantHash& params, TAdoConnection* connection);

    bool HasDefaultMember() const override { return true; }
    TDispResult InvokeDefault(unsigned kind, const TScriptArgs& args, TScriptValue* result,
                              QString* failure) override;

    // The current row's value of a column, for the fields.
    TScriptValue FieldValue(int index) const {
        // A row is current only when neither BOF nor EOF is set. m_at indexes the kept rows, not
        // the whole result.
        CheckOpen();
        if (m_bof || m_eof)
            Fail("msgNoCurrentRecord");
        // value() returns an empty QVariant for an out-of-range column or row, so a bad index
        // gives a null-like value rather than a crash.
        return ScriptValue(m_rows.value(m_at).value(index), m_reader->Kinds().value(index));
    }
    QString FieldName(int index) const {
        CheckOpen();
        return m_reader->Names().value(index);
    }
    int FieldType(int index) const {
        CheckOpen();
        // The current row's value serves as the sample. With no current row, m_rows.value(m_at) is
        // an empty list and the sample is an empty QVariant.
        return AdoType(m_reader->Kinds().value(index), m_rows.value(m_at).value(index));
    }
    int FieldCount() const {
        CheckOpen();
        return int(m_reader->Names().size());
    }
    // A number is a 0-based position that must be in range: with 3 fields, key 2 gives 2 and key 3
    // fails. Any other key is matched against the names ignoring case, and the first match wins.
    int FieldIndex(const TScriptValue& key) const {
        CheckOpen();
        if (key.Kind() == TScriptValue::TKind::Number) {
            const int index = key.ToVariant().toInt();
            if (index >= 0 && index < FieldCount())
                return index;
        } else {
            for (int i = 0; i < FieldCount(); ++i)
                if (m_reader->Names()[i].compare(key.ToText(), Qt::CaseInsensitive) == 0)
                    return i;
        }
        Fail("msgNoSuchField", {key.ToText()});
    }
    std::shared_ptr<IScriptDispatch> Fields();

protected:
    void Call(const QString& name, const TScriptArgs& args, TScriptValue& result) override;
    void Get(const QString& name, TScriptValue& result) override;
    void Put(const QString& name, const TScriptValue& value) override;

private:
    // A null reader means the recordset is closed.
    void CheckOpen() const {
        if (!m_reader)
            Fail("msgObjectClosed");
    }
    // Moves to row `index` (0-based) of the result, reading rows as needed.
    void MoveTo(qsizetype index);
    bool ReadRow();
    void Reset();

    std::unique_ptr<TRowReader> m_reader;
    QList<QVariantList> m_rows; // the rows read and kept, from m_firstKept on
    qsizetype m_firstKept = 0;
    qsizetype m_position = 0; // index of the current row in the result
    qsizetype m_at = 0;       // its index in m_rows
    bool m_exhausted = false;
    // Both flags start set, so a recordset that is closed or was never opened has no current row.
    bool m_bof = true;
    bool m_eof = true;
    int m_cursorType = adOpenForwardOnly;
    int m_lockType = 1;
    int m_cursorLocation = 2;
    QString m_source;
    std::shared_ptr<IScriptDispatch> m_activeConnection;
};

// ---- connection ----

class TAdoConnection : public TAutomationObject {
public:
    explicit TAdoConnection(TAutomationContext context)
        : TAutomationObject(
              {"Open", "Close", "Execute", "BeginTrans", "CommitTrans", "RollbackTrans"},
              {"State", "ConnectionString", "Provider", "CommandTimeout", "ConnectionTimeout",
               "CursorLocation", "Mode", "DefaultDatabase", "Version"},
              std::move(context)) {}

    // Fails when this object is closed; otherwise gives the data connection that the context
    // supplies, so every ADO connection in a context reaches the same one.
    TConnection& Data() const {
        if (!m_open)
            Fail("msgObjectClosed");
        return DataConnection(Context());
    }
    // A statement that gives no rows: now, or kept until CommitTrans.
    int Write(const QString& sql, const QVariantHash& params) {
        // Data() comes first so a closed connection fails even inside a transaction. An open
        // transaction only queues the write on the innermost level and reports 0.
        TConnection& data = Data();
        if (!m_pending.isEmpty()) {
            m_pending.last().append({sql, params});
            return 0;
        }
        return RunWrites(data, {{sql, params}});
    }
    // Each call makes a new recordset; OpenSql decides whether the text gives rows or runs as a
    // write.
    std::shared_ptr<IScriptDispatch> Execute(const QString& sql, const QVariantHash& params) {
        auto recordset = std::make_shared<TAdoRecordset>(Context());
        recordset->OpenSql(sql, params, this);
        return recordset;
    }

protected:
    void Call(const QString& name, const TScriptArgs& args, TScriptValue& result) override {
        if (name == u"Open") {
            if (m_open)
                Fail("msgObjectOpen");
            // The connection string is only stored for the ConnectionString property; nothing here
            // reads it.
            if (!Missing(args, 0))
                m_connectionString = Text(args, 0);
            // The data connection is reached before m_open is set, so the object counts as open
            // only after that call returns.
            DataConnection(Context());
            m_open = true;
        } else if (name == u"Close") {
            if (!m_open)
                Fail("msgObjectClosed");
            m_pending.clear(); // an unfinished transaction is rolled back
            m_open = false;
        } else if (name == u"Execute") {
            // Statements run from Execute get no parameters.
            result = TScriptValue::FromObject(Execute(Text(args, 0), {}));
        } else if (name == u"BeginTrans") {
            Data();
            // Pushes a new level and returns the nesting depth: the first BeginTrans gives 1, a
            // nested one gives 2.
            m_pending.append(QList<TPendingWrite>());
            result = TScriptValue::FromNumber(double(m_pending.size()));
        } else if (name == u"CommitTrans") {
            TConnection& data = Data();
            if (m_pending.isEmpty())
                Fail("msgNoTransaction");
            // An inner commit merges its writes into the enclosing level, so nothing runs until
            // the outermost commit. For example: Begin, write A, Begin, write B, Commit leaves [A,
            // B] pending, and the final Commit runs A then B. An empty level runs nothing.
            QList<TPendingWrite> writes = m_pending.takeLast();
            if (!m_pending.isEmpty())
                m_pending.last().append(writes);
            else if (!writes.isEmpty())
                RunWrites(data, writes);
        } else if (name == u"RollbackTrans") {
            Data();
            if (m_pending.isEmpty())
                Fail("msgNoTransaction");
            // Drops only the innermost level's writes; outer levels keep theirs.
            m_pending.removeLast();
        }
    }

    // Property names arrive in upper case here, while Call receives method names as listed.
    // Unknown names leave result unchanged.
    void Get(const QString& name, TScriptValue& result) override {
        if (name == u"STATE")
            result = TScriptValue::FromNumber(m_open ? 1 : 0);
        else if (name == u"CONNECTIONSTRING")
            result = TScriptValue::FromText(m_connectionString);
        else if (name == u"PROVIDER")
            result = TScriptValue::FromText(QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
        else if (name == u"VERSION")
            result = TScriptValue::FromText(QStringLiteral("2.8"));
        else if (name == u"DEFAULTDATABASE")
            result = TScriptValue::FromText(QString());
        else if (name == u"COMMANDTIMEOUT")
            result = TScriptValue::FromNumber(30);
        else if (name == u"CONNECTIONTIMEOUT")
            result = TScriptValue::FromNumber(15);
        else if (name == u"CURSORLOCATION")
            result = TScriptValue::FromNumber(2);
        else if (name == u"MODE")
            result = TScriptValue::FromNumber(0);
    }

    // ConnectionString can change only while closed. State and Version go to the base class.
    void Put(const QString& name, const TScriptValue& value) override {
        if (name == u"CONNECTIONSTRING") {
            if (m_open)
                Fail("msgObjectOpen");
            m_connectionString = value.ToText();
        } else if (name == u"STATE" || name == u"VERSION") {
            TAutomationObject::Put(name, value);
        }
        // The other settings are accepted and change nothing.
    }

private:
    bool m_open = false;
    QString m_connectionString;
    // Each inner list is one BeginTrans level, innermost last.
    QList<QList<TPendingWrite>> m_pending; // one list per open BeginTrans
};

} // namespace adodetail
