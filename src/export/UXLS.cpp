/*
 * Builds an Excel workbook as a single-file web archive in memory and writes it out. TSheet keeps
 * cells, column widths and row heights in sparse grids of owned pointers that grow as cells are
 * asked for. TXLS::Build walks the sheet into TOutFile lines: MIME headers, an HTML page whose
 * cells refer to CSS classes shared by equal style text, then Base64 picture parts and a file
 * list. TOutFile::Bytes turns those lines into Windows-1252 with CR LF endings. SaveToFile writes
 * Build's bytes through QSaveFile, while SaveStreamed writes the same layout but replaces the last
 * row by rows fetched one at a time.
 */
#include "UXLS.h"

#include "UBase64.h"
#include "UExceptions.h"
#include "ULang.h"

#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <array>

namespace {

// Each part of the archive begins with this line, and the Content-Type header carries it without
// its first two characters.
const QString kBoundary = QStringLiteral("------=_NextPart_01C7EE5B.3A5D0DC0");
// Prefix of every part's Content-Location; the parts are told apart by what follows it.
const QString kLocation = QStringLiteral("file:///C:/2D646271/");

QString Text(const char* key) {
    return Language().SectionText(QStringLiteral("TXLS"), QString::fromLatin1(key));
}

// Every character up to the space, control characters included, counts as a blank for TOutFile's
// trimming.
bool IsTrimmed(QChar c) {
    return c.unicode() <= 32;
}

// The Windows-1252 byte of a character; '?' for characters the code page
// lacks. A table instead of a codec: the writer converts every cell.
unsigned char Windows1252Byte(char16_t c) {
    // ASCII and the range 0xA0-0xFF have the same values in Windows-1252 and in Unicode, so these
    // characters map to themselves.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    // Entry i holds the character of byte 0x80 + i. The zero entries mark bytes without a
    // character, and the c != 0 test keeps them from ever matching.
    static const char16_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (int i = 0; i < 32; ++i)
        if (high[i] == c && c != 0)
            return static_cast<unsigned char>(0x80 + i);
    // AppendEscaped tells this result apart from a real question mark.
    return '?';
}

// Two upper-case hex digits per channel, with alpha ignored: red 255, green 128 and blue 0 give
// "#FF8000". arg writes lower case, hence the toUpper.
QString ColorText(const QColor& color) {
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// The letter is found by its offset from '@' (64): 1 column gives "A" and 3 columns give "C".
QString LastColumnLetter(int colCount) {
    return QString(QChar(64 + colCount));
}

// Starts a MIME part with the boundary line and the part's headers, then the blank line that ends
// the headers, so the caller's next line is the body.
void PartHeader(TOutFile& out, const QString& location, const QString& encoding,
                const QString& type) {
    out.Add(kBoundary);
    out.Add(QStringLiteral("Content-Location: ") + kLocation + location);
    out.Add(QStringLiteral("Content-Transfer-Encoding: ") + encoding);
    out.Add(QStringLiteral("Content-Type: ") + type);
    out.Add(QString());
}

} // namespace

// Trailing blanks are always cut and leading ones only with TrimLines. With TrimLines "  a "
// becomes "a"; without it, "  a". A line with nothing to cut is appended as given.
void TOutFile::Add(const QString& line) {
    qsizetype end = line.size();
    while (end > 0 && IsTrimmed(line.at(end - 1)))
        --end;
    qsizetype start = 0;
    if (TrimLines)
        while (start < end && IsTrimmed(line.at(start)))
            ++start;
    m_lines.append(start == 0 && end == line.size() ? line : line.mid(start, end - start));
}

// No trimming here: Build uses it for the style block, whose newlines must reach Bytes, and
// SaveStreamed uses it for lines that were already trimmed once.
void TOutFile::Insert(qsizetype position, const QString& item) {
    m_lines.insert(position, item);
}

QByteArray TOutFile::Bytes() const {
    qsizetype size = 0;
    for (const QString& line : m_lines)
        size += line.size() + 2;
    QByteArray bytes;
    // The size counts one byte per character plus CR LF per line; the extra sixteenth leaves room
    // for inner LFs that grow into CR LF.
    bytes.reserve(size + size / 16);
    for (const QString& line : m_lines) {
        for (qsizetype i = 0; i < line.size(); ++i) {
            const char16_t c = line.at(i).unicode();
            // A CR followed by LF is dropped, so the pair becomes one CR LF below instead of CR CR
            // LF. A lone CR is written as its byte.
            if (c == u'\r' && i + 1 < line.size() && line.at(i + 1) == u'\n')
                continue;
            // A bare LF, as found in the inserted style block, becomes CR LF.
            if (c == u'\n')
                bytes.append("\r\n", 2);
            else
                bytes.append(char(Windows1252Byte(c)));
        }
        // Every line, the last one included, ends with CR LF.
        bytes.append("\r\n", 2);
    }
    return bytes;
}

namespace {

// "&#n;" for every byte value, made once: the writer escapes most characters
// of every cell.
const QByteArray& ByteEscape(uint code) {
    // Built once, on first use: escapes[65] is "&#65;", and so on.
    static const std::array<QByteArray, 256> escapes = [] {
        std::array<QByteArray, 256> all;
        for (uint i = 0; i < 256; ++i)
            all[i] = "&#" + QByteArray::number(i) + ';';
        return all;
    }();
    return escapes[code];
}

// The escaped text, which is all ASCII, appended as bytes.
void AppendEscaped(QByteArray& out, QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Only ASCII letters and digits pass unescaped; a space becomes "&#32;" and '<' becomes
        // "&#60;".
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            out += char(c);
            continue;
        }
        // A character the code page lacks keeps its Unicode number, which
        // HTML reads the same way, instead of becoming a question mark.
        uint code = Windows1252Byte(c);
        // Windows1252Byte gives '?' both for a real question mark and for a missing character, and
        // only the second case (c != '?') switches to the Unicode number. A surrogate pair is
        // joined into one code point and ++i consumes its low half, so a character outside the BMP
        // gives a single reference.
        if (code == '?' && c != u'?') {
            code = c;
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                QChar::isLowSurrogate(text.at(i + 1).unicode()))
                code = QChar::surrogateToUcs4(c, text.at(++i).unicode());
        }
        // Code-page bytes reuse the prebuilt escapes; larger Unicode numbers are formatted here.
        if (code < 256)
            out += ByteEscape(code);
        else
            out += "&#" + QByteArray::number(code) + ';';
    }
}

} // namespace

