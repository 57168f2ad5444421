#pragma once

#include "UControlField.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

class TConnection;

// The editable table: one table of a database edited record by record.
//
// It holds the keys of the rows (the column ID, else SQLite's rowid), in the
// order of the sort text, restricted by the filter when it is switched on; the
// current row alone is read from the engine, when the table moves to it. A
// table of a million rows therefore opens and moves anywhere at once.
//
// States: Inactive (closed), Browse, Edit (the current row is being changed)
// and Insert (a new row not yet stored). Values set in Edit or Insert state are
// kept in the record buffer until Post writes them in one transaction, or
// Cancel drops them.
//
// Events are Qt signals, run at once in the thread that changes the table
// (receivers connect directly, with a context object: a receiver or a table
// destroyed first ends the connection). An exception raised by a receiver of
// a "before" event goes back through the emission to the caller (Qt catches
// nothing there; receivers connected after it are not called), stops the
// operation and leaves the table as it was; a queued receiver could not
// refuse. They run in this order:
//   Open:   state Browse, DataSetChange, AfterOpen
//   moves:  BeforeScroll, (Post or Cancel of a pending change), move,
//           DataSetScroll, AfterScroll
//   Edit:   BeforeEdit, state Edit, RecordChange, AfterEdit
//           (Edit of an empty table is an Insert)
//   Insert: BeforeInsert, BeforeScroll, state Insert, DataSetChange,
//           AfterInsert, AfterScroll
//   Post:   UpdateRecord (controls write pending text), BeforePost, the
//           required check, the write, state Browse, DataSetChange, AfterPost
//   Cancel: BeforeCancel, state Browse, DataSetChange, AfterCancel
//   Delete: BeforeDelete, BeforeScroll, the delete, state Browse,
//           DataSetChange, AfterDelete, AfterScroll
//   Set a value: FieldChange with the column's index
// The data events (DataSetChange ... UpdateRecord) come through the DataEvent
// signal. Every state change is also announced as StateChange, before the data
// event.
// Next, Prior and MoveBy that cannot move (already at that end) run BeforeScroll
// (and the pending change's post or cancel) but neither DataSetScroll nor
// AfterScroll; First and Last always do, SetRecNo when it goes to another row,
// Locate and Seek when they find a row.
// Closing the connection closes its open tables (state Inactive).

enum class TDataSetState { Inactive, Browse, Edit, Insert };

// What the DataEvent signal tells data sources and the controls' bindings.
enum class TDataEvent {
    DataSetChange, // opened, reloaded, posted, cancelled, inserted, deleted
    DataSetScroll, // moved to another row
    RecordChange,  // edit mode began on the current row
    FieldChange,   // one column's value changed (its index is given)
    StateChange,   // the state changed
    UpdateRecord,  // post is coming: controls write the text being typed
};

// A column of the table.
struct TFieldDef {
    QString Name;
    QString DeclaredType;
    TColumnDataType DataType = TColumnDataType::Other;
    bool Key = false; // the auto-numbered key, never written
    // Set by the form builder: the value a new or edited record receives, as
    // text converted to the column's type, and whether post needs a value.
    QString DefaultText;
    bool Required = false;
    // The caption of the form field bound to the column, for messages.
    QString Caption;
};

class TADOTable : public QObject {
    Q_OBJECT

public:
    explicit TADOTable(TConnection* connection = nullptr);
    ~TADOTable() override;

    // Settings taken while the table is closed.
    void SetConnection(TConnection& connection);
    TConnection* Connection() const { return m_connection; }
    void SetTableName(const QString& name);
    const QString& TableName() const { return m_tableName; }

    // Opens the table on the first row. An unknown table raises EDatabaseError.
    void Open();
    void Close();
    bool Active() const { return m_state != TDataSetState::Inactive; }
    TDataSetState State() const { return m_state; }

