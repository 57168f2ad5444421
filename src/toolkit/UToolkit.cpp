#include "UToolkit.h"

#include "UReflection.h"
#include "UWorkTick.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBackingStore>
#include <QComboBox>
#include <QEvent>
#include <QTabWidget>
#include <QThread>
#include <QWindow>

TLabeledEdit::TLabeledEdit(QWidget* parent) : QLineEdit(parent) {
    m_label = new QLabel(parent ? parent : this);
    m_label->setBuddy(this);
    if (!parent)
        m_label->hide();
    PlaceLabel();
}

void TLabeledEdit::PlaceLabel() {
    if (!m_label || m_label->parentWidget() != parentWidget())
        return;
    m_label->adjustSize();
    m_label->move(x(), y() - m_label->height() - LabelSpacing);
}

void TLabeledEdit::moveEvent(QMoveEvent* event) {
    QLineEdit::moveEvent(event);
    PlaceLabel();
}

void TLabeledEdit::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    if (m_label->parentWidget() == parentWidget())
        m_label->show();
    PlaceLabel();
}

void TLabeledEdit::hideEvent(QHideEvent* event) {
    QLineEdit::hideEvent(event);
    if (m_label->parentWidget() == parentWidget())
        m_label->hide();
}

bool TLabeledEdit::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange && m_label) {
        // The label lives beside the edit, on the same parent.
        m_label->setParent(parentWidget());
        PlaceLabel();
    }
    return QLineEdit::event(event);
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {}

QStringList TMemo::Lines() const {
    const QString text = toPlainText();
    if (text.isEmpty())
        return {};
    return text.split(u'\n');
}

void TMemo::SetLines(const QStringList& lines) {
    setPlainText(lines.join(u'\n'));
}

QString TTabSheet::Caption() const {
    return m_caption;
}

void TTabSheet::SetCaption(const QString& caption) {
    m_caption = caption;
    ShowCaption();
}

void TTabSheet::ShowCaption() {
    // A page sits in the page control's stack, itself inside the page control.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* pages = qobject_cast<QTabWidget*>(w)) {
            const int index = pages->indexOf(this);
            if (index >= 0)
                pages->setTabText(index, m_caption);
            return;
        }
}

bool TTabSheet::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange)
        ShowCaption();
    return QWidget::event(event);
}

// --- Published widget properties -----------------------------------------

namespace {

// The palette role a widget fills its background with: the text area of the
// edits, lists and combo boxes, the face of buttons, the window's otherwise.
QPalette::ColorRole BackgroundRole(const QWidget* widget) {
    if (qobject_cast<const QLineEdit*>(widget) ||
        qobject_cast<const QAbstractScrollArea*>(widget) ||
        qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return QPalette::Base;
    if (qobject_cast<const QAbstractButton*>(widget))
        return QPalette::Button;
    return widget->backgroundRole();
}

QVariant ReadColor(const QObject* object) {
    const auto* widget = static_cast<const QWidget*>(object);
    const QColor c = widget->palette().color(BackgroundRole(widget));
    return qint32(c.red() | (c.green() << 8) | (c.blue() << 16));
}

bool WriteColor(QObject* object, const QVariant& value) {
    qlonglong n = 0;
    bool ok = false;
    if (value.metaType() == QMetaType::fromType<QString>()) {
        const QString text = value.toString().trimmed();
        if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            n = text.mid(2).toLongLong(&ok, 16);
        else if (text.startsWith(u'$'))
            n = text.mid(1).toLongLong(&ok, 16);
        else
            n = text.toLongLong(&ok);
    } else {
        const double number = value.toDouble(&ok);
        n = qlonglong(number);
        ok = ok && number == double(n);
    }
    if (!ok || n < 0 || n > 0xFFFFFF)
        return false;
    auto* widget = static_cast<QWidget*>(object);
    QPalette palette = widget->palette();
    palette.setColor(BackgroundRole(widget),
                     QColor(int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF)));
    widget->setPalette(palette);
    if (BackgroundRole(widget) == widget->backgroundRole())
        widget->setAutoFillBackground(true);
    return true;
}

} // namespace

namespace {

int g_busyDepth = 0;
int g_busyLoopLevel = 0;

// While the busy cursor shows, the event loop waits: a window that another one
// uncovers gets its last drawn image again, straight from its backing store,
// which paints nothing and so reads nothing. The first call also sends the
// busy cursor to the display. Inside a dialog's own loop, opened during the
// work, that loop draws the windows.
void KeepWindowsDrawn() noexcept {
    if (QThread::currentThread()->loopLevel() != g_busyLoopLevel)
        return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Mapped: shown and drawn once at least.
        if (!window->isVisible() || !window->testAttribute(Qt::WA_Mapped) ||
            !window->windowHandle())
            continue;
        if (QBackingStore* store = window->backingStore())
            store->flush(QRegion(window->rect()), window->windowHandle());
    }
}

} // namespace

TBusyCursor::TBusyCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (g_busyDepth++ == 0 && QCoreApplication::instance() &&
        QThread::currentThread() == QCoreApplication::instance()->thread()) {
        g_busyLoopLevel = QThread::currentThread()->loopLevel();
        SetWorkTickHandler(&KeepWindowsDrawn);
    }
}

TBusyCursor::~TBusyCursor() {
    if (--g_busyDepth == 0)
        SetWorkTickHandler(nullptr);
    QApplication::restoreOverrideCursor();
}

void RegisterWidgetProperties() {
    static const bool registered = [] {
        RegisterPublishedProperty({"Color", TPublishedProperty::TKind::Integer,
                                   [](const QObject* object) { return object->isWidgetType(); },
                                   &ReadColor, &WriteColor});
        return true;
    }();
    Q_UNUSED(registered);
}
