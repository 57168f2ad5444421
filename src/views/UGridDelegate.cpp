/*
 * Draws each data cell of TDBGridEx by asking the grid for the cell's column style and settings,
 * and edits date columns in a pop-up date editor. paint sends memo columns to PaintMemo, then
 * picks a painter by style. Each painter starts from PaintBackground, which reuses
 * initStyleOption, so alternate row colours and selection look the same in every style. The date
 * editor follows a fixed order: createEditor, then setEditorData loads the cell and clears the
 * "userChanged" flag, then typing or the calendar sets the flag, and setModelData writes only when
 * it is set. LevelBarFill and ColorOfValue turn a cell value into what the painters draw.
 */
#include "UGridDelegate.h"

#include "UDBGridEx.h"
#include "UDatabase.h"

#include <QApplication>
#include <QDateEdit>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

namespace {

// The value shown in the editor for a null date.
const QDate kNoDate(100, 1, 1);

// Null gives an invalid date. QDate and QDateTime values are used as they are. Any other value is
// read from the first ten characters of its trimmed text, first as ISO yyyy-MM-dd and then as
// dd/MM/yyyy. An invalid result makes setEditorData show the blank kNoDate.
QDate DateOfValue(const QVariant& value) {
    if (value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate();
    case QMetaType::QDateTime:
        return value.toDateTime().date();
    default:
        break;
    }
    const QString text = value.toString().trimmed();
    QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    if (!date.isValid())
        date = QDate::fromString(text.left(10), QStringLiteral("dd/MM/yyyy"));
    return date;
}

// The date editor of a cell: an empty cell shows no date; the first digit
// typed in it starts from today's date, so that the digits replace its day,
// month and year one section after another.
class TCellDateEdit : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QString typed = event->text();
        const bool digit = !typed.isEmpty() && typed.front().isDigit();
        // A blank editor holds kNoDate, its minimum, shown as the blank special text. Setting
        // today first gives the digits real sections to overwrite, and selecting the day section
        // makes the first digit replace the day.
        if (date() == kNoDate && digit) {
            setDate(QDate::currentDate());
            setSelectedSection(QDateTimeEdit::DaySection);
        }
        QDateEdit::keyPressEvent(event);
        // A digit typed is the user's date, even one that only completes
        // when the editor closes, or that equals the date shown.
        if (digit)
            setProperty("userChanged", true);
    }
};

} // namespace

// Example: area 100, bounds 0..200, value 50 gives lround(100 * 50 / 200) = 25. A value of 300 is
// clamped to 200 and fills all 100 pixels. The bounds are subtracted in 64 bits, so wide bounds do
// not overflow.
int LevelBarFill(int area, qint64 value, int minValue, int maxValue) {
    if (maxValue <= 0 || maxValue <= minValue || area < 0)
        return -1;
    const qint64 clamped = std::clamp<qint64>(value, minValue, maxValue);
    return int(std::lround(double(area) * double(clamped - minValue) /
                           double(qint64(maxValue) - minValue)));
}

QColor ColorOfValue(const QVariant& value) {
    if (value.isNull())
        return {};
    const QString text = value.toString().trimmed();
    // A text starting with '#' is read by QColor::fromString; a text it cannot read gives an
    // invalid colour rather than black.
    if (text.startsWith(u'#')) {
        const QColor color = QColor::fromString(text);
        return color.isValid() ? color : QColor();
    }
    bool ok = false;
    // The number holds red in its low byte: 255 gives red, 65280 green and 16711680 blue. A
    // negative number or one above 0xFFFFFF gives an invalid colour, which PaintColor draws as an
    // empty frame.
    const qint64 number = text.toLongLong(&ok);
    if (!ok || number < 0 || number > 0xFFFFFF)
        return {};
    return QColor(int(number & 0xFF), int((number >> 8) & 0xFF), int((number >> 16) & 0xFF));
}