    // Navigation. Moving while a change is pending posts it when values were
    // changed, else cancels it (as leaving a record does in every data form).
    void First();
    void Prior();
    void Next();
    void Last();
    // Moves n rows (negative: backwards) and returns how many were moved.
    int MoveBy(int n);
    // Begin and end of data: set by First and by a Prior at the first row, by
    // Last and by a Next at the last row; both on an empty table.
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    // The 1-based number of the current row; 0 on an empty table.
    int RecNo() const;
    void SetRecNo(int recNo);
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }

    // Moves to the row whose column ID (the key) equals `id`; false, not
    // moving, when there is none among the rows the table holds.
    bool Locate(qint64 id);
    // Moves to the first row, in the current order, whose first sort column
    // (the key when no sort is set) equals `value`; false, not moving, when none.
    bool Seek(const QVariant& value);
    // The key of the current row; 0 on an empty table or a row being inserted.
    qint64 Key() const;

    // The sort text, an ORDER BY list in Jet SQL ("NAME DESC, CITY"); empty
    // sorts by the key. Applied at once when the table is open.
    void SetSort(const QString& sort);
    const QString& Sort() const { return m_sort; }
    // The filter text, a Jet condition ("CLIENT='O''Brien'"), and whether it
    // applies. Applied at once when the table is open; an invalid text raises
    // EDatabaseError and leaves the table as it was.
    void SetFilter(const QString& filter);
    const QString& Filter() const { return m_filter; }
    void SetFiltered(bool filtered);
    bool Filtered() const { return m_filtered; }
    // Reads the row keys again (rows added or removed elsewhere), staying on
    // the current row when it still exists.
    void Requery();

    // Record operations. Post and Cancel do nothing in Browse state; Delete of
    // a row being inserted cancels it; Delete on an empty table raises
    // "L'ensemble de données est vide". A Post of an edited row that another
    // window deleted raises "L'enregistrement a été supprimé ...".
    void Insert();
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Posts a pending change when values were changed, else cancels it.
    void CheckBrowseMode();
    // Whether a value was set since edit or insert mode began.
    bool Modified() const { return m_modified; }

    // Columns.
    int FieldCount() const { return m_fields.size(); }
    const TFieldDef& FieldDef(int index) const { return m_fields.at(index); }
    TFieldDef& FieldDef(int index) { return m_fields[index]; }
    // The index of a column by name, ignoring letter case; -1 when missing.
    int FieldIndex(const QString& name) const;
    // The same, raising "Le champ '%s' est introuvable" when missing.
    int FieldByName(const QString& name) const;

    // Values of the current row (of the record buffer in Edit or Insert state).
    // Variants are typed by the column: text, qlonglong, double (currency),
    // bool, QDateTime or QByteArray; null when the column is null.
    QVariant Value(int field) const;
    QVariant Value(const QString& name) const { return Value(FieldByName(name)); }
    bool IsNull(int field) const { return Value(field).isNull(); }
    bool IsNull(const QString& name) const { return IsNull(FieldByName(name)); }
    // The value as text for showing and editing: integers in decimal,
    // currency with a decimal comma, dates as dd/mm/yyyy (with the time when
    // it is not midnight), booleans as "True"/"False"; empty for null.
    QString AsString(int field) const;
    QString AsString(const QString& name) const { return AsString(FieldByName(name)); }
    qint64 AsInteger(int field) const;
    qint64 AsInteger(const QString& name) const { return AsInteger(FieldByName(name)); }
    bool AsBoolean(int field) const;
    bool AsBoolean(const QString& name) const { return AsBoolean(FieldByName(name)); }

    // Setting a value needs Edit or Insert state ("... n'est pas en mode
    // édition"). A value that does not convert to the column's type raises
    // the conversion message ("'abc' n'est pas une valeur entière valide") and
    // changes nothing. Empty text sets null.
    void SetValue(int field, const QVariant& value);
    void SetValue(const QString& name, const QVariant& value) {
        SetValue(FieldByName(name), value);
    }
    void SetAsString(int field, const QString& text);
    void SetAsString(const QString& name, const QString& text) {
        SetAsString(FieldByName(name), text);
    }
    void SetAsInteger(int field, qint64 value) { SetValue(field, value); }
    void SetAsInteger(const QString& name, qint64 value) { SetValue(FieldByName(name), value); }
    void SetAsBoolean(int field, bool value) { SetValue(field, value); }
    void SetAsBoolean(const QString& name, bool value) { SetValue(FieldByName(name), value); }
    void Clear(int field) { SetValue(field, QVariant()); }

    // Blob columns: the bytes saved to a file (an empty file for null) and
    // loaded from one, unchanged. File errors raise EFileError.
    void SaveBlobToFile(int field, const QString& path) const;
    void LoadBlobFromFile(int field, const QString& path);

    // While disabled (counted), DataEvent tells nothing but UpdateRecord (text
    // being typed must still reach the record); enabling the last time tells
    // StateChange when the state is not what it was when disabled, then
    // DataSetChange. The before and after events always run.
    void DisableControls();
    void EnableControls();

