#pragma once

#include "URecordBinder.h"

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

class QButtonGroup;
class QCalendarWidget;
class QToolButton;

// Data-aware controls: each shows one column of the current record of a table
// and, when the user changes it, puts the record in edit mode and writes the
// new value. Each is bound through its record binder (URecordBinder.h), which
// owns how a change is asked for, kept pending, written and undone.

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
    TRecordBinder& DataLink() { return m_link; }
    QLabel* BoundLabel() const { return m_label; }
    void SetBoundLabel(QLabel* label) { m_label = label; }
    // Typed letters become capitals.
    void SetUpperCase(bool upper) { m_upper = upper; }
    // Every character shown as "#".
    void SetPasswordMode();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TRecordBinder m_link;
    QLabel* m_label = nullptr;
    bool m_upper = false;
};

// Multi-line edit (Memo fields) with a vertical scroll bar; its lines are
// also published as Lines.
class TDBMemo : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(QLabel* BoundLabel READ BoundLabel)
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)

public:
    explicit TDBMemo(QWidget* parent = nullptr);
    TRecordBinder& DataLink() { return m_link; }
    QLabel* BoundLabel() const { return m_label; }
    void SetBoundLabel(QLabel* label) { m_label = label; }
    QStringList Lines() const;
    void SetLines(const QStringList& lines);

protected:
    void insertFromMimeData(const QMimeData* source) override;

private:
    void SetShownText(const QString& text);
    TRecordBinder m_link;
    QLabel* m_label = nullptr;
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
    TRecordBinder& DataLink() { return m_link; }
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
    void wheelEvent(QWheelEvent* event) override;
    void showPopup() override;

private:
    void ShowValue();
    void Chosen(int index);
    // Which keys change the value before the record is in edit mode.
    bool KeyChangesValue(const QKeyEvent* event) const;
    TRecordBinder m_link;
    QLabel* m_label = nullptr;
    bool m_upper = false;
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
    TRecordBinder& DataLink() { return m_link; }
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
    TRecordBinder m_link;
    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;
    QToolButton* m_button = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    QWidget* m_popup = nullptr;
};

// Picture box bound to a blob column: the picture zoomed to fit (proportions
// kept), no border, hand cursor. The format is recognised from the bytes.
// A click raises Clicked; the owner decides what to do with it.
class TDBImage : public QLabel {
    Q_OBJECT

public:
    explicit TDBImage(QWidget* parent = nullptr);
    TRecordBinder& DataLink() { return m_link; }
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
    TRecordBinder m_link;
    QImage m_picture;
};

// Check box bound to a boolean column; its own text is its caption.
class TDBCheckBox : public QCheckBox {
    Q_OBJECT

public:
    explicit TDBCheckBox(QWidget* parent = nullptr);
    TRecordBinder& DataLink() { return m_link; }

protected:
    void nextCheckState() override;

private:
    void ShowValue();
    TRecordBinder m_link;
};

// Radio group bound to a text column: one radio button per item; the column
// holds the text of the chosen item. The group's title is its caption.
class TDBRadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)

public:
    explicit TDBRadioGroup(QWidget* parent = nullptr);
    TRecordBinder& DataLink() { return m_link; }
    QStringList Items() const { return m_items; }
    void SetItems(const QStringList& items);
    // The index of the checked item; -1 when none.
    int ItemIndex() const;
    void SetItemIndex(int index);

private:
    void ShowValue();
    void Clicked(int index);
    TRecordBinder m_link;
    QStringList m_items;
    QButtonGroup* m_group = nullptr;
};
