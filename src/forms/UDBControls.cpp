#include "UDBControls.h"

#include "UCommand.h"
#include "UDataSet.h"
#include "UDialogs.h"
#include "UExceptions.h"
#include "UMessages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QClipboard>
#include <QFile>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Whether a key types printable text.
bool IsPrintable(const QKeyEvent* event) {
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

// Whether a key typed into a text control changes its text: printable text,
// the deleting keys and the clipboard and undo shortcuts. Navigation and
// selection keys do not. Multi-line controls also take Return as a line break.
bool ChangesText(const QKeyEvent* event, bool multiLine) {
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
    return IsPrintable(event);
}

// The same key with its text in capitals.
QKeyEvent UpperCased(const QKeyEvent* event) {
    return QKeyEvent(event->type(), event->key(), event->modifiers(), event->text().toUpper(),
                     event->isAutoRepeat(), ushort(event->count()));
}

bool HasLowerCase(const QString& text) {
    return text != text.toUpper();
}

// Whether losing the focus for this reason moves it inside the window, when a
// control writes its pending text. Popups (context menu, list) and another
// window coming to the front (an error box among them) leave it pending.
bool WritesOnFocusOut(const QFocusEvent* event) {
    return event->reason() != Qt::PopupFocusReason &&
           event->reason() != Qt::ActiveWindowFocusReason;
}

// After a line edit's text was changed by the user: a change that did not go
// through the key check (context menu, drop, edit actions of the main window)
// asks for edit mode now and is undone when refused (false then); the change
// is then pending on the link.
bool LineEdited(TDataLink& link, QLineEdit* edit, bool& showing,
                const std::function<void()>& showValue) {
    if (showing)
        return false;
    if (link.DataSet() && !link.Editing()) {
        const QString text = edit->text();
        const int cursor = edit->cursorPosition();
        if (!link.Edit()) {
            showValue();
            return false;
        }
        if (edit->text() != text) {
            // Edit mode showed the stored value again.
            showing = true;
            edit->setText(text);
            edit->setCursorPosition(cursor);
            showing = false;
        }
    }
    link.Modified();
    return true;
}

// A key typed into a line edit that takes capitals only: letters are typed
// as capitals, and pasted text is pasted in capitals. True when handled here.
bool TypeUpperCase(QLineEdit* edit, QKeyEvent* event, const std::function<void(QKeyEvent*)>& type) {
    if (event->matches(QKeySequence::Paste)) {
        if (edit->isReadOnly())
            return false;
        edit->insert(QGuiApplication::clipboard()->text().toUpper());
        event->accept();
        return true;
    }
    if (!HasLowerCase(event->text()))
        return false;
    QKeyEvent upper = UpperCased(event);
    type(&upper);
    event->setAccepted(upper.isAccepted());
    return true;
}

// Text keys of a data-aware text control: edit mode is asked for before the
// text changes; a refusal swallows the key. Escape drops the pending text.
// True when the key was handled here.
bool CheckTextKey(TDataLink& link, QKeyEvent* event, bool multiLine, bool readOnly) {
    if (!link.DataSet() || readOnly)
        return false;
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        link.IsModified()) {
        link.Reset();
        event->accept();
        return true;
    }
    if (ChangesText(event, multiLine) && !link.Editing() && !link.Edit()) {
        event->accept();
        return true;
    }
    return false;
}