signals:
    // The field index is given with FieldChange, -1 otherwise.
    void DataEvent(TDataEvent event, int field);

    void AfterOpen();
    void BeforeScroll();
    void AfterScroll();
    void BeforeInsert();
    void AfterInsert();
    void BeforeEdit();
    void AfterEdit();
    void BeforePost();
    void AfterPost();
    void BeforeCancel();
    void AfterCancel();
    void BeforeDelete();
    void AfterDelete();

private:
    struct TPrivate;
    void BeginInsert(bool append);
    // Reads the keys with these settings (the statement is checked before a
    // pending change is posted) and takes the settings; then on the first row,
    // or, with keepCurrent, on the current key when it is still there.
    void Reload(const QString& filter, bool filtered, const QString& sort, bool keepCurrent);
    void CheckField(int field) const;
    QList<QVariant> FetchRow(int index) const;
    QList<QVariant> NullRow() const;
    int IndexOfKey(qint64 key) const;
    // The first row, in the table's order, among rows with one of these keys.
    int FirstIndexOf(const QVector<qint64>& keys) const;
    void ScrollTo(int index, bool bof, bool eof);
    void Notify(TDataEvent event, int field = -1);
    void SetState(TDataSetState state);
    void LoadKeys();
    void FetchCurrent();
    void MoveTo(int index);
    void CheckActive() const;
    void CheckEditing() const;
    QVariant ConvertText(int field, const QString& text) const;
    QVariant ConvertValue(int field, const QVariant& value) const;
    [[noreturn]] void FailWrite(const QString& text) const;

    std::unique_ptr<TPrivate> d;
    TConnection* m_connection = nullptr;
    QString m_tableName;
    QString m_sort;
    QString m_filter;
    bool m_filtered = false;
    TDataSetState m_state = TDataSetState::Inactive;
    QList<TFieldDef> m_fields;
    QVector<qint64> m_keys;   // row keys in table order
    int m_current = -1;       // index in m_keys; -1 on an empty table
    int m_insertAt = -1;      // where a row being inserted will stand
    QList<QVariant> m_row;    // the current row as stored
    QList<QVariant> m_buffer; // the record buffer while editing or inserting
    bool m_modified = false;
    bool m_bof = true;
    bool m_eof = true;
    int m_disabled = 0;
};

// A data source: joins a table to its controls and tells its owner of every
// change of the current record or of a value (DataChange) and of the state
// (StateChange).
class TDataSource : public QObject {
    Q_OBJECT

public:
    explicit TDataSource(QObject* parent = nullptr) : QObject(parent) {}

    void SetDataSet(TADOTable* table);
    TADOTable* DataSet() const { return m_table; }

signals:
    // The column index with FieldChange; -1 for the other changes.
    void DataChange(int field);
    void StateChange();

private:
    void Forward(TDataEvent event, int field);

    QPointer<TADOTable> m_table;
    QMetaObject::Connection m_connection;
};
