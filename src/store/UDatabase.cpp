#include "UDatabase.h"

#include "DTools.h"
#include "UJetFile.h"
#include "UJetSchema.h"
#include "ULog.h"
#include "UMessages.h"
#include "USimpleBase.h"
#include "jet/JetValues.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

QString NextConnectionName() {
    static QAtomicInt counter;
    return QStringLiteral("orv-connection-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

sqlite3* NativeHandle(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.data());
}

// Files held by the connections of this process. A second connection to one of
// them is refused before anything touches the file: opening and closing a file
// in the process that holds SQLite's locks on it would drop those locks.
QSet<QString>& FilesInUse() {
    static QSet<QString> files;
    return files;
}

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

bool IsBusy(const QSqlError& error) {
    const int code = error.nativeErrorCode().toInt();
    return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED;
}

QString EngineText(const QSqlError& error) {
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

// Whether this process may write a database file: the file itself, and its
// folder, where SQLite writes the journal of every change.
bool CanWriteDatabase(const QString& path) {
    const QFileInfo info(path);
    const QByteArray file = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    return ::access(file.constData(), W_OK) == 0 && ::access(folder.constData(), W_OK) == 0;
}

} // namespace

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

// The indexes of a file written by an earlier version were ordered by a
// NOCASE of the runtime's own; rebuilt once in SQLite's order, the file is
// marked so that later starts skip this.
QString RepairTextIndexes(QSqlDatabase& db) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA application_id")) || !q.next())
        return EngineText(q.lastError());
    const int id = q.value(0).toInt();
    q.finish();
    if (id == kDataDatabaseId)
        return {};
    QStringList steps{QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("REINDEX NOCASE")};
    if (id == 0)
        steps << QStringLiteral("PRAGMA application_id=%1").arg(kDataDatabaseId);
    steps << QStringLiteral("COMMIT");
    for (const QString& step : steps)
        if (!q.exec(step)) {
            const QString error = EngineText(q.lastError());
            q.finish();
            q.exec(QStringLiteral("ROLLBACK"));
            return error;
        }
    LogLine(QStringLiteral("database"),
            QStringLiteral("text indexes rebuilt in SQLite's NOCASE order: ") + db.databaseName());
    return {};
}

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

TConnection::TConnection()
    : m_name(NextConnectionName()), m_beforeOpen(RestoreDatabaseFile),
      m_afterClose(HideDatabaseFile) {
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
}

TConnection::~TConnection() {
    try {
        Close();
    } catch (...) {
        // A failing close hook at destruction has nobody left to report to.
    }
    QSqlDatabase::removeDatabase(m_name);
}

void TConnection::SetDataSource(const QString& path) {
    m_dataSource = path;
}

QSqlDatabase TConnection::Database() const {
    return QSqlDatabase::database(m_name, false);
}

void TConnection::RaiseError(const QSqlError& error) {
    Fail(EngineText(error));
}

void TConnection::RaiseUserError(const QSqlError& error) {
    FailForUser(EngineText(error));
}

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