// Keeps a caption label above its control, following its moves, visibility
// and parent. It lives as long as the label does.
class TBoundLabelFollower : public QObject {
public:
    TBoundLabelFollower(QWidget* control, QLabel* label)
        : QObject(label), m_control(control), m_label(label) {
        control->installEventFilter(this);
        Place();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_control) {
            switch (event->type()) {
            case QEvent::ParentChange:
                m_label->setParent(m_control->parentWidget() ? m_control->parentWidget()
                                                             : m_control.data());
                Place();
                break;
            case QEvent::Move:
            case QEvent::Show:
            case QEvent::Hide:
                Place();
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    void Place() {
        if (!m_control)
            return;
        if (m_label->parentWidget() != m_control->parentWidget() || !m_label->parentWidget()) {
            // A control without a parent keeps its label hidden until it gets one.
            m_label->hide();
            return;
        }
        m_label->adjustSize();
        m_label->move(m_control->x() + 5, m_control->y() - m_label->height());
        // A control never shown nor hidden yet shows with its parent, and so
        // does its label.
        if (m_control->testAttribute(Qt::WA_WState_ExplicitShowHide))
            m_label->setVisible(!m_control->isHidden());
    }

    QPointer<QWidget> m_control;
    QLabel* m_label;
};

} // namespace

// --- TDataLink ---

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() = default;

void TDataLink::Bind(TADOTable* table, const QString& fieldName) {
    // A missing column is raised before anything changes.
    if (table && table->Active())
        table->FieldByName(fieldName);
    disconnect(m_connection);
    m_table = table;
    m_fieldName = table ? fieldName : QString();
    m_modified = false;
    m_connection = {};
    if (table)
        m_connection = connect(table, &TADOTable::DataEvent, this, &TDataLink::Listen);
    if (OnDataChange)
        OnDataChange();
}

int TDataLink::Field() const {
    if (!m_table || !m_table->Active())
        return -1;
    return m_table->FieldIndex(m_fieldName);
}

bool TDataLink::Editing() const {
    return m_table &&
           (m_table->State() == TDataSetState::Edit || m_table->State() == TDataSetState::Insert);
}

bool TDataLink::Edit() {
    if (!m_table || !m_table->Active())
        return false;
    if (Editing())
        return true;
    if (!RunCommand([this] { m_table->Edit(); }))
        return false;
    return Editing();
}

void TDataLink::UpdateRecord() {
    if (!m_modified)
        return;
    struct TUpdating {
        bool& flag;
        explicit TUpdating(bool& f) : flag(f) { flag = true; }
        ~TUpdating() { flag = false; }
    } updating(m_updating);
    if (OnUpdateData)
        OnUpdateData();
    m_modified = false;
}

void TDataLink::Reset() {
    m_modified = false;
    if (OnDataChange)
        OnDataChange();
}

void TDataLink::Listen(TDataEvent event, int field) {
    switch (event) {
    case TDataEvent::UpdateRecord:
        // A conversion error stops the post; the typed text stays pending.
        UpdateRecord();
        break;
    case TDataEvent::StateChange:
        if (!m_table->Active()) {
            m_modified = false;
            if (OnDataChange)
                OnDataChange();
        }
        if (OnStateChange)
            OnStateChange();
        break;
    case TDataEvent::FieldChange:
        // The control's own write shows nothing again: the typed text stays as typed.
        if (m_updating || field < 0 || field != Field())
            break;
        m_modified = false;
        if (OnDataChange)
            OnDataChange();
        break;
    case TDataEvent::DataSetChange:
    case TDataEvent::DataSetScroll:
    case TDataEvent::RecordChange:
        m_modified = false;
        if (OnDataChange)
            OnDataChange();
        break;
    }
}

bool UpdateRecordOrShowError(TDataLink& link, QWidget* control) {
    if (RunCommand([&] { link.UpdateRecord(); }))
        return true;
    // Given back once the focus change under way is over.
    if (control) {
        QPointer<QWidget> target(control);
        QTimer::singleShot(0, control, [target] {
            if (target)
                target->setFocus(Qt::OtherFocusReason);
        });
    }
    return false;
}

QLabel* AttachBoundLabel(QWidget* control, const QString& caption) {
    if (!control)
        return nullptr;
    QWidget* parent = control->parentWidget();
    auto* label = new QLabel(caption, parent ? parent : control);
    label->setBuddy(control);
    new TBoundLabelFollower(control, label);
    // A label left behind by a removed control would caption nothing.
    QObject::connect(control, &QObject::destroyed, label, &QObject::deleteLater);
    // The text controls publish their label.
    if (auto* edit = qobject_cast<TDBEdit*>(control))
        edit->SetBoundLabel(label);
    else if (auto* memo = qobject_cast<TDBMemo*>(control))
        memo->SetBoundLabel(label);
    else if (auto* combo = qobject_cast<TDBComboBox*>(control))
        combo->SetBoundLabel(label);
    else if (auto* date = qobject_cast<TDBDateEdit*>(control))
        date->SetBoundLabel(label);
    return label;
}

// --- TDBEdit ---

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent) {
    m_link.OnDataChange = [this] { ShowValue(); };
    m_link.OnUpdateData = [this] {
        const int field = m_link.Field();
        if (field >= 0)
            m_link.DataSet()->SetAsString(field, text());
    };
    connect(this, &QLineEdit::textEdited, this,
            [this] { LineEdited(m_link, this, m_showing, [this] { ShowValue(); }); });
}

