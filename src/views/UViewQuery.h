#pragma once

#include <QList>
#include <QSqlQueryModel>
#include <QString>
#include <QVariant>

class TConnection;

// The read-only query of a view on the data database, and the rows it gives
// the grid. The statement is Jet SQL, translated by the dialect layer; a record
// filter (a Jet condition) may restrict it. The rows are read from the engine
// as the grid scrolls to them, never all at once.
//
// The SQL text, the filter and the filter switch are settings: they take effect
// at the next Open.
class TViewQuery : public QSqlQueryModel {
    Q_OBJECT

public:
    // How a column's values are drawn.
    enum class TColumnStyle { Default, CheckBox, Image };

    explicit TViewQuery(TConnection& connection, QObject* parent = nullptr);
    ~TViewQuery() override;

    TConnection& Connection() const { return *m_connection; }

    // The statement; setting it closes the query.
    void SetSQL(const QString& jetSql);
    const QString& SQL() const { return m_sql; }

    void SetFilter(const QString& jetCondition) { m_filter = jetCondition; }
    const QString& Filter() const { return m_filter; }
    void SetFiltered(bool filtered) { m_filtered = filtered; }
    bool Filtered() const { return m_filtered; }

    // The statement that Open runs: the SQL itself, or, when filtered with a
    // filter text, a selection of its rows that meet the filter (in the SQL's
    // own order). Empty when the SQL is.
    QString EffectiveSQL() const;
    // The statement whose rows are shown; empty while closed.
    const QString& OpenSQL() const { return m_openSql; }

    // Runs the effective statement and shows its rows. An engine error raises
    // EDatabaseError and leaves the query as it was (open on its previous rows,
    // or closed). An empty SQL text closes the query.
    void Open();
    void Close();
    bool Active() const { return m_active; }

    // The number of rows of the statement shown, or, while closed, of the
    // effective statement (0 for an empty SQL text). Counted by the engine.
    int RecordCount();

    int FieldCount() const;
    QString FieldName(int index) const;
    // The index of a column by name, ignoring letter case; -1 when missing.
    int FieldIndex(const QString& name) const;
    // A column's value in a row; null for a row out of range. A missing
    // column raises EDatabaseError ("Le champ '%s' est introuvable").
    QVariant Value(int row, const QString& name);

    void SetColumnStyle(int column, TColumnStyle style);
    TColumnStyle ColumnStyle(int column) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    int Count(const QString& jetSql) const;

    TConnection* m_connection;
    QString m_sql;
    QString m_filter;
    bool m_filtered = false;
    bool m_active = false;
    QString m_openSql;
    int m_recordCount = -1;
    QList<TColumnStyle> m_styles;
};