void TConnection::Open() {
    if (m_open)
        return;
    if (m_dataSource.isEmpty())
        Fail(DatabaseMessage("msgFileMissing", {m_dataSource}));
    if (m_exclusive && FilesInUse().contains(FileKey(m_dataSource)))
        Fail(DatabaseMessage("msgDatabaseLocked", {m_dataSource}));
    if (m_beforeOpen)
        m_beforeOpen(m_dataSource);
    const QFileInfo info(m_dataSource);
    if (!info.exists() || !info.isFile())
        Fail(DatabaseMessage("msgFileMissing", {m_dataSource}));

    // A Jet file is never used in place: a read-only connection reads a copy
    // of it made in memory; a writable one is refused (a Jet data database is
    // migrated to SQLite before it is opened).
    const bool jet = IsJetFile(m_dataSource);
    if (jet && !m_readOnly)
        Fail(DatabaseMessage("msgJetNotWritable", {m_dataSource}));
    if (!m_readOnly && !CanWriteDatabase(m_dataSource))
        Fail(DatabaseMessage("msgDatabaseReadOnly", {m_dataSource}));

    QSqlDatabase db = Database();
    db.setDatabaseName(jet ? QStringLiteral(":memory:") : m_dataSource);
    // Fail at once when another program holds the file instead of waiting.
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=0");
    if (m_readOnly && !jet)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    if (!db.open()) {
        const QString message = EngineText(db.lastError());
        Fail(DatabaseMessage("msgDatabaseOpen", {m_dataSource, message}));
    }
    sqlite3* handle = ::NativeHandle(db);
    RegisterJetFunctions(handle);
    if (handle) {
        // A double-quoted name is always a name: SQLite would otherwise take a
        // misspelt column for a text constant.
        sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    }

    if (jet) {
        try {
            ImportJetFile(m_dataSource, db);
        } catch (const EDatabaseError&) {
            db.close();
            throw;
        }
        m_open = true;
        m_fileKey = FileKey(m_dataSource);
        FilesInUse().insert(m_fileKey);
        return;
    }

    // Take the file: in exclusive locking mode SQLite keeps the locks it gets,
    // an exclusive one for a writer, a shared one (which keeps writers out)
    // for a reader. The first read also proves that the file is a database.
    QStringList steps;
    if (m_exclusive)
        steps << QStringLiteral("PRAGMA locking_mode=EXCLUSIVE");
    if (m_exclusive && !m_readOnly)
        steps << QStringLiteral("BEGIN EXCLUSIVE") << QStringLiteral("COMMIT");
    steps << QStringLiteral("SELECT count(*) FROM sqlite_master");
    for (const QString& step : steps) {
        QSqlQuery q(db);
        if (!q.exec(step)) {
            const QSqlError error = q.lastError();
            q.finish();
            q = QSqlQuery();
            db.close();
            if (IsBusy(error))
                Fail(DatabaseMessage("msgDatabaseLocked", {m_dataSource}));
            throw EDatabaseError(
                DatabaseMessage("msgDatabaseOpen", {m_dataSource, EngineText(error)}));
        }
    }
    if (!m_readOnly) {
        QString error;
        if (sqlite3_db_readonly(handle, "main") == 1)
            error = DatabaseMessage("msgDatabaseReadOnly", {m_dataSource});
        else if (const QString repair = RepairTextIndexes(db); !repair.isEmpty())
            error = DatabaseMessage("msgDatabaseOpen", {m_dataSource, repair});
        if (!error.isEmpty()) {
            db.close();
            Fail(error);
        }
    }
    m_columnClassesVersion = -1;
    m_open = true;
    m_fileKey = FileKey(m_dataSource);
    FilesInUse().insert(m_fileKey);
}

sqlite3* TConnection::NativeHandle() const {
    return m_open ? ::NativeHandle(Database()) : nullptr;
}

int TConnection::AddCloseListener(std::function<void()> listener) {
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
    Database().close();
    m_open = false;
    FilesInUse().remove(m_fileKey);
    if (m_afterClose)
        m_afterClose(m_dataSource);
}

QStringList TConnection::GetTableNames(bool includeViews) const {
    EnsureOpen();
    QSqlQuery q(Database());
    const QString sql =
        includeViews
            ? QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view') "
                             "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid")
            : QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' "
                             "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid");
    if (!q.exec(sql))
        RaiseError(q.lastError());
    QStringList names;
    while (q.next())
        names.append(q.value(0).toString());
    q.finish();
    return names;
}

QList<TColumnInfo> TConnection::GetColumns(const QString& table) const {
    EnsureOpen();
    QSqlQuery q(Database());
    if (!q.prepare(QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)")))
        RaiseError(q.lastError());
    q.addBindValue(table);
    if (!q.exec())
        RaiseError(q.lastError());
    QList<TColumnInfo> columns;
    while (q.next())
        columns.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt() != 0,
                        q.value(3).toInt() != 0});
    q.finish();
    return columns;
}

const TColumnClasses* TConnection::ColumnClasses(int* version) const {
    sqlite3* handle = NativeHandle();
    if (!handle)
        return nullptr;
    auto single = [handle](const char* sql, auto&& row) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return false;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW)
            row(stmt);
        sqlite3_finalize(stmt);
        return true;
    };
    int schema = -1;
    if (!single("PRAGMA schema_version",
                [&](sqlite3_stmt* s) { schema = sqlite3_column_int(s, 0); }))
        return nullptr;
    if (schema != m_columnClassesVersion) {
        TColumnClasses classes;
        const bool ok = single(
            "SELECT p.name, p.type FROM sqlite_master m, pragma_table_info(m.name) p "
            "WHERE m.type IN ('table','view') AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
            [&](sqlite3_stmt* s) {
                const QString name =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)))
                        .toLower();
                const TColumnClass c = ColumnClassOfType(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))));
                const auto it = classes.constFind(name);
                if (it == classes.constEnd())
                    classes.insert(name, c);
                else if (*it != c)
                    classes.insert(name, TColumnClass::Mixed);
            });
        if (!ok)
            return nullptr;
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

