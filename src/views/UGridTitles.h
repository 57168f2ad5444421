#pragma once

#include <QHeaderView>

class TDBGridEx;

// The title row of the extended grid: besides the titles and the sort
// triangle, the menu button of the title under the mouse, the square of a
// filtered column and the dot of the columns that have a menu. Every mark
// takes its colours from the palette.
class TGridTitles : public QHeaderView {
    Q_OBJECT

public:
    explicit TGridTitles(TDBGridEx* grid);

    // The column whose menu button is under the mouse; -1 none.
    int HotTitleColumn() const { return m_hot; }
    // Whether x (in the viewport) lies on the menu button of a column.
    bool OnMenuButton(int column, int x) const;

    static constexpr int kMenuButtonWidth = 12;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void SetHot(int column);

    TDBGridEx* m_grid;
    int m_hot = -1;
};
