#include "UViewQuery.h"

#include "UDatabase.h"
#include "UMessages.h"

#include <QImage>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The statement without the blanks and semicolons that may end it, so that it
// can stand inside parentheses.
QString WithoutEnd(const QString& jetSql) {
    qsizetype end = jetSql.size();
    while (end > 0 && (jetSql[end - 1].isSpace() || jetSql[end - 1] == u';'))
        --end;
    return jetSql.left(end);
}

// Prepares a translated statement on the connection; parameters the view
// names are null, as for any query whose parameters were never set.
QSqlQuery Prepared(TConnection& connection, const TJetStatement& statement) {
    if (!connection.Connected())
        TConnection::Fail(DatabaseMessage("msgNotOpen"));
    QSqlQuery query(connection.Database());
    if (!query.prepare(statement.Sql))
        TConnection::RaiseUserError(query.lastError());
    for (qsizetype i = 0; i < statement.Parameters.size(); ++i)
        query.addBindValue(QVariant());
    return query;
}

constexpr int kImageHeight = 16;

} // namespace

TViewQuery::TViewQuery(TConnection& connection, QObject* parent)
    : QSqlQueryModel(parent), m_connection(&connection) {}

TViewQuery::~TViewQuery() = default;

void TViewQuery::SetSQL(const QString& jetSql) {
    Close();
    m_sql = jetSql;
}

QString TViewQuery::EffectiveSQL() const {
    if (m_sql.trimmed().isEmpty())
        return {};
    if (!m_filtered || m_filter.trimmed().isEmpty())
        return m_sql;
    // The filter is wrapped in parentheses so that it stays one condition.
    return QStringLiteral("SELECT * FROM (") + WithoutEnd(m_sql) + QStringLiteral(") WHERE (") +
           m_filter + u')';
}

void TViewQuery::Open() {
    const QString jetSql = EffectiveSQL();
    if (jetSql.isEmpty()) {
        Close();
        return;
    }
    // A view only reads: a stored query that would change the data is refused.
    CheckReadOnlyStatement(*m_connection, jetSql);
    TJetSource source;
    source.Db = m_connection->NativeHandle();
    QSqlQuery query =
        Prepared(*m_connection, TranslateJetSql(jetSql, m_connection->ColumnClasses(), source));
    if (!query.exec())
        TConnection::RaiseUserError(query.lastError());
    setQuery(std::move(query));
    m_active = true;
    m_openSql = jetSql;
    m_recordCount = -1;
}

void TViewQuery::Close() {
    if (!m_active && m_openSql.isEmpty())
        return;
    clear();
    m_active = false;
    m_openSql.clear();
    m_recordCount = -1;
}

int TViewQuery::Count(const QString& jetSql) const {
    CheckReadOnlyStatement(*m_connection, jetSql);
    TJetSource source;
    source.Db = m_connection->NativeHandle();
    TJetStatement statement = TranslateJetSql(jetSql, m_connection->ColumnClasses(), source);
    statement.Sql = QStringLiteral("SELECT COUNT(*) FROM (") + statement.Sql + u')';
    QSqlQuery query = Prepared(*m_connection, statement);
    if (!query.exec() || !query.next())
        TConnection::RaiseUserError(query.lastError());
    return query.value(0).toInt();
}

int TViewQuery::RecordCount() {
    if (m_active) {
        if (m_recordCount < 0)
            m_recordCount = Count(m_openSql);
        return m_recordCount;
    }
    const QString jetSql = EffectiveSQL();
    return jetSql.isEmpty() ? 0 : Count(jetSql);
}

int TViewQuery::FieldCount() const {
    return record().count();
}

QString TViewQuery::FieldName(int index) const {
    return record().fieldName(index);
}

int TViewQuery::FieldIndex(const QString& name) const {
    const QSqlRecord fields = record();
    for (int i = 0; i < fields.count(); ++i)
        if (fields.fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant TViewQuery::Value(int row, const QString& name) {
    const int column = FieldIndex(name);
    if (column < 0)
        TConnection::Fail(DatabaseMessage("msgNoField", {name}));
    while (row >= rowCount() && canFetchMore())
        fetchMore();
    if (row < 0 || row >= rowCount())
        return {};
    return record(row).value(column);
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

QVariant TViewQuery::data(const QModelIndex& item, int role) const {
    const TColumnStyle style = ColumnStyle(item.column());
    if (style == TColumnStyle::Default)
        return QSqlQueryModel::data(item, role);
    switch (role) {
    case Qt::DisplayRole:
        return {};
    case Qt::CheckStateRole:
        if (style != TColumnStyle::CheckBox)
            return {};
        return TQuery::ToBoolean(QSqlQueryModel::data(item, Qt::EditRole)) ? Qt::Checked
                                                                           : Qt::Unchecked;
    case Qt::DecorationRole: {
        if (style != TColumnStyle::Image)
            return {};
        QImage image;
        if (!image.loadFromData(QSqlQueryModel::data(item, Qt::EditRole).toByteArray()))
            return {};
        return image.height() > kImageHeight ? image.scaledToHeight(kImageHeight) : image;
    }
    default:
        return QSqlQueryModel::data(item, role);
    }
}