int TConnection::Execute(const QString& jetSql, const QVariantHash& params) {
    TQuery q(*this);
    q.SetSQL(jetSql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.SetParam(it.key(), it.value());
    return q.ExecSQL();
}

// --- TTransaction --------------------------------------------------------

TTransaction::TTransaction(TConnection& connection) : m_connection(connection) {
    QSqlDatabase db = m_connection.Database();
    if (!db.transaction())
        TConnection::RaiseError(db.lastError());
    m_active = true;
}

TTransaction::~TTransaction() {
    if (m_active)
        m_connection.Database().rollback();
}

void TTransaction::Commit() {
    if (!m_active)
        return;
    QSqlDatabase db = m_connection.Database();
    if (!db.commit())
        TConnection::RaiseError(db.lastError());
    m_active = false;
}

// --- TWriteScope ---------------------------------------------------------

TWriteScope::TWriteScope(TConnection& connection) : m_db(connection.NativeHandle()) {
    if (!m_db)
        TConnection::Fail(DatabaseMessage("msgNotOpen"));
    if (sqlite3_get_autocommit(m_db)) {
        m_transaction.emplace(connection);
    } else {
        Exec("SAVEPOINT orv_write");
        m_savepoint = true;
    }
}

TWriteScope::~TWriteScope() {
    if (m_savepoint && !m_done) {
        sqlite3_exec(m_db, "ROLLBACK TO orv_write", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "RELEASE orv_write", nullptr, nullptr, nullptr);
    }
}

void TWriteScope::Commit() {
    if (m_transaction)
        m_transaction->Commit();
    else
        Exec("RELEASE orv_write");
    m_done = true;
}

void TWriteScope::Exec(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        TConnection::FailForUser(QString::fromUtf8(sqlite3_errmsg(m_db)));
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
    if (text != m_sql)
        m_translated.reset();
    m_sql = text;
}

const TJetStatement& TQuery::Translated() {
    int version = -1;
    const TColumnClasses* classes = m_connection->ColumnClasses(&version);
    if (!m_translated || version != m_translatedVersion || m_translated->ReadsData) {
        // A crosstab reads its columns from the data, with this query's parameters.
        TJetSource source;
        source.Db = m_connection->NativeHandle();
        source.Parameter = [this](const QString& name) { return m_params.value(name.toUpper()); };
        m_translated = TranslateJetSql(m_sql, classes, source);
        m_translatedVersion = version;
    }
    return *m_translated;
}

void TQuery::SetParam(const QString& name, const QVariant& value) {
    m_params.insert(name.toUpper(), value);
}

void TQuery::Prepare(QSqlQuery& query, const TJetStatement& statement) const {
    if (!m_connection->Connected())
        TConnection::Fail(DatabaseMessage("msgNotOpen"));
    if (!query.prepare(statement.Sql))
        TConnection::RaiseError(query.lastError());
    for (const QString& name : statement.Parameters) {
        const auto it = m_params.constFind(name.toUpper());
        query.addBindValue(it == m_params.constEnd() ? QVariant() : *it);
    }
}

void TQuery::Open() {
    Close();
    const TJetStatement& statement = Translated();
    auto query = std::make_unique<QSqlQuery>(m_connection->Database());
    query->setForwardOnly(true);
    Prepare(*query, statement);
    if (!query->exec())
        TConnection::RaiseError(query->lastError());
    m_query = std::move(query);
    m_active = true;
    m_record = m_query->record();
    Fetch();
}

void TQuery::Fetch() {
    m_values.clear();
    if (m_query->next()) {
        m_eof = false;
        const int n = m_record.count();
        m_values.reserve(n);
        for (int i = 0; i < n; ++i)
            m_values.append(m_query->value(i));
    } else {
        m_eof = true;
        if (m_query->lastError().isValid())
            TConnection::RaiseError(m_query->lastError());
    }
}

void TQuery::Next() {
    if (m_active && !m_eof)
        Fetch();
}

void TQuery::Close() {
    if (m_query) {
        m_query->finish();
        m_query.reset();
    }
    m_active = false;
    m_eof = true;
    m_values.clear();
    m_record = QSqlRecord();
    m_recordCount = -1;
}

int TQuery::ExecSQL() {
    Close();
    if (IsJetDDL(m_sql)) {
        if (!m_connection->Connected())
            TConnection::Fail(DatabaseMessage("msgNotOpen"));
        ExecuteJetDDL(*m_connection, m_sql);
        return 0;
    }
    const TJetStatement& statement = Translated();
    QSqlQuery query(m_connection->Database());
    Prepare(query, statement);
    if (!query.exec())
        TConnection::RaiseError(query.lastError());
    return query.numRowsAffected();
}

int TQuery::RecordCount() {
    if (!m_active)
        return 0;
    if (m_recordCount < 0) {
        TJetStatement statement = Translated();
        statement.Sql = QStringLiteral("SELECT COUNT(*) FROM (") + statement.Sql + u')';
        QSqlQuery query(m_connection->Database());
        Prepare(query, statement);
        if (!query.exec() || !query.next())
            TConnection::RaiseError(query.lastError());
        m_recordCount = query.value(0).toInt();
    }
    return m_recordCount;
}

int TQuery::FieldIndex(const QString& name) const {
    for (int i = 0; i < m_record.count(); ++i)
        if (m_record.fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant TQuery::Value(int index) const {
    if (index < 0 || index >= m_record.count())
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
    if (numeric && std::isfinite(days)) {
        // A day count from 30 December 1899, the fraction being the time of day.
        return jetsql::FromDayCount(days);
    }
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

// --- Migrating a Jet data database ----------------------------------------

namespace {

// Makes a rename or a new file of a folder durable.
void SyncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Replaces a file by another in one step: the target is either the old file
// or the new one, whenever the program stops.
bool ReplaceFile(const QString& from, const QString& to, QString* error) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    SyncFolder(QFileInfo(to).absolutePath());
    return true;
}

bool SameBytes(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd())
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    return true;
}

// The copies of the original kept beside a migrated data database.
QFileInfoList KeptOriginals(const QFileInfo& info) {
    return QDir(info.absolutePath())
        .entryInfoList(QStringList{info.completeBaseName() + QStringLiteral(".jet-original*.mdb")},
                       QDir::Files, QDir::Name);
}

} // namespace

QString MigrateJetDatabase(const QString& path) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath() + u'/';
    const QString copy = folder + info.fileName() + QStringLiteral(".jet-reading");
    const QString target = folder + info.fileName() + QStringLiteral(".migrating");
    // A copy of the original kept by a conversion cut short is used again.
    QString backup;
    for (const QFileInfo& kept : KeptOriginals(info))
        if (SameBytes(kept.absoluteFilePath(), path))
            backup = kept.absoluteFilePath();
    const bool keptAlready = !backup.isEmpty();
    if (!keptAlready) {
        backup = folder + info.completeBaseName() + QStringLiteral(".jet-original.mdb");
        for (int n = 2; QFileInfo::exists(backup); ++n)
            backup =
                folder + info.completeBaseName() + QStringLiteral(".jet-original-%1.mdb").arg(n);
    }

    auto cleanUp = [&] {
        QFile::remove(copy);
        QFile::remove(target);
    };
    // Messages name the file the user knows, never the working copy.
    auto fail = [&](const QString& reason) {
        cleanUp();
        QString text = reason;
        text.replace(QDir::toNativeSeparators(copy), QDir::toNativeSeparators(path));
        text.replace(copy, path);
        TConnection::Fail(DatabaseMessage("msgJetMigration", {path, text}));
    };
    cleanUp();
    // The original is never changed: a copy is put in open form and read.
    QString reason;
    if (!CopyFileTo(path, copy, &reason))
        fail(reason);
    const QString name = NextConnectionName();
    QString error;
    try {
        RestoreDatabaseFile(copy);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(target);
        if (!db.open())
            error = EngineText(db.lastError());
        else {
            try {
                ImportJetFile(copy, db);
            } catch (const ERuntimeError& e) {
                error = e.message();
            }
            db.close();
        }
    } catch (const ERuntimeError& e) {
        error = e.message();
    }
    QSqlDatabase::removeDatabase(name);
    if (error.isEmpty()) {
        // The forms' tables get back their auto-numbered key ID, which the
        // copy holds as a plain integer column.
        try {
            TConnection migrated;
            migrated.SetDataSource(target);
            migrated.Open();
            TTransaction transaction(migrated);
            for (const QString& table : migrated.GetTableNames())
                PromoteKeyColumn(migrated, table, QStringLiteral("ID"));
            transaction.Commit();
            migrated.Close();
        } catch (const ERuntimeError& e) {
            error = e.message();
        }
    }
    if (!error.isEmpty())
        fail(error);
    // The original is kept beside (a complete copy, written under a temporary
    // name), then the new file takes its place in one step: whenever the
    // program stops, the data database is the Jet file or the converted one.
    if (!keptAlready && !CopyFileTo(path, backup, &reason))
        fail(reason);
    if (!ReplaceFile(target, path, &reason))
        fail(reason);
    QFile::remove(copy);
    LogLine(QStringLiteral("database"), QStringLiteral("Jet data database migrated: ") + path +
                                            QStringLiteral(", original kept as ") + backup);
    return backup;
}

bool FinishJetMigration(const QString& path) {
    const QFileInfo info(path);
    const QString target = path + QStringLiteral(".migrating");
    if (info.exists() || !QFileInfo::exists(target) || KeptOriginals(info).isEmpty())
        return false;
    // Only a whole database takes the place of the data database.
    bool whole = false;
    {
        const QString name = NextConnectionName();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(target);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (db.open()) {
                QSqlQuery q(db);
                whole = q.exec(QStringLiteral("PRAGMA quick_check")) && q.next() &&
                        q.value(0).toString() == u"ok";
                q = QSqlQuery();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
    }
    QString reason;
    if (!whole || !ReplaceFile(target, path, &reason))
        return false;
    LogLine(QStringLiteral("database"),
            QStringLiteral("Jet data database migration finished: ") + path);
    return true;
}

// --- Creating a database -------------------------------------------------

void CreateDataDatabase(const QString& path) {
    if (QFileInfo::exists(path))
        TConnection::Fail(DatabaseMessage("msgFileExists", {path}));
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);
    const QString name = NextConnectionName();
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(partial);
        if (!db.open()) {
            error = EngineText(db.lastError());
        } else {
            // Writing the first page gives the file its database header.
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("PRAGMA user_version=0")) ||
                !q.exec(QStringLiteral("PRAGMA application_id=%1").arg(kDataDatabaseId)) ||
                !q.exec(QStringLiteral("CREATE TABLE orv_init(x)")) ||
                !q.exec(QStringLiteral("DROP TABLE orv_init")))
                error = EngineText(q.lastError());
            q = QSqlQuery();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (error.isEmpty() && !QFile::rename(partial, path))
        error = QFile(partial).errorString();
    if (!error.isEmpty()) {
        QFile::remove(partial);
        TConnection::Fail(DatabaseMessage("msgFileCreate", {path, error}));
    }
}

