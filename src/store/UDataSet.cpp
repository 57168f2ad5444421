#include "UDataSet.h"

#include "UDatabase.h"
#include "UJetSchema.h"
#include "UJetSql.h"
#include "ULog.h"
#include "UMessages.h"
#include "jet/JetValues.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <optional>
#include <sqlite3.h>
#include <utility>

using jetsql::FromDayCount;

namespace {

// --- Names and native statements -----------------------------------------

// A name as SQLite reads it whatever it holds: double quotes, doubled inside.
QString QuoteName(const QString& name) {
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// Stand-ins for the table and key names in the Jet text of generated
// statements: a bracketed name reaches SQLite as written, and real names
// (which may hold any character) are put in their place, quoted, once the text
// is translated.
const QString kTablePlaceholder = QStringLiteral("[orv_dataset_table_7f3a]");
const QString kKeyPlaceholder = QStringLiteral("[orv_dataset_key_7f3a]");
const QString kSeekParameter = QStringLiteral("ORV_DATASET_SEEK_7F3A");

[[noreturn]] void FailEngine(sqlite3* db) {
    TConnection::FailForUser(QString::fromUtf8(sqlite3_errmsg(db)));
}

// A prepared statement finalized when it goes out of scope.
class TStatement {
public:
    TStatement() = default;
    TStatement(sqlite3* db, const QString& sql) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr) !=
            SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            TConnection::FailForUser(message);
        }
    }
    ~TStatement() { sqlite3_finalize(m_stmt); }
    TStatement(TStatement&& other) noexcept : m_stmt(std::exchange(other.m_stmt, nullptr)) {}
    TStatement& operator=(TStatement&& other) noexcept {
        std::swap(m_stmt, other.m_stmt);
        return *this;
    }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }
    sqlite3_stmt* release() { return std::exchange(m_stmt, nullptr); }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Binds a value already converted to its column's type.
void BindValue(sqlite3_stmt* stmt, int index, const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        sqlite3_bind_int64(stmt, index, value.toBool() ? -1 : 0); // Jet's true
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        sqlite3_bind_int64(stmt, index, value.toLongLong());
        return;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        sqlite3_bind_int64(stmt, index, qint64(value.toULongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, index, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        if (bytes.isEmpty())
            sqlite3_bind_zeroblob(stmt, index, 0); // a blob of no bytes, not null
        else
            sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                SQLITE_TRANSIENT);
        return;
    }
    default:
        break;
    }
    // Texts, and dates as the data database stores them.
    const QByteArray text =
        (value.metaType().id() == QMetaType::QDateTime ? JetDateText(value.toDateTime())
                                                       : value.toString())
            .toUtf8();
    sqlite3_bind_text64(stmt, index, text.constData(), sqlite3_uint64(text.size()),
                        SQLITE_TRANSIENT, SQLITE_UTF8);
}

// --- Kinds of columns -----------------------------------------------------

enum class TKind { Text, Integer, Currency, Float, Date, Boolean, Blob, Other };

TKind KindOf(TColumnDataType type) {
    switch (type) {
    case TColumnDataType::OneByteText:
    case TColumnDataType::WideText:
    case TColumnDataType::Memo:
    case TColumnDataType::WideMemo:
        return TKind::Text;
    case TColumnDataType::Integer32:
    case TColumnDataType::Integer16:
    case TColumnDataType::AutoIncrement:
        return TKind::Integer;
    case TColumnDataType::Currency:
        return TKind::Currency;
    case TColumnDataType::Decimal:
    case TColumnDataType::Float:
        return TKind::Float;
    case TColumnDataType::DateTime:
        return TKind::Date;
    case TColumnDataType::Boolean:
        return TKind::Boolean;
    case TColumnDataType::Blob:
        return TKind::Blob;
    case TColumnDataType::Other:
        break;
    }
    return TKind::Other;
}

// --- Text conversions ------------------------------------------------------

bool IsIntegerType(int id) {
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool IsFloatType(int id) {
    return id == QMetaType::Double || id == QMetaType::Float;
}

// An optional sign and ASCII digits.
std::optional<qint64> ParseInteger(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= u'0' && c <= u'9')
            continue;
        if (i == 0 && (c == u'+' || c == u'-') && t.size() > 1)
            continue;
        return std::nullopt;
    }
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

