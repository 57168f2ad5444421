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
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The same key with its text in capitals.
QKeyEvent UpperCased(const QKeyEvent* event) {
    return QKeyEvent(event->type(), event->key(), event->modifiers(), event->text().toUpper(),
                     event->isAutoRepeat(), ushort(event->count()));
}

bool HasLowerCase(const QString& text) {
    return text != text.toUpper();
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
    m_link.Text = [this] { return text(); };
    m_link.SetText = [this](const QString& value) { setText(value); };
    m_link.AttachEditor(this);
    connect(this, &QLineEdit::textEdited, &m_link, [this] { m_link.TextEdited(this); });
}

void TDBEdit::SetPasswordMode() {
    setEchoMode(QLineEdit::Password);
    setStyleSheet(QStringLiteral("lineedit-password-character: 35;"));
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
    if (m_upper &&
        TypeUpperCase(this, event, [this](QKeyEvent* e) { QLineEdit::keyPressEvent(e); }))
        return;
    QLineEdit::keyPressEvent(event);
}

// --- TDBMemo ---

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_link.Text = [this] { return toPlainText(); };
    m_link.SetText = [this](const QString& value) { SetShownText(value); };
    m_link.AttachEditor(this, [](const QKeyEvent* event) { return KeyChangesText(event, true); });
    // Changes without the key check (context menu, edit actions, a script)
    // ask for edit mode once they are over.
    connect(this, &QPlainTextEdit::textChanged, &m_link, &TRecordBinder::TextChanged);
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

void TDBMemo::insertFromMimeData(const QMimeData* source) {
    if (!isReadOnly() && !m_link.BeginChange())
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

// --- TDBComboBox ---

TDBComboBox::TDBComboBox(QWidget* parent) : QComboBox(parent) {
    m_link.ShowValue = [this] { ShowValue(); };
    m_link.Text = [this] { return Text(); };
    m_link.SetText = [this](const QString& text) { SetText(text); };
    m_link.AttachEditor(
        this, [this](const QKeyEvent* event) { return KeyChangesValue(event); }, false);
    connect(this, &QComboBox::activated, this, &TDBComboBox::Chosen);
}

void TDBComboBox::SetFreeTyping(bool free) {
    if (free == isEditable())
        return;
    const QString shown = Text();
    {
        TRecordBinder::ShowingScope showing(m_link);
        setEditable(free);
    }
    // Typed text can be dropped with Escape; a choice from a list is written at once.
    m_link.AttachEditor(
        this, [this](const QKeyEvent* event) { return KeyChangesValue(event); }, free);
    if (QLineEdit* edit = lineEdit()) {
        // Typed text is the value; it never becomes an item of the list.
        setInsertPolicy(QComboBox::NoInsert);
        connect(edit, &QLineEdit::textEdited, &m_link, [this] { m_link.TextEdited(lineEdit()); });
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
    TRecordBinder::ShowingScope showing(m_link);
    if (isEditable()) {
        setEditText(text);
    } else {
        const int index = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        setPlaceholderText(index >= 0 ? QString() : text);
        setCurrentIndex(index);
    }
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
    {
        TRecordBinder::ShowingScope showing(m_link);
        clear();
        addItems(items);
    }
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
    if (m_link.Showing() || index < 0 || !m_link.DataSet())
        return;
    const QString chosen = itemText(index);
    if (!m_link.Editing() && !m_link.Edit()) {
        ShowValue();
        return;
    }
    // Edit mode may have shown the stored value again.
    SetText(chosen);
    m_link.Modified();
    m_link.UpdateRecordOrShowError(this);
}

bool TDBComboBox::KeyChangesValue(const QKeyEvent* event) const {
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // They step through the list (Alt+Down opens it: showPopup checks).
        return !(event->modifiers() & Qt::AltModifier);
    case Qt::Key_Home:
    case Qt::Key_End:
        return !isEditable();
    default:
        // A list without typing selects the item whose text begins with the letter.
        return isEditable() ? KeyChangesText(event, false) : KeyTypesText(event);
    }
}

void TDBComboBox::keyPressEvent(QKeyEvent* event) {
    if (isEditable() && m_upper &&
        TypeUpperCase(lineEdit(), event, [this](QKeyEvent* e) { QComboBox::keyPressEvent(e); }))
        return;
    QComboBox::keyPressEvent(event);
}

void TDBComboBox::wheelEvent(QWheelEvent* event) {
    if (!m_link.BeginChange()) {
        event->accept();
        return;
    }
    QComboBox::wheelEvent(event);
}

void TDBComboBox::showPopup() {
    if (!m_link.BeginChange())
        return;
    QComboBox::showPopup();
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

    m_link.ShowValue = [this] { ShowValue(); };
    m_link.Text = [this] { return m_edit->text().trimmed(); };
    m_link.SetText = [this](const QString& text) { SetText(text); };
    m_link.AttachEditor(m_edit);
    connect(m_edit, &QLineEdit::textEdited, &m_link, [this] { m_link.TextEdited(m_edit); });
    connect(&m_link, &TRecordBinder::Edited, this, &TDBDateEdit::DateChanged);
}

QString TDBDateEdit::Text() const {
    return m_edit->text();
}

void TDBDateEdit::SetText(const QString& text) {
    if (text == m_edit->text())
        return;
    {
        TRecordBinder::ShowingScope showing(m_link);
        m_edit->setText(text);
    }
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
    } else if (!m_link.Write([&] {
                   return date.isValid() ? QVariant(QDateTime(date, QTime(0, 0))) : QVariant();
               })) {
        return;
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
    m_link.ShowValue = [this] { ShowValue(); };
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
    m_link.ShowValue = [this] { ShowValue(); };
}

void TDBCheckBox::ShowValue() {
    const int field = m_link.Field();
    TRecordBinder::ShowingScope showing(m_link);
    setChecked(field >= 0 && !m_link.DataSet()->IsNull(field) &&
               m_link.DataSet()->AsBoolean(field));
}

void TDBCheckBox::nextCheckState() {
    if (!m_link.DataSet()) {
        QCheckBox::nextCheckState();
        return;
    }
    // The value is read once in edit mode: edit mode reads the row again.
    m_link.Write([this] { return !m_link.DataSet()->AsBoolean(m_link.Field()); });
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
    m_link.ShowValue = [this] { ShowValue(); };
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
    {
        TRecordBinder::ShowingScope showing(m_link);
        if (index >= 0 && index < m_items.size()) {
            m_group->button(index)->setChecked(true);
        } else if (QAbstractButton* checked = m_group->checkedButton()) {
            // An exclusive group keeps one button checked: none needs it off for a moment.
            m_group->setExclusive(false);
            checked->setChecked(false);
            m_group->setExclusive(true);
        }
    }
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
    TRecordBinder::ShowingScope showing(m_link);
    if (index >= 0) {
        m_group->button(index)->setChecked(true);
    } else if (QAbstractButton* checked = m_group->checkedButton()) {
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}

void TDBRadioGroup::Clicked(int index) {
    if (m_link.Showing() || !m_link.DataSet() || index < 0 || index >= m_items.size())
        return;
    // The button checked itself already: the value written, or the stored one again.
    if (!m_link.Write([&] { return QVariant(m_items[index]); }))
        ShowValue();
}