// The grid is both the delegate's parent and the source of every column's style and settings.
TGridCellDelegate::TGridCellDelegate(TDBGridEx* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

void TGridCellDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // Rows of odd record number (the second, fourth...) in the alternate
    // colour, with the text colour that goes with it in the same palette.
    const QPalette::ColorRole alternate = m_grid->AlternateColor();
    // Base means no alternation. index.row() counts from zero, so model rows 1, 3, 5 get the
    // colour. The text brush is swapped for the role paired with the background, so the text stays
    // readable on it.
    if (alternate != QPalette::Base && index.row() % 2 == 1) {
        option->backgroundBrush = option->palette.brush(alternate);
        const QPalette::ColorRole text = alternate == QPalette::ToolTipBase ? QPalette::ToolTipText
                                         : alternate == QPalette::Window    ? QPalette::WindowText
                                         : alternate == QPalette::Button    ? QPalette::ButtonText
                                                                            : QPalette::Text;
        option->palette.setBrush(QPalette::Text, option->palette.brush(text));
    }
    // The base sizeHint also goes through this method, so these columns are measured without their
    // text; sizeHint then adds its own minimum widths.
    switch (m_grid->ColumnStyle(index.column())) {
    case TDBColumnStyle::csCheckBox:
    case TDBColumnStyle::csColor:
    case TDBColumnStyle::csImage:
        // Drawn without text, check mark or picture of the model's own.
        option->text.clear();
        option->icon = QIcon();
        option->features &=
            ~(QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration |
              QStyleOptionViewItem::HasDisplay);
        break;
    default:
        break;
    }
}

void TGridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const int column = index.column();
    // Memo is tested before the style, so a memo column is always drawn as multiline text,
    // whatever style it was given.
    if (m_grid->IsMemoColumn(column)) {
        PaintMemo(painter, option, index);
        return;
    }
    switch (m_grid->ColumnStyle(column)) {
    case TDBColumnStyle::csLevelBar:
        PaintLevelBar(painter, option, index);
        return;
    case TDBColumnStyle::csColor:
        PaintColor(painter, option, index);
        return;
    case TDBColumnStyle::csImage:
        PaintImage(painter, option, index);
        return;
    case TDBColumnStyle::csCheckBox:
        PaintCheckBox(painter, option, index);
        return;
    default:
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
}

void TGridCellDelegate::PaintBackground(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    // With text, icon and content features stripped, the style draws only the background,
    // selection highlight and focus of the item.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.text.clear();
    cell.icon = QIcon();
    cell.features &= ~(QStyleOptionViewItem::HasCheckIndicator |
                       QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay);
    const QWidget* widget = option.widget;
    // The application style is used when the option carries no widget.
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
}

