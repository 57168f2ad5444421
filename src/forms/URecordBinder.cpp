/*
 * Makes one data-aware control edit one column of a table. Bind connects the table's data events
 * to Listen, which shows the value again when the record moves, reloads or the bound field
 * changes. The text-control paths (eventFilter, TextEdited, TextChanged) ask for edit mode before
 * or just after a change. They keep the text pending in m_modified until UpdateRecord writes it,
 * on focus loss or on the table's UpdateRecord event. Choice controls go through Write instead.
 * Flags guard re-entry: m_showing marks the binder's own display, m_updating its own write, and
 * m_keepShown an edit-mode switch during which nothing is shown again.
 */
#include "URecordBinder.h"

#include "UCommand.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

bool KeyTypesText(const QKeyEvent* event) {
    // Control combinations never type text; Alt is not excluded. Tab gives "\t", which is not
    // printable, so it gives false.
    if (event->modifiers() & Qt::ControlModifier)
        return false;
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (!c.isPrint())
            return false;
    return true;
}

bool KeyChangesText(const QKeyEvent* event, bool multiLine) {
    static const QKeySequence::StandardKey editing[] = {QKeySequence::Paste,
                                                        QKeySequence::Cut,
                                                        QKeySequence::Undo,
                                                        QKeySequence::Redo,
                                                        QKeySequence::Delete,
                                                        QKeySequence::DeleteEndOfWord,
                                                        QKeySequence::DeleteStartOfWord,
                                                        QKeySequence::DeleteEndOfLine,
                                                        QKeySequence::DeleteCompleteLine,
                                                        QKeySequence::Backspace};
    // Matching the standard shortcuts follows the platform's bindings for paste, undo and
    // deleting, whatever their modifiers.
    for (QKeySequence::StandardKey key : editing)
        if (event->matches(key))
            return true;
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return multiLine;
    default:
        break;
    }
    // Navigation keys such as the arrows or Home carry no text, so they give false here.
    return KeyTypesText(event);
}

namespace {

// Whether losing the focus for this reason moves it inside the window, when a
// control writes its pending text. Popups (context menu, list) and another
// window coming to the front (an error box among them) leave it pending.
bool WritesOnFocusOut(const QFocusEvent* event) {
    // For example, a Tab to the next control or a mouse click writes the pending text.
    return event->reason() != Qt::PopupFocusReason &&
           event->reason() != Qt::ActiveWindowFocusReason;
}

} // namespace

// --- Binding ---

void TRecordBinder::Bind(TADOTable* table, const QString& fieldName) {
    // A missing column is raised before anything changes.
    if (table && table->Active())
        table->FieldByName(fieldName);
    // The old table's connection goes first, so only the bound table's events reach Listen.
    disconnect(m_connection);
    m_connection = {};
    m_table = table;
    // Unbinding clears the name, so Field gives -1 and Show shows empty text.
    m_fieldName = table ? fieldName : QString();
    // A pending text belongs to the old binding and is dropped unwritten.
    m_modified = false;
    if (table)
        m_connection = connect(table, &TADOTable::DataEvent, this, &TRecordBinder::Listen);
    Show();
}

int TRecordBinder::Field() const {
    if (!m_table || !m_table->Active())
        return -1;
    return m_table->FieldIndex(m_fieldName);
}

bool TRecordBinder::Editing() const {
    return m_table &&
           (m_table->State() == TDataSetState::Edit || m_table->State() == TDataSetState::Insert);
}

void TRecordBinder::Show() {
    // While EditKeepingShown switches modes, the table's events must not replace what the user
    // just typed.
    if (m_keepShown)
        return;
    // ShowValue, when set, takes the place of the Text/SetText pair.
    if (ShowValue) {
        ShowValue();
        return;
    }
    if (!Text || !SetText)
        return;
    const int field = Field();
    const QString value = field >= 0 ? m_table->AsString(field) : QString();
    // A control that already shows the value is left untouched.
    if (value == Text())
        return;
    // The change signal that SetText raises is then ignored by TextEdited and TextChanged.
    ShowingScope showing(*this);
    SetText(value);
}

void TRecordBinder::Listen(TDataEvent event, int field) {
    switch (event) {
    case TDataEvent::UpdateRecord:
        // A conversion error stops the post; the typed text stays pending.
        UpdateRecord();
        break;
    case TDataEvent::StateChange:
        // Of the state changes, only closing redisplays: Field gives -1 then, so the control is
        // emptied.
        if (!m_table->Active()) {
            m_modified = false;
            Show();
        }
        break;
    case TDataEvent::FieldChange:
        // The control's own write shows nothing again: the typed text stays as typed.
        if (m_updating || field < 0 || field != Field())
            break;
        m_modified = false;
        Show();
        break;
    case TDataEvent::DataSetChange:
    case TDataEvent::DataSetScroll:
    case TDataEvent::RecordChange:
        // Another record or a reload drops any pending text unwritten.
        m_modified = false;
        Show();
        break;
    }
}

// --- Editing ---

bool TRecordBinder::Edit() {
    if (!m_table || !m_table->Active())
        return false;
    if (Editing())
        return true;
    // A false from RunCommand means the edit did not happen.
    if (!RunCommand([this] { m_table->Edit(); }))
        return false;
    // Success is judged by the table's state afterwards, not by the call returning.
    return Editing();
}

bool TRecordBinder::EditKeepingShown() {
    // The local destructor restores the earlier value even when Edit throws, so nested calls keep
    // the outer setting.
    const bool was = std::exchange(m_keepShown, true);
    struct TRestore {
        bool& flag;
        bool was;
        ~TRestore() { flag = was; }
    } restore{m_keepShown, was};
    return Edit();
}

