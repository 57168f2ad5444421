#include "UViewQuery.h"

#include "UControlField.h"
#include "UDatabase.h"
#include "UDisplayText.h"
#include "UJetSchema.h"
#include "ULog.h"
#include "UMessages.h"

#include <QElapsedTimer>
#include <QImage>

namespace {

// The statement without the blanks and semicolons that may end it, so that it
// can stand inside parentheses.
QString WithoutEnd(const QString& jetSql) {
    qsizetype end = jetSql.size();
    while (end > 0 && (jetSql[end - 1].isSpace() || jetSql[end - 1] == u';'))
        --end;
    return jetSql.left(end);
}

// Prepares translated SQL on the connection; parameters the view names are
// null, as for any query whose parameters were never set.
// What a crosstab reads its columns from: the view's own connection.
TJetSource SourceOf(const TConnection& connection) {
    TJetSource source;
    source.Db = connection.Engine().get();
    return source;
}

TStatement Prepared(TConnection& connection, const QString& sql) {
    if (!connection.Connected())
        TConnection::Fail(DatabaseMessage("msgNotOpen"));
    TStatement statement(connection, sql, TStatement::TErrors::User);
    for (int i = 1, n = statement.ParameterCount(); i <= n; ++i)
        statement.BindNull(i);
    return statement;
}

constexpr int kImageHeight = 16;
// A row asked for this far above the window start reads the rows before it
// too, so that scrolling up a screen at a time does not run the statement
// again for each screen.
constexpr int kLeadRows = TViewQuery::kWindowRows / 2;
// A jump ahead of more rows than this runs the statement again from the row
// when it is quick to start and passing over all the rows
// before it is quicker than stepping to it.
constexpr int kFarRows = 5000;
// How much faster the engine passes over rows from the top than the cursor
// steps through them (measured on SQLite: about four times).
constexpr qint64 kSkipSpeedUp = 4;

} // namespace

TViewQuery::TViewQuery(TConnection& connection, QObject* parent)
    : QAbstractTableModel(parent), m_connection(&connection) {}

TViewQuery::~TViewQuery() {
    if (m_closeListener)
        m_connection->RemoveCloseListener(m_closeListener);
}

void TViewQuery::SetSQL(const QString& jetSql) {
    Close();
    m_sql = jetSql;
}

QString TViewQuery::EffectiveSQL() const {
    return Filtered(m_sql);
}

QString TViewQuery::Filtered(const QString& jetSql) const {
    if (jetSql.trimmed().isEmpty())
        return {};
    if (!m_filtered || m_filter.trimmed().isEmpty())
        return jetSql;
    // The filter is wrapped in parentheses so that it stays one condition.
    return QStringLiteral("SELECT * FROM (") + WithoutEnd(jetSql) + QStringLiteral(") WHERE (") +
           m_filter + u')';
}

QString TViewQuery::Unordered(const QString& jetSql) {
    const qsizetype order = JetOrderByStart(jetSql);
    return order < 0 ? jetSql : jetSql.left(order);
}