QString EscapeText(const QString& text) {
    QByteArray out;
    // The reserve is only a starting size, and the array grows for longer references. Because the
    // output is all ASCII, fromLatin1 is exact.
    out.reserve(text.size() * 4);
    AppendEscaped(out, text);
    return QString::fromLatin1(out);
}

// Looks up a cell without creating it: the result is null outside the grid or for a slot never
// asked for. A row can be shorter than m_colCount, because Cells widens only the row it touches,
// so the column bound is checked per row.
TCell* TSheet::Existing(int col, int row) const {
    if (row < 0 || row >= int(m_cells.size()) || col < 0 || col >= int(m_cells[row].size()))
        return nullptr;
    return m_cells[row][col].get();
}

TCell& TSheet::Cells(int col, int row) {
    // Negative coordinates throw rather than index out of range.
    if (col < 0 || row < 0)
        throw ERuntimeError(QStringLiteral("Cell(%1, %2)").arg(col).arg(row));
    // The counts grow to the farthest cell ever asked for, even if nothing is set in it: Cells(4,
    // 2) on an empty sheet makes the sheet 5 columns by 3 rows.
    m_colCount = std::max(m_colCount, col + 1);
    m_rowCount = std::max(m_rowCount, row + 1);
    if (int(m_cells.size()) <= row)
        m_cells.resize(row + 1);
    auto& cells = m_cells[row];
    if (int(cells.size()) <= col)
        cells.resize(col + 1);
    if (!cells[col])
        cells[col] = std::make_unique<TCell>();
    return *cells[col];
}

// Asking for a column's settings widens the sheet to that column through a cell in row 0, the row
// where widths are written.
TColumn& TSheet::Column(int col) {
    Cells(col, 0);
    if (int(m_columns.size()) <= col)
        m_columns.resize(col + 1);
    if (!m_columns[col])
        m_columns[col] = std::make_unique<TColumn>();
    return *m_columns[col];
}

// In the same way, a row's settings make cell (0, row) exist, column 0 being where heights are
// written.
TRow& TSheet::Row(int row) {
    Cells(0, row);
    if (int(m_rows.size()) <= row)
        m_rows.resize(row + 1);
    if (!m_rows[row])
        m_rows[row] = std::make_unique<TRow>();
    return *m_rows[row];
}

