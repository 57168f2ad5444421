#pragma once

// A report as a PDF document: the definition read from the resource database,
// the items it prints, and the pages written from the rows of its view.

#include "UCatalogue.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

class TConnection;

// The extension of a picture's format, found from its first bytes (".png",
// ".jpeg", ".bmp", ".gif", ".tif", ".ico", ".wmf"); empty when unknown, and
// for anything shorter than 44 bytes.
QString DetectPictureFormat(const QByteArray& bytes);

// The longest side, in pixels, of a picture made ready for the PDF: more than
// a whole A4 page needs at 300 dpi (3508), so that a huge picture costs no
// more than that to draw and to store.
inline constexpr int kMaxPictureSide = 4096;

// A picture made ready for the PDF: loaded by the format its extension names
// (by its content when that fails), scaled down to fit kMaxPictureSide on
// both sides when it is larger, and drawn on an opaque white 24-bit bitmap,
// which the document stores as JPEG data. Null when it cannot be read.
QImage ReportPicture(const QByteArray& bytes, const QString& extension);

// One printed item of a report.
struct TReportItem {
    enum class TKind { Label, Text, Image, Rate, FixedImage, Rectangle };
    TKind Kind = TKind::Label;
    QRectF Bounds;  // in points, from the top-left corner of the page's inner area or band
    QString Text;   // a caption, or the value shown
    QString Column; // the column it shows; empty for captions, rectangles, fixed pictures
    bool Header = false;
    bool Printable = true;
    bool Stretch = false;
    bool Proportional = false;
    QImage Picture;
};

class TReportDocument {
public:
    static constexpr double kMargin = 39;
    static constexpr double kTextHeight = 30;
    static constexpr double kValueOffset = 18;

    // Reads report `reportKey` and makes its items. Raises ERuntimeError with
    // a message for the user when the report is missing, its layout code is
    // unknown, or a grid report has no positive row height.
    TReportDocument(const TResourceCatalogue& catalogue, TConnection& data, int reportKey);

    bool Grid() const { return m_grid; }
    QSizeF PageSize() const { return m_pageSize; }
    QSizeF InnerSize() const;
    // Row bands a page (1 for a standard report).
    int RowsPerPage() const { return m_rowsPerPage; }
    const QString& ViewSql() const { return m_sql; }
    const QList<TReportItem>& Items() const { return m_items; }

    // Runs the view's query and writes the document to `path`; the number of
    // pages. A view without rows writes nothing and gives 0. Raises the
    // engine's errors as EDatabaseError and an unwritable file as EFileError.
    int Generate(const QString& path);

private:
    void MakeItems(const QList<TReportFieldDefinition>& fields);

    TConnection& m_data;
    bool m_grid = false;
    QSizeF m_pageSize;
    int m_rowsPerPage = 1;
    QString m_sql;
    QList<TReportItem> m_items;
};