void TDBEdit::SetPasswordMode() {
    setEchoMode(QLineEdit::Password);
    setStyleSheet(QStringLiteral("lineedit-password-character: 35;"));
}

void TDBEdit::ShowValue() {
    const int field = m_link.Field();
    const QString value = field >= 0 ? m_link.DataSet()->AsString(field) : QString();
    if (value == text())
        return;
    m_showing = true;
    setText(value);
    m_showing = false;
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
    if (CheckTextKey(m_link, event, false, isReadOnly()))
        return;
    if (m_upper &&
        TypeUpperCase(this, event, [this](QKeyEvent* e) { QLineEdit::keyPressEvent(e); }))
        return;
    QLineEdit::keyPressEvent(event);
}

void TDBEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (!isReadOnly() && m_link.DataSet() && !event->commitString().isEmpty() &&
        !m_link.Editing() && !m_link.Edit()) {
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (m_link.IsModified() && WritesOnFocusOut(event))
        UpdateRecordOrShowError(m_link, this);
}

// --- TDBMemo ---

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_link.OnDataChange = [this] { ShowValue(); };
    m_link.OnUpdateData = [this] {
        const int field = m_link.Field();
        if (field >= 0)
            m_link.DataSet()->SetAsString(field, toPlainText());
    };
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_showing || !m_link.DataSet())
            return;
        if (m_link.Editing()) {
            m_link.Modified();
            return;
        }
        // Changed without the key check (context menu, edit actions, a
        // script): edit mode is asked for once the change is over, and the
        // change undone when refused.
        QTimer::singleShot(0, this, [this] {
            if (m_link.Editing() || !m_link.DataSet()) {
                m_link.Modified();
                return;
            }
            // The record may have moved meanwhile: nothing is left to write then.
            const QString changed = toPlainText();
            const int field = m_link.Field();
            if (field < 0 || changed == m_link.DataSet()->AsString(field))
                return;
            if (!m_link.Edit()) {
                ShowValue();
                return;
            }
            if (toPlainText() != changed) {
                m_showing = true;
                SetShownText(changed);
                m_showing = false;
            }
            m_link.Modified();
        });
    });
}

QStringList TDBMemo::Lines() const {
    const QString text = toPlainText();
    if (text.isEmpty())
        return {};
    return text.split(u'\n');
}

void TDBMemo::SetLines(const QStringList& lines) {
    SetShownText(lines.join(u'\n'));
}

void TDBMemo::ShowValue() {
    const int field = m_link.Field();
    const QString value = field >= 0 ? m_link.DataSet()->AsString(field) : QString();
    if (value == toPlainText())
        return;
    m_showing = true;
    SetShownText(value);
    m_showing = false;
}

// Lines wrap at word boundaries. A text holding a very long run without a
// blank (a pasted encoded block, a long address) wraps anywhere instead: the
// search for a word boundary in such a run takes time that grows with the
// square of its length, which froze the window for minutes on a megabyte.
void TDBMemo::SetShownText(const QString& text) {
    constexpr qsizetype kLongestWord = 1000;
    qsizetype run = 0;
    bool longWord = false;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongestWord) {
            longWord = true;
            break;
        }
    }
    setWordWrapMode(longWord ? QTextOption::WrapAnywhere
                             : QTextOption::WrapAtWordBoundaryOrAnywhere);
    setPlainText(text);
}

void TDBMemo::keyPressEvent(QKeyEvent* event) {
    if (CheckTextKey(m_link, event, true, isReadOnly()))
        return;
    QPlainTextEdit::keyPressEvent(event);
}

void TDBMemo::insertFromMimeData(const QMimeData* source) {
    if (!isReadOnly() && m_link.DataSet() && !m_link.Editing() && !m_link.Edit())
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

void TDBMemo::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (m_link.IsModified() && WritesOnFocusOut(event))
        UpdateRecordOrShowError(m_link, this);
}