// This creates the cell if it is absent, unlike the writer, which calls StyleTextOf on default
// cells.
QString TSheet::StyleText(int col, int row) {
    return StyleTextOf(Cells(col, row), col, row);
}

// Compares every cell field that StyleTextOf reads. Cells alike here get equal style text unless a
// width or height is added. Value, ImageFile and RawHtml are not part of the look.
bool TSheet::SameLook(const TCell& a, const TCell& b) {
    return a.FontName == b.FontName && a.FontSize == b.FontSize && a.FontStyle == b.FontStyle &&
           a.WrapText == b.WrapText && a.FontColor == b.FontColor && a.BackColor == b.BackColor &&
           a.Format == b.Format && a.BorderStyle == b.BorderStyle &&
           a.BorderWidth == b.BorderWidth && a.Borders == b.Borders && a.HAlign == b.HAlign &&
           a.VAlign == b.VAlign;
}

QString TSheet::StyleTextOf(const TCell& cell, int col, int row) const {
    QString s;
    // Widths appear only on row 0 and heights only on column 0, so each is stated once for the
    // table.
    if (row == 0 && col < int(m_columns.size()) && m_columns[col] && m_columns[col]->Width > 0)
        s += QStringLiteral("width:%1;").arg(m_columns[col]->Width);
    if (col == 0 && row < int(m_rows.size()) && m_rows[row] && m_rows[row]->Height > 0)
        s += QStringLiteral("height:%1;").arg(m_rows[row]->Height);

    // Width 1 is half a point, and other widths are halved by integer division: 2 gives "1pt", 3
    // also "1pt", 4 "2pt".
    const QString width = cell.BorderWidth == 1
                              ? QStringLiteral(".5pt")
                              : QString::number(cell.BorderWidth / 2) + QStringLiteral("pt");
    QString style;
    // Any other style code, including the default 3, gives solid.
    switch (cell.BorderStyle) {
    case 1:
        style = QStringLiteral("dotted");
        break;
    case 2:
        style = QStringLiteral("dashed");
        break;
    case 4:
        style = QStringLiteral("double");
        break;
    default:
        style = QStringLiteral("solid");
        break;
    }
    static const std::pair<int, const char*> sides[] = {{bdLeft, "border-left:"},
                                                        {bdRight, "border-right:"},
                                                        {bdTop, "border-top:"},
                                                        {bdBottom, "border-bottom:"}};
    // Each side whose TCellBorder flag is set gets width, style and colour; Borders 5 (left and
    // top) gives two declarations.
    for (const auto& [flag, name] : sides)
        if (cell.Borders & flag)
            s += QLatin1String(name) + width + u' ' + style + QStringLiteral(" windowtext;");
    // The colour is written even when no side is set, so every cell has some style text.
    s += QStringLiteral("border-color: #A0A0A0;");
    switch (cell.HAlign) {
    case 1:
        s += QStringLiteral("text-align:left;");
        break;
    case 2:
        s += QStringLiteral("text-align:center;");
        break;
    case 3:
        s += QStringLiteral("text-align:right;");
        break;
    case 4:
        s += QStringLiteral("text-align:justify;");
        break;
    default:
        break;
    }
    switch (cell.VAlign) {
    case 1:
        s += QStringLiteral("vertical-align:bottom;");
        break;
    case 2:
        s += QStringLiteral("vertical-align:middle;");
        break;
    case 3:
        s += QStringLiteral("vertical-align:top;");
        break;
    default:
        break;
    }
    if (!cell.FontName.isEmpty())
        s += QStringLiteral("font-family:") + cell.FontName + u';';
    if (cell.FontSize > 0)
        s += QStringLiteral("font-size:%1px;").arg(cell.FontSize);
    if (cell.FontStyle & fsBold)
        s += QStringLiteral("font-weight: bold;");
    if (cell.FontStyle & fsItalic)
        s += QStringLiteral("font-style: italic;");
    if (cell.FontStyle & fsUnderline)
        s += QStringLiteral("text-decoration: underline;");
    // Wrapping is the default, so only cells with it turned off get nowrap.
    if (!cell.WrapText)
        s += QStringLiteral("white-space:nowrap;");
    if (cell.FontColor.isValid())
        s += QStringLiteral("color: ") + ColorText(cell.FontColor) + u';';
    if (cell.BackColor.isValid())
        s += QStringLiteral("background-color: ") + ColorText(cell.BackColor) + u';';
    // Format 1 writes Excel's text number format (\@ in the output); any other value leaves the
    // general format.
    if (cell.Format == 1)
        s += QStringLiteral("mso-number-format:\\@;");
    return s;
}