void TGridCellDelegate::PaintLevelBar(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const TDBColumnEx& settings = m_grid->Column(index.column());
    const QVariant value = index.data(Qt::EditRole);
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // This is the same bound test as in LevelBarFill, so invalid bounds fall back to plain text
    // with no bar.
    if (settings.MaxValue <= 0 || settings.MaxValue <= settings.MinValue) {
        QStyledItemDelegate::paint(painter, option, index); // plain text
        return;
    }
    // The number keeps its room beside the bar.
    QStyledItemDelegate::paint(painter, option, index);
    const QRect r = option.rect;
    // room is the width of a blank followed by the upper bound's digits; with MaxValue 100 it is
    // the advance of " 100". Right-aligned text keeps that room at the right, left-aligned text
    // keeps it at the left, and centred text leaves the bar over the whole cell less 2 pixels each
    // side.
    const int room = cell.fontMetrics.horizontalAdvance(u' ' + QString::number(settings.MaxValue));
    const Qt::Alignment align = cell.displayAlignment & Qt::AlignHorizontal_Mask;
    int left = r.left() + 2, right = r.right() - 2;
    if (align & Qt::AlignRight)
        right = r.right() - room;
    else if (!(align & Qt::AlignHCenter))
        left = r.left() + room;
    const QRect area(QPoint(left, r.top() + 2), QPoint(right, r.bottom() - 2));
    if (area.width() <= 0 || area.height() <= 0)
        return;
    // A null value counts as the lower bound and gives an empty bar. Other values are converted by
    // TQuery::ToInteger.
    const int fill =
        LevelBarFill(area.width(), value.isNull() ? settings.MinValue : TQuery::ToInteger(value),
                     settings.MinValue, settings.MaxValue);
    // On a selected row the bar keeps its contrast with the selection.
    const bool selected = (cell.state & QStyle::State_Selected) != 0;
    const QColor ground = selected ? cell.palette.color(QPalette::Highlight).darker(150)
                                   : cell.palette.color(QPalette::Base);
    QColor bar = settings.LevelBarColor.isValid() ? settings.LevelBarColor
                                                  : cell.palette.color(QPalette::Highlight);
    // Without its own colour, a selected bar would be Highlight on a ground darkened from
    // Highlight, so it switches to HighlightedText. An explicit LevelBarColor is kept in both
    // states.
    if (selected && !settings.LevelBarColor.isValid())
        bar = cell.palette.color(QPalette::HighlightedText);
    painter->save();
    painter->setPen(cell.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setBrush(ground);
    // The frame is one pixel smaller, so its right and bottom edges stay inside area. The fill
    // covers fill pixels from the left edge.
    painter->drawRect(area.adjusted(0, 0, -1, -1));
    if (fill > 0)
        painter->fillRect(QRect(area.left(), area.top(), fill, area.height()), bar);
    painter->restore();
}

void TGridCellDelegate::PaintColor(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    PaintBackground(painter, option, index);
    const QColor color = ColorOfValue(index.data(Qt::EditRole));
    // The swatch is inset 2 pixels on the left and top and 3 on the right and bottom. An invalid
    // colour draws only the outline.
    const QRect swatch = option.rect.adjusted(2, 2, -3, -3);
    if (swatch.width() <= 0 || swatch.height() <= 0)
        return;
    painter->save();
    painter->setPen(option.palette.color(QPalette::Text));
    if (color.isValid())
        painter->setBrush(color);
    else
        painter->setBrush(Qt::NoBrush);
    painter->drawRect(swatch);
    painter->restore();
}

void TGridCellDelegate::PaintImage(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    PaintBackground(painter, option, index);
    const QRect inner = option.rect.adjusted(1, 1, -1, -1);
    QImage image;
    // The value's bytes must hold an image format QImage can read; anything else, null included,
    // leaves just the background.
    if (inner.isEmpty() || !image.loadFromData(index.data(Qt::EditRole).toByteArray()))
        return;
    // The image is scaled to fit the cell keeping its proportions, then centred. A 200×100 image
    // in a 58×58 area becomes 58×29, placed 14 pixels down.
    const QSize size = image.size().scaled(inner.size(), Qt::KeepAspectRatio);
    const QRect target(inner.left() + (inner.width() - size.width()) / 2,
                       inner.top() + (inner.height() - size.height()) / 2, size.width(),
                       size.height());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image);
    painter->restore();
}