// --- TDBComboBox ---

TDBComboBox::TDBComboBox(QWidget* parent) : QComboBox(parent) {
    m_link.OnDataChange = [this] { ShowValue(); };
    m_link.OnUpdateData = [this] {
        const int field = m_link.Field();
        if (field >= 0)
            m_link.DataSet()->SetAsString(field, Text());
    };
    connect(this, &QComboBox::activated, this, &TDBComboBox::Chosen);
}

void TDBComboBox::SetFreeTyping(bool free) {
    if (free == isEditable())
        return;
    const QString shown = Text();
    m_showing = true;
    setEditable(free);
    m_showing = false;
    if (QLineEdit* edit = lineEdit()) {
        // Typed text is the value; it never becomes an item of the list.
        setInsertPolicy(QComboBox::NoInsert);
        connect(edit, &QLineEdit::textEdited, this,
                [this] { LineEdited(m_link, lineEdit(), m_showing, [this] { ShowValue(); }); });
    }
    SetText(shown);
}

void TDBComboBox::SetUpperCase(bool upper) {
    m_upper = upper;
}

QString TDBComboBox::Text() const {
    if (isEditable() || currentIndex() >= 0)
        return currentText();
    // A value missing from the list is shown as the placeholder.
    return placeholderText();
}

void TDBComboBox::SetText(const QString& text) {
    m_showing = true;
    if (isEditable()) {
        setEditText(text);
    } else {
        const int index = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        setPlaceholderText(index >= 0 ? QString() : text);
        setCurrentIndex(index);
    }
    m_showing = false;
}

QStringList TDBComboBox::Items() const {
    QStringList items;
    items.reserve(count());
    for (int i = 0; i < count(); ++i)
        items.append(itemText(i));
    return items;
}

void TDBComboBox::SetItems(const QStringList& items) {
    const QString shown = Text();
    m_showing = true;
    clear();
    addItems(items);
    m_showing = false;
    // The value shown survives the new list: the column's value, or text
    // being typed.
    if (m_link.Field() >= 0 && !m_link.IsModified())
        ShowValue();
    else
        SetText(shown);
}

void TDBComboBox::ShowValue() {
    const int field = m_link.Field();
    const QString value = field >= 0 ? m_link.DataSet()->AsString(field) : QString();
    if (isEditable() && value == currentText())
        return;
    SetText(value);
}

void TDBComboBox::Chosen(int index) {
    if (m_showing || index < 0 || !m_link.DataSet())
        return;
    const QString chosen = itemText(index);
    if (!m_link.Editing() && !m_link.Edit()) {
        ShowValue();
        return;
    }
    // Edit mode may have shown the stored value again.
    SetText(chosen);
    m_link.Modified();
    UpdateRecordOrShowError(m_link, this);
}

void TDBComboBox::keyPressEvent(QKeyEvent* event) {
    if (m_link.DataSet() && !m_link.Editing()) {
        bool changes = false;
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // They step through the list (Alt+Down opens it: showPopup checks).
            changes = !(event->modifiers() & Qt::AltModifier);
            break;
        case Qt::Key_Home:
        case Qt::Key_End:
            changes = !isEditable();
            break;
        default:
            // A list without typing selects the item whose text begins with the letter.
            changes = isEditable() ? ChangesText(event, false) : IsPrintable(event);
            break;
        }
        if (changes && !m_link.Edit()) {
            event->accept();
            return;
        }
    }
    if (isEditable() && event->key() == Qt::Key_Escape && m_link.IsModified()) {
        m_link.Reset();
        event->accept();
        return;
    }
    if (isEditable() && m_upper &&
        TypeUpperCase(lineEdit(), event, [this](QKeyEvent* e) { QComboBox::keyPressEvent(e); }))
        return;
    QComboBox::keyPressEvent(event);
}

void TDBComboBox::wheelEvent(QWheelEvent* event) {
    if (m_link.DataSet() && !m_link.Editing() && !m_link.Edit()) {
        event->accept();
        return;
    }
    QComboBox::wheelEvent(event);
}

void TDBComboBox::showPopup() {
    if (m_link.DataSet() && !m_link.Editing() && !m_link.Edit())
        return;
    QComboBox::showPopup();
}

void TDBComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (m_link.IsModified() && WritesOnFocusOut(event))
        UpdateRecordOrShowError(m_link, this);
}

// --- TDBDateEdit ---

TDBDateEdit::TDBDateEdit(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("Editor"));
    layout->addWidget(m_edit);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("DropButton"));
    m_button->setArrowType(Qt::DownArrow);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    layout->addWidget(m_button);
    setFocusProxy(m_edit);
    setFocusPolicy(m_edit->focusPolicy());

    m_popup = new QWidget(this, Qt::Popup);
    auto* popupLayout = new QVBoxLayout(m_popup);
    popupLayout->setContentsMargins(0, 0, 0, 0);
    m_calendar = new QCalendarWidget(m_popup);
    m_calendar->setGridVisible(true);
    popupLayout->addWidget(m_calendar);
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate date) {
        m_popup->hide();
        PickDate(date);
    });
    connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate date) {
        m_popup->hide();
        PickDate(date);
    });

    m_edit->installEventFilter(this);
    connect(m_button, &QToolButton::clicked, this, &TDBDateEdit::DropDown);
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        if (LineEdited(m_link, m_edit, m_showing, [this] { ShowValue(); }))
            emit DateChanged();
    });

    m_link.OnDataChange = [this] { ShowValue(); };
    m_link.OnUpdateData = [this] {
        const int field = m_link.Field();
        if (field >= 0)
            m_link.DataSet()->SetAsString(field, m_edit->text().trimmed());
    };
}

QString TDBDateEdit::Text() const {
    return m_edit->text();
}

void TDBDateEdit::SetText(const QString& text) {
    if (text == m_edit->text())
        return;
    m_showing = true;
    m_edit->setText(text);
    m_showing = false;
    emit DateChanged();
}

void TDBDateEdit::ShowValue() {
    const int field = m_link.Field();
    SetText(field >= 0 ? m_link.DataSet()->AsString(field) : QString());
}

void TDBDateEdit::DropDown() {
    if (!isEnabled() || m_edit->isReadOnly())
        return;
    QDate shown;
    const int field = m_link.Field();
    if (field >= 0 && !m_link.DataSet()->IsNull(field))
        shown = m_link.DataSet()->Value(field).toDateTime().date();
    else
        shown = QDate::fromString(m_edit->text().trimmed(), QStringLiteral("dd/MM/yyyy"));
    if (!shown.isValid())
        shown = QDate::currentDate();
    m_calendar->setSelectedDate(shown);
    m_popup->adjustSize();
    // Below the control, kept on its screen.
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        if (at.y() + m_popup->height() > area.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
        at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - m_popup->width())));
    }
    m_popup->move(at);
    m_popup->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void TDBDateEdit::PickDate(const QDate& date) {
    // A pick is told once: by the text shown again when it changed, else here.
    const QString before = m_edit->text();
    if (!m_link.DataSet()) {
        SetText(date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString());
    } else {
        const int field = m_link.Field();
        if (field < 0 || !m_link.Edit())
            return;
        const QVariant value = date.isValid() ? QVariant(QDateTime(date, QTime(0, 0))) : QVariant();
        if (!RunCommand([&] { m_link.DataSet()->SetValue(field, value); }))
            return;
        ShowValue();
    }
    if (m_edit->text() == before)
        emit DateChanged();
}

