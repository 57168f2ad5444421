/*
 * Lays out a report definition as PDF pages. The constructor reads the definition's type, which
 * sets the page orientation and whether the report is a grid, and turns the definition's fields
 * into report items. Generate runs the report's read-only query, then for each row fills the items
 * bound to a column (FillItems) and paints them into an area (DrawItems). A plain report gives
 * each row its own page; a grid report stacks rows in equal bands down each page. The helpers here
 * also recognise picture data by its leading bytes and convert stored pictures into opaque images
 * for the page.
 */
#include "UReportDocument.h"

#include "UControlField.h"
#include "UDatabase.h"
#include "UDisplayText.h"
#include "UExceptions.h"
#include "UIView.h"
#include "ULang.h"
#include "sDBRate.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>

namespace {

// All texts of this file are read from the language's "frmReport" section.
const QString kSection = QStringLiteral("frmReport");

QString Text(const char* key) {
    return Language().SectionText(kSection, QString::fromLatin1(key), QString::fromLatin1(key));
}

// The length is passed explicitly because several prefixes contain zero bytes, which would end a C
// string early.
bool StartsWith(const QByteArray& bytes, const char* prefix, int size) {
    return bytes.size() >= size && std::equal(prefix, prefix + size, bytes.constData());
}

// A picture read by a given format (by its content when format is empty),
// scaled on reading to fit kMaxPictureSide. Null when it cannot be read.
QImage ReadPicture(const QByteArray& bytes, const QByteArray& format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The size comes from the picture's header, before decoding. Pictures larger than
    // kMaxPictureSide are decoded directly at a smaller size instead of at full size. expandedTo
    // keeps a very thin picture from scaling to a width or height of 0.
    const QSize size = reader.size();
    if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
        reader.setScaledSize(size.scaled(kMaxPictureSide, kMaxPictureSide, Qt::KeepAspectRatio)
                                 .expandedTo(QSize(1, 1)));
    return reader.read();
}

} // namespace

QString DetectPictureFormat(const QByteArray& b) {
    // Fewer than 44 bytes are rejected outright; this also keeps the reads up to byte 43 below
    // within the data. The result is an extension with a leading dot, or empty when no signature
    // matches.
    if (b.size() < 44)
        return {};
    const auto at = [&b](int i) { return quint8(b[i]); };
    if (StartsWith(b, "II", 2))
        return at(2) == 0x2A && at(3) == 0 ? QStringLiteral(".tif") : QString();
    if (StartsWith(b, "BM", 2))
        return QStringLiteral(".bmp");
    if (StartsWith(b, "MM", 2))
        return at(2) == 0 && at(3) == 0x2A ? QStringLiteral(".tif") : QString();
    if (at(0) == 0xFF && at(1) == 0xD8)
        return QStringLiteral(".jpeg");
    if (StartsWith(b, "\x89PNG\r\n\x1A\n", 8))
        return QStringLiteral(".png");
    if (StartsWith(b, "\xD7\xCD\xC6\x9A", 4) ||
        (StartsWith(b, "\x01\x00\x00\x00", 4) && b.mid(40, 4) == " EMF"))
        return QStringLiteral(".wmf");
    if (StartsWith(b, "GIF", 3))
        return QStringLiteral(".gif");
    // This check looks at only two bytes, so it runs last, after every more specific signature has
    // been tried.
    if (at(2) == 1 && at(3) == 0)
        return QStringLiteral(".ico");
    return {};
}

QImage ReportPicture(const QByteArray& bytes, const QString& extension) {
    if (bytes.isEmpty())
        return {};
    // The extension is normalised to a reader format name: ".JPEG" becomes "jpg" and ".tif"
    // becomes "tiff". When the named format fails, the reader falls back to guessing the format
    // from the content.
    QString format = extension.startsWith(u'.') ? extension.mid(1) : extension;
    format = format.toLower();
    if (format == u"jpeg" || format == u"jpg")
        format = QStringLiteral("jpg");
    else if (format == u"tif")
        format = QStringLiteral("tiff");
    QImage picture;
    if (!format.isEmpty())
        picture = ReadPicture(bytes, format.toLatin1());
    if (picture.isNull())
        picture = ReadPicture(bytes, {});
    if (picture.isNull())
        return {};
    // Transparent areas take the white of the page, as on a 24-bit bitmap.
    QImage opaque(picture.size(), QImage::Format_RGB888);
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, picture);
    painter.end();
    return opaque;
}