// A decimal number with a comma or a point, digits optionally grouped by
// spaces ("1 234,50"), optionally followed by the euro sign.
std::optional<double> ParseDecimal(const QString& text) {
    QString t = text.trimmed();
    if (t.endsWith(u'€'))
        t.chop(1);
    t = t.trimmed();
    static const QRegularExpression grouped(
        QStringLiteral("^[+-]?\\d{1,3}([ \\x{00A0}\\x{202F}]\\d{3})+([.,]\\d*)?$"));
    static const QRegularExpression blanks(QStringLiteral("[ \\x{00A0}\\x{202F}]"));
    if (grouped.match(t).hasMatch())
        t.remove(blanks);
    static const QRegularExpression plain(
        QStringLiteral("^[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)$"));
    if (!plain.match(t).hasMatch())
        return std::nullopt;
    t.replace(u',', u'.');
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

double RoundCurrency(double v) {
    return std::round(v * 10000.0) / 10000.0;
}

std::optional<bool> ParseBoolean(const QString& text) {
    const QString t = text.trimmed().toLower();
    static const QSet<QString> yes = {QStringLiteral("true"), QStringLiteral("vrai"),
                                      QStringLiteral("oui"),  QStringLiteral("yes"),
                                      QStringLiteral("-1"),   QStringLiteral("1")};
    static const QSet<QString> no = {QStringLiteral("false"), QStringLiteral("faux"),
                                     QStringLiteral("non"), QStringLiteral("no"),
                                     QStringLiteral("0")};
    if (yes.contains(t))
        return true;
    if (no.contains(t))
        return false;
    return std::nullopt;
}

std::optional<QDateTime> MakeDateTime(int year, int month, int day, int hour, int minute,
                                      int second, int msec) {
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

int Group(const QRegularExpressionMatch& m, int n) {
    return m.captured(n).isEmpty() ? 0 : m.captured(n).toInt();
}

// The ISO forms the data database stores ("yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss",
// also with a T, without seconds or with milliseconds).
std::optional<QDateTime> ParseIsoDate(const QString& text) {
    static const QRegularExpression iso(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ "
                       "T](\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?)?$"));
    const QRegularExpressionMatch m = iso.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int msec = 0;
    if (!m.captured(7).isEmpty())
        msec = m.captured(7).leftJustified(3, u'0').toInt();
    return MakeDateTime(Group(m, 1), Group(m, 2), Group(m, 3), Group(m, 4), Group(m, 5),
                        Group(m, 6), msec);
}

// What a user types: day first (dd/mm/yyyy, d/m/yy, with "/", "." or "-"),
// optionally with a time, or an ISO form.
std::optional<QDateTime> ParseUserDate(const QString& text) {
    const QString t = text.trimmed();
    if (auto iso = ParseIsoDate(t))
        return iso;
    static const QRegularExpression dayFirst(QStringLiteral(
        "^(\\d{1,2})([/"
        ".-])(\\d{1,2})\\2(\\d{4}|\\d{2})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QRegularExpressionMatch m = dayFirst.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    int year = Group(m, 4);
    if (m.captured(4).size() == 2)
        year = jetsql::WindowYear(year, 2);
    return MakeDateTime(year, Group(m, 3), Group(m, 1), Group(m, 5), Group(m, 6), Group(m, 7), 0);
}

QString FormatDate(const QDateTime& value) {
    if (value.time() == QTime(0, 0))
        return value.date().toString(QStringLiteral("dd/MM/yyyy"));
    return value.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString FormatNumber(double value, bool currency) {
    QString text;
    if (currency) {
        text = QString::number(RoundCurrency(value), 'f', 4);
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
        if (text == u"-0")
            text = QStringLiteral("0");
    } else {
        text = QString::number(value, 'g', 15);
    }
    return text.replace(u'.', u',');
}

// --- Reading stored values -------------------------------------------------

QString ColumnText(sqlite3_stmt* stmt, int col) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, col));
}

QByteArray ColumnBytes(sqlite3_stmt* stmt, int col) {
    const void* data = sqlite3_column_blob(stmt, col);
    const int size = sqlite3_column_bytes(stmt, col);
    if (!data || size == 0)
        return QByteArray(""); // empty, not null
    return QByteArray(static_cast<const char*>(data), size);
}

// A stored value typed by its column. A value the column's type cannot hold
// (SQLite stores what it is given) is kept as its text, so that it shows.
QVariant ReadColumn(TKind kind, sqlite3_stmt* stmt, int col) {
    const int type = sqlite3_column_type(stmt, col);
    if (type == SQLITE_NULL)
        return {};
    switch (kind) {
    case TKind::Text:
        return ColumnText(stmt, col);
    case TKind::Integer:
        if (type == SQLITE_INTEGER)
            return qlonglong(sqlite3_column_int64(stmt, col));
        if (type == SQLITE_FLOAT)
            return qlonglong(std::llround(sqlite3_column_double(stmt, col)));
        if (type == SQLITE_TEXT) {
            const QString text = ColumnText(stmt, col);
            if (auto n = ParseInteger(text))
                return qlonglong(*n);
            return text;
        }
        return ColumnBytes(stmt, col);
    case TKind::Currency:
    case TKind::Float:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return sqlite3_column_double(stmt, col);
        if (type == SQLITE_TEXT) {
            const QString text = ColumnText(stmt, col);
            if (auto d = ParseDecimal(text))
                return *d;
            return text;
        }
        return ColumnBytes(stmt, col);
    case TKind::Boolean:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return sqlite3_column_double(stmt, col) != 0.0;
        if (type == SQLITE_TEXT) {
            const QString text = ColumnText(stmt, col);
            if (auto b = ParseBoolean(text))
                return *b;
            return text;
        }
        return ColumnBytes(stmt, col);
    case TKind::Date:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return FromDayCount(sqlite3_column_double(stmt, col));
        if (type == SQLITE_TEXT) {
            const QString text = ColumnText(stmt, col);
            if (auto dt = ParseIsoDate(text.trimmed()))
                return *dt;
            bool numeric = false;
            const double days = text.trimmed().toDouble(&numeric);
            if (numeric && std::isfinite(days))
                return FromDayCount(days);
            return text;
        }
        return ColumnBytes(stmt, col);
    case TKind::Blob:
        return ColumnBytes(stmt, col);
    case TKind::Other:
        break;
    }
    switch (type) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, col);
    case SQLITE_TEXT:
        return ColumnText(stmt, col);
    default:
        return ColumnBytes(stmt, col);
    }
}

