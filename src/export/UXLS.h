#pragma once

// The Excel workbook written as a single-file web archive: a MIME
// multipart/related document whose main part is an HTML page with Excel's XML
// extensions, one table for the sheet, CSS classes for the cell formats and the
// pictures of the cells as Base64 parts. Excel opens it as a workbook.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// Lines of a text file. With TrimLines, leading and trailing blanks and
// control characters are removed from every line added; otherwise only
// trailing ones. Inserted lines are kept as they are.
class TOutFile {
public:
    bool TrimLines = false;

    void Add(const QString& line);
    void Insert(qsizetype position, const QString& item);
    qsizetype Count() const { return m_lines.size(); }
    const QStringList& Lines() const { return m_lines; }
    // The lines in Windows-1252, each ended by CR LF (line breaks inside an
    // inserted item become CR LF too).
    QByteArray Bytes() const;

private:
    QStringList m_lines;
};

// Every byte of the text in Windows-1252 other than an ASCII letter or digit
// becomes "&#" + its value + ";" (é gives "&#233;", a space "&#32;", € "&#128;");
// a character the code page lacks gives its Unicode number ("&#337;" for ő).
QString EscapeText(const QString& text);

enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4 };
enum TCellBorder { bdLeft = 1, bdRight = 2, bdTop = 4, bdBottom = 8 };
inline constexpr int kAllBorders = bdLeft | bdRight | bdTop | bdBottom;

struct TCell {
    QString FontName;
    int FontSize = 0;  // pixels; 0: not given
    int FontStyle = 0; // TFontStyle flags
    bool WrapText = true;
    QColor FontColor; // invalid: none
    QColor BackColor; // invalid: none
    QString ImageFile;
    bool RawHtml = false;
    QString Value;
    int Format = 0;      // 1: text; otherwise general
    int BorderStyle = 3; // 1 dotted, 2 dashed, 4 double, otherwise solid
    int BorderWidth = 1;
    int Borders = 0; // TCellBorder flags
    int HAlign = 0;  // 1 left, 2 center, 3 right, 4 justify
    int VAlign = 0;  // 1 bottom, 2 middle, 3 top
};

struct TColumn {
    int Width = 0;
};

struct TRow {
    int Height = 0;
};

struct TSheetOptions {
    bool ShowGridLines = false;
    bool FreezeFirstRow = false;
    bool AutoFilter = false;
};

class TSheet {
public:
    QString Name;
    TSheetOptions Options;

    int ColCount() const { return m_colCount; }
    int RowCount() const { return m_rowCount; }
    // The cell at a 0-based column and row, created with its defaults the first
    // time; the sheet grows to include it.
    TCell& Cells(int col, int row);
    TColumn& Column(int col);
    TRow& Row(int row);

    // The cell's style text (widths and heights of its column and row
    // included) for the writer.
    QString StyleText(int col, int row);

private:
    friend class TXLS;
    TCell* Existing(int col, int row) const;
    QString StyleTextOf(const TCell& cell, int col, int row) const;
    // Whether two cells get the same style text, widths and heights aside.
    static bool SameLook(const TCell& a, const TCell& b);

    int m_colCount = 0;
    int m_rowCount = 0;
    // Cells by row, each row a list of columns; null until asked for.
    std::vector<std::vector<std::unique_ptr<TCell>>> m_cells;
    std::vector<std::unique_ptr<TColumn>> m_columns;
    std::vector<std::unique_ptr<TRow>> m_rows;
};

class TXLS {
public:
    int SheetCount() const { return int(m_sheets.size()); }
    // The sheet at a 0-based index; the sheets up to it are created on demand,
    // named "Feuille1", "Feuille2", ...
    TSheet& Sheet(int index);

    // The archive's lines. Refuses more than one sheet and a missing picture
    // file (ERuntimeError); fileName gives the base name of the parts.
    TOutFile Build(const QString& fileName) const;
    // Writes the archive: ".xls" is appended to a name without extension. The
    // file is written beside the target under another name and renamed over it
    // at the end, so a refusal or a failed write leaves any previous file as it
    // was and never a truncated one. Returns the name written.
    QString SaveToFile(const QString& fileName) const;

    // The values of the cells of one row, by column.
    using TRowValues = std::function<QStringList(int row)>;
    // Writes the archive as SaveToFile does for a sheet whose last row (below
    // the first, its cells without pictures) stands for `count` rows, count
    // at least 1: each of them looks like it, and its values come from
    // `values` (row 0 being the first of them) as the file is written, so
    // that the rows are never all held. The bytes are those SaveToFile would
    // write for the sheet with every row filled in. An exception raised by
    // `values` (a cancellation) leaves any previous file as it was.
    QString SaveStreamed(const QString& fileName, int count, const TRowValues& values) const;

private:
    std::vector<std::unique_ptr<TSheet>> m_sheets;
};

// ".xls" appended to a file name without extension.
QString XlsFileName(const QString& fileName);
