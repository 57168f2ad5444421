/*
 * Opens, closes and reads the data database through an engine connection, and wraps writes in a
 * transaction or a savepoint. TConnection checks the file before opening, records it in a
 * process-wide set of files in use, runs hooks before open and after close, and runs its close
 * listeners before the engine is closed. TQuery translates its Jet text against the connection's
 * column classes, which are rebuilt when the schema version changes; it binds named parameters by
 * upper-cased name and reads rows one at a time. TWriteScope, TQuery and CheckReadOnlyStatement
 * all go through the connection's engine, and each fails with the not-open message when there is
 * none. CreateDataDatabase builds a new file under a temporary name and renames it only once it
 * has been completed without error.
 */
#include "UDatabase.h"

#include "DTools.h"
#include "UJetFile.h"
#include "UJetSchema.h"
#include "ULog.h"
#include "UMessages.h"
#include "USimpleBase.h"
#include "jet/JetValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Files held by the connections of this process. A second connection to one of
// them is refused before anything touches the file: opening and closing a file
// in the process that holds SQLite's locks on it would drop those locks.
QSet<QString>& FilesInUse() {
    static QSet<QString> files;
    return files;
}

// The canonical path resolves symbolic links and "..", so two spellings of one file give one key;
// it is empty for a file that does not exist, and the absolute path is used then.
QString FileKey(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// Whether a column value came from the engine as a number (not as text).
bool IsStoredNumber(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// Whether this process may write a database file: the file itself, and its
// folder, where SQLite writes the journal of every change.
bool CanWriteDatabase(const QString& path) {
    const QFileInfo info(path);
    const QByteArray file = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    // Both the file and its folder must be writable; a writable file in a read-only folder still
    // fails.
    return ::access(file.constData(), W_OK) == 0 && ::access(folder.constData(), W_OK) == 0;
}

} // namespace

// INT is tested first, so "POINT" is Numeric. "VARCHAR(50)" gives Text, empty or "BLOB" gives
// Mixed, and "REAL", "DOUBLE" or "DATETIME" give Numeric.
TColumnClass ColumnClassOfType(const QString& declared) {
    const QString t = declared.toUpper();
    if (t.contains(u"INT"))
        return TColumnClass::Numeric;
    if (t.contains(u"CHAR") || t.contains(u"CLOB") || t.contains(u"TEXT"))
        return TColumnClass::Text;
    if (t.isEmpty() || t.contains(u"BLOB"))
        return TColumnClass::Mixed; // values kept as they come
    return TColumnClass::Numeric;   // REAL and NUMERIC affinity
}

namespace {

// Skips blanks and SQL comments.
qsizetype SkipBlanks(const QString& sql, qsizetype i) {
    for (;;) {
        while (i < sql.size() && sql[i].isSpace())
            ++i;
        if (sql.mid(i, 2) == u"--") {
            while (i < sql.size() && sql[i] != u'\n')
                ++i;
        } else if (sql.mid(i, 2) == u"/*") {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? sql.size() : end + 2;
        } else {
            return i;
        }
    }
}

} // namespace

// --- TConnection ---------------------------------------------------------

TConnection::TConnection() : m_beforeOpen(RestoreDatabaseFile), m_afterClose(HideDatabaseFile) {}

TConnection::~TConnection() {
    try {
        Close();
    } catch (...) {
        // A failing close hook at destruction has nobody left to report to.
    }
}

void TConnection::SetDataSource(const QString& path) {
    m_dataSource = path;
}

// The engine text is logged only when it was translated; otherwise Fail already logs it as the
// message.
void TConnection::FailForUser(const QString& engineText) {
    const QString message = UserEngineMessage(engineText);
    if (message != engineText)
        LogLine(QStringLiteral("database"), engineText);
    Fail(message);
}

QString TConnection::UserEngineMessage(const QString& engineText) {
    // "no such table: main.X", "no such column: T.C", "UNIQUE constraint
    // failed: T.C, T.D": the name after the last dot of the first name.
    const auto nameAfter = [&](const QString& prefix) {
        // Example: "UNIQUE constraint failed: T.C, T.D" leaves "T.C, T.D", then "T.C", then "C".
        QString name = engineText.mid(prefix.size()).trimmed();
        name = name.section(u',', 0, 0).trimmed();
        return name.section(u'.', -1);
    };
    static const QString noTable = QStringLiteral("no such table: ");
    static const QString noColumn = QStringLiteral("no such column: ");
    static const QString unique = QStringLiteral("UNIQUE constraint failed: ");
    if (engineText.startsWith(noTable))
        return DatabaseMessage("msgNoSuchTable", {nameAfter(noTable)});
    if (engineText.startsWith(noColumn))
        return DatabaseMessage("msgNoSuchColumn", {nameAfter(noColumn)});
    if (engineText.startsWith(unique))
        return DatabaseMessage("msgDuplicate", {nameAfter(unique)});
    return engineText;
}

void TConnection::Fail(const QString& message) {
    LogLine(QStringLiteral("database"), message);
    throw EDatabaseError(message);
}

void TConnection::EnsureOpen() const {
    if (!m_open)
        Fail(DatabaseMessage("msgNotOpen"));
}

// The files-in-use check runs before the open hook so that a second connection never touches a
// file this process holds; the hook runs before the existence check, so a file it restores is then
// found.
void TConnection::CheckBeforeOpen() {
    if (m_dataSource.isEmpty())
        Fail(DatabaseMessage("msgFileMissing", {m_dataSource}));
    if (m_exclusive && FilesInUse().contains(FileKey(m_dataSource)))
        Fail(DatabaseMessage("msgDatabaseLocked", {m_dataSource}));
    if (m_beforeOpen)
        m_beforeOpen(m_dataSource);
    const QFileInfo info(m_dataSource);
    if (!info.exists() || !info.isFile())
        Fail(DatabaseMessage("msgFileMissing", {m_dataSource}));
}

void TConnection::Open() {
    if (m_open)
        return;
    CheckBeforeOpen();

    // A Jet file is never used in place: it is read through a copy made in
    // memory (OpenCopy), and a Jet data database is migrated to SQLite before
    // it is opened.
    if (IsJetFile(m_dataSource)) {
        // Both branches throw, so Open never opens a Jet file; when the connection is read-only,
        // the after-close hook first puts the file back as it was found.
        if (!m_readOnly)
            Fail(DatabaseMessage("msgJetNotWritable", {m_dataSource}));
        if (m_afterClose)
            m_afterClose(m_dataSource); // left as it was found
        Fail(DatabaseMessage("msgJetReadThroughCopy", {m_dataSource}));
    }
    // The write check runs before the engine opens the file, so a read-only database is refused
    // without being opened.
    if (!m_readOnly && !CanWriteDatabase(m_dataSource))
        Fail(DatabaseMessage("msgDatabaseReadOnly", {m_dataSource}));

    TEngineOpenOptions options;
    options.ReadOnly = m_readOnly;
    options.Exclusive = m_exclusive;
    QString message;
    TEngineFailure failure = TEngineFailure::None;
    auto engine = OpenEngineConnection(m_dataSource, options, &message, &failure);
    if (!engine) {
        // A busy file gets the same message as a file another connection of this process holds.
        if (failure == TEngineFailure::Busy)
            Fail(DatabaseMessage("msgDatabaseLocked", {m_dataSource}));
        Fail(DatabaseMessage("msgDatabaseOpen", {m_dataSource, message}));
    }
    engine->InstallDialect();

    // A writable connection is refused when the engine finds the file read-only or when the text
    // indexes cannot be repaired.
    if (!m_readOnly) {
        QString error;
        if (engine->FileReadOnly())
            error = DatabaseMessage("msgDatabaseReadOnly", {m_dataSource});
        else if (QString repair; !engine->RepairTextIndexes(kDataDatabaseId, &repair))
            error = DatabaseMessage("msgDatabaseOpen", {m_dataSource, repair});
        if (!error.isEmpty())
            Fail(error);
    }
    // The connection's state is set only after every check has passed, so a failure leaves it
    // closed; the version -1 forces ColumnClasses to rebuild its cache.
    m_engine = std::move(engine);
    m_columnClassesVersion = -1;
    m_open = true;
    m_fromFile = true;
    m_fileKey = FileKey(m_dataSource);
    FilesInUse().insert(m_fileKey);
}

void TConnection::OpenCopy(const std::function<void(TConnection&)>& fill) {
    if (m_open)
        return;
    CheckBeforeOpen();
    OpenInMemory();
    try {
        // When fill throws, the connection is closed again and the error passes on; the file is
        // recorded as in use only after fill succeeds.
        fill(*this);
    } catch (...) {
        m_open = false;
        m_engine.reset();
        throw;
    }
    // m_fromFile makes Close run the after-close hook for this file even though the data lives in
    // memory.
    m_fromFile = true;
    m_fileKey = FileKey(m_dataSource);
    FilesInUse().insert(m_fileKey);
}

void TConnection::OpenInMemory() {
    if (m_open)
        return;
    TEngineOpenOptions options;
    options.Memory = true;
    QString message;
    auto engine = OpenEngineConnection(QString(), options, &message);
    if (!engine)
        Fail(DatabaseMessage("msgDatabaseOpen", {m_dataSource, message}));
    engine->InstallDialect();
    m_engine = std::move(engine);
    m_columnClassesVersion = -1;
    m_open = true;
    m_fromFile = false;
}

int TConnection::AddCloseListener(std::function<void()> listener) {
    // Each call takes the next id, so an id handed out is not given to another listener of this
    // connection.
    const int id = m_nextCloseListener++;
    m_closeListeners.append({id, std::move(listener)});
    return id;
}

void TConnection::RemoveCloseListener(int id) {
    for (qsizetype i = 0; i < m_closeListeners.size(); ++i)
        if (m_closeListeners[i].first == id) {
            m_closeListeners.removeAt(i);
            return;
        }
}

void TConnection::Close() {
    if (!m_open)
        return;
    // A listener may remove itself or others while it runs: each is looked up
    // again before it is called.
    const auto listeners = m_closeListeners;
    // The loop runs over a copy of the list while checking each entry against the live list, so
    // removals made by a running listener take effect at once.
    for (const auto& [id, listener] : listeners) {
        const bool present =
            std::any_of(m_closeListeners.cbegin(), m_closeListeners.cend(),
                        [id = id](const auto& entry) { return entry.first == id; });
        if (!present || !listener)
            continue;
        try {
            listener();
        } catch (...) {
            // The connection closes whatever a listener ran into.
        }
    }
    // Statements still held (an open TQuery) are let go with the file.
    m_engine->Close();
    m_engine.reset();
    m_open = false;
    // The after-close hook runs only for connections that came from a file, not for plain
    // in-memory ones.
    FilesInUse().remove(m_fileKey);
    m_fileKey.clear();
    if (m_afterClose && m_fromFile)
        m_afterClose(m_dataSource);
}

QStringList TConnection::GetTableNames(bool includeViews) const {
    EnsureOpen();
    return m_engine->TableNames(includeViews);
}

QList<TColumnInfo> TConnection::GetColumns(const QString& table) const {
    EnsureOpen();
    return m_engine->Columns(table);
}

const TColumnClasses* TConnection::ColumnClasses(int* version) const {
    if (!m_engine)
        return nullptr;
    // A negative schema version gives no classes at all.
    const int schema = m_engine->SchemaVersion();
    if (schema < 0)
        return nullptr;
    // The cache is rebuilt only when the schema version changes; names are lower-cased, and a name
    // with different classes in different tables becomes Mixed, for example Code declared INTEGER
    // in one table and TEXT in another.
    if (schema != m_columnClassesVersion) {
        TColumnClasses classes;
        for (const TColumnInfo& column : m_engine->AllColumns()) {
            const QString name = column.Name.toLower();
            const TColumnClass c = ColumnClassOfType(column.DeclaredType);
            const auto it = classes.constFind(name);
            if (it == classes.constEnd())
                classes.insert(name, c);
            else if (*it != c)
                classes.insert(name, TColumnClass::Mixed);
        }
        m_columnClasses = std::move(classes);
        m_columnClassesVersion = schema;
    }
    if (version)
        *version = schema;
    return &m_columnClasses;
}

QStringList TConnection::GetFieldNames(const QString& table) const {
    QStringList names;
    for (const TColumnInfo& c : GetColumns(table))
        names.append(c.Name);
    return names;
}

// Runs the Jet text through a TQuery and returns what ExecSQL returns: the engine's change count,
// or 0 for DDL.
int TConnection::Execute(const QString& jetSql, const QVariantHash& params) {
    TQuery q(*this);
    q.SetSQL(jetSql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.SetParam(it.key(), it.value());
    return q.ExecSQL();
}

// --- TWriteScope ---------------------------------------------------------

TWriteScope::TWriteScope(TConnection& connection, TUncommitted uncommitted)
    : m_engine(connection.Engine()), m_uncommitted(uncommitted) {
    if (!m_engine)
        TConnection::Fail(DatabaseMessage("msgNotOpen"));
    // Inside a transaction that is already open, a savepoint lets this scope undo only its own
    // writes.
    m_savepoint = m_engine->InTransaction();
    Exec(m_savepoint ? QStringLiteral("SAVEPOINT orv_write") : QStringLiteral("BEGIN"));
}

TWriteScope::~TWriteScope() {
    if (m_done)
        return;
    // Without a Commit, Keep commits or releases what was written; otherwise the savepoint is
    // rolled back and released, or the transaction rolled back if it is still open.
    if (m_uncommitted == TUncommitted::Keep)
        m_engine->Execute(m_savepoint ? QStringLiteral("RELEASE orv_write")
                                      : QStringLiteral("COMMIT"));
    else if (m_savepoint)
        m_engine->Execute(QStringLiteral("ROLLBACK TO orv_write; RELEASE orv_write"));
    else if (m_engine->InTransaction())
        m_engine->Execute(QStringLiteral("ROLLBACK"));
}

void TWriteScope::Commit() {
    if (m_done)
        return;
    Exec(m_savepoint ? QStringLiteral("RELEASE orv_write") : QStringLiteral("COMMIT"));
    // m_done is set only after the commit succeeds, so a failing commit still leaves the ending to
    // the destructor.
    m_done = true;
}

void TWriteScope::Exec(const QString& sql) {
    if (!m_engine->Execute(sql))
        TConnection::FailForUser(m_engine->ErrorMessage());
}

// --- TQuery --------------------------------------------------------------

TQuery::TQuery(TConnection& connection) : m_connection(&connection) {}

TQuery::~TQuery() = default;

void TQuery::SetConnection(TConnection& connection) {
    Close();
    m_connection = &connection;
}

void TQuery::SetSQL(const QStringList& lines) {
    SetSQL(lines.join(u'\n'));
}

void TQuery::SetSQL(const QString& text) {
    Close();
    // The cached translation is dropped only when the text really changes.
    if (text != m_sql)
        m_translated.reset();
    m_sql = text;
}

const TJetStatement& TQuery::Translated() {
    int version = -1;
    const TColumnClasses* classes = m_connection->ColumnClasses(&version);
    // Translation is redone when there is none, when the schema version changed, or when the
    // statement reads data, since a crosstab's columns then depend on the data and on the current
    // parameters.
    if (!m_translated || version != m_translatedVersion || m_translated->ReadsData) {
        // A crosstab reads its columns from the data, with this query's parameters.
        TJetSource source;
        source.Db = m_connection->Engine().get();
        source.Parameter = [this](const QString& name) { return m_params.value(name.toUpper()); };
        m_translated = TranslateJetSql(m_sql, classes, source);
        m_translatedVersion = version;
    }
    return *m_translated;
}

void TQuery::SetParam(const QString& name, const QVariant& value) {
    m_params.insert(name.toUpper(), value);
}

TStatement TQuery::Prepare(const TJetStatement& statement) const {
    if (!m_connection->Connected())
        TConnection::Fail(DatabaseMessage("msgNotOpen"));
    TStatement query(*m_connection, statement.Sql);
    for (qsizetype i = 0; i < statement.Parameters.size(); ++i) {
        const auto it = m_params.constFind(statement.Parameters[i].toUpper());
        // A parameter never set binds as NULL; names match case-insensitively because both sides
        // are upper-cased.
        query.Bind(int(i + 1), it == m_params.constEnd() ? QVariant() : *it);
    }
    return query;
}

void TQuery::Open() {
    Close();
    TStatement query = Prepare(Translated());
    QStringList names;
    for (int i = 0, n = query.ColumnCount(); i < n; ++i)
        names.append(query.ColumnName(i));
    m_query.emplace(std::move(query));
    m_names = std::move(names);
    m_active = true;
    // The first row is read at once: an empty result leaves the query at EOF immediately after
    // Open.
    Fetch();
}

void TQuery::Fetch() {
    m_values.clear();
    if (m_query->Next()) {
        m_eof = false;
        const int n = int(m_names.size());
        m_values.reserve(n);
        for (int i = 0; i < n; ++i)
            m_values.append(m_query->Value(i));
    } else {
        m_eof = true;
    }
}

void TQuery::Next() {
    if (m_active && !m_eof)
        Fetch();
}

void TQuery::Close() {
    m_query.reset();
    m_active = false;
    m_eof = true;
    m_values.clear();
    m_names.clear();
    // -1 marks the count as not yet taken.
    m_recordCount = -1;
}

int TQuery::ExecSQL() {
    Close();
    // Jet DDL is not translated but run by ExecuteJetDDL, which reports no count, so 0 is
    // returned.
    if (IsJetDDL(m_sql)) {
        if (!m_connection->Connected())
            TConnection::Fail(DatabaseMessage("msgNotOpen"));
        ExecuteJetDDL(*m_connection, m_sql);
        return 0;
    }
    return int(Prepare(Translated()).Execute());
}

int TQuery::RecordCount() {
    if (!m_active)
        return 0;
    if (m_recordCount < 0) {
        TJetStatement statement = Translated();
        // The count runs as a separate statement around the translated text and is cached until
        // Close or another Open.
        statement.Sql = QStringLiteral("SELECT COUNT(*) FROM (") + statement.Sql + u')';
        TStatement query = Prepare(statement);
        m_recordCount = query.Next() ? int(query.Integer(0)) : 0;
    }
    return m_recordCount;
}

int TQuery::FieldIndex(const QString& name) const {
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant TQuery::Value(int index) const {
    // An index out of range fails even at EOF; a valid index at EOF gives null.
    if (index < 0 || index >= m_names.size())
        TConnection::Fail(DatabaseMessage("msgNoField", {QString::number(index)}));
    if (m_eof)
        return {};
    return m_values.value(index);
}

QVariant TQuery::Value(const QString& name) const {
    const int index = FieldIndex(name);
    if (index < 0)
        TConnection::Fail(DatabaseMessage("msgNoField", {name}));
    return Value(index);
}

QString TQuery::ToString(const QVariant& v) {
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

qint64 TQuery::ToInteger(const QVariant& v) {
    // Null gives 0. A double is rounded by RoundToWhole (halves to even, so 2.5 gives 2); text is
    // tried as a plain integer first, then as a number text in the French form.
    if (v.isNull())
        return 0;
    // Jet's rules: half to even, number texts as a French system writes them.
    if (v.metaType().id() == QMetaType::Double) {
        if (const auto n = jetsql::RoundToWhole(v.toDouble()))
            return *n;
        TConnection::Fail(DatabaseMessage("msgNotInteger", {v.toString()}));
    }
    if (IsStoredNumber(v))
        return v.toLongLong();
    const QString text = v.toString().trimmed();
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (ok)
        return n;
    double d = 0;
    if (jetsql::ParseNumberText(text, d))
        if (const auto whole = jetsql::RoundToWhole(d))
            return *whole;
    TConnection::Fail(DatabaseMessage("msgNotInteger", {text}));
}

bool TQuery::ToBoolean(const QVariant& v) {
    if (v.isNull())
        return false;
    // Stored numbers are true when nonzero, so -1 (Jet's true) and 1 both give true.
    if (IsStoredNumber(v))
        return v.toDouble() != 0.0;
    // Jet's texts of booleans. An empty text reads as no value; any other
    // text that is no boolean is an error, never a silent false.
    const QString text = v.toString().trimmed();
    if (text.isEmpty())
        return false;
    if (const auto b = jetsql::ParseBooleanText(text))
        return *b;
    TConnection::Fail(DatabaseMessage("msgNotBoolean", {text}));
}

QDateTime TQuery::ToDateTime(const QVariant& v) {
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.metaType().id() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    const QString text = v.toString().trimmed();
    bool numeric = false;
    const double days = text.toDouble(&numeric);
    // A number is read as a day count before any date format: "1.5" is 31 December 1899 at noon.
    if (numeric && std::isfinite(days)) {
        // A day count from 30 December 1899, the fraction being the time of day.
        return jetsql::FromDayCount(days);
    }
    // Formats go from most to least precise; the first that gives a valid date-time wins.
    static const char* const formats[] = {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss",
                                          "yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss",
                                          "yyyy-MM-dd HH:mm",        "yyyy-MM-dd"};
    for (const char* format : formats) {
        const QDateTime dt = QDateTime::fromString(text, QLatin1String(format));
        if (dt.isValid())
            return dt;
    }
    TConnection::Fail(DatabaseMessage("msgNotDateTime", {text}));
}

// --- Creating a database -------------------------------------------------

void CreateDataDatabase(const QString& path) {
    // An existing file is refused; a leftover .partial file from an earlier attempt is removed and
    // built anew.
    if (QFileInfo::exists(path))
        TConnection::Fail(DatabaseMessage("msgFileExists", {path}));
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);
    QString error;
    {
        TEngineOpenOptions create;
        create.Create = true;
        // The engine is released when this block ends, so the file is closed before it is renamed.
        if (const auto engine = OpenEngineConnection(partial, create, &error)) {
            // Writing the first page gives the file its database header.
            if (!engine->MarkDataDatabase(kDataDatabaseId) ||
                !engine->Execute(QStringLiteral("CREATE TABLE orv_init(x); DROP TABLE orv_init")))
                error = engine->ErrorMessage();
        }
    }
    // Only a complete file gets the final name; on any error the partial file is removed.
    if (error.isEmpty() && !QFile::rename(partial, path))
        error = QFile(partial).errorString();
    if (!error.isEmpty()) {
        QFile::remove(partial);
        TConnection::Fail(DatabaseMessage("msgFileCreate", {path, error}));
    }
}

// --- Read-only statements ------------------------------------------------

void CheckReadOnlyStatement(TConnection& connection, const QString& jetSql) {
    // The message shows at most 200 characters of the statement, with whitespace collapsed.
    const QString shown = jetSql.simplified().left(200);
    auto refuse = [&] { TConnection::Fail(DatabaseMessage("msgStatementNotReadOnly", {shown})); };
    if (IsJetDDL(jetSql))
        refuse();
    const auto engine = connection.Engine();
    if (!engine)
        TConnection::Fail(DatabaseMessage("msgNotOpen"));
    TJetSource source;
    source.Db = engine.get();
    const QString sql = TranslateJetSql(jetSql, connection.ColumnClasses(), source).Sql;
    qsizetype tail = 0;
    while (tail < sql.size()) {
        qsizetype next = sql.size();
        // Prepare gives the offset where the next statement begins; no statement with no failure
        // means only blanks or comments were left.
        const auto stmt = engine->Prepare(sql.mid(tail), &next);
        next += tail;
        if (!stmt && engine->Failure() != TEngineFailure::None)
            TConnection::FailForUser(engine->ErrorMessage());
        if (stmt) {
            // Only queries: a statement that changes nothing on disk may
            // still change the connection (ATTACH, a transaction, a pragma).
            const QString text = stmt->Sql();
            // The first word is read after any blanks and comments, so a comment before a
            // statement does not hide its kind.
            const QString word = text.mid(SkipBlanks(text, 0), 6).toUpper();
            const bool query = word.startsWith(u"SELECT") || word.startsWith(u"WITH") ||
                               word.startsWith(u"VALUES") || word.startsWith(u'(');
            // A query must also be read-only to the engine and not an EXPLAIN.
            const bool readOnly = query && stmt->ReadOnly() && !stmt->Explains();
            if (!readOnly)
                refuse();
        }
        // Stops when no progress is made, so a tail that prepares to nothing cannot loop forever.
        if (next <= tail)
            break;
        tail = next;
    }
}