bool TRecordBinder::BeginChange() {
    // An unbound binder never refuses a change.
    return !m_table || Editing() || Edit();
}

void TRecordBinder::Reset() {
    m_modified = false;
    Show();
}

void TRecordBinder::UpdateRecord() {
    if (!m_modified)
        return;
    {
        // Listen skips the FieldChange this write raises, so the typed text is not replaced by the
        // column's own text.
        const bool was = std::exchange(m_updating, true);
        struct TRestore {
            bool& flag;
            bool was;
            ~TRestore() { flag = was; }
        } restore{m_updating, was};
        const int field = Field();
        // Without Text nothing is written, but the pending mark is still cleared.
        if (field >= 0 && Text)
            m_table->SetAsString(field, Text());
    }
    // Not reached when SetAsString raises, so a refused value stays pending.
    m_modified = false;
}

bool TRecordBinder::UpdateRecordOrShowError(QWidget* control) {
    if (RunCommand([this] { UpdateRecord(); }))
        return true;
    // Given back once the focus change under way is over.
    if (control) {
        QPointer<QWidget> target(control);
        // The zero timer waits until the focus change in progress is over. The guard and the
        // control as context mean a destroyed control is skipped.
        QTimer::singleShot(0, control, [target] {
            if (target)
                target->setFocus(Qt::OtherFocusReason);
        });
    }
    return false;
}

bool TRecordBinder::Write(const std::function<QVariant()>& value, bool raise) {
    const int field = Field();
    // Unbound, closed or refused: false, and the value is never computed.
    if (field < 0 || !Edit())
        return false;
    bool written = true;
    if (raise)
        m_table->SetValue(field, value());
    else
        written = RunCommand([&] { m_table->SetValue(field, value()); });
    // Text still being typed stays when the write failed.
    if (written || !m_modified)
        Show();
    return written;
}

// --- Text controls ---

void TRecordBinder::AttachEditor(QWidget* editor,
                                 std::function<bool(const QKeyEvent*)> changesValue,
                                 bool escapeRestores) {
    // Only the current editor feeds the binder; eventFilter also ignores any other watched object.
    if (m_editor)
        m_editor->removeEventFilter(this);
    m_editor = editor;
    m_changesValue = std::move(changesValue);
    m_escapeRestores = escapeRestores;
    if (editor)
        editor->installEventFilter(this);
}

bool TRecordBinder::ReadOnly() const {
    // A widget without a "readOnly" property counts as writable.
    return m_editor && m_editor->property("readOnly").toBool();
}

bool TRecordBinder::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_editor)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Without a table, or on a read-only editor, keys pass unchecked.
        if (!m_table || ReadOnly())
            break;
        auto* key = static_cast<QKeyEvent*>(event);
        if (m_escapeRestores && key->key() == Qt::Key_Escape &&
            key->modifiers() == Qt::NoModifier && m_modified) {
            Reset();
            key->accept();
            return true;
        }
        const bool changes = m_changesValue ? m_changesValue(key) : KeyChangesText(key, false);
        // The key is swallowed only when edit mode is refused, so the text never changes;
        // otherwise the editor gets it.
        if (changes && !Editing() && !Edit()) {
            key->accept();
            return true;
        }
        break;
    }
    case QEvent::InputMethod: {
        // Text composed by an input method is typed text too.
        auto* input = static_cast<QInputMethodEvent*>(event);
        // The commit string is empty while text is still being composed, so only committed text
        // asks for edit mode.
        if (m_table && !ReadOnly() && !input->commitString().isEmpty() && !Editing() && !Edit()) {
            input->accept();
            return true;
        }
        break;
    }
    case QEvent::FocusOut:
        if (m_modified && WritesOnFocusOut(static_cast<QFocusEvent*>(event)))
            UpdateRecordOrShowError(m_editor);
        break;
    default:
        break;
    }
    // The editor still gets every event that was not consumed above, focus-out included.
    return false;
}

bool TRecordBinder::TextEdited(QLineEdit* edit) {
    // Text set by Show is not the user's change.
    if (m_showing)
        return false;
    if (m_table && !Editing()) {
        // The text and cursor are saved in case entering edit mode shows the stored value again.
        const QString text = edit->text();
        const int cursor = edit->cursorPosition();
        // Setting the text again would empty the control's undo history, so
        // the change could not be undone.
        if (!EditKeepingShown()) {
            // Refused: the stored value is shown again, undoing the change.
            Show();
            return false;
        }
        if (edit->text() != text) {
            // Edit mode showed the stored value again.
            ShowingScope showing(*this);
            edit->setText(text);
            edit->setCursorPosition(cursor);
        }
    }
    // The change is pending now, whether edit mode was entered here or already held.
    m_modified = true;
    emit Edited();
    return true;
}

void TRecordBinder::TextChanged() {
    if (m_showing || !m_table)
        return;
    // Already editing: the change only becomes pending.
    if (Editing()) {
        m_modified = true;
        return;
    }
    QTimer::singleShot(0, this, [this] {
        if (Editing() || !m_table) {
            m_modified = true;
            return;
        }
        // The record may have moved meanwhile: nothing is left to write then.
        const QString changed = Text ? Text() : QString();
        const int field = Field();
        // Text that now equals the stored value, or a field gone, needs no edit mode.
        if (field < 0 || changed == m_table->AsString(field))
            return;
        if (!EditKeepingShown()) {
            Show();
            return;
        }
        // Edit mode may have shown the stored value; the typed text is put back as shown, not
        // typed.
        if (Text && SetText && Text() != changed) {
            ShowingScope showing(*this);
            SetText(changed);
        }
        m_modified = true;
    });
}
