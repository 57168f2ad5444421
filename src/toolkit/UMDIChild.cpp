/*
 * An MDI child window that, from its first showing, watches its QMdiSubWindow frame. It records
 * the frame's bounds whenever it moves or resizes while neither maximised nor minimised. It turns
 * a maximise into a deferred ToggleExpanded and passes the frame's activation on to Activated.
 * ToggleExpanded undoes the maximise, then either saves the bounds and fits the frame to the main
 * window, or restores the saved bounds.
 */
#include "UMDIChild.h"

#include "UReflection.h"

#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QWindowStateChangeEvent>

TfrmMDIChild::TfrmMDIChild(QWidget* parent) : QWidget(parent) {
    MarkAsWindow(this);
    resize(DesignWidth, DesignHeight);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Single-shot, so the toggle runs from the event loop after the state-change event has been
    // handled, not inside it.
    Timer1->setInterval(1);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TfrmMDIChild::ToggleExpanded);
}

QWidget* TfrmMDIChild::FrameWindow() const {
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}

void TfrmMDIChild::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    auto* frame = qobject_cast<QMdiSubWindow*>(FrameWindow());
    // showEvent runs on every showing, so m_filtering makes the filter, the first bounds and the
    // connection be set up only once.
    if (frame && !m_filtering) {
        frame->installEventFilter(this);
        m_filtering = true;
        m_normal = frame->geometry();
        if (QMdiArea* area = frame->mdiArea())
            connect(area, &QMdiArea::subWindowActivated, this, [this, frame](QMdiSubWindow* w) {
                if (w == frame)
                    Activated();
            });
    }
}

void TfrmMDIChild::FitToFrame() {
    auto* frame = qobject_cast<QMdiSubWindow*>(FrameWindow());
    if (!frame)
        return;
    if (!m_expanded)
        return;
    QMdiArea* area = frame->mdiArea();
    QMainWindow* main = area ? qobject_cast<QMainWindow*>(area->window()) : nullptr;
    const QSize client = main ? main->size() : (area ? area->size() : frame->size());
    // Width less 5, or less 30 when the area's horizontal scroll bar is visible and scrolled;
    // height less 170. For example, a 1280 by 800 main window gives a 1275 by 630 frame.
    int width = client.width() - 5;
    if (area && area->horizontalScrollBar()->isVisible() &&
        area->horizontalScrollBar()->value() != 0)
        width = client.width() - 30;
    frame->setGeometry(0, 0, width, client.height() - 170);
}

void TfrmMDIChild::ToggleExpanded() {
    Timer1->stop();
    auto* frame = qobject_cast<QMdiSubWindow*>(FrameWindow());
    if (!frame)
        return;
    // The bounds the window had before the maximise request. The frame's own
    // restore is not relied upon: it may give back bounds older than these.
    const bool normal = !(frame->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized));
    const QRect bounds = !normal && m_normal.isValid() ? m_normal : frame->geometry();
    if (!normal) {
        frame->setWindowState(Qt::WindowNoState);
        frame->setGeometry(bounds);
    }
    // Expanded goes back to the saved bounds, and FitToFrame then does nothing. Otherwise the
    // bounds are saved and FitToFrame fits the frame.
    if (m_expanded) {
        m_expanded = false;
        frame->setGeometry(m_saved);
    } else {
        m_expanded = true;
        m_saved = bounds;
    }
    FitToFrame();
}

bool TfrmMDIChild::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FrameWindow()) {
        auto* frame = static_cast<QWidget*>(watched);
        const bool normal = !(frame->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized));
        switch (event->type()) {
        case QEvent::WindowStateChange:
            // A maximise request toggles between fitted and the previous bounds.
            if (frame->windowState() & Qt::WindowMaximized)
                Timer1->start();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // Only moves and resizes in the normal state update m_normal, so a maximised or
            // minimised geometry never replaces it.
            if (normal)
                m_normal = frame->geometry();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