void TViewQuery::Open() {
    const QString jetSql = EffectiveSQL();
    if (jetSql.isEmpty()) {
        Close();
        return;
    }
    // A view only reads: a stored query that would change the data is refused.
    CheckReadOnlyStatement(*m_connection, jetSql);
    const QString base =
        TranslateJetSql(jetSql, m_connection->ColumnClasses(), SourceOf(*m_connection)).Sql;
    QString sql = base;
    // The user's order is run by the engine, by the column's position over
    // the statement's rows.
    if (m_orderColumn >= 0)
        sql = QStringLiteral("SELECT * FROM (") + WithoutEnd(sql) +
              QStringLiteral("\n) ORDER BY %1 %2")
                  .arg(m_orderColumn + 1)
                  .arg(m_orderDescending ? QStringLiteral("DESC") : QStringLiteral("ASC"));
    // The columns as the statement itself names them; the rows from a given
    // one on through the same statement wrapped with an offset.
    QStringList names, types;
    {
        const TStatement plain = Prepared(*m_connection, sql);
        for (int i = 0, n = plain.ColumnCount(); i < n; ++i) {
            names.append(plain.ColumnName(i));
            types.append(plain.DeclaredType(i));
        }
    }
    // Counting needs no order: the statement's own ORDER BY is left out, so
    // that the engine does not sort every row only to count them.
    const int count = CountOf(Filtered(Unordered(m_sql)));
    // The first rows come from a statement that only keeps the first window:
    // in an order, the engine sorts for a few rows much faster than for all,
    // and the cursor sorts all rows only once the grid goes beyond them.
    QList<QVariantList> head;
    QElapsedTimer timer;
    timer.start();
    qint64 startMs = -1;
    {
        TStatement first =
            Prepared(*m_connection, QStringLiteral("SELECT * FROM (") + WithoutEnd(sql) +
                                        QStringLiteral("\n) LIMIT %1").arg(kWindowRows));
        const int columns = int(names.size());
        while (first.Next()) {
            if (startMs < 0)
                startMs = timer.elapsed();
            QVariantList values;
            values.reserve(columns);
            for (int i = 0; i < columns; ++i)
                values.append(first.Value(i));
            head.append(std::move(values));
        }
    }
    if (startMs < 0)
        startMs = timer.elapsed();
    // A statement slow to give its first row (a sort) keeps its first rows
    // for as long as it is open, so that going back to the top does not run
    // it again; a quick one starts its window with them.
    const bool keepHead = startMs >= m_slowStartMs;
    // The rest comes from a cursor. A quick statement is wrapped with an
    // offset, so that it can run again from any row. A slow one runs as it
    // is and steps to a row: the engine sorts all rows much faster for a
    // statement without a LIMIT (it merges sorted runs instead of filling
    // an index), and a sort dominates whatever skipping could save.
    const QString paged = keepHead ? sql
                                   : QStringLiteral("SELECT * FROM (") + WithoutEnd(sql) +
                                         QStringLiteral("\n) LIMIT -1 OFFSET ?");
    TStatement cursor = Prepared(*m_connection, paged);

    beginResetModel();
    m_cursor.emplace(std::move(cursor));
    m_offsetCursor = !keepHead;
    if (m_offsetCursor)
        m_cursor->BindInteger(m_cursor->ParameterCount(), 0);
    m_cursorRow = 0;
    m_head.clear();
    m_window.clear();
    (keepHead ? m_head : m_window) = std::move(head);
    m_windowStart = 0;
    m_pagedSql = paged;
    m_names = names;
    m_declaredTypes = types;
    m_rowCount = count;
    m_headers.clear();
    m_active = true;
    m_openSql = jetSql;
    m_recordCount = count;
    endResetModel();
    if (!m_closeListener) {
        // Statements are let go before the connection closes.
        m_closeListener = m_connection->AddCloseListener([this] {
            m_connection->RemoveCloseListener(m_closeListener);
            m_closeListener = 0;
            Close();
        });
    }
}

void TViewQuery::SetOrder(int column, bool descending) {
    m_orderColumn = column < 0 ? -1 : column;
    m_orderDescending = column >= 0 && descending;
}

void TViewQuery::Reload(const QString& jetSql) {
    const QString previous = m_sql;
    m_sql = jetSql;
    try {
        Open();
    } catch (...) {
        m_sql = previous;
        throw;
    }
}

QList<QVariantList> TViewQuery::ReadRows(const QString& jetSql, int limit) const {
    CheckReadOnlyStatement(*m_connection, jetSql);
    const QString sql =
        TranslateJetSql(jetSql, m_connection->ColumnClasses(), SourceOf(*m_connection)).Sql;
    TStatement statement =
        Prepared(*m_connection, QStringLiteral("SELECT * FROM (") + WithoutEnd(sql) +
                                    QStringLiteral("\n) LIMIT %1").arg(limit));
    QList<QVariantList> rows;
    const int columns = statement.ColumnCount();
    while (rows.size() < limit && statement.Next()) {
        QVariantList values;
        for (int i = 0; i < columns; ++i)
            values.append(statement.Value(i));
        rows.append(std::move(values));
    }
    return rows;
}

