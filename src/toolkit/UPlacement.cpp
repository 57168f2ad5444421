/*
 * Positions MDI child windows inside the viewport of their area, and keeps top-level frames on a
 * screen's available rectangle. The viewport rectangle that Visible returns starts at 0,0 and is
 * the common reference. FullyVisible tests against it, and PlaceNewChild and BringIntoView both
 * return early through FullyVisible before they move anything.
 */
#include "UPlacement.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionTitleBar>

namespace {

// Gives an empty rectangle when the window has no area, and FullyVisible then treats the window as
// not visible.
QRect Visible(const QMdiSubWindow* window) {
    const QMdiArea* area = window->mdiArea();
    return area ? area->viewport()->rect() : QRect();
}

// One step of the cascade: the height of a child window's title bar.
int CascadeStep(const QMdiSubWindow* window) {
    QStyleOptionTitleBar option;
    option.initFrom(window);
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, window);
    // Falls back to 24 pixels when the style reports no positive height, so the cascade always
    // advances.
    return title > 0 ? title : 24;
}

} // namespace

bool FullyVisible(const QMdiSubWindow* window) {
    const QRect visible = Visible(window);
    return visible.isValid() && visible.contains(window->geometry());
}

void PlaceNewChild(QMdiSubWindow* window) {
    const QMdiArea* area = window->mdiArea();
    if (!area || FullyVisible(window))
        return;
    const QRect visible = Visible(window);
    const QSize size = window->size();
    const int step = CascadeStep(window);
    // Positions of the other shown children; a slot counts as free only when no child sits exactly
    // on it.
    QList<QPoint> taken;
    for (const QMdiSubWindow* other : area->subWindowList())
        if (other != window && other->isVisible())
            taken.append(other->pos());
    QPoint place(0, 0);
    // With a step of 24 the slots are 0,0, then 24,24, then 48,48, and so on, stopping before the
    // window would cross the right or bottom edge. A window too large even for the first slot
    // stays at 0,0.
    for (QPoint slot(0, 0);
         slot.x() + size.width() <= visible.width() && slot.y() + size.height() <= visible.height();
         slot += QPoint(step, step)) {
        if (!taken.contains(slot)) {
            place = slot;
            break;
        }
    }
    window->move(place);
}

void BringIntoView(QMdiSubWindow* window) {
    if (!window->mdiArea() || FullyVisible(window))
        return;
    const QRect visible = Visible(window);
    const QRect bounds = window->geometry();
    // Example: a 300 by 200 window at 700,500 in an 800 by 600 viewport goes to 500,400. The outer
    // max puts a window wider or taller than the viewport at 0.
    const int x = std::max(0, std::min(bounds.x(), visible.width() - bounds.width()));
    const int y = std::max(0, std::min(bounds.y(), visible.height() - bounds.height()));
    window->move(x, y);
}

QRect KeepOnScreen(const QRect& frame, const QRect& available) {
    if (!available.isValid())
        return frame;
    QRect placed(frame.topLeft(), frame.size().boundedTo(available.size()));
    // After the size is bounded, right and bottom are pulled in first, then left and top. For an
    // 800 by 600 frame at 500,400 on 0,0,1024,768 the result is 224,168.
    if (placed.right() > available.right())
        placed.moveRight(available.right());
    if (placed.bottom() > available.bottom())
        placed.moveBottom(available.bottom());
    if (placed.left() < available.left())
        placed.moveLeft(available.left());
    if (placed.top() < available.top())
        placed.moveTop(available.top());
    return placed;
}
