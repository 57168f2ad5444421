#pragma once

#include "UDataSet.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <utility>

class QKeyEvent;
class QLineEdit;
class QWidget;

// Whether a key types printable text (no Control shortcut).
bool KeyTypesText(const QKeyEvent* event);
// Whether a key typed into a text control changes its text: printable text,
// the deleting keys and the clipboard and undo shortcuts. Navigation and
// selection keys do not. Multi-line controls also take Return as a line break.
bool KeyChangesText(const QKeyEvent* event, bool multiLine);

// Binds one data-aware control to a column of a table and owns the way every
// such control edits the record:
// - the first change (a key, a pick, a click, a paste) puts the record in edit
//   mode (insert mode on an empty table); a refusal (rights, a script) is shown
//   in an error box and the change does not happen;
// - text controls keep the typed text pending; it is written to the column
//   when the control loses the focus to another control of the window, or
//   when the record is posted (a move posts it too). A value that does not
//   convert stops the write with its message (shown in an error box when the
//   control is left, the focus given back); the text stays pending;
// - Escape drops the pending text and shows the column's value again; an
//   Escape with nothing pending goes on to the window, which cancels the
//   change of the whole record;
// - choice controls (check box, radio group, list choice, date pick, rating)
//   write their value at once.
// A control implements only reading its value, showing a value, and telling
// of its changes: Text, SetText (or ShowValue) below, and its change signal
// connected to TextEdited or TextChanged; choice controls call Write.
class TRecordBinder : public QObject {
    Q_OBJECT

public:
    explicit TRecordBinder(QObject* parent = nullptr) : QObject(parent) {}

    // Binds to a column of a table; the column must exist when the table is
    // open ("Le champ '%s' est introuvable" raised otherwise). A null table
    // unbinds. The control is told to show the value at once.
    void Bind(TADOTable* table, const QString& fieldName);
    TADOTable* DataSet() const { return m_table; }
    const QString& FieldName() const { return m_fieldName; }
    // The column's index in the open table; -1 when unbound or closed.
    int Field() const;
    // Whether the table is in edit or insert mode.
    bool Editing() const;

    // Puts the record in edit mode unless it already is. A refusal is shown in
    // an error box and gives false; nothing changes then.
    bool Edit();
    // True when unbound or when the record is (or could be put) in edit mode:
    // a change that did not come through a key asks here first.
    bool BeginChange();
    // Marks the control's text as changed and not yet written to the column.
    void Modified() { m_modified = true; }
    bool IsModified() const { return m_modified; }
    // Drops a pending change and shows the column's value again.
    void Reset();
    // Writes a pending change: Text() to the column as text. A value that does
    // not convert raises its message; the change stays pending.
    void UpdateRecord();
    // The same for a control leaving the focus: a conversion error is shown
    // in an error box and the focus given back to `control`; false then.
    bool UpdateRecordOrShowError(QWidget* control);

    // Writes a value at once (choice controls): edit mode, then the value
    // computed now, then the value shown again. A refusal or an error is shown
    // in an error box and gives false; with `raise`, an error of the write is
    // raised instead of shown.
    bool Write(const std::function<QVariant()>& value, bool raise = false);

    // Shows the column's value in the control (empty when unbound).
    void Show();

    // The control's side.
    // Shows the column's value; text controls may leave it unset: their text
    // is then set to the column's text when it differs.
    std::function<void()> ShowValue;
    // Text controls: the control's text, written to the column as text.
    std::function<QString()> Text;
    // Text controls: shows a text without it counting as the user's change.
    std::function<void(const QString&)> SetText;

    // Text controls: the widget that takes the keys and the focus. Its keys
    // that change the text ask for edit mode first (`changesValue` decides
    // which do; KeyChangesText by default), Escape drops the pending text
    // (unless `escapeRestores` is false), leaving the focus writes it. Keys
    // reach a read-only editor unchecked.
    void AttachEditor(QWidget* editor, std::function<bool(const QKeyEvent*)> changesValue = {},
                      bool escapeRestores = true);
    // The change signal of a line edit (textEdited): a change that did not go
    // through the key check (context menu, drop, the main window's edit
    // actions) asks for edit mode now and is undone when refused (false then);
    // the change is then pending. Emits Edited when it is.
    bool TextEdited(QLineEdit* edit);
    // The change signal of a multi-line editor (textChanged): edit mode is
    // asked for once the change is over (the editor cannot be changed again
    // inside its own signal), and the change undone when refused.
    void TextChanged();
    // Whether the control is showing a value (its change signals are then no
    // change of the user's); held by ShowingScope.
    bool Showing() const { return m_showing; }

    // Marks what a control sets itself as shown, not typed.
    class ShowingScope {
    public:
        explicit ShowingScope(TRecordBinder& binder)
            : m_binder(binder), m_was(std::exchange(binder.m_showing, true)) {}
        ~ShowingScope() { m_binder.m_showing = m_was; }
        ShowingScope(const ShowingScope&) = delete;
        ShowingScope& operator=(const ShowingScope&) = delete;

    private:
        TRecordBinder& m_binder;
        bool m_was;
    };

signals:
    // A change of the user's is now pending (after TextEdited).
    void Edited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Listen(TDataEvent event, int field);
    bool ReadOnly() const;
    // Edit mode for a change already made in the control: the control keeps
    // its text (and so its undo history) instead of showing the record again.
    bool EditKeepingShown();

    QPointer<TADOTable> m_table;
    QMetaObject::Connection m_connection;
    QString m_fieldName;
    QPointer<QWidget> m_editor;
    std::function<bool(const QKeyEvent*)> m_changesValue;
    bool m_escapeRestores = true;
    bool m_modified = false;
    bool m_updating = false;
    bool m_showing = false;
    bool m_keepShown = false;
};