TSheet& TXLS::Sheet(int index) {
    // Fills the gap up to index: Sheet(2) on an empty workbook creates Feuille1, Feuille2 and
    // Feuille3.
    while (int(m_sheets.size()) <= index) {
        auto sheet = std::make_unique<TSheet>();
        sheet->Name = QStringLiteral("Feuille") + QString::number(m_sheets.size() + 1);
        m_sheets.push_back(std::move(sheet));
    }
    return *m_sheets[index];
}

QString XlsFileName(const QString& fileName) {
    // "report" gives "report.xls". "report.csv" is kept as it is, and so is "report.", whose
    // trailing dot counts as an extension though its suffix is empty.
    if (QFileInfo(fileName).suffix().isEmpty() && !fileName.endsWith(u'.'))
        return fileName + QStringLiteral(".xls");
    return fileName;
}

TOutFile TXLS::Build(const QString& fileName) const {
    // Only one sheet can be written, and a second one is refused before anything is built.
    if (m_sheets.size() > 1)
        throw ERuntimeError(Text("msgMultiSheet"));
    const QString file = XlsFileName(fileName);
    // base names the HTML part and the picture folder inside the archive, e.g. "report" for
    // "/out/report.xls".
    const QString base = QFileInfo(file).completeBaseName();

    // Pictures are gathered first, each file once however many cells show it. Every file is
    // checked to exist before any line is made, so a missing picture throws without partial
    // output.
    QStringList pictures;
    for (const auto& sheet : m_sheets)
        for (int row = 0; row < sheet->m_rowCount; ++row)
            for (int col = 0; col < sheet->m_colCount; ++col) {
                const TCell* cell = sheet->Existing(col, row);
                if (!cell || cell->ImageFile.isEmpty() || pictures.contains(cell->ImageFile))
                    continue;
                if (!QFileInfo(cell->ImageFile).isFile())
                    throw EFileError(FormatText(Text("msgMissingFile"), {cell->ImageFile}));
                pictures.append(cell->ImageFile);
            }

    TOutFile out;
    // From here on, added lines lose leading and trailing blanks; the style block, inserted later,
    // is exempt.
    out.TrimLines = true;
    out.Add(QStringLiteral("MIME-Version: 1.0"));
    out.Add(QStringLiteral("X-Document-Type: Sheet"));
    // The boundary parameter is kBoundary without its first two characters, since MIME puts two
    // dashes before the parameter on each delimiter line.
    out.Add(QStringLiteral("Content-Type: multipart/related; boundary=\"") + kBoundary.mid(2) +
            u'"');
    out.Add(QString());
    // Preamble text placed before the first part.
    out.Add(QStringLiteral(
        "Ce document est une page Web à fichier unique, ou fichier archive Web.Si ce message est "
        "affiché, votre navigateur ou votre éditeur ne prend pas en charge les fichiers archives "
        "Web.  Téléchargez un navigateur qui prend en charge les archives Web, par exemple "
        "Microsoft Internet Explorer."));
    out.Add(QString());

    // One default cell stands in for every cell that was never created.
    const TCell defaults;
    for (const auto& sheetPtr : m_sheets) {
        TSheet& sheet = *sheetPtr;
        QStringList styles;
        // Keys are lower-cased, so style texts that differ only in case share a class; the
        // spelling seen first is the one written.
        QHash<QString, qsizetype> styleIndex; // lower-cased style text -> class
        // The class each column used in the previous row, for the shortcut below.
        std::vector<qsizetype> lastClass(sheet.m_colCount, 0);
        PartHeader(out, base + QStringLiteral(".htm"), QStringLiteral("quoted-printable"),
                   QStringLiteral("text/html; charset=\"windows-1252\""));
        // This part is declared quoted-printable, so every '=' in its markup is written as =3D.
        out.Add(QStringLiteral("<html xmlns:v=3D\"urn:schemas-microsoft-com:vml\""));
        out.Add(QStringLiteral("xmlns:o=3D\"urn:schemas-microsoft-com:office:office\""));
        out.Add(QStringLiteral("xmlns:x=3D\"urn:schemas-microsoft-com:office:excel\""));
        out.Add(QStringLiteral("xmlns=3D\"http://www.w3.org/TR/REC-html40\">"));
        out.Add(QStringLiteral("<head>"));
        // The style block goes here, right after <head>. It is inserted only once the table is
        // written and all classes are known.
        const qsizetype stylePosition = out.Count();
        for (const char* line : {"<!--[if gte mso 9]><xml>", "<x:ExcelWorkbook>",
                                 "<x:ExcelWorksheets>", "<x:ExcelWorksheet>"})
            out.Add(QLatin1String(line));
        out.Add(QStringLiteral("<x:Name>") + EscapeText(sheet.Name) + QStringLiteral("</x:Name>"));
        for (const char* line :
             {"<x:WorksheetOptions>", "<x:DefaultColWidth>10</x:DefaultColWidth>", "<x:Selected/>"})
            out.Add(QLatin1String(line));
        if (!sheet.Options.ShowGridLines)
            out.Add(QStringLiteral("<x:DoNotDisplayGridlines/>"));
        // Freezes the window below row 1, so the header row stays in view.
        if (sheet.Options.FreezeFirstRow)
            for (const char* line :
                 {"<x:FreezePanes/>", "<x:SplitHorizontal>1</x:SplitHorizontal>",
                  "<x:TopRowBottomPane>3</x:TopRowBottomPane>", "<x:ActivePane>2</x:ActivePane>",
                  "<x:Panes>", "<x:Pane>", "<x:Number>3</x:Number>", "</x:Pane>", "<x:Pane>",
                  "<x:Number>2</x:Number>", "</x:Pane>", "</x:Panes>"})
                out.Add(QLatin1String(line));
        for (const char* line :
             {"<x:ProtectContents>False</x:ProtectContents>",
              "<x:ProtectObjects>False</x:ProtectObjects>",
              "<x:ProtectScenarios>False</x:ProtectScenarios>", "</x:WorksheetOptions>",
              "</x:ExcelWorksheet>", "</x:ExcelWorksheets>",
              "<x:ProtectStructure>False</x:ProtectStructure>",
              "<x:ProtectWindows>False</x:ProtectWindows>", "</x:ExcelWorkbook>"})
            out.Add(QLatin1String(line));
        // Letter of the last column for the filter range: 3 columns give $A$1:$C$1.
        const QString last = LastColumnLetter(sheet.m_colCount);
        // A hidden _FilterDatabase name covers the header row, matching the autofilter attributes
        // put on row 0 below.
        if (sheet.Options.AutoFilter) {
            out.Add(QStringLiteral("<x:ExcelName>"));
            out.Add(QStringLiteral("<x:Name>_FilterDatabase</x:Name>"));
            out.Add(QStringLiteral("<x:Hidden/>"));
            out.Add(QStringLiteral("<x:SheetIndex>1</x:SheetIndex>"));
            out.Add(QStringLiteral("<x:Formula>=3D!$A$1:$") + last +
                    QStringLiteral("$1</x:Formula>"));
            out.Add(QStringLiteral("</x:ExcelName>"));
        }
        out.Add(QStringLiteral("</xml><![endif]-->"));
        out.Add(QStringLiteral("</head>"));
        out.Add(QStringLiteral("<body>"));
        out.Add(QStringLiteral("<table>"));
        // Every position up to the counts is written, whether the cell exists or not, so the table
        // is a full rectangle.
        for (int row = 0; row < sheet.m_rowCount; ++row) {
            out.Add(QStringLiteral("<tr>"));
            for (int col = 0; col < sheet.m_colCount; ++col) {
                // A cell never asked for is written with the defaults, without
                // being added to the sheet.
                const TCell* existing = sheet.Existing(col, row);
                const TCell& cell = existing ? *existing : defaults;
                // Below the first rows and outside the first column (which
                // carry widths and heights), a cell that looks like the one
                // above it shares its class: most sheets are columns of alike
                // cells.
                const TCell* above = row >= 2 && col > 0 ? sheet.Existing(col, row - 1) : nullptr;
                qsizetype cls = 0;
                // Sharing needs an existing cell above, so a default cell below a missing one
                // always gets its style computed. Starting at row 2 keeps row 0, whose style text
                // holds widths, from ever being the cell above.
                if (above && TSheet::SameLook(cell, *above)) {
                    cls = lastClass[col];
                } else {
                    const QString style = sheet.StyleTextOf(cell, col, row);
                    const QString key = style.toLower();
                    auto found = styleIndex.constFind(key);
                    if (found == styleIndex.constEnd()) {
                        // A new style gets the next class number, so the first distinct style of
                        // the sheet is x0.
                        found = styleIndex.insert(key, styles.size());
                        styles.append(style);
                    }
                    cls = found.value();
                }
                // Recorded whether reused or computed, so the cell below compares against this
                // one's class.
                lastClass[col] = cls;
                QString line = QStringLiteral("<td class=3Dx") + QString::number(cls);
                // Every header cell gets a filter button; only the first one also names the range.
                if (row == 0 && sheet.Options.AutoFilter) {
                    if (col == 0)
                        line += QStringLiteral(" x:autofilterrange=3D\"$A$1:$") + last +
                                QStringLiteral("$1\" ");
                    line += QStringLiteral(" x:autofilter=3D\"all\" ");
                }
                line += u'>';
                // RawHtml values go in unchanged. Other values become ASCII references, so they
                // carry neither '=' nor non-ASCII bytes into the quoted-printable part.
                line += cell.RawHtml ? cell.Value : EscapeText(cell.Value);
                // The link uses the name its picture part gets below: base + "_files/" + the file
                // name.
                if (!cell.ImageFile.isEmpty())
                    line += QStringLiteral("<img src=3D\"") + base + QStringLiteral("_files/") +
                            QFileInfo(cell.ImageFile).fileName() + QStringLiteral("\">");
                out.Add(line);
            }
            out.Add(QStringLiteral("</tr>"));
        }
        out.Add(QStringLiteral("</table>"));
        out.Add(QStringLiteral("</body>"));
        out.Add(QStringLiteral("</html>"));
        // A blank line ends the part's body before the next boundary.
        out.Add(QString());

        // One class per distinct style, numbered as in the td tags: ".x0 {...}", ".x1 {...}".
        QString block = QStringLiteral("<style>\n");
        for (qsizetype i = 0; i < styles.size(); ++i)
            block += QStringLiteral(".x%1 {%2}\n").arg(i).arg(styles[i]);
        block += QStringLiteral("</style>\n");
        // Inserted rather than added, so the block keeps its newlines, which Bytes turns into CR
        // LF. It lands inside <head>, before the Excel XML.
        out.Insert(stylePosition, block);
    }

    // Each picture becomes a Base64 part named as the img links expect, with the type taken from
    // the extension ("png" gives image/png).
    for (const QString& picture : pictures) {
        const QFileInfo info(picture);
        PartHeader(out, base + QStringLiteral("_files/") + info.fileName(),
                   QStringLiteral("base64"), QStringLiteral("image/") + info.suffix());
        const QString data = EncodeFileBase64(picture);
        // The Base64 text goes in 80-character lines: 200 characters give lines of 80, 80 and 40.
        for (qsizetype i = 0; i < data.size(); i += 80)
            out.Add(data.mid(i, 80));
        out.Add(QString());
    }
    // The file list part names the main page and every picture.
    PartHeader(out, base + QStringLiteral("_files/filelist.xml"),
               QStringLiteral("quoted-printable"), QStringLiteral("text/xml; charset=\"utf-8\""));
    out.Add(QStringLiteral("<xml xmlns:o=3D\"urn:schemas-microsoft-com:office:office\">"));
    out.Add(QStringLiteral("<o:MainFile HRef=3D\"../") + base + QStringLiteral(".htm\"/>"));
    for (const QString& picture : pictures)
        out.Add(QStringLiteral("<o:File HRef=3D\"") + QFileInfo(picture).fileName() +
                QStringLiteral("\"/>"));
    out.Add(QStringLiteral("<o:File HRef=3D\"filelist.xml\"/>"));
    out.Add(QStringLiteral("</xml>"));
    // The closing delimiter, the boundary followed by two dashes, ends the multipart document.
    out.Add(kBoundary + QStringLiteral("--"));
    return out;
}