// The first item of an ORDER BY list, without ASC / DESC: what Seek compares.
QString FirstSortItem(const QString& sort) {
    int depth = 0;
    QChar quote;
    qsizetype end = sort.size();
    for (qsizetype i = 0; i < sort.size(); ++i) {
        const QChar c = sort[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"')
            quote = c;
        else if (c == u'[')
            quote = u']';
        else if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (c == u',' && depth == 0) {
            end = i;
            break;
        }
    }
    QString item = sort.left(end).trimmed();
    static const QRegularExpression direction(QStringLiteral("\\s+(ASC|DESC)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    item.remove(direction);
    return item.trimmed();
}

QString Unbracket(const QString& name) {
    if (name.size() >= 2 && name.startsWith(u'[') && name.endsWith(u']'))
        return name.mid(1, name.size() - 2);
    return name;
}

} // namespace

// --- TADOTable --------------------------------------------------------------

struct TADOTable::TPrivate {
    sqlite3* db = nullptr;
    // What the translation knows of the columns: the database's, with this
    // table's own columns and its key taking precedence.
    TColumnClasses columnClasses;
    // Text columns that a unique index of their own covers.
    QList<int> uniqueText;
    sqlite3_stmt* fetch = nullptr; // the current row by key, kept prepared
    QString quotedTable;
    QString keySql;      // the key column as SQLite reads it ("ID" quoted, or rowid)
    int keyField = -1;   // the column that is the key (ID), -1 for rowid
    int idField = -1;    // a column named ID that is not the key, -1 when none
    int aliasField = -1; // another column that is SQLite's rowid, -1 when none
    QVector<TKind> kinds;
    QVector<bool> changed; // columns set since edit or insert mode began
    int closeListener = 0;
    // What Cancel of an insert returns to.
    int beforeInsert = -1;
    bool bofBefore = true;
    bool eofBefore = true;
    TDataSetState stateWhenDisabled = TDataSetState::Inactive;
    bool controlsAsked = false; // CheckBrowseMode asked the controls already
    std::shared_ptr<int> alive = std::make_shared<int>(0);

    void Finalize() {
        sqlite3_finalize(fetch);
        fetch = nullptr;
        db = nullptr;
    }

    // The key statement of a Jet text with the placeholders, translated, the
    // real names put in, parameters bound as null.
    TStatement Prepare(const QString& jet, const QVariant& seekValue = {}) const {
        TJetStatement translated = TranslateJetSql(jet, &columnClasses);
        translated.Sql.replace(kTablePlaceholder, quotedTable);
        translated.Sql.replace(kKeyPlaceholder, keySql);
        TStatement stmt(db, translated.Sql);
        for (qsizetype i = 0; i < translated.Parameters.size(); ++i) {
            if (translated.Parameters[i].compare(kSeekParameter, Qt::CaseInsensitive) == 0)
                BindValue(stmt.get(), int(i + 1), seekValue);
            else
                sqlite3_bind_null(stmt.get(), int(i + 1));
        }
        return stmt;
    }

    QVector<qint64> ReadKeys(sqlite3_stmt* stmt) const {
        QVector<qint64> keys;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            keys.append(sqlite3_column_int64(stmt, 0));
        if (rc != SQLITE_DONE)
            FailEngine(db);
        keys.squeeze();
        return keys;
    }
};

static QString KeysJet(const QString& filter, bool filtered, const QString& sort) {
    QString jet =
        QStringLiteral("SELECT ") + kKeyPlaceholder + QStringLiteral(" FROM ") + kTablePlaceholder;
    if (filtered && !filter.trimmed().isEmpty())
        jet += QStringLiteral(" WHERE (") + filter + u')';
    jet += QStringLiteral(" ORDER BY ");
    if (!sort.trimmed().isEmpty())
        jet += sort + QStringLiteral(", ");
    jet += kKeyPlaceholder;
    return jet;
}

TADOTable::TADOTable(TConnection* connection)
    : d(std::make_unique<TPrivate>()), m_connection(connection) {}

TADOTable::~TADOTable() {
    if (d->closeListener && m_connection)
        m_connection->RemoveCloseListener(d->closeListener);
    d->closeListener = 0;
    d->Finalize();
}

std::weak_ptr<const void> TADOTable::Lifetime() const {
    return d->alive;
}

void TADOTable::SetConnection(TConnection& connection) {
    if (&connection == m_connection)
        return;
    Close();
    m_connection = &connection;
}

void TADOTable::SetTableName(const QString& name) {
    if (name == m_tableName)
        return;
    Close();
    m_tableName = name;
}

void TADOTable::CheckActive() const {
    if (!Active())
        throw EDatabaseError(DatabaseMessage("msgNotActive"));
}

void TADOTable::CheckEditing() const {
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        throw EDatabaseError(DatabaseMessage("msgNotEditing"));
}

void TADOTable::CheckField(int field) const {
    if (field < 0 || field >= m_fields.size())
        throw EDatabaseError(DatabaseMessage("msgNoField", {QString::number(field)}));
}

QList<QVariant> TADOTable::NullRow() const {
    QList<QVariant> row;
    row.resize(m_fields.size());
    return row;
}

// --- Opening --------------------------------------------------------------

void TADOTable::Open() {
    if (Active())
        return;
    if (!m_connection || !m_connection->Connected())
        TConnection::Fail(DatabaseMessage("msgNotOpen"));
    sqlite3* db = m_connection->NativeHandle();
    if (!db)
        TConnection::Fail(DatabaseMessage("msgNotOpen"));

    // The columns, keeping what the form builder set on them last time.
    const QList<TColumnInfo> columns = m_connection->GetColumns(m_tableName);
    int primaryKeys = 0;
    for (const TColumnInfo& c : columns)
        primaryKeys += c.PrimaryKey ? 1 : 0;
    QList<TFieldDef> fields;
    QVector<TKind> kinds;
    int keyField = -1, idField = -1, aliasField = -1;
    for (const TColumnInfo& c : columns) {
        TFieldDef f;
        f.Name = c.Name;
        f.DeclaredType = c.DeclaredType;
        f.DataType = ClassifyDeclaredType(c.DeclaredType);
        const bool rowidAlias =
            c.PrimaryKey && primaryKeys == 1 &&
            c.DeclaredType.trimmed().compare(u"INTEGER", Qt::CaseInsensitive) == 0;
        const bool isId = c.Name.compare(u"ID", Qt::CaseInsensitive) == 0;
        if (rowidAlias && isId) {
            f.Key = true;
            f.DataType = TColumnDataType::AutoIncrement;
            keyField = int(fields.size());
        } else if (rowidAlias) {
            aliasField = int(fields.size());
        } else if (isId && idField < 0) {
            idField = int(fields.size());
        }
        for (const TFieldDef& old : std::as_const(m_fields))
            if (old.Name.compare(f.Name, Qt::CaseInsensitive) == 0) {
                f.DefaultText = old.DefaultText;
                f.Required = old.Required;
                break;
            }
        kinds.append(KindOf(f.DataType));
        fields.append(f);
    }
    if (keyField >= 0)
        idField = -1;

    // SQLite's rowid under a name that no column takes.
    QString keySql;
    if (keyField >= 0) {
        keySql = QuoteName(fields[keyField].Name);
    } else {
        keySql = QStringLiteral("rowid");
        for (const char* name : {"rowid", "_rowid_", "oid"}) {
            const bool taken = std::any_of(fields.cbegin(), fields.cend(), [&](const TFieldDef& f) {
                return f.Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
            });
            if (!taken) {
                keySql = QLatin1String(name);
                break;
            }
        }
    }

    d->db = db;
    d->quotedTable = QuoteName(m_tableName);
    d->keySql = keySql;
    const TColumnClasses* classes = m_connection->ColumnClasses();
    d->columnClasses = classes ? *classes : TColumnClasses();
    for (const TColumnInfo& c : columns)
        d->columnClasses.insert(c.Name.toLower(), ColumnClassOfType(c.DeclaredType));
    d->columnClasses.insert(Unbracket(kKeyPlaceholder).toLower(), TColumnClass::Numeric);
    d->uniqueText.clear();
    {
        TStatement unique(db, QStringLiteral("SELECT ii.name FROM pragma_index_list(?) il, "
                                             "pragma_index_info(il.name) ii WHERE il.\"unique\" "
                                             "GROUP BY il.name HAVING COUNT(*) = 1"));
        const QByteArray table = m_tableName.toUtf8();
        sqlite3_bind_text(unique.get(), 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(unique.get()) == SQLITE_ROW) {
            const QString column = ColumnText(unique.get(), 0);
            for (int i = 0; i < fields.size(); ++i)
                if (fields[i].Name.compare(column, Qt::CaseInsensitive) == 0 &&
                    ColumnClassOfType(fields[i].DeclaredType) == TColumnClass::Text &&
                    !d->uniqueText.contains(i))
                    d->uniqueText.append(i);
        }
    }
    QVector<qint64> keys;
    TStatement fetch;
    try {
        // An unknown table fails here with the engine's message.
        TStatement stmt = d->Prepare(KeysJet(m_filter, m_filtered, m_sort));
        keys = d->ReadKeys(stmt.get());
        QStringList names;
        for (const TFieldDef& f : std::as_const(fields))
            names.append(QuoteName(f.Name));
        fetch = TStatement(db, QStringLiteral("SELECT %1 FROM %2 WHERE %3=?")
                                   .arg(names.join(QStringLiteral(", ")), d->quotedTable, keySql));
    } catch (...) {
        d->db = nullptr;
        throw;
    }

    m_fields = fields;
    d->kinds = kinds;
    d->keyField = keyField;
    d->idField = idField;
    d->aliasField = aliasField;
    d->fetch = fetch.release();
    d->changed = QVector<bool>(fields.size(), false);
    m_keys = std::move(keys);
    m_current = m_keys.isEmpty() ? -1 : 0;
    m_insertAt = -1;
    m_buffer.clear();
    m_modified = false;
    m_bof = true;
    m_eof = m_keys.isEmpty();
    try {
        m_row = FetchRow(m_current);
    } catch (...) {
        d->Finalize();
        m_keys.clear();
        m_current = -1;
        throw;
    }
    TConnection* connection = m_connection;
    d->closeListener = connection->AddCloseListener([this] { Close(); });

    SetState(TDataSetState::Browse);
    Notify(TDataEvent::DataSetChange);
    if (AfterOpen)
        AfterOpen(*this);
}

void TADOTable::Close() {
    if (!Active())
        return;
    if (d->closeListener && m_connection)
        m_connection->RemoveCloseListener(d->closeListener);
    d->closeListener = 0;
    d->Finalize();
    m_keys = QVector<qint64>();
    m_current = -1;
    m_insertAt = -1;
    m_row.clear();
    m_buffer.clear();
    m_modified = false;
    m_bof = m_eof = true;
    SetState(TDataSetState::Inactive);
    Notify(TDataEvent::DataSetChange);
}

// --- Rows -----------------------------------------------------------------

QList<QVariant> TADOTable::FetchRow(int index) const {
    if (index < 0 || index >= m_keys.size() || !d->fetch)
        return NullRow();
    sqlite3_stmt* stmt = d->fetch;
    sqlite3_bind_int64(stmt, 1, m_keys[index]);
    const int rc = sqlite3_step(stmt);
    QList<QVariant> row;
    if (rc == SQLITE_ROW) {
        row.reserve(m_fields.size());
        for (int i = 0; i < m_fields.size(); ++i)
            row.append(ReadColumn(d->kinds[i], stmt, i));
    } else if (rc == SQLITE_DONE) {
        row = NullRow(); // deleted elsewhere since the keys were read
    }
    // Reset at once: no statement stays in progress between calls.
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        FailEngine(d->db);
    return row;
}

void TADOTable::FetchCurrent() {
    m_row = FetchRow(m_current);
}

void TADOTable::LoadKeys() {
    TStatement stmt = d->Prepare(KeysJet(m_filter, m_filtered, m_sort));
    m_keys = d->ReadKeys(stmt.get());
}

void TADOTable::MoveTo(int index) {
    QList<QVariant> row = FetchRow(index);
    m_current = index;
    m_row = std::move(row);
}

int TADOTable::IndexOfKey(qint64 key) const {
    return int(m_keys.indexOf(key));
}

int TADOTable::FirstIndexOf(const QVector<qint64>& keys) const {
    if (keys.isEmpty())
        return -1;
    if (keys.size() == 1)
        return IndexOfKey(keys.first());
    const QSet<qint64> wanted(keys.cbegin(), keys.cend());
    for (int i = 0; i < m_keys.size(); ++i)
        if (wanted.contains(m_keys[i]))
            return i;
    return -1;
}

int TADOTable::RecNo() const {
    if (!Active())
        return 0;
    if (m_state == TDataSetState::Insert)
        return m_insertAt + 1;
    return m_current + 1;
}

int TADOTable::RecordCount() const {
    return Active() ? int(m_keys.size()) : 0;
}

qint64 TADOTable::Key() const {
    if (!Active() || m_state == TDataSetState::Insert || m_current < 0)
        return 0;
    return m_keys[m_current];
}

// --- Navigation -------------------------------------------------------------

// The end of a move: the row read, the position and flags taken, the
// listeners and AfterScroll told.
void TADOTable::ScrollTo(int index, bool bof, bool eof) {
    MoveTo(index);
    m_bof = bof;
    m_eof = eof;
    Notify(TDataEvent::DataSetScroll);
    if (AfterScroll)
        AfterScroll(*this);
}

void TADOTable::First() {
    CheckActive();
    if (BeforeScroll)
        BeforeScroll(*this);
    CheckBrowseMode();
    ScrollTo(m_keys.isEmpty() ? -1 : 0, true, m_keys.isEmpty());
}

void TADOTable::Last() {
    CheckActive();
    if (BeforeScroll)
        BeforeScroll(*this);
    CheckBrowseMode();
    ScrollTo(int(m_keys.size()) - 1, m_keys.isEmpty(), true);
}

void TADOTable::Next() {
    MoveBy(1);
}

void TADOTable::Prior() {
    MoveBy(-1);
}

int TADOTable::MoveBy(int n) {
    CheckActive();
    if (n == 0)
        return 0;
    if (BeforeScroll)
        BeforeScroll(*this);
    CheckBrowseMode();
    // Past an end already reached, nothing moves.
    if ((n > 0 && m_eof) || (n < 0 && m_bof))
        return 0;
    const qint64 count = m_keys.size();
    if (count == 0) {
        m_bof = m_eof = true;
        return 0;
    }
    const qint64 from = std::max(m_current, 0);
    const qint64 target = std::clamp<qint64>(from + qint64(n), 0, count - 1);
    const int moved = int(target - from);
    ScrollTo(int(target), n < 0 && moved != n, n > 0 && moved != n);
    return moved;
}

void TADOTable::SetRecNo(int recNo) {
    CheckActive();
    if (BeforeScroll)
        BeforeScroll(*this);
    CheckBrowseMode();
    if (m_keys.isEmpty())
        return;
    const int target = std::clamp(recNo, 1, int(m_keys.size())) - 1;
    if (target == m_current)
        return;
    ScrollTo(target, false, false);
}

bool TADOTable::Locate(qint64 id) {
    CheckActive();
    if (BeforeScroll)
        BeforeScroll(*this);
    CheckBrowseMode();
    int index = -1;
    if (d->idField >= 0) {
        // A column ID that is not the table's key: its rows looked up by value.
        TStatement stmt(d->db,
                        QStringLiteral("SELECT %1 FROM %2 WHERE %3=?")
                            .arg(d->keySql, d->quotedTable, QuoteName(m_fields[d->idField].Name)));
        sqlite3_bind_int64(stmt.get(), 1, id);
        index = FirstIndexOf(d->ReadKeys(stmt.get()));
    } else {
        index = IndexOfKey(id);
    }
    if (index < 0)
        return false;
    ScrollTo(index, false, false);
    return true;
}

bool TADOTable::Seek(const QVariant& value) {
    CheckActive();
    // The first sort column, converted to its column's type when it is one.
    QString item = FirstSortItem(m_sort);
    if (item.isEmpty())
        item = kKeyPlaceholder;
    QVariant bound = value;
    const int field = FieldIndex(Unbracket(item));
    if (field >= 0)
        bound = ConvertValue(field, value);
    else if (item == kKeyPlaceholder)
        bound = (d->keyField >= 0) ? ConvertValue(d->keyField, value) : value;
    if (BeforeScroll)
        BeforeScroll(*this);
    CheckBrowseMode();
    if (bound.isNull())
        return false;
    TStatement stmt = d->Prepare(
        QStringLiteral("SELECT ") + kKeyPlaceholder + QStringLiteral(" FROM ") + kTablePlaceholder +
            QStringLiteral(" WHERE ") + item + QStringLiteral(" = :") + kSeekParameter,
        bound);
    const int index = FirstIndexOf(d->ReadKeys(stmt.get()));
    if (index < 0)
        return false;
    ScrollTo(index, false, false);
    return true;
}

// --- Sort, filter, requery ----------------------------------------------------

void TADOTable::Reload(const QString& filter, bool filtered, const QString& sort,
                       bool keepCurrent) {
    // The statement is checked before a pending change is posted: an invalid
    // text leaves everything as it was.
    TStatement stmt = d->Prepare(KeysJet(filter, filtered, sort));
    CheckBrowseMode();
    QVector<qint64> keys = d->ReadKeys(stmt.get());
    const qint64 currentKey = m_current >= 0 ? m_keys[m_current] : 0;
    const int oldIndex = m_current;
    m_filter = filter;
    m_filtered = filtered;
    m_sort = sort;
    m_keys = std::move(keys);
    int index = m_keys.isEmpty() ? -1 : 0;
    if (keepCurrent && !m_keys.isEmpty()) {
        const int found = oldIndex >= 0 ? IndexOfKey(currentKey) : -1;
        index = found >= 0 ? found : std::clamp(oldIndex, 0, int(m_keys.size()) - 1);
    }
    m_current = -1;
    m_row = NullRow();
    MoveTo(index);
    if (m_keys.isEmpty()) {
        m_bof = m_eof = true;
    } else if (keepCurrent) {
        m_bof = m_eof = false;
    } else {
        m_bof = true;
        m_eof = false;
    }
    Notify(TDataEvent::DataSetChange);
}

void TADOTable::SetSort(const QString& sort) {
    if (!Active()) {
        m_sort = sort;
        return;
    }
    Reload(m_filter, m_filtered, sort, true);
}

void TADOTable::SetFilter(const QString& filter) {
    if (!Active() || !m_filtered) {
        m_filter = filter;
        return;
    }
    Reload(filter, m_filtered, m_sort, false);
}

void TADOTable::SetFiltered(bool filtered) {
    if (!Active() || filtered == m_filtered) {
        m_filtered = filtered;
        return;
    }
    Reload(m_filter, filtered, m_sort, false);
}

void TADOTable::Requery() {
    CheckActive();
    Reload(m_filter, m_filtered, m_sort, true);
}

// --- Record operations --------------------------------------------------------

void TADOTable::BeginInsert(bool append) {
    CheckActive();
    if (BeforeInsert)
        BeforeInsert(*this);
    if (BeforeScroll)
        BeforeScroll(*this);
    CheckBrowseMode();
    d->beforeInsert = m_current;
    d->bofBefore = m_bof;
    d->eofBefore = m_eof;
    m_insertAt = append ? int(m_keys.size()) : std::max(m_current, 0);
    m_buffer = NullRow();
    d->changed.fill(false, m_fields.size());
    m_modified = false;
    m_bof = m_eof = false;
    SetState(TDataSetState::Insert);
    Notify(TDataEvent::DataSetChange);
    if (AfterInsert)
        AfterInsert(*this);
    if (AfterScroll)
        AfterScroll(*this);
}

void TADOTable::Insert() {
    BeginInsert(false);
}

void TADOTable::Append() {
    BeginInsert(true);
}

void TADOTable::Edit() {
    CheckActive();
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert)
        return;
    if (m_keys.isEmpty()) {
        // Typing into an empty form creates a record.
        BeginInsert(false);
        return;
    }
    if (BeforeEdit)
        BeforeEdit(*this);
    // The row as stored now: edits start from what another window may have written.
    QList<QVariant> row = FetchRow(m_current);
    m_row = row;
    m_buffer = std::move(row);
    d->changed.fill(false, m_fields.size());
    m_modified = false;
    SetState(TDataSetState::Edit);
    Notify(TDataEvent::RecordChange);
    if (AfterEdit)
        AfterEdit(*this);
}

void TADOTable::Post() {
    CheckActive();
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        return;
    if (!std::exchange(d->controlsAsked, false))
        Notify(TDataEvent::UpdateRecord);
    if (BeforePost)
        BeforePost(*this);
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        return; // the handler ended the change itself
    for (int i = 0; i < m_fields.size(); ++i) {
        const TFieldDef& f = m_fields[i];
        if (f.Required && !f.Key && m_buffer.value(i).isNull())
            throw EDatabaseError(DatabaseMessage("msgFieldRequired", {f.Name}));
    }

    const bool inserting = m_state == TDataSetState::Insert;
    QList<int> written;
    for (int i = 0; i < m_fields.size(); ++i)
        if (d->changed.value(i) && !m_fields[i].Key)
            written.append(i);
    qint64 newKey = 0;
    if (inserting || !written.isEmpty()) {
        TWriteScope scope(*m_connection);
        // A unique text field holds each value once under Jet's comparison:
        // its index (SQLite's NOCASE) refuses the spellings that differ in
        // ASCII letter case only; the others are looked for here.
        for (int i : written) {
            if (!d->uniqueText.contains(i) || m_buffer.value(i).isNull() ||
                m_fields[i].Name.contains(u']'))
                continue;
            QString jet = QStringLiteral("SELECT ") + kKeyPlaceholder + QStringLiteral(" FROM ") +
                          kTablePlaceholder + QStringLiteral(" WHERE [") + m_fields[i].Name +
                          QStringLiteral("] = :") + kSeekParameter + QStringLiteral(" AND [") +
                          m_fields[i].Name + QStringLiteral("] <> :") + kSeekParameter +
                          QStringLiteral(" COLLATE NOCASE");
            if (!inserting)
                jet += QStringLiteral(" AND ") + kKeyPlaceholder + QStringLiteral(" <> ") +
                       QString::number(m_keys[m_current]);
            TStatement stmt = d->Prepare(jet, m_buffer[i]);
            const int rc = sqlite3_step(stmt.get());
            if (rc == SQLITE_ROW)
                throw EDatabaseError(DatabaseMessage(
                    "msgDuplicateValue",
                    {m_buffer[i].toString(),
                     m_fields[i].Caption.isEmpty() ? m_fields[i].Name : m_fields[i].Caption}));
            if (rc != SQLITE_DONE)
                FailEngine(d->db);
        }
        QString sql;
        if (inserting && written.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(d->quotedTable);
        } else if (inserting) {
            QStringList names, marks;
            for (int i : written) {
                names.append(QuoteName(m_fields[i].Name));
                marks.append(QStringLiteral("?"));
            }
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(d->quotedTable, names.join(QStringLiteral(", ")),
                           marks.join(QStringLiteral(", ")));
        } else {
            QStringList sets;
            for (int i : written)
                sets.append(QuoteName(m_fields[i].Name) + QStringLiteral("=?"));
            sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3=?")
                      .arg(d->quotedTable, sets.join(QStringLiteral(", ")), d->keySql);
        }
        {
            TStatement stmt(d->db, sql);
            int index = 1;
            for (int i : written)
                BindValue(stmt.get(), index++, m_buffer[i]);
            if (!inserting)
                sqlite3_bind_int64(stmt.get(), index, m_keys[m_current]);
            if (sqlite3_step(stmt.get()) != SQLITE_DONE)
                FailWrite();
            if (!inserting && sqlite3_changes(d->db) == 0)
                throw EDatabaseError(DatabaseMessage("msgRecordMissing"));
            newKey = inserting ? qint64(sqlite3_last_insert_rowid(d->db)) : m_keys[m_current];
            // A column that is SQLite's rowid, changed by hand, moves the row's key.
            if (!inserting && d->aliasField >= 0 && d->changed.value(d->aliasField) &&
                !m_buffer[d->aliasField].isNull())
                newKey = m_buffer[d->aliasField].toLongLong();
        }
        scope.Commit();
    }

    if (inserting) {
        m_keys.insert(m_insertAt, newKey);
        m_current = m_insertAt;
        m_bof = m_eof = false;
    } else {
        m_keys[m_current] = newKey;
    }
    m_insertAt = -1;
    m_buffer.clear();
    d->changed.fill(false, m_fields.size());
    m_modified = false;
    try {
        FetchCurrent();
    } catch (const ERuntimeError&) {
        m_row = NullRow(); // stored all the same; shown again at the next move
    }
    SetState(TDataSetState::Browse);
    Notify(TDataEvent::DataSetChange);
    if (AfterPost)
        AfterPost(*this);
}

// A write the engine refused. A value already stored in a unique column is
// reported with the value and the column's caption (its name when it has none).
void TADOTable::FailWrite() const {
    const int code = sqlite3_extended_errcode(d->db);
    const QString text = QString::fromUtf8(sqlite3_errmsg(d->db));
    static const QString unique = QStringLiteral("UNIQUE constraint failed: ");
    if ((code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) &&
        text.startsWith(unique)) {
        const QString column = text.mid(unique.size()).section(u',', 0, 0).section(u'.', -1);
        const int field = FieldIndex(column);
        if (field >= 0) {
            const TFieldDef& def = m_fields[field];
            LogLine(QStringLiteral("database"), text);
            TConnection::Fail(
                DatabaseMessage("msgDuplicateValue",
                                {AsString(field), def.Caption.isEmpty() ? def.Name : def.Caption}));
        }
    }
    TConnection::FailForUser(text);
}

void TADOTable::Cancel() {
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        return;
    if (BeforeCancel)
        BeforeCancel(*this);
    if (m_state == TDataSetState::Insert) {
        m_current = d->beforeInsert;
        m_bof = d->bofBefore;
        m_eof = d->eofBefore;
    }
    m_insertAt = -1;
    m_buffer.clear();
    d->changed.fill(false, m_fields.size());
    m_modified = false;
    SetState(TDataSetState::Browse);
    Notify(TDataEvent::DataSetChange);
    if (AfterCancel)
        AfterCancel(*this);
}

void TADOTable::Delete() {
    CheckActive();
    if (m_state == TDataSetState::Insert) {
        // The new row is not stored yet: deleting it is dropping it.
        Cancel();
        return;
    }
    if (m_keys.isEmpty())
        throw EDatabaseError(DatabaseMessage("msgDataSetEmpty"));
    if (BeforeDelete)
        BeforeDelete(*this);
    if (BeforeScroll)
        BeforeScroll(*this);
    {
        TWriteScope scope(*m_connection);
        {
            TStatement stmt(
                d->db, QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(d->quotedTable, d->keySql));
            sqlite3_bind_int64(stmt.get(), 1, m_keys[m_current]);
            if (sqlite3_step(stmt.get()) != SQLITE_DONE)
                FailEngine(d->db);
        }
        scope.Commit();
    }
    m_keys.removeAt(m_current);
    if (m_current >= m_keys.size())
        m_current = int(m_keys.size()) - 1;
    m_buffer.clear();
    d->changed.fill(false, m_fields.size());
    m_modified = false;
    m_bof = m_eof = m_keys.isEmpty();
    try {
        FetchCurrent();
    } catch (const ERuntimeError&) {
        m_row = NullRow();
    }
    SetState(TDataSetState::Browse);
    Notify(TDataEvent::DataSetChange);
    if (AfterDelete)
        AfterDelete(*this);
    if (AfterScroll)
        AfterScroll(*this);
}

void TADOTable::CheckBrowseMode() {
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        return;
    // Text being typed counts as a change.
    Notify(TDataEvent::UpdateRecord);
    if (m_modified) {
        d->controlsAsked = true;
        Post();
    } else {
        Cancel();
    }
}

// --- Columns and values -------------------------------------------------------

int TADOTable::FieldIndex(const QString& name) const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TADOTable::FieldByName(const QString& name) const {
    const int index = FieldIndex(name);
    if (index < 0)
        throw EDatabaseError(DatabaseMessage("msgNoField", {name}));
    return index;
}

QVariant TADOTable::Value(int field) const {
    CheckActive();
    CheckField(field);
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert)
        return m_buffer.value(field);
    return m_row.value(field);
}