TReportDocument::TReportDocument(const TResourceCatalogue& catalogue, TConnection& data,
                                 int reportKey)
    : m_data(data) {
    const std::optional<TReportDefinition> report = catalogue.ReportDefinition(reportKey);
    if (!report)
        throw ERuntimeError(Text("msgReportMissing"));
    bool typeOk = false;
    // A null type counts as 0. A value that is not a number, or that lies outside 0 to 3, such as
    // "4" or "abc", is rejected.
    const int type = report->ReportType.isNull() ? 0 : report->ReportType.toInt(&typeOk);
    if (!report->ReportType.isNull() && (!typeOk || type < 0 || type > 3))
        throw ERuntimeError(FormatText(Text("msgBadReportType"), {report->ReportType.toString()}));
    // Types 2 and 3 are grids. Even types are portrait (596 x 842 points) and odd types are
    // landscape.
    m_grid = type >= 2;
    m_pageSize = type % 2 == 0 ? QSizeF(596, 842) : QSizeF(842, 596);
    if (m_grid) {
        bool heightOk = false;
        const double rowHeight = report->RowHeight.toDouble(&heightOk);
        // The negated comparison also rejects NaN, not just zero and negative heights.
        if (report->RowHeight.isNull() || !heightOk || !(rowHeight > 0))
            throw ERuntimeError(
                FormatText(Text("msgBadRowHeight"), {report->RowHeight.toString()}));
        // Whole rows only, and at least one: an inner height of 800 with a row height of 30 gives
        // floor(26.7) = 26 rows per page.
        m_rowsPerPage = std::max(1, int(std::floor(InnerSize().height() / rowHeight)));
    }
    m_sql = PrepareViewQuery(report->QuerySql);
    MakeItems(catalogue.ReportFields(reportKey));
}

QSizeF TReportDocument::InnerSize() const {
    return m_pageSize - QSizeF(2 * kMargin, 2 * kMargin);
}

void TReportDocument::MakeItems(const QList<TReportFieldDefinition>& fields) {
    using TKind = TReportItem::TKind;
    for (const TReportFieldDefinition& f : fields) {
        const qsizetype dot = f.Field.indexOf(u'.');
        // Only the part after the first dot names the column: "Orders.Total" reads "Total".
        const QString column = dot < 0 ? f.Field : f.Field.mid(dot + 1);
        const QRectF box(f.Left, f.Top, f.Width, f.Height);
        TReportItem item;
        switch (f.Type) {
        case ftText:
        case ftNumeric:
        case ftList:
        case ftDate:
        case ftRadioButton:
        case ftMemo:
            item.Kind = TKind::Label;
            item.Bounds = QRectF(f.Left, f.Top, f.Width, kTextHeight);
            // A data field becomes two items: its caption at the field's top, and its value
            // kValueOffset lower.
            item.Text = f.Caption;
            item.Header = f.Header;
            m_items.append(item);
            // The item is reset so the value item does not inherit the caption's Header flag.
            item = TReportItem();
            item.Kind = TKind::Text;
            item.Bounds = QRectF(f.Left, f.Top + kValueOffset, f.Width, kTextHeight);
            item.Column = column;
            // The value starts as the column name. If the view lacks the column, FillItems leaves
            // this text, so the name is printed.
            item.Text = column;
            m_items.append(item);
            break;
        case ftLabel:
            item.Kind = TKind::Label;
            item.Bounds = QRectF(f.Left, f.Top, f.Width, kTextHeight);
            item.Text = f.Caption;
            item.Header = f.Header;
            m_items.append(item);
            break;
        case ftImage:
        case ftRate:
            item.Kind = f.Type == ftImage ? TKind::Image : TKind::Rate;
            item.Bounds = box;
            item.Column = column;
            // Column pictures and ratings always fill their whole box.
            item.Stretch = true;
            m_items.append(item);
            break;
        case ftFixedImage:
            item.Kind = TKind::FixedImage;
            item.Bounds = box;
            // Bit 0 of the attributes asks for stretching and bit 1 for proportional scaling;
            // DrawItems gives proportional scaling priority.
            item.Stretch = (f.PictureAttrs & 1) != 0;
            item.Proportional = (f.PictureAttrs & 2) != 0;
            item.Picture = ReportPicture(f.Picture, f.PictureType);
            m_items.append(item);
            break;
        case ftShape:
            item.Kind = TKind::Rectangle;
            item.Bounds = box;
            m_items.append(item);
            break;
        // Any other field type adds no item.
        default:
            break;
        }
    }
}

