/*
 * TADOTable shows one SQLite table as a dataset that holds only the row keys in memory, in filter
 * and sort order, and reads the current row by its key through one prepared statement. Open reads
 * the columns, settles which expression addresses a row, prepares that statement and loads the
 * keys. The moves (First, MoveBy, SetRecNo, Locate, Seek) change only the position and re-read one
 * row, and Reload replaces the key list when the sort or filter changes. Edits go into a buffer of
 * converted values, and every change is sent as a data event that TDataSource passes on to the
 * controls. A close listener on the connection closes the table when the connection closes.
 */
#include "UDataSet.h"

#include "UDataSetSupport.h"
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
#include <utility>

using jetsql::FromDayCount;

// --- TADOTable --------------------------------------------------------------

static QString KeysJet(const QString& filter, bool filtered, const QString& sort) {
    // Builds the key query with a placeholder for the key and one for the table: filter "A>1" and
    // sort "NAME" give SELECT key FROM table WHERE (A>1) ORDER BY NAME, key. The key always comes
    // last, so rows with equal sort values still keep one fixed order. A blank filter, or one that
    // is switched off, adds no WHERE.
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
    // The listener only exists while the table is open; it is removed so that closing the
    // connection later cannot call back into a destroyed table.
    if (d->closeListener && m_connection)
        m_connection->RemoveCloseListener(d->closeListener);
    d->closeListener = 0;
    d->Finalize();
}

void TADOTable::SetConnection(TConnection& connection) {
    // Setting the same connection again keeps the table open; a different one closes it first,
    // because the prepared statements belong to the old connection.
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
    // Opening twice does nothing.
    if (Active())
        return;
    if (!m_connection || !m_connection->Connected())
        TConnection::Fail(DatabaseMessage("msgNotOpen"));

    // The columns, keeping what the form builder set on them last time.
    const QList<TColumnInfo> columns = m_connection->GetColumns(m_tableName);
    // A column is the rowid alias only when it is the single primary key column and is declared
    // exactly INTEGER; in a composite key, or with another declared type, it is not.
    int primaryKeys = 0;
    for (const TColumnInfo& c : columns)
        primaryKeys += c.PrimaryKey ? 1 : 0;
    QList<TFieldDef> fields;
    QVector<TValueKind> kinds;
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
        // The ID column becomes the read-only key only when it is that alias. A plain ID column is
        // remembered instead, so Locate can search it by value, and only the first such column is
        // used.
        if (rowidAlias && isId) {
            f.Key = true;
            f.DataType = TColumnDataType::AutoIncrement;
            keyField = int(fields.size());
        } else if (rowidAlias) {
            aliasField = int(fields.size());
        } else if (isId && idField < 0) {
            idField = int(fields.size());
        }
        // Defaults and required flags set on an earlier open survive a reopen, matched by name in
        // any letter case.
        for (const TFieldDef& old : std::as_const(m_fields))
            if (old.Name.compare(f.Name, Qt::CaseInsensitive) == 0) {
                f.DefaultText = old.DefaultText;
                f.Required = old.Required;
                break;
            }
        kinds.append(ValueKindOf(f.DataType));
        fields.append(f);
    }
    if (keyField >= 0)
        idField = -1;

    // SQLite's rowid under a name that no column takes.
    QString keySql;
    // Without an ID key the rows are addressed by SQLite's rowid under the first of its three
    // names that no column uses; if all three are taken, "rowid" is kept.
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

    d->connection = m_connection;
    d->quotedTable = QuoteName(m_tableName);
    d->keySql = keySql;
    const TColumnClasses* classes = m_connection->ColumnClasses();
    // The connection's classes are copied, then overridden by the declared type of each column of
    // this table; the key placeholder always counts as numeric.
    d->columnClasses = classes ? *classes : TColumnClasses();
    for (const TColumnInfo& c : columns)
        d->columnClasses.insert(c.Name.toLower(), ColumnClassOfType(c.DeclaredType));
    d->columnClasses.insert(Unbracket(kKeyPlaceholder).toLower(), TColumnClass::Numeric);
    d->uniqueText.clear();
    {
        // Lists the single-column unique indexes of the table; only those over text columns are
        // recorded, as field positions, each once.
        TStatement unique = d->Statement(QStringLiteral(
            "SELECT ii.name FROM pragma_index_list(?) il, pragma_index_info(il.name) ii "
            "WHERE il.\"unique\" GROUP BY il.name HAVING COUNT(*) = 1"));
        unique.BindText(1, m_tableName);
        while (unique.Next()) {
            const QString column = unique.Text(0);
            for (int i = 0; i < fields.size(); ++i)
                if (fields[i].Name.compare(column, Qt::CaseInsensitive) == 0 &&
                    ColumnClassOfType(fields[i].DeclaredType) == TColumnClass::Text &&
                    !d->uniqueText.contains(i))
                    d->uniqueText.append(i);
        }
    }
    QVector<qint64> keys;
    TStatement fetch;
    // The new columns and keys are kept aside until both statements are built, so a failure here
    // leaves the earlier fields untouched.
    try {
        // An unknown table fails here with the engine's message.
        TStatement stmt = d->Prepare(KeysJet(m_filter, m_filtered, m_sort));
        keys = d->ReadKeys(stmt);
        QStringList names;
        for (const TFieldDef& f : std::as_const(fields))
            names.append(QuoteName(f.Name));
        fetch = d->Statement(QStringLiteral("SELECT %1 FROM %2 WHERE %3=?")
                                 .arg(names.join(QStringLiteral(", ")), d->quotedTable, keySql));
    } catch (...) {
        d->connection = nullptr;
        throw;
    }

    m_fields = fields;
    d->kinds = kinds;
    d->keyField = keyField;
    d->idField = idField;
    d->aliasField = aliasField;
    d->fetch.emplace(std::move(fetch));
    d->changed = QVector<bool>(fields.size(), false);
    m_keys = std::move(keys);
    // A freshly opened table stands on its first row, or on no row (-1) when the table or filter
    // gives no keys.
    m_current = m_keys.isEmpty() ? -1 : 0;
    m_insertAt = -1;
    m_buffer.clear();
    m_modified = false;
    m_bof = true;
    m_eof = m_keys.isEmpty();
    // A failure reading the first row undoes the opening and passes the error on.
    try {
        m_row = FetchRow(m_current);
    } catch (...) {
        d->Finalize();
        m_keys.clear();
        m_current = -1;
        throw;
    }
    TConnection* connection = m_connection;
    // Closing the connection closes this table as well.
    d->closeListener = connection->AddCloseListener([this] { Close(); });

    SetState(TDataSetState::Browse);
    Notify(TDataEvent::DataSetChange);
    emit AfterOpen();
}