void TGridCellDelegate::PaintCheckBox(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    PaintBackground(painter, option, index);
    const QVariant value = index.data(Qt::EditRole);
    QStyleOptionViewItem box = option;
    initStyleOption(&box, index);
    box.features |= QStyleOptionViewItem::HasCheckIndicator;
    // Null reads as unchecked, and other values go through TQuery::ToBoolean. The State_On and
    // State_Off flags are set to match checkState.
    box.checkState = !value.isNull() && TQuery::ToBoolean(value) ? Qt::Checked : Qt::Unchecked;
    box.state = (box.state & ~(QStyle::State_On | QStyle::State_Off)) |
                (box.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    const QPoint centre = option.rect.center();
    // A 16-pixel box is placed around the cell's centre, starting 7 pixels left of it and 7 above
    // it.
    box.rect = QRect(centre.x() - 7, centre.y() - 7, 16, 16);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
}

void TGridCellDelegate::PaintMemo(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    PaintBackground(painter, option, index);
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QRect inner = option.rect.adjusted(2, 1, -2, -1);
    if (inner.isEmpty())
        return;
    // CRLF and lone CR breaks become LF first, so each stored line is drawn as one line.
    QString text = index.data(Qt::EditRole).toString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QFontMetrics metrics = cell.fontMetrics;
    const int lineHeight = std::max(1, metrics.lineSpacing());
    // fitting is at least one. A 58-pixel inner height with 16-pixel spacing gives 3 lines; a
    // fourth line makes cut true, and only three lines are drawn.
    const int fitting = std::max(1, inner.height() / lineHeight);
    QStringList lines = text.split(u'\n');
    const bool cut = lines.size() > fitting;
    if (cut)
        lines = lines.mid(0, fitting);
    painter->save();
    painter->setClipRect(inner);
    const bool selected = (cell.state & QStyle::State_Selected) != 0;
    painter->setPen(cell.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // No wrapping; an ellipsis where the text goes on beyond the cell.
        if (cut && i == lines.size() - 1)
            line += QChar(0x2026);
        // Eliding applies to the last line too, with its added ellipsis, so no line exceeds the
        // cell width.
        line = metrics.elidedText(line, Qt::ElideRight, inner.width());
        painter->drawText(
            QRect(inner.left(), inner.top() + i * lineHeight, inner.width(), lineHeight),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
    }
    painter->restore();
}

QSize TGridCellDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Room for what the styles draw when a column is fitted to its cells.
    switch (m_grid->ColumnStyle(index.column())) {
    case TDBColumnStyle::csLevelBar: {
        const TDBColumnEx& settings = m_grid->Column(index.column());
        const int room =
            option.fontMetrics.horizontalAdvance(u' ' + QString::number(settings.MaxValue));
        // This leaves 80 pixels of bar beside the number's room. Colour swatches get at least 48
        // pixels, and images at least the tall row height of 60.
        size.setWidth(std::max(size.width(), room + 80));
        break;
    }
    case TDBColumnStyle::csColor:
        size.setWidth(std::max(size.width(), 48));
        break;
    case TDBColumnStyle::csImage:
        size.setWidth(std::max(size.width(), TDBGridEx::kTallRowHeight));
        break;
    default:
        break;
    }
    return size;
}

// --- The date editor ---------------------------------------------------------------

QWidget* TGridCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    // Only csDatePopup columns get the date editor. Its minimum date kNoDate, shown as the blank
    // special value text, stands for a null cell.
    if (m_grid->ColumnStyle(index.column()) != TDBColumnStyle::csDatePopup)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* editor = new TCellDateEdit(parent);
    editor->setObjectName(QStringLiteral("DateEditor"));
    editor->setCalendarPopup(true);
    editor->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    editor->setMinimumDate(kNoDate);
    editor->setSpecialValueText(QStringLiteral(" "));
    // A section left half typed ("1" for the day) keeps what was typed.
    editor->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // userChanged starts false. Any later dateChanged, from typing or from the calendar, marks the
    // date as the user's.
    editor->setProperty("userChanged", false);
    connect(editor, &QDateEdit::dateChanged, editor,
            [editor] { editor->setProperty("userChanged", true); });
    // m_editor is a QPointer, so OpenEditor returns null once the editor is destroyed. It is
    // mutable because createEditor is const.
    m_editor = editor;
    return editor;
}

void TGridCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* dates = qobject_cast<QDateEdit*>(editor);
    if (!dates) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    const QDate date = DateOfValue(index.data(Qt::EditRole));
    // setDate emits dateChanged when the date moves, and the connection made in createEditor then
    // sets userChanged; that is why the flag is cleared after loading.
    dates->setDate(date.isValid() ? date : kNoDate);
    // Digits typed replace the day first.
    dates->setSelectedSection(QDateTimeEdit::DaySection);
    // What the cell holds is not a change of the user's.
    dates->setProperty("userChanged", false);
}

void TGridCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
    auto* dates = qobject_cast<QDateEdit*>(editor);
    if (!dates) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // Without a user change nothing is written, so entering and leaving a date cell never rewrites
    // its value. interpretText then commits a half-typed section before the date is read.
    if (!dates->property("userChanged").toBool() || !index.isValid())
        return;
    dates->interpretText();
    const QDate date = dates->date();
    // The flag is cleared only after a successful write, so a refused write is tried again at the
    // next call with the same editor.
    if (model->setData(index, date == kNoDate ? QVariant() : QVariant(date), Qt::EditRole))
        dates->setProperty("userChanged", false);
}

void TGridCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    if (!qobject_cast<QDateEdit*>(editor)) {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    }
    // A little larger than the cell, as a box drawn over it.
    editor->setGeometry(option.rect.adjusted(-2, -2, 2, 2));
}