namespace {

// Fills the items bound to a column from the current row. A column the view
// lacks is looked up once: the item keeps what it showed.
void FillItems(QList<TReportItem>& items, QList<int>& columns, const TQuery& query) {
    using TKind = TReportItem::TKind;
    for (qsizetype i = 0; i < items.size(); ++i) {
        TReportItem& item = items[i];
        if (item.Column.isEmpty())
            continue;
        // -2 means the column has not been looked up yet. A column the query lacks clears the
        // item's Column, so the item is skipped on all later rows.
        if (columns[i] == -2) {
            columns[i] = query.FieldIndex(item.Column);
            if (columns[i] < 0) {
                item.Column.clear();
                continue;
            }
        }
        const QVariant value = query.Value(columns[i]);
        switch (item.Kind) {
        case TKind::Text:
            item.Text = DisplayText(value);
            break;
        case TKind::Image: {
            // The picture is cleared first, so a null or unrecognised value shows nothing rather
            // than the previous row's picture.
            item.Picture = QImage();
            if (value.isNull())
                break;
            const QByteArray bytes = value.toByteArray();
            const QString format = DetectPictureFormat(bytes);
            if (!format.isEmpty())
                item.Picture = ReportPicture(bytes, format);
            break;
        }
        case TKind::Rate: {
            // The rating pictures are flattened onto white once, for every report, to match the
            // opaque pictures used elsewhere on the page.
            static const QList<QImage> ratings = [] {
                QList<QImage> list;
                for (const QPixmap& picture : RatingPictures()) {
                    QImage opaque(picture.size(), QImage::Format_RGB888);
                    opaque.fill(Qt::white);
                    QPainter painter(&opaque);
                    painter.drawPixmap(0, 0, picture);
                    list.append(opaque);
                }
                return list;
            }();
            // A value that is no number shows the empty rating.
            qint64 index = 0;
            try {
                index = value.isNull() ? 0 : TQuery::ToInteger(value);
            } catch (const ERuntimeError&) {
                index = 0;
            }
            // Out-of-range values are clamped: 9 shows picture 5 and -3 shows picture 0.
            item.Picture = ratings.value(int(std::clamp<qint64>(index, 0, ratings.size() - 1)));
            break;
        }
        default:
            break;
        }
    }
}

void DrawItems(QPainter& painter, const QList<TReportItem>& items, const QRectF& area) {
    using TKind = TReportItem::TKind;
    painter.save();
    painter.setClipRect(area);
    // After the translation, item coordinates are relative to the area's top-left, and nothing
    // drawn leaves the area.
    painter.translate(area.topLeft());
    for (const TReportItem& item : items) {
        // Items marked not printable, such as headers after the first band or the items of bands
        // past the last row, are skipped.
        if (!item.Printable)
            continue;
        switch (item.Kind) {
        case TKind::Label:
            painter.drawText(item.Bounds, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                             item.Text);
            break;
        case TKind::Text: {
            // A value of several lines goes on below its box, to the area's end.
            QRectF box = item.Bounds;
            // In the translated coordinates, area.height() is the area's bottom. A value box
            // ending at 40 in a band 60 high may wrap down to 60.
            box.setBottom(std::max(box.bottom(), area.height()));
            painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, item.Text);
            break;
        }
        case TKind::Rectangle:
            painter.drawRect(item.Bounds);
            break;
        case TKind::Image:
        case TKind::Rate:
        case TKind::FixedImage: {
            if (item.Picture.isNull() || item.Bounds.isEmpty())
                break;
            const QSizeF natural = item.Picture.size();
            QRectF target;
            // The three modes: proportional scaling fits inside the box at its top-left,
            // stretching fills the box, and otherwise the picture keeps its natural size, clipped
            // to the box.
            if (item.Proportional) {
                target = QRectF(item.Bounds.topLeft(),
                                natural.scaled(item.Bounds.size(), Qt::KeepAspectRatio));
            } else if (item.Stretch) {
                target = item.Bounds;
            } else {
                target = QRectF(item.Bounds.topLeft(), natural);
            }
            painter.save();
            painter.setClipRect(item.Bounds, Qt::IntersectClip);
            painter.drawImage(target, item.Picture);
            painter.restore();
            break;
        }
        }
    }
    painter.restore();
}

} // namespace