void TADOTable::Close() {
    if (!Active())
        return;
    // Close does nothing on an inactive table; otherwise it drops the listener and the statements
    // and empties the position, row and buffer before telling the controls.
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
    // A position outside the keys, such as -1 on an empty table, gives a row of nulls rather than
    // an error.
    if (index < 0 || index >= m_keys.size() || !d->fetch)
        return NullRow();
    TStatement& stmt = *d->fetch;
    stmt.BindInteger(1, m_keys[index]);
    QList<QVariant> row;
    if (stmt.Next()) {
        row.reserve(m_fields.size());
        for (int i = 0; i < m_fields.size(); ++i)
            row.append(ReadColumn(d->kinds[i], stmt, i));
    } else {
        row = NullRow(); // deleted elsewhere since the keys were read
    }
    // Reset at once: no statement stays in progress between calls.
    stmt.Reset();
    return row;
}

void TADOTable::FetchCurrent() {
    m_row = FetchRow(m_current);
}

void TADOTable::LoadKeys() {
    TStatement stmt = d->Prepare(KeysJet(m_filter, m_filtered, m_sort));
    m_keys = d->ReadKeys(stmt);
}

void TADOTable::MoveTo(int index) {
    // The row is read before the position changes, so a failed read leaves the table on the row it
    // was on.
    QList<QVariant> row = FetchRow(index);
    m_current = index;
    m_row = std::move(row);
}

int TADOTable::IndexOfKey(qint64 key) const {
    return int(m_keys.indexOf(key));
}

// Gives the first position in the current order that holds any of the keys: keys {7, 3} over the
// order [3, 5, 7] give 0. An empty set gives -1.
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

// Positions are counted from 1; an inserted row reports the place where it goes in, and an empty
// or inactive table reports 0.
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

// Gives 0 when there is no row, and also while inserting, because the new row has no key yet.
qint64 TADOTable::Key() const {
    if (!Active() || m_state == TDataSetState::Insert || m_current < 0)
        return 0;
    return m_keys[m_current];
}

// --- Navigation -------------------------------------------------------------

// The end of a move: the row read, the position and flags taken, the
// data event and AfterScroll told.
void TADOTable::ScrollTo(int index, bool bof, bool eof) {
    MoveTo(index);
    m_bof = bof;
    m_eof = eof;
    Notify(TDataEvent::DataSetScroll);
    emit AfterScroll();
}