bool TDBDateEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier) ||
                (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier)) {
                DropDown();
                return true;
            }
            if (CheckTextKey(m_link, key, false, m_edit->isReadOnly()))
                return true;
        } else if (event->type() == QEvent::FocusOut) {
            if (m_link.IsModified() && WritesOnFocusOut(static_cast<QFocusEvent*>(event)))
                UpdateRecordOrShowError(m_link, m_edit);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- TDBImage ---

TDBImage::TDBImage(QWidget* parent) : QLabel(parent) {
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    // The picture is scaled to the control, never the control to the picture.
    setMinimumSize(1, 1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_link.OnDataChange = [this] { ShowValue(); };
}

void TDBImage::LoadFromFile(const QString& path) {
    QFile file(path);
    if (!file.exists())
        throw EFileError(DatabaseMessage("msgFileMissing", {path}));
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(DatabaseMessage("msgFileAccess", {path, file.errorString()}));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFileError(DatabaseMessage("msgFileAccess", {path, file.errorString()}));
    const int field = m_link.Field();
    if (field >= 0) {
        m_link.DataSet()->SetValue(field, bytes);
        ShowValue();
    } else {
        m_picture = QImage::fromData(bytes);
        Redraw();
    }
}

void TDBImage::ShowValue() {
    const int field = m_link.Field();
    const QVariant value = field >= 0 ? m_link.DataSet()->Value(field) : QVariant();
    m_picture = value.isNull() ? QImage() : QImage::fromData(value.toByteArray());
    Redraw();
}

void TDBImage::Redraw() {
    if (m_picture.isNull() || width() <= 0 || height() <= 0) {
        clear();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QImage scaled = m_picture.scaled(size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    setPixmap(QPixmap::fromImage(scaled));
}

void TDBImage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        event->accept();
        emit Clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void TDBImage::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

void TDBImage::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Redraw();
}

// --- TDBCheckBox ---

TDBCheckBox::TDBCheckBox(QWidget* parent) : QCheckBox(parent) {
    m_link.OnDataChange = [this] { ShowValue(); };
}

void TDBCheckBox::ShowValue() {
    const int field = m_link.Field();
    m_showing = true;
    setChecked(field >= 0 && !m_link.DataSet()->IsNull(field) &&
               m_link.DataSet()->AsBoolean(field));
    m_showing = false;
}

void TDBCheckBox::nextCheckState() {
    if (!m_link.DataSet()) {
        QCheckBox::nextCheckState();
        return;
    }
    const int field = m_link.Field();
    if (field < 0 || !m_link.Edit())
        return;
    const bool checked = !m_link.DataSet()->AsBoolean(field);
    RunCommand([&] { m_link.DataSet()->SetValue(field, checked); });
    ShowValue();
}

// --- TDBRadioGroup ---

TDBRadioGroup::TDBRadioGroup(QWidget* parent) : QGroupBox(parent) {
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    // The items share the group's height, as tightly as a stored layout needs.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(0);
    connect(m_group, &QButtonGroup::idClicked, this, &TDBRadioGroup::Clicked);
    m_link.OnDataChange = [this] { ShowValue(); };
}

void TDBRadioGroup::SetItems(const QStringList& items) {
    for (QAbstractButton* button : m_group->buttons()) {
        m_group->removeButton(button);
        delete button;
    }
    m_items = items;
    for (int i = 0; i < m_items.size(); ++i) {
        auto* button = new QRadioButton(m_items[i], this);
        m_group->addButton(button, i);
        layout()->addWidget(button);
    }
    ShowValue();
}

int TDBRadioGroup::ItemIndex() const {
    return m_group->checkedId();
}

void TDBRadioGroup::SetItemIndex(int index) {
    m_showing = true;
    if (index >= 0 && index < m_items.size()) {
        m_group->button(index)->setChecked(true);
    } else if (QAbstractButton* checked = m_group->checkedButton()) {
        // An exclusive group keeps one button checked: none needs it off for a moment.
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
    m_showing = false;
    // While the record is edited, the choice is the column's value.
    const int field = m_link.Field();
    if (field >= 0 && m_link.Editing() && index >= 0 && index < m_items.size())
        RunCommand([&] { m_link.DataSet()->SetValue(field, m_items[index]); });
}

void TDBRadioGroup::ShowValue() {
    const int field = m_link.Field();
    const int index = field >= 0 ? m_items.indexOf(m_link.DataSet()->AsString(field)) : -1;
    if (index == ItemIndex())
        return;
    m_showing = true;
    if (index >= 0) {
        m_group->button(index)->setChecked(true);
    } else if (QAbstractButton* checked = m_group->checkedButton()) {
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
    m_showing = false;
}

void TDBRadioGroup::Clicked(int index) {
    if (m_showing || !m_link.DataSet() || index < 0 || index >= m_items.size())
        return;
    const int field = m_link.Field();
    // The button checked itself already: edit mode or the stored value again.
    if (field < 0 || !m_link.Edit()) {
        ShowValue();
        return;
    }
    RunCommand([&] { m_link.DataSet()->SetValue(field, m_items[index]); });
    ShowValue();
}