int TReportDocument::Generate(const QString& path) {
    // The statement is checked as read-only before it runs.
    CheckReadOnlyStatement(m_data, m_sql);
    TQuery query(m_data);
    query.SetSQL(m_sql);
    query.Open();
    // With no rows, 0 is returned before the target file is opened, so the file is left untouched.
    if (query.Eof())
        return 0;

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFileError(FormatText(Text("msgCannotWrite"), {path, file.errorString()}));
    QPdfWriter writer(&file);
    // At 72 dots per inch one unit is one point, so the page size, the margins and the item
    // coordinates all share the same unit.
    writer.setResolution(72); // one unit is one point
    writer.setPageSize(QPageSize(m_pageSize, QPageSize::Point, QString(), QPageSize::ExactMatch));
    // The writer gets no margins because the page margin comes from kMargin when the areas are
    // placed.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QStringLiteral("Orvalis Runtime"));
    QPainter painter;
    if (!painter.begin(&writer))
        throw EFileError(FormatText(Text("msgCannotWrite"), {path, file.errorString()}));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(12);
    painter.setFont(font);
    painter.setPen(Qt::black);

    // Only a copy of the items is filled, so m_items stays as built and Generate can run again.
    QList<TReportItem> items = m_items;
    // One column index per item, each starting as -2 (not yet looked up).
    QList<int> columns(items.size(), -2);
    const QSizeF inner = InnerSize();
    int pages = 0;
    while (!query.Eof()) {
        if (pages > 0)
            writer.newPage();
        ++pages;
        // A plain report puts each row on its own page, using the whole inner area.
        if (!m_grid) {
            FillItems(items, columns, query);
            query.Next();
            DrawItems(painter, items, QRectF(QPointF(kMargin, kMargin), inner));
            continue;
        }
        // Every band has the same height: an inner height of 800 split into 26 rows gives bands of
        // about 30.8 points.
        const double band = inner.height() / m_rowsPerPage;
        for (int row = 0; row < m_rowsPerPage; ++row) {
            if (query.Eof()) {
                // Once the rows run out part-way through a page, the remaining bands are drawn
                // with every item hidden, which leaves them blank.
                for (TReportItem& item : items)
                    item.Printable = false;
            } else {
                FillItems(items, columns, query);
                query.Next();
                // Header captions print on the first band of the first page only.
                if (row > 0)
                    for (TReportItem& item : items)
                        if (item.Kind == TReportItem::TKind::Label)
                            item.Printable = !item.Header;
            }
            DrawItems(painter, items, QRectF(kMargin, kMargin + row * band, inner.width(), band));
        }
    }
    painter.end();
    file.close();
    // Write errors may only show up once the file is flushed on close, so the error state is
    // checked after closing.
    if (file.error() != QFileDevice::NoError)
        throw EFileError(FormatText(Text("msgCannotWrite"), {path, file.errorString()}));
    return pages;
}