void TADOTable::First() {
    CheckActive();
    emit BeforeScroll();
    CheckBrowseMode();
    // On an empty table the position becomes -1 and both ends are reached.
    ScrollTo(m_keys.isEmpty() ? -1 : 0, true, m_keys.isEmpty());
}

void TADOTable::Last() {
    CheckActive();
    emit BeforeScroll();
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
    // A move by zero returns before BeforeScroll, so listeners hear nothing.
    if (n == 0)
        return 0;
    emit BeforeScroll();
    CheckBrowseMode();
    // Past an end already reached, nothing moves.
    if ((n > 0 && m_eof) || (n < 0 && m_bof))
        return 0;
    const qint64 count = m_keys.size();
    if (count == 0) {
        m_bof = m_eof = true;
        return 0;
    }
    // Moving from no row (-1) starts at the first row. With 3 keys, standing on index 1, MoveBy(5)
    // clamps to index 2, returns 1 and sets eof because fewer rows were passed than asked.
    const qint64 from = std::max(m_current, 0);
    const qint64 target = std::clamp<qint64>(from + qint64(n), 0, count - 1);
    const int moved = int(target - from);
    ScrollTo(int(target), n < 0 && moved != n, n > 0 && moved != n);
    return moved;
}

void TADOTable::SetRecNo(int recNo) {
    CheckActive();
    emit BeforeScroll();
    CheckBrowseMode();
    // An empty table ignores the call after BeforeScroll has already been emitted.
    if (m_keys.isEmpty())
        return;
    // Out-of-range numbers are clamped: 0 goes to the first row, 99 of 3 rows goes to the third.
    // Asking for the current row emits no AfterScroll.
    const int target = std::clamp(recNo, 1, int(m_keys.size())) - 1;
    if (target == m_current)
        return;
    ScrollTo(target, false, false);
}