void TViewQuery::Release() {
    m_cursor.reset();
    m_head.clear();
    m_cursorRow = 0;
    m_window.clear();
    m_windowStart = 0;
}

void TViewQuery::Close() {
    if (!m_active && m_openSql.isEmpty())
        return;
    beginResetModel();
    Release();
    m_pagedSql.clear();
    m_names.clear();
    m_declaredTypes.clear();
    m_headers.clear();
    m_rowCount = 0;
    m_active = false;
    m_openSql.clear();
    m_recordCount = -1;
    endResetModel();
}

int TViewQuery::Count(const QString& jetSql) const {
    CheckReadOnlyStatement(*m_connection, jetSql);
    return CountOf(jetSql);
}

int TViewQuery::CountOf(const QString& jetSql) const {
    const QString sql =
        TranslateJetSql(jetSql, m_connection->ColumnClasses(), SourceOf(*m_connection)).Sql;
    TStatement statement =
        Prepared(*m_connection, QStringLiteral("SELECT COUNT(*) FROM (") + sql + u')');
    return statement.Next() ? int(statement.Integer(0)) : 0;
}

int TViewQuery::RecordCount() {
    if (m_active) {
        if (m_recordCount < 0)
            m_recordCount = Count(m_openSql);
        return m_recordCount;
    }
    const QString jetSql = Filtered(Unordered(m_sql));
    return jetSql.isEmpty() ? 0 : Count(jetSql);
}

int TViewQuery::FieldCount() const {
    return int(m_names.size());
}

QString TViewQuery::FieldName(int index) const {
    return m_names.value(index);
}

int TViewQuery::FieldIndex(const QString& name) const {
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TColumnDataType TViewQuery::ColumnDataType(int column) const {
    const QString declared = m_declaredTypes.value(column);
    return declared.isEmpty() ? TColumnDataType::Other : ClassifyDeclaredType(declared);
}

QVariant TViewQuery::Value(int row, const QString& name) {
    const int column = FieldIndex(name);
    if (column < 0)
        TConnection::Fail(DatabaseMessage("msgNoField", {name}));
    if (row < 0 || row >= m_rowCount)
        return {};
    const QVariantList* values = Row(row);
    return values ? values->value(column) : QVariant();
}

QVariant TViewQuery::Value(int row, int column) const {
    if (row < 0 || row >= m_rowCount)
        return {};
    const QVariantList* values = Row(row);
    return values ? values->value(column) : QVariant();
}

const QVariantList* TViewQuery::Row(int row) const {
    if (row >= 0 && row < m_head.size())
        return &m_head[row];
    if (row >= m_windowStart && row < m_windowStart + m_window.size())
        return &m_window[row - m_windowStart];
    if (!m_cursor || row < 0 || row >= m_rowCount)
        return nullptr;
    try {
        // The new window starts a little above the row, so that the rows
        // just above it are there too.
        int start = 0;
        if (row >= m_cursorRow) // further down: the cursor steps on
            start = std::max(m_cursorRow, row - kLeadRows / 4);
        else if (!m_window.isEmpty() && row < m_windowStart) // scrolling up
            start = std::max(0, row - kLeadRows);
        else
            start = std::max(0, row - kLeadRows / 4);
        TStatement& cursor = *m_cursor;
        // Behind the cursor, the statement runs again (from that row when it
        // has an offset). So does a jump far ahead with an offset (the engine
        // passes over rows faster than they are stepped through); a slow
        // statement (a sort) is stepped on instead of sorting again.
        const int ahead = start - m_cursorRow;
        const bool far = m_offsetCursor && ahead > kFarRows && qint64(ahead) * kSkipSpeedUp > start;
        if (start < m_cursorRow || far) {
            cursor.Reset();
            if (m_offsetCursor) {
                cursor.BindInteger(cursor.ParameterCount(), start);
                m_cursorRow = start;
            } else {
                m_cursorRow = 0;
            }
        }
        m_window.clear();
        // Rows between the cursor and the window are passed over unread.
        while (m_cursorRow < start && cursor.Next())
            ++m_cursorRow;
        m_windowStart = start;
        const int columns = int(m_names.size());
        while (m_window.size() < kWindowRows && cursor.Next()) {
            QVariantList values;
            values.reserve(columns);
            for (int i = 0; i < columns; ++i)
                values.append(cursor.Value(i));
            m_window.append(std::move(values));
            ++m_cursorRow;
        }
    } catch (const ERuntimeError& e) {
        // The grid cannot be told: the row shows empty, the error is logged.
        LogLine(QStringLiteral("view"), e.message());
        m_cursor->Reset();
        m_cursorRow = m_rowCount; // run again from the start at the next row
        m_window.clear();
        return nullptr;
    }
    if (row >= m_windowStart && row < m_windowStart + m_window.size())
        return &m_window[row - m_windowStart];
    return nullptr;
}

bool TViewQuery::HoldsRow(int row) const {
    return (row >= 0 && row < m_head.size()) ||
           (row >= m_windowStart && row < m_windowStart + m_window.size());
}

void TViewQuery::FetchRows(int first, int last) const {
    // Rows past the window's end are read with it when the window starts at
    // the first one.
    for (int row : {first, last})
        if (!HoldsRow(row))
            Row(row);
}

int TViewQuery::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rowCount;
}

