#pragma once

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QStyledItemDelegate>
#include <QVariant>

#include <QDateEdit>
class TDBGridEx;

// The width of the filled part of a level bar `area` pixels wide for a value
// between two bounds: the value is clamped to them and the bar grows from the
// lower bound. -1 when no bar is drawn (an upper bound of 0 or less, or not
// above the lower one).
int LevelBarFill(int area, qint64 value, int minValue, int maxValue);

// The colour of a colour cell: a colour number as the Windows tools store it
// (0x00BBGGRR), or a text "#RRGGBB"; invalid for null, a system colour
// (negative) or anything else.
QColor ColorOfValue(const QVariant& value);

// Draws the data cells of the extended grid by their column's style (check
// box, level bar, colour swatch, image, memo text), the alternate rows in the
// grid's alternate palette colour, and edits the dates of date columns in a
// pop-up date editor bound to the cell it was opened on.
class TGridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit TGridCellDelegate(TDBGridEx* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // Writes the editor's date only when the user changed it; an emptied
    // editor writes null.
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The date editor open now, if any.
    QDateEdit* OpenEditor() const { return m_editor; }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    void PaintLevelBar(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const;
    void PaintColor(QPainter* painter, const QStyleOptionViewItem& option,
                    const QModelIndex& index) const;
    void PaintImage(QPainter* painter, const QStyleOptionViewItem& option,
                    const QModelIndex& index) const;
    void PaintCheckBox(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const;
    void PaintMemo(QPainter* painter, const QStyleOptionViewItem& option,
                   const QModelIndex& index) const;
    // The cell's background (selection or row colour) without its text.
    void PaintBackground(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const;

    TDBGridEx* m_grid;
    mutable QPointer<QDateEdit> m_editor;
};