bool TADOTable::Locate(qint64 id) {
    CheckActive();
    emit BeforeScroll();
    CheckBrowseMode();
    int index = -1;
    // Rows that the filter hides are not among the keys, so they are never found and Locate
    // returns false.
    if (d->idField >= 0) {
        // A column ID that is not the table's key: its rows looked up by value.
        TStatement stmt =
            d->Statement(QStringLiteral("SELECT %1 FROM %2 WHERE %3=?")
                             .arg(d->keySql, d->quotedTable, QuoteName(m_fields[d->idField].Name)));
        stmt.BindInteger(1, id);
        index = FirstIndexOf(d->ReadKeys(stmt));
    } else {
        // Without a separate ID column, the id is the row's key itself.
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
    // The value is converted to the column's kind first, so text such as "12" matches a numeric
    // column, and blank text becomes null.
    QVariant bound = value;
    const int field = FieldIndex(Unbracket(item));
    if (field >= 0)
        bound = ConvertValue(field, value);
    else if (item == kKeyPlaceholder)
        bound = (d->keyField >= 0) ? ConvertValue(d->keyField, value) : value;
    emit BeforeScroll();
    CheckBrowseMode();
    // A null value finds nothing, because "= NULL" never matches in SQL.
    if (bound.isNull())
        return false;
    TStatement stmt = d->Prepare(
        QStringLiteral("SELECT ") + kKeyPlaceholder + QStringLiteral(" FROM ") + kTablePlaceholder +
            QStringLiteral(" WHERE ") + item + QStringLiteral(" = :") + kSeekParameter,
        bound);
    const int index = FirstIndexOf(d->ReadKeys(stmt));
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
    QVector<qint64> keys = d->ReadKeys(stmt);
    // The key under the old position is remembered before the list is replaced, so the same row
    // can be found again in the new order.
    const qint64 currentKey = m_current >= 0 ? m_keys[m_current] : 0;
    const int oldIndex = m_current;
    m_filter = filter;
    m_filtered = filtered;
    m_sort = sort;
    m_keys = std::move(keys);
    int index = m_keys.isEmpty() ? -1 : 0;
    // When the row has gone from the new list, the old index is kept within the new list: old
    // index 4 with 3 new keys gives index 2.
    if (keepCurrent && !m_keys.isEmpty()) {
        const int found = oldIndex >= 0 ? IndexOfKey(currentKey) : -1;
        index = found >= 0 ? found : std::clamp(oldIndex, 0, int(m_keys.size()) - 1);
    }
    // The position is emptied before the read, so a failing read leaves no row rather than the row
    // of the old list.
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
    // A new sort stays on the current row, while a new filter or switching it goes to the first
    // row.
    Reload(m_filter, m_filtered, sort, true);
}

void TADOTable::SetFilter(const QString& filter) {
    // Filter text set while the filter is off is only stored; it takes effect when
    // SetFiltered(true) reloads.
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

// --- Columns and values -------------------------------------------------------

int TADOTable::FieldIndex(const QString& name) const {
    // Names are matched in any letter case, and the first match wins; -1 means no such column,
    // which FieldByName turns into an error.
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
    // While editing or inserting, reads come from the buffer, so a control sees the values typed
    // but not yet stored.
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
        // Dates and numbers use the program's own formats, with currency formatting only when the
        // column's kind is Currency.
        return FormatDate(v.toDateTime());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return FormatNumber(v.toDouble(), d->kinds.value(field) == TValueKind::Currency);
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
    // True reads as -1, and floats are rounded half away from zero: 2.5 gives 3 and -2.5 gives -3.
    // Text that is not an integer raises an error.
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
    // Unrecognised text counts as false rather than raising an error.
    return ParseBoolean(v.toString()).value_or(false);
}

QVariant TADOTable::ConvertText(int field, const QString& text) const {
    const TValueKind kind = d->kinds.value(field, TValueKind::Other);
    // An empty text stores null in a text column; for every other kind, blank text also means
    // null.
    if (kind == TValueKind::Text || kind == TValueKind::Other)
        return text.isEmpty() ? QVariant() : QVariant(text);
    if (text.trimmed().isEmpty())
        return {};
    switch (kind) {
    case TValueKind::Integer:
        if (auto n = ParseInteger(text))
            return qlonglong(*n);
        throw EDatabaseError(DatabaseMessage("msgNotInteger", {text}));
    case TValueKind::Currency:
        // Currency values are rounded on entry, so the buffer never holds more places than the
        // column keeps.
        if (auto v = ParseDecimal(text))
            return RoundCurrency(*v);
        throw EDatabaseError(DatabaseMessage("msgNotNumber", {text}));
    case TValueKind::Float:
        if (auto v = ParseDecimal(text))
            return *v;
        throw EDatabaseError(DatabaseMessage("msgNotNumber", {text}));
    case TValueKind::Date:
        if (auto dt = ParseUserDate(text))
            return *dt;
        throw EDatabaseError(DatabaseMessage("msgNotDateTime", {text}));
    case TValueKind::Boolean:
        if (auto b = ParseBoolean(text))
            return *b;
        throw EDatabaseError(DatabaseMessage("msgNotBoolean", {text}));
    case TValueKind::Blob:
        return text.toLatin1();
    case TValueKind::Text:
    case TValueKind::Other:
        break;
    }
    return text;
}

QVariant TADOTable::ConvertValue(int field, const QVariant& value) const {
    // Null and invalid values stay null for every kind, and strings take the same parsing as typed
    // text.
    if (!value.isValid() || value.isNull())
        return {};
    const int id = value.metaType().id();
    if (id == QMetaType::QString)
        return ConvertText(field, value.toString());
    const TValueKind kind = d->kinds.value(field, TValueKind::Other);
    const bool number = IsIntegerType(id) || IsFloatType(id);
    switch (kind) {
    case TValueKind::Text: {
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
    case TValueKind::Integer:
        if (id == QMetaType::Bool)
            return qlonglong(value.toBool() ? -1 : 0);
        if (IsIntegerType(id))
            return value.toLongLong();
        // Only finite floats below 9.2e18 in size are rounded, which keeps the result inside the
        // qint64 range so llround cannot overflow.
        if (IsFloatType(id) && std::isfinite(value.toDouble()) &&
            std::abs(value.toDouble()) < 9.2e18)
            return qlonglong(std::llround(value.toDouble()));
        if (id == QMetaType::QByteArray)
            return ConvertText(field, QString::fromUtf8(value.toByteArray()));
        throw EDatabaseError(DatabaseMessage("msgNotInteger", {value.toString()}));
    case TValueKind::Currency:
    case TValueKind::Float:
        if (id == QMetaType::Bool)
            return value.toBool() ? -1.0 : 0.0;
        if (number && std::isfinite(value.toDouble()))
            return kind == TValueKind::Currency ? RoundCurrency(value.toDouble())
                                                : value.toDouble();
        if (id == QMetaType::QByteArray)
            return ConvertText(field, QString::fromUtf8(value.toByteArray()));
        throw EDatabaseError(DatabaseMessage("msgNotNumber", {value.toString()}));
    case TValueKind::Date:
        if (id == QMetaType::QDateTime && value.toDateTime().isValid())
            return value.toDateTime();
        if (id == QMetaType::QDate && value.toDate().isValid())
            return QDateTime(value.toDate(), QTime(0, 0));
        // A number stored in a date column is read as a count of days and turned into a date and
        // time.
        if (number && std::isfinite(value.toDouble()))
            return FromDayCount(value.toDouble());
        if (id == QMetaType::QByteArray)
            return ConvertText(field, QString::fromUtf8(value.toByteArray()));
        throw EDatabaseError(DatabaseMessage("msgNotDateTime", {value.toString()}));
    case TValueKind::Boolean:
        if (id == QMetaType::Bool)
            return value.toBool();
        if (number)
            return value.toDouble() != 0.0;
        if (id == QMetaType::QByteArray)
            return ConvertText(field, QString::fromUtf8(value.toByteArray()));
        throw EDatabaseError(DatabaseMessage("msgNotBoolean", {value.toString()}));
    case TValueKind::Blob:
        if (id == QMetaType::QByteArray)
            return value.toByteArray();
        // Anything but bytes goes into a blob as the Latin-1 bytes of its text.
        return value.toString().toLatin1();
    case TValueKind::Other:
        break;
    }
    return value;
}

void TADOTable::SetValue(int field, const QVariant& value) {
    CheckActive();
    CheckField(field);
    CheckEditing();
    // The ID key is never written, even while inserting.
    if (m_fields[field].Key)
        throw EDatabaseError(DatabaseMessage("msgFieldReadOnly", {m_fields[field].Name}));
    // The value is converted before the buffer is touched, so a failed conversion leaves the field
    // and the modified flag as they were.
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
    // A null column writes an empty file, and values that are not bytes are written as the UTF-8
    // of their shown text.
    if (v.metaType().id() == QMetaType::QByteArray)
        bytes = v.toByteArray();
    else if (!v.isNull())
        bytes = AsString(field).toUtf8();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFileError(DatabaseMessage("msgFileAccess", {path, file.errorString()}));
    // A short write, a failed flush or an error on close each raise the same file error with the
    // system's text.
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
    // Reading needs the table in edit or insert mode, checked before the file is opened.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(DatabaseMessage("msgFileAccess", {path, file.errorString()}));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFileError(DatabaseMessage("msgFileAccess", {path, file.errorString()}));
    // An empty file gives a null column, as saving a null column gives an empty file.
    SetValue(field, bytes.isEmpty() ? QVariant() : QVariant(bytes));
}

// --- Data events ----------------------------------------------------------------

void TADOTable::SetState(TDataSetState state) {
    // Only a real change of state is announced.
    if (m_state == state)
        return;
    m_state = state;
    Notify(TDataEvent::StateChange);
}

// Events go to the controls only while no DisableControls call is outstanding, with UpdateRecord
// as the one exception.
void TADOTable::Notify(TDataEvent event, int field) {
    // Pending text of the controls is asked for even while they are disabled:
    // it would be lost otherwise.
    if (m_disabled > 0 && event != TDataEvent::UpdateRecord)
        return;
    emit DataEvent(event, field);
}

void TADOTable::DisableControls() {
    // Calls nest: only the first records the state, so EnableControls can tell whether it changed
    // while the controls heard nothing.
    if (m_disabled++ == 0)
        d->stateWhenDisabled = m_state;
}

void TADOTable::EnableControls() {
    // Extra EnableControls calls are ignored. The last one reports a state change only when the
    // state differs, then always a whole data set change, so the controls catch up on the moves
    // they missed.
    if (m_disabled == 0)
        return;
    if (--m_disabled > 0)
        return;
    if (m_state != d->stateWhenDisabled)
        Notify(TDataEvent::StateChange);
    Notify(TDataEvent::DataSetChange);
}

// --- TDataSource ------------------------------------------------------------

void TDataSource::SetDataSet(TADOTable* table) {
    // Setting the same table again does nothing while it is connected; a missing connection is
    // made again.
    if (table == m_table && (m_connection || !table))
        return;
    disconnect(m_connection);
    m_connection = {};
    m_table = table;
    if (table)
        m_connection = connect(table, &TADOTable::DataEvent, this, &TDataSource::Forward);
}

void TDataSource::Forward(TDataEvent event, int field) {
    // Moves, record changes and data set changes all ask the controls to reload every field (-1);
    // only a field change names its field, and UpdateRecord is not passed on.
    switch (event) {
    case TDataEvent::DataSetChange:
    case TDataEvent::DataSetScroll:
    case TDataEvent::RecordChange:
        emit DataChange(-1);
        break;
    case TDataEvent::FieldChange:
        emit DataChange(field);
        break;
    case TDataEvent::StateChange:
        emit StateChange();
        break;
    case TDataEvent::UpdateRecord:
        break;
    }
}
