#pragma once

#include "UStatement.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class TConnection;
enum class TColumnDataType;

// The read-only query of a view on the data database, and the rows it gives
// the grid. The statement is Jet SQL, translated by the dialect layer; a record
// filter (a Jet condition) may restrict it.
//
// Paging: the number of rows is counted by the engine when the query opens;
// the values are read as the grid asks for them and only a window of rows
// around the last one asked for is kept. A statement stays open on the window's
// end and steps forward for rows further down; a row above the window runs
// the statement again from that row. The first rows are read at the open by a
// statement limited to them, so that an ordered view shows them without
// sorting every row; a statement slow to give them (a sort) keeps them while
// open. So a view over a million rows holds a few hundred of them, whatever
// the grid scrolls to.
//
// The SQL text, the filter and the filter switch are settings: they take effect
// at the next Open.
class TViewQuery : public QAbstractTableModel {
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

    // The order the engine gives the rows in: one result column (0-based),
    // ascending or descending, applied over the statement's own order; -1
    // keeps the statement's order. Takes effect at the next Open.
    void SetOrder(int column, bool descending);
    int OrderColumn() const { return m_orderColumn; }
    bool OrderDescending() const { return m_orderDescending; }

    // Opens a new SQL text. On an engine error the text and the rows shown
    // stay as they were and EDatabaseError is raised.
    void Reload(const QString& jetSql);

    // A Jet statement without its top-level ORDER BY when that order does not
    // choose its rows (no TOP): the same rows, for counting or listing them.
    static QString Unordered(const QString& jetSql);

    // The first `limit` rows of another statement on the same connection
    // (read-only, Jet SQL); for the lists the grid offers.
    QList<QVariantList> ReadRows(const QString& jetSql, int limit) const;

    // The first row from `start` on for which `matches` holds for the text of
    // one of `columns` as the grid shows it, else the first such row before
    // `start`; -1 when none. The rows held are looked at first; the others
    // are read one at a time through a statement of their own, so a search
    // through a million rows keeps none of them.
    int FindRow(int start, const QList<int>& columns,
                const std::function<bool(const QString&)>& matches) const;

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
    // The same by the column's index; null for a row or column out of range.
    QVariant Value(int row, int column) const;

    // The type of a result column as the engine declares it (Other for a
    // computed column).
    TColumnDataType ColumnDataType(int column) const;

    void SetColumnStyle(int column, TColumnStyle style);
    TColumnStyle ColumnStyle(int column) const;

    // The type a column's values are shown by (dates dd/mm/yyyy, amounts in
    // euros, numbers right-aligned with a decimal comma); kept across opens.
    // Without one, the type the engine declares.
    void SetDisplayType(int column, TColumnDataType type);
    TColumnDataType DisplayType(int column) const;

    // Whether a row's values are held, so that reading them needs no engine.
    bool HoldsRow(int row) const;
    // Reads the rows from first to last (those a grid is about to show) when
    // they are not held, as asking for their values would.
    void FetchRows(int first, int last) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

    // Rows kept around the last one asked for: enough for the rows the grid
    // reads to fit the columns to their contents (its first thousand), so
    // that fitting them does not run the statement again.
    static constexpr int kWindowRows = 1000;
    // A statement whose first row takes at least this long to come (a sort)
    // keeps its first rows while open and steps to further rows instead of
    // running again with an offset. Takes effect at the next Open.
    void SetSlowStartMs(qint64 ms) { m_slowStartMs = ms; }
    // The rows held now (for the benchmarks and tests of the paging): the
    // window, and the first rows kept by a statement slow to start.
    int RowsHeld() const { return int(m_head.size() + m_window.size()); }

private:
    int Count(const QString& jetSql) const;
    // The rows of a statement already checked, counted by the engine.
    int CountOf(const QString& jetSql) const;
    // A statement with the filter applied when it is on.
    QString Filtered(const QString& jetSql) const;
    // The values of a row, read into the window when it is not there; null
    // for a row the statement no longer gives.
    const QVariantList* Row(int row) const;
    void Release();

    TConnection* m_connection;
    // The statement of the cursor.
    QString m_pagedSql;
    mutable std::optional<TStatement> m_cursor;
    mutable int m_cursorRow = 0; // the row the cursor gives next
    // Whether the cursor's statement is wrapped with an offset (its last
    // parameter), or runs from the first row and steps on.
    bool m_offsetCursor = true;
    qint64 m_slowStartMs = 20;
    // The first rows, kept while open when the statement is slow to start.
    QList<QVariantList> m_head;
    mutable QList<QVariantList> m_window;
    mutable int m_windowStart = 0;
    int m_rowCount = 0;
    QStringList m_names;
    QStringList m_declaredTypes;
    QHash<int, QVariant> m_headers;
    int m_closeListener = 0;
    QString m_sql;
    QString m_filter;
    bool m_filtered = false;
    bool m_active = false;
    QString m_openSql;
    int m_recordCount = -1;
    QList<TColumnStyle> m_styles;
    QHash<int, TColumnDataType> m_displayTypes;
    int m_orderColumn = -1;
    bool m_orderDescending = false;
};