// --- Read-only statements ------------------------------------------------

void CheckReadOnlyStatement(TConnection& connection, const QString& jetSql) {
    const QString shown = jetSql.simplified().left(200);
    auto refuse = [&] { TConnection::Fail(DatabaseMessage("msgStatementNotReadOnly", {shown})); };
    if (IsJetDDL(jetSql))
        refuse();
    sqlite3* handle = connection.NativeHandle();
    if (!handle)
        TConnection::Fail(DatabaseMessage("msgNotOpen"));
    TJetSource source;
    source.Db = handle;
    const QByteArray sql = TranslateJetSql(jetSql, connection.ColumnClasses(), source).Sql.toUtf8();
    const char* tail = sql.constData();
    const char* const end = sql.constData() + sql.size();
    while (tail < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* next = nullptr;
        if (sqlite3_prepare_v2(handle, tail, int(end - tail), &stmt, &next) != SQLITE_OK) {
            const QString error = QString::fromUtf8(sqlite3_errmsg(handle));
            sqlite3_finalize(stmt);
            TConnection::FailForUser(error);
        }
        if (stmt) {
            // Only queries: a statement that changes nothing on disk may
            // still change the connection (ATTACH, a transaction, a pragma).
            const QString text = QString::fromUtf8(sqlite3_sql(stmt));
            const QString word = text.mid(SkipBlanks(text, 0), 6).toUpper();
            const bool query = word.startsWith(u"SELECT") || word.startsWith(u"WITH") ||
                               word.startsWith(u"VALUES") || word.startsWith(u'(');
            const bool readOnly =
                query && sqlite3_stmt_readonly(stmt) != 0 && sqlite3_stmt_isexplain(stmt) == 0;
            sqlite3_finalize(stmt);
            if (!readOnly)
                refuse();
        }
        if (!next || next <= tail)
            break;
        tail = next;
    }
}