int TViewQuery::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_names.size());
}

QVariant TViewQuery::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        const auto it = m_headers.constFind(section);
        if (it != m_headers.constEnd())
            return *it;
        if (section >= 0 && section < m_names.size())
            return m_names[section];
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TViewQuery::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                               int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_names.size() ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    m_headers.insert(section, value);
    emit headerDataChanged(orientation, section, section);
    return true;
}

void TViewQuery::SetColumnStyle(int column, TColumnStyle style) {
    if (column < 0)
        return;
    while (m_styles.size() <= column)
        m_styles.append(TColumnStyle::Default);
    if (m_styles[column] == style)
        return;
    m_styles[column] = style;
    if (rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

TViewQuery::TColumnStyle TViewQuery::ColumnStyle(int column) const {
    return m_styles.value(column, TColumnStyle::Default);
}

void TViewQuery::SetDisplayType(int column, TColumnDataType type) {
    if (column < 0 || m_displayTypes.value(column, TColumnDataType::Other) == type)
        return;
    m_displayTypes.insert(column, type);
    if (rowCount() > 0 && column < columnCount())
        emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

TColumnDataType TViewQuery::DisplayType(int column) const {
    const auto it = m_displayTypes.constFind(column);
    return it != m_displayTypes.constEnd() && *it != TColumnDataType::Other
               ? *it
               : ColumnDataType(column);
}

namespace {

bool IsNumberType(TColumnDataType type) {
    switch (type) {
    case TColumnDataType::Integer32:
    case TColumnDataType::Integer16:
    case TColumnDataType::Currency:
    case TColumnDataType::Decimal:
    case TColumnDataType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

QVariant TViewQuery::data(const QModelIndex& item, int role) const {
    if (!item.isValid() || item.row() >= m_rowCount || item.column() >= m_names.size())
        return {};
    const TColumnStyle style = ColumnStyle(item.column());
    const auto value = [&]() -> QVariant {
        const QVariantList* values = Row(item.row());
        return values ? values->value(item.column()) : QVariant();
    };
    switch (role) {
    case Qt::DisplayRole:
        if (style != TColumnStyle::Default)
            return {};
        // Shown the French way; sorting and filters work on the values.
        return DisplayText(value(), DisplayType(item.column()) == TColumnDataType::Currency
                                        ? TDisplayKind::Currency
                                        : TDisplayKind::Auto);
    case Qt::TextAlignmentRole: {
        if (style != TColumnStyle::Default)
            return int(Qt::AlignCenter);
        const TColumnDataType type = DisplayType(item.column());
        const bool number =
            IsNumberType(type) || (type == TColumnDataType::Other && IsNumberValue(value()));
        return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    case Qt::EditRole:
        return value();
    case Qt::CheckStateRole:
        if (style != TColumnStyle::CheckBox)
            return {};
        return TQuery::ToBoolean(value()) ? Qt::Checked : Qt::Unchecked;
    case Qt::DecorationRole: {
        if (style != TColumnStyle::Image)
            return {};
        QImage image;
        if (!image.loadFromData(value().toByteArray()))
            return {};
        return image.height() > kImageHeight ? image.scaledToHeight(kImageHeight) : image;
    }
    default:
        return {};
    }
}

int TViewQuery::FindRow(int start, const QList<int>& columns,
                        const std::function<bool(const QString&)>& matches) const {
    if (!m_active || m_pagedSql.isEmpty() || m_rowCount <= 0)
        return -1;
    start = std::clamp(start, 0, m_rowCount);
    const int count = int(m_names.size());
    const auto shown = [&](const QVariant& value, int column) -> QString {
        switch (value.metaType().id()) {
        case QMetaType::QString: {
            // A date is shown (and so looked for) the French way.
            const QString text = value.toString();
            return !text.isEmpty() && text.front().isDigit() ? DisplayText(text) : text;
        }
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Double:
            return DisplayText(value, DisplayType(column) == TColumnDataType::Currency
                                          ? TDisplayKind::Currency
                                          : TDisplayKind::Auto);
        default:
            return {};
        }
    };
    const auto rowMatches = [&](const auto& valueOf) {
        for (const int column : columns)
            if (column >= 0 && column < count) {
                const QString text = shown(valueOf(column), column);
                if (!text.isEmpty() && matches(text))
                    return true;
            }
        return false;
    };
    // The rows held already, from the start on: a row close by is found
    // without running the statement.
    const int held = m_windowStart + int(m_window.size());
    if (start >= m_windowStart && start < held) {
        for (int row = start; row < held; ++row)
            if (rowMatches([&](int column) { return m_window[row - m_windowStart].value(column); }))
                return row;
    }
    // The first rows a slow statement keeps, likewise.
    for (int row = start; row < int(m_head.size()); ++row)
        if (rowMatches([&](int column) { return m_head[row].value(column); }))
            return row;
    const auto engineValue = [](const TStatement& statement, int column) {
        switch (statement.Type(column)) {
        case TEngineType::Text:
            return QVariant(statement.Text(column));
        case TEngineType::Integer:
        case TEngineType::Real:
            return statement.Value(column);
        default:
            return QVariant();
        }
    };
    // Rows in the user's order come from a sort of all of them: whether any
    // row matches is first asked of the rows in the statement's own order,
    // which costs one pass without the sort.
    if (m_orderColumn >= 0) {
        const QString base =
            TranslateJetSql(m_openSql, m_connection->ColumnClasses(), SourceOf(*m_connection)).Sql;
        TStatement unsorted = Prepared(*m_connection, base);
        bool any = false;
        while (!any && unsorted.Next())
            any = rowMatches([&](int column) { return engineValue(unsorted, column); });
        if (!any)
            return -1;
    }
    // One pass over all rows in their order (a sorted statement sorts
    // once): the first match from the start on, else the first one before it.
    TStatement rows = Prepared(*m_connection, m_pagedSql);
    if (m_offsetCursor) // only the offset form has a parameter for its first row
        rows.BindInteger(rows.ParameterCount(), 0);
    int before = -1;
    for (int row = 0; row < m_rowCount && rows.Next(); ++row) {
        if (row < start && before >= 0)
            continue;
        if (row >= m_windowStart && row < held && row >= start)
            continue; // looked at above
        if (rowMatches([&](int column) { return engineValue(rows, column); })) {
            if (row >= start)
                return row;
            before = row;
        }
    }
    return before;
}