QString TADOTable::AsString(int field) const {
    const QVariant v = Value(field);
    if (v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        return FormatDate(v.toDateTime());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return FormatNumber(v.toDouble(), d->kinds.value(field) == TKind::Currency);
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray());
    default:
        return v.toString();
    }
}

qint64 TADOTable::AsInteger(int field) const {
    const QVariant v = Value(field);
    if (v.isNull())
        return 0;
    const int id = v.metaType().id();
    if (id == QMetaType::Bool)
        return v.toBool() ? -1 : 0;
    if (IsIntegerType(id))
        return v.toLongLong();
    if (IsFloatType(id))
        return std::llround(v.toDouble());
    const QString text = v.toString();
    if (auto n = ParseInteger(text))
        return *n;
    throw EDatabaseError(DatabaseMessage("msgNotInteger", {text}));
}

bool TADOTable::AsBoolean(int field) const {
    const QVariant v = Value(field);
    if (v.isNull())
        return false;
    const int id = v.metaType().id();
    if (id == QMetaType::Bool)
        return v.toBool();
    if (IsIntegerType(id) || IsFloatType(id))
        return v.toDouble() != 0.0;
    return ParseBoolean(v.toString()).value_or(false);
}

QVariant TADOTable::ConvertText(int field, const QString& text) const {
    const TKind kind = d->kinds.value(field, TKind::Other);
    if (kind == TKind::Text || kind == TKind::Other)
        return text.isEmpty() ? QVariant() : QVariant(text);
    if (text.trimmed().isEmpty())
        return {};
    switch (kind) {
    case TKind::Integer:
        if (auto n = ParseInteger(text))
            return qlonglong(*n);
        throw EDatabaseError(DatabaseMessage("msgNotInteger", {text}));
    case TKind::Currency:
        if (auto v = ParseDecimal(text))
            return RoundCurrency(*v);
        throw EDatabaseError(DatabaseMessage("msgNotNumber", {text}));
    case TKind::Float:
        if (auto v = ParseDecimal(text))
            return *v;
        throw EDatabaseError(DatabaseMessage("msgNotNumber", {text}));
    case TKind::Date:
        if (auto dt = ParseUserDate(text))
            return *dt;
        throw EDatabaseError(DatabaseMessage("msgNotDateTime", {text}));
    case TKind::Boolean:
        if (auto b = ParseBoolean(text))
            return *b;
        throw EDatabaseError(DatabaseMessage("msgNotBoolean", {text}));
    case TKind::Blob:
        return text.toLatin1();
    case TKind::Text:
    case TKind::Other:
        break;
    }
    return text;
}

