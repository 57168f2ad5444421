#pragma once

#include "UDataSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QButtonGroup;
class QCalendarWidget;
class QToolButton;

// Data-aware controls: each shows one column of the current record of a table
// and, when the user changes it, puts the record in edit mode and writes the
// new value. They are bound through one data link class.

// The link between a control and a column of a table. It listens to the
// table and tells the control when to show the value again, and it carries
// the control's changes back.
class TDataLink : public QObject {
    Q_OBJECT

public:
    TDataLink();
    ~TDataLink() override;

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

    // Puts the record in edit mode (or insert mode on an empty table) unless
    // it already is. A refusal (rights, a script) is shown in an error box and
    // gives false; nothing changes then.
    bool Edit();
    // Marks the control's text as changed and not yet written to the column.
    void Modified() { m_modified = true; }
    bool IsModified() const { return m_modified; }
    // Drops a pending change and shows the column's value again.
    void Reset();
    // Writes a pending change through OnUpdateData. A value that does not
    // convert raises its message; the change stays pending.
    void UpdateRecord();

    // Set by the control: show the current value (the record moved, the table
    // changed, or this column's value changed); write the pending text to
    // the column; the table's state changed.
    std::function<void()> OnDataChange;
    std::function<void()> OnUpdateData;
    std::function<void()> OnStateChange;

private:
    void Listen(TDataEvent event, int field);

    QPointer<TADOTable> m_table;
    QMetaObject::Connection m_connection;
    QString m_fieldName;
    bool m_modified = false;
    bool m_updating = false;
};

// Writes a pending change of a control, showing a conversion error in an error
// box and giving the focus back to the control; false then. For the controls'
// focus-out handlers.
bool UpdateRecordOrShowError(TDataLink& link, QWidget* control);

// Places a caption label above a control, indented 5 pixels from its left edge,
// on the control's parent; the label follows the control's moves, visibility
// and parent. The label belongs to the control's parent. The text controls
// (edit, memo, combo box, date edit) publish it as their BoundLabel.
QLabel* AttachBoundLabel(QWidget* control, const QString& caption);

// Single-line edit (Text, Numeric, Currency, Password fields).
class TDBEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QLabel* BoundLabel READ BoundLabel)

public:
    explicit TDBEdit(QWidget* parent = nullptr);
    TDataLink& DataLink() { return m_link; }
    QLabel* BoundLabel() const { return m_label; }
    void SetBoundLabel(QLabel* label) { m_label = label; }
    // Typed letters become capitals.
    void SetUpperCase(bool upper) { m_upper = upper; }
    // Every character shown as "#".
    void SetPasswordMode();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void ShowValue();
    TDataLink m_link;
    QLabel* m_label = nullptr;
    bool m_upper = false;
    bool m_showing = false;
};

// Multi-line edit (Memo fields) with a vertical scroll bar; its lines are
// also published as Lines.
class TDBMemo : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(QLabel* BoundLabel READ BoundLabel)
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)

public:
    explicit TDBMemo(QWidget* parent = nullptr);
    TDataLink& DataLink() { return m_link; }
    QLabel* BoundLabel() const { return m_label; }
    void SetBoundLabel(QLabel* label) { m_label = label; }
    QStringList Lines() const;
    void SetLines(const QStringList& lines);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void ShowValue();
    void SetShownText(const QString& text);
    TDataLink m_link;
    QLabel* m_label = nullptr;
    bool m_showing = false;
};

// Combo box bound to a text column. Editable (free typing) or choice from
// the list only; a stored value missing from the list is still shown.
class TDBComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QLabel* BoundLabel READ BoundLabel)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)

public:
    explicit TDBComboBox(QWidget* parent = nullptr);
    TDataLink& DataLink() { return m_link; }
    QLabel* BoundLabel() const { return m_label; }
    void SetBoundLabel(QLabel* label) { m_label = label; }
    // Free typing (true) or choice from the list only (false).
    void SetFreeTyping(bool free);
    bool FreeTyping() const { return isEditable(); }
    void SetUpperCase(bool upper);
    QString Text() const;
    void SetText(const QString& text);
    QStringList Items() const;
    void SetItems(const QStringList& items);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showPopup() override;

private:
    void ShowValue();
    void Chosen(int index);
    TDataLink m_link;
    QLabel* m_label = nullptr;
    bool m_upper = false;
    bool m_showing = false;
};

// Date edit with a drop-down calendar, bound to a date column. It has an
// empty state for null: the text is empty and deleting the text sets null.
// Dates are typed as dd/mm/yyyy.
class TDBDateEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QLabel* BoundLabel READ BoundLabel)
    Q_PROPERTY(QString Text READ Text WRITE SetText)

public:
    explicit TDBDateEdit(QWidget* parent = nullptr);
    TDataLink& DataLink() { return m_link; }
    QLabel* BoundLabel() const { return m_label; }
    void SetBoundLabel(QLabel* label) { m_label = label; }
    QString Text() const;
    void SetText(const QString& text);
    QLineEdit* Editor() const { return m_edit; }
    QToolButton* DropButton() const { return m_button; }
    // Opens the calendar; picking a day closes it and sets the date.
    void DropDown();
    QCalendarWidget* Calendar() const { return m_calendar; }
    // Sets the date as if picked from the calendar (invalid: null).
    void PickDate(const QDate& date);

signals:
    // The text changed, by typing, by a pick or by a move to another record.
    void DateChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowValue();
    TDataLink m_link;
    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;
    QToolButton* m_button = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    QWidget* m_popup = nullptr;
    bool m_showing = false;
};

// Picture box bound to a blob column: the picture zoomed to fit (proportions
// kept), no border, hand cursor. The format is recognised from the bytes.
// A click raises Clicked; the owner decides what to do with it.
class TDBImage : public QLabel {
    Q_OBJECT

public:
    explicit TDBImage(QWidget* parent = nullptr);
    TDataLink& DataLink() { return m_link; }
    // Stores the bytes of a picture file unchanged in the column (the record
    // must be in edit or insert mode) and shows it. File errors raise
    // EFileError.
    void LoadFromFile(const QString& path);
    // The picture shown; null when the column is null or not a picture.
    const QImage& Picture() const { return m_picture; }

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Space reached by the keyboard does what a click does.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowValue();
    void Redraw();
    TDataLink m_link;
    QImage m_picture;
};

// Check box bound to a boolean column; its own text is its caption.
class TDBCheckBox : public QCheckBox {
    Q_OBJECT

public:
    explicit TDBCheckBox(QWidget* parent = nullptr);
    TDataLink& DataLink() { return m_link; }

protected:
    void nextCheckState() override;

private:
    void ShowValue();
    TDataLink m_link;
    bool m_showing = false;
};

// Radio group bound to a text column: one radio button per item; the column
// holds the text of the chosen item. The group's title is its caption.
class TDBRadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)

public:
    explicit TDBRadioGroup(QWidget* parent = nullptr);
    TDataLink& DataLink() { return m_link; }
    QStringList Items() const { return m_items; }
    void SetItems(const QStringList& items);
    // The index of the checked item; -1 when none.
    int ItemIndex() const;
    void SetItemIndex(int index);

private:
    void ShowValue();
    void Clicked(int index);
    TDataLink m_link;
    QStringList m_items;
    QButtonGroup* m_group = nullptr;
    bool m_showing = false;
};