namespace {

[[noreturn]] void FailWrite(const QString& file, const QSaveFile& out) {
    throw EFileError(FormatText(Text("msgCannotWrite"), {file, out.errorString()}));
}

// Converts the lines with Bytes and fails on a short write.
void WriteLines(QSaveFile& out, const QString& file, const TOutFile& lines) {
    const QByteArray bytes = lines.Bytes();
    if (out.write(bytes) != bytes.size())
        FailWrite(file, out);
}

} // namespace

// Builds the whole archive once with the template row, then writes three pieces: the lines before
// the template row's <tr>, the generated rows, and the lines after its </tr>.
QString TXLS::SaveStreamed(const QString& fileName, int count, const TRowValues& values) const {
    const QString file = XlsFileName(fileName);
    const TOutFile built = Build(file);
    const QStringList& lines = built.Lines();
    // The last row of the table: "<tr>", one line per cell, "</tr>". A cell's
    // line is its opening tag followed by its escaped value.
    const qsizetype table = lines.lastIndexOf(QStringLiteral("</table>"));
    // first is the index of the template row's <tr>. If there is no table or no row, the code
    // falls back to a plain save.
    const qsizetype first = table < 0 ? -1 : lines.lastIndexOf(QStringLiteral("<tr>"), table);
    if (m_sheets.empty() || first < 0 || m_sheets.back()->m_rowCount < 1)
        return SaveToFile(file);
    const TSheet& sheet = *m_sheets.back();
    // The template is the sheet's last row.
    const int template_ = sheet.m_rowCount - 1;
    // Each cell's opening tag, as bytes.
    QList<QByteArray> tags;
    for (int col = 0; col < sheet.m_colCount; ++col) {
        const TCell* cell = sheet.Existing(col, template_);
        TOutFile tag;
        // Going through TOutFile::Bytes gives the tag in the same form as a plain save. Chopping
        // CR LF and the value's length then leaves only the opening tag: "<td class=3Dx2>abc" plus
        // CR LF loses 5 bytes.
        tag.Insert(0, lines[first + 1 + col]);
        QByteArray bytes = tag.Bytes();
        // The value as Build wrote it; a missing cell was written with an empty value.
        const QString value =
            cell ? (cell->RawHtml ? cell->Value : EscapeText(cell->Value)) : QString();
        bytes.chop(2 + value.size());
        tags.append(bytes);
    }
    QSaveFile out(file);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure or
    // an exception before commit leaves the target as it was.
    if (!out.open(QIODevice::WriteOnly))
        FailWrite(file, out);
    TOutFile head;
    // The head lines were trimmed when built; Insert keeps them, and the style block, as they are.
    for (qsizetype i = 0; i < first; ++i)
        head.Insert(head.Count(), lines[i]);
    WriteLines(out, file, head);
    // Rows are buffered and written 500 at a time, so memory holds one batch at most.
    constexpr int kRowsAWrite = 500;
    // The rows' lines, written straight as bytes: a tag and an escaped
    // value are ASCII with nothing for a line to trim.
    QByteArray rows;
    // values is called once per row, in order. A column missing from its list gives an empty
    // value, and every value is escaped.
    for (int row = 0; row < count;) {
        rows.clear();
        for (const int end = std::min(count, row + kRowsAWrite); row < end; ++row) {
            const QStringList cells = values(row);
            rows += "<tr>\r\n";
            for (int col = 0; col < sheet.m_colCount; ++col) {
                rows += tags[col];
                AppendEscaped(rows, cells.value(col));
                rows += "\r\n";
            }
            rows += "</tr>\r\n";
        }
        if (out.write(rows) != rows.size())
            FailWrite(file, out);
    }
    TOutFile tail;
    // The template row is its <tr>, one line per column and its </tr>, so colCount + 2 lines
    // starting at first.
    for (qsizetype i = first + sheet.m_colCount + 2; i < lines.size(); ++i)
        tail.Insert(tail.Count(), lines[i]);
    WriteLines(out, file, tail);
    // Only commit replaces the target file.
    if (!out.commit())
        FailWrite(file, out);
    return file;
}

// Builds everything in memory and writes it in one go; unless commit succeeds, QSaveFile leaves
// the target untouched.
QString TXLS::SaveToFile(const QString& fileName) const {
    const QString file = XlsFileName(fileName);
    const QByteArray bytes = Build(file).Bytes();
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw EFileError(FormatText(Text("msgCannotWrite"), {file, out.errorString()}));
    return file;
}