QVariant TADOTable::ConvertValue(int field, const QVariant& value) const {
    if (!value.isValid() || value.isNull())
        return {};
    const int id = value.metaType().id();
    if (id == QMetaType::QString)
        return ConvertText(field, value.toString());
    const TKind kind = d->kinds.value(field, TKind::Other);
    const bool number = IsIntegerType(id) || IsFloatType(id);
    switch (kind) {
    case TKind::Text: {
        QString text;
        if (id == QMetaType::QByteArray)
            text = QString::fromUtf8(value.toByteArray());
        else if (id == QMetaType::QDateTime)
            text = FormatDate(value.toDateTime());
        else if (IsFloatType(id))
            text = FormatNumber(value.toDouble(), false);
        else
            text = value.toString();
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case TKind::Integer:
        if (id == QMetaType::Bool)
            return qlonglong(value.toBool() ? -1 : 0);
        if (IsIntegerType(id))
            return value.toLongLong();
        if (IsFloatType(id) && std::isfinite(value.toDouble()) &&
            std::abs(value.toDouble()) < 9.2e18)
            return qlonglong(std::llround(value.toDouble()));
        if (id == QMetaType::QByteArray)
            return ConvertText(field, QString::fromUtf8(value.toByteArray()));
        throw EDatabaseError(DatabaseMessage("msgNotInteger", {value.toString()}));
    case TKind::Currency:
    case TKind::Float:
        if (id == QMetaType::Bool)
            return value.toBool() ? -1.0 : 0.0;
        if (number && std::isfinite(value.toDouble()))
            return kind == TKind::Currency ? RoundCurrency(value.toDouble()) : value.toDouble();
        if (id == QMetaType::QByteArray)
            return ConvertText(field, QString::fromUtf8(value.toByteArray()));
        throw EDatabaseError(DatabaseMessage("msgNotNumber", {value.toString()}));
    case TKind::Date:
        if (id == QMetaType::QDateTime && value.toDateTime().isValid())
            return value.toDateTime();
        if (id == QMetaType::QDate && value.toDate().isValid())
            return QDateTime(value.toDate(), QTime(0, 0));
        if (number && std::isfinite(value.toDouble()))
            return FromDayCount(value.toDouble());
        if (id == QMetaType::QByteArray)
            return ConvertText(field, QString::fromUtf8(value.toByteArray()));
        throw EDatabaseError(DatabaseMessage("msgNotDateTime", {value.toString()}));
    case TKind::Boolean:
        if (id == QMetaType::Bool)
            return value.toBool();
        if (number)
            return value.toDouble() != 0.0;
        if (id == QMetaType::QByteArray)
            return ConvertText(field, QString::fromUtf8(value.toByteArray()));
        throw EDatabaseError(DatabaseMessage("msgNotBoolean", {value.toString()}));
    case TKind::Blob:
        if (id == QMetaType::QByteArray)
            return value.toByteArray();
        return value.toString().toLatin1();
    case TKind::Other:
        break;
    }
    return value;
}

void TADOTable::SetValue(int field, const QVariant& value) {
    CheckActive();
    CheckField(field);
    CheckEditing();
    if (m_fields[field].Key)
        throw EDatabaseError(DatabaseMessage("msgFieldReadOnly", {m_fields[field].Name}));
    QVariant converted = ConvertValue(field, value);
    m_buffer[field] = std::move(converted);
    d->changed[field] = true;
    m_modified = true;
    Notify(TDataEvent::FieldChange, field);
}

void TADOTable::SetAsString(int field, const QString& text) {
    SetValue(field, QVariant(text));
}

// --- Blobs ------------------------------------------------------------------

void TADOTable::SaveBlobToFile(int field, const QString& path) const {
    const QVariant v = Value(field);
    QByteArray bytes;
    if (v.metaType().id() == QMetaType::QByteArray)
        bytes = v.toByteArray();
    else if (!v.isNull())
        bytes = AsString(field).toUtf8();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFileError(DatabaseMessage("msgFileAccess", {path, file.errorString()}));
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString error = file.errorString();
        file.close();
        throw EFileError(DatabaseMessage("msgFileAccess", {path, error}));
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw EFileError(DatabaseMessage("msgFileAccess", {path, file.errorString()}));
}

void TADOTable::LoadBlobFromFile(int field, const QString& path) {
    CheckActive();
    CheckField(field);
    CheckEditing();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(DatabaseMessage("msgFileAccess", {path, file.errorString()}));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFileError(DatabaseMessage("msgFileAccess", {path, file.errorString()}));
    // An empty file gives a null column, as saving a null column gives an empty file.
    SetValue(field, bytes.isEmpty() ? QVariant() : QVariant(bytes));
}

// --- Listeners ----------------------------------------------------------------

void TADOTable::SetState(TDataSetState state) {
    if (m_state == state)
        return;
    m_state = state;
    Notify(TDataEvent::StateChange);
}

void TADOTable::Notify(TDataEvent event, int field) {
    // Pending text of the controls is asked for even while they are disabled:
    // it would be lost otherwise.
    if (m_disabled > 0 && event != TDataEvent::UpdateRecord)
        return;
    // A listener may add or remove listeners: each is looked up again before it
    // is called, so that one removed meanwhile is never called.
    const auto listeners = m_listeners;
    for (const auto& [id, listener] : listeners) {
        const bool present =
            std::any_of(m_listeners.cbegin(), m_listeners.cend(),
                        [id = id](const auto& entry) { return entry.first == id; });
        if (present && listener)
            listener(event, field);
    }
}

int TADOTable::AddListener(TListener listener) {
    const int id = m_nextListener++;
    m_listeners.append({id, std::move(listener)});
    return id;
}

void TADOTable::RemoveListener(int id) {
    for (qsizetype i = 0; i < m_listeners.size(); ++i)
        if (m_listeners[i].first == id) {
            m_listeners.removeAt(i);
            return;
        }
}

void TADOTable::DisableControls() {
    if (m_disabled++ == 0)
        d->stateWhenDisabled = m_state;
}

void TADOTable::EnableControls() {
    if (m_disabled == 0)
        return;
    if (--m_disabled > 0)
        return;
    if (m_state != d->stateWhenDisabled)
        Notify(TDataEvent::StateChange);
    Notify(TDataEvent::DataSetChange);
}

// --- TDataSource ------------------------------------------------------------

TDataSource::~TDataSource() {
    SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TADOTable* table) {
    if (table == m_table && (m_listener || !table))
        return;
    if (m_table && m_listener && !m_tableAlive.expired())
        m_table->RemoveListener(m_listener);
    m_listener = 0;
    m_table = table;
    m_tableAlive.reset();
    if (!table)
        return;
    m_tableAlive = table->Lifetime();
    m_listener = table->AddListener([this](TDataEvent event, int field) {
        switch (event) {
        case TDataEvent::DataSetChange:
        case TDataEvent::DataSetScroll:
        case TDataEvent::RecordChange:
            if (OnDataChange)
                OnDataChange(-1);
            break;
        case TDataEvent::FieldChange:
            if (OnDataChange)
                OnDataChange(field);
            break;
        case TDataEvent::StateChange:
            if (OnStateChange)
                OnStateChange();
            break;
        case TDataEvent::UpdateRecord:
            break;
        }
    });
}
