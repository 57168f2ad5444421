#include "URibbon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// One arrow press scrolls by about one object button.
constexpr int kArrowStep = 105;

// The arrows are flat push buttons: the page's tool buttons are its objects.
QPushButton* MakeArrow(QWidget* parent, QStyle::StandardPixmap arrow) {
    auto* button = new QPushButton(parent);
    button->setIcon(parent->style()->standardIcon(arrow));
    button->setFlat(true);
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    button->setFixedWidth(16);
    button->hide();
    return button;
}

} // namespace

TRibbonStrip::TRibbonStrip(QWidget* page) : QWidget(page) {
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(this);

    m_left = MakeArrow(this, QStyle::SP_ArrowLeft);
    m_right = MakeArrow(this, QStyle::SP_ArrowRight);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    // A click on the ribbon leaves the focus where it is: the ribbon's
    // actions work on the focused field.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_content = new QWidget(m_scroll);
    m_row = new QHBoxLayout(m_content);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_scroll->setWidget(m_content);
    m_scroll->viewport()->installEventFilter(this);
    m_content->installEventFilter(this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_left);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(m_right);

    connect(m_left, &QPushButton::clicked, this, [this] { ScrollBy(-kArrowStep); });
    connect(m_right, &QPushButton::clicked, this, [this] { ScrollBy(kArrowStep); });
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { UpdateArrows(); });
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { UpdateArrows(); });
}

void TRibbonStrip::ScrollBy(int pixels) {
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    bar->setValue(bar->value() + pixels);
}

bool TRibbonStrip::Overflows() const {
    return m_scroll->horizontalScrollBar()->maximum() > 0;
}

QSize TRibbonStrip::minimumSizeHint() const {
    // As narrow as the two arrows and a little of the row; as high as the row.
    return {3 * m_left->width(), m_content->minimumSizeHint().height()};
}

void TRibbonStrip::UpdateArrows() {
    const QScrollBar* bar = m_scroll->horizontalScrollBar();
    const bool overflows = bar->maximum() > 0;
    m_left->setVisible(overflows);
    m_right->setVisible(overflows);
    m_left->setEnabled(bar->value() > bar->minimum());
    m_right->setEnabled(bar->value() < bar->maximum());
}

void TRibbonStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateArrows();
}

bool TRibbonStrip::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && watched == m_scroll->viewport()) {
        // The wheel turns the row sideways, whichever way it turns.
        const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
        const int steps = delta.y() != 0 ? delta.y() : delta.x();
        if (steps != 0 && Overflows()) {
            ScrollBy(-steps * kArrowStep / 120);
            return true;
        }
    } else if (event->type() == QEvent::LayoutRequest && watched == m_content) {
        QMetaObject::invokeMethod(
            this, [this] { UpdateArrows(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void TRibbonStrip::keyPressEvent(QKeyEvent* event) {
    // A focused button leaves Enter to its parents: the strip presses it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        if (auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            button && isAncestorOf(button) && button->isEnabled()) {
            button->animateClick();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void ShowElidedCaptionAsTip(QToolButton* button) {
    // The style shortens a caption wider than the button's label room, which
    // is what the button would need beyond its width.
    const bool elided = button->sizeHint().width() > button->width();
    button->setToolTip(elided ? button->text() : QString());
}
