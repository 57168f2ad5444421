/*
 * The horizontal header of TDBGridEx tracks the mouse, even with no button held, to find the title
 * whose right-most kMenuButtonWidth pixels are under the pointer, and stores that column as the
 * hot one. It repaints only when the hot column changes. paintSection first draws the toolkit's
 * title and then adds the grid's marks. Each mark depends on state of the grid read at paint time:
 * the options flags, the sorted column, whether the grid is filtered and each column's filter.
 */
#include "UGridTitles.h"

#include "UDBGridEx.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

TGridTitles::TGridTitles(TDBGridEx* grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid) {
    // Move events arrive without a pressed button only with mouse tracking on, and the hot column
    // depends on them.
    setMouseTracking(true);
    setSectionsClickable(true);
    setHighlightSections(true);
}

bool TGridTitles::OnMenuButton(int column, int x) const {
    if (column < 0)
        return false;
    // The section's viewport position plus its size is one past its last pixel, and both bounds
    // are strict: a section at 100 that is 80 wide has right = 180 and takes x from 169 to 179.
    const int right = sectionViewportPosition(column) + sectionSize(column);
    return x > right - kMenuButtonWidth && x < right;
}

void TGridTitles::SetHot(int column) {
    // An unchanged column causes no repaint, so moving within one button does not redraw the
    // header at each move event.
    if (column == m_hot)
        return;
    m_hot = column;
    viewport()->update();
}

void TGridTitles::mouseMoveEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    const int column = logicalIndexAt(x);
    // No button while a title is dragged or a column resized.
    const bool hot = event->buttons() == Qt::NoButton &&
                     (m_grid->OptionsEx & oexPopupMenuColumns) && OnMenuButton(column, x);
    // With the option off, while a button is held, or off the button area, no column is hot.
    SetHot(hot ? column : -1);
    QHeaderView::mouseMoveEvent(event);
}

void TGridTitles::leaveEvent(QEvent* event) {
    // Leaving the header clears the button, because no move event comes once the pointer is
    // outside.
    SetHot(-1);
    QHeaderView::leaveEvent(event);
}

void TGridTitles::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The toolkit's drawing leaves the painter clipped to nothing.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    // An invalid rect has nothing to draw marks into, so only the toolkit's drawing is done.
    if (!rect.isValid())
        return;
    painter->save();
    painter->setClipRect(rect);
    const QPalette& colors = palette();
    const int r = rect.right();
    const int b = rect.bottom();
    if (logicalIndex == m_hot) {
        // The menu button: the right-most pixels in the look of a button,
        // with the arrow of a drop-down.
        QStyleOptionButton button;
        button.initFrom(this);
        // The button's rect ends on the section's last pixel r and is kMenuButtonWidth wide, which
        // matches the area that OnMenuButton tests.
        button.rect = QRect(r - kMenuButtonWidth + 1, rect.top(), kMenuButtonWidth, rect.height());
        button.state |= QStyle::State_Raised | QStyle::State_MouseOver;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &button, painter, this);
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = button.rect.adjusted(2, 0, -2, 0);
        style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, this);
    }
    // The sort triangle counts as shown only when the grid sorts by columns, this is its sorted
    // column and the header shows the indicator.
    const bool sorted = (m_grid->OptionsEx & oexSortColumns) &&
                        m_grid->SortedColumn() == logicalIndex && isSortIndicatorShown();
    // Both the filter's state and the column's own filter are checked, and the index is bounded by
    // the grid's column count before Column is read.
    if (m_grid->Filtered() && logicalIndex < m_grid->ColumnCount() &&
        m_grid->Column(logicalIndex).HasFilter()) {
        painter->setPen(colors.color(QPalette::Dark));
        painter->setBrush(colors.brush(QPalette::Highlight));
        painter->drawRect(QRect(QPoint(r - 9, b - 6), QPoint(r - 3, b - 1)));
    }
    // The dot is left out where the sort triangle or the menu button take its place in the top
    // right corner.
    if (!sorted && logicalIndex != m_hot && (m_grid->OptionsEx & oexPopupMenuColumns)) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(colors.color(QPalette::Dark));
        painter->setBrush(colors.brush(QPalette::Mid));
        painter->drawEllipse(QRect(QPoint(r - 9, rect.top() + 3), QPoint(r - 3, rect.top() + 9)));
    }
    painter->restore();
}
