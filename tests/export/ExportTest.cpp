/*
 * Tests the export layer end to end. Tabular sources are written to the Excel web archive (.xls),
 * the zipped workbook (.xlsx) and CSV: an in-memory TRowsSource, a live TViewQuery and a
 * TDBGridEx. Each output is checked byte for byte, or read back with unzip or LibreOffice when
 * those tools are on the PATH. ExportToExcel must call BeginExport and EndExport once around
 * reading, and must leave an earlier file intact when reading throws or the progress callback
 * returns false. The lower-level TXLS writer is tested on its own for pictures, options, sheets
 * and streamed rows. Tests that reach dialogs or the grid swap in a scripted dialog service and a
 * global exporter, then put back the previous ones. RunExportCommand is driven against resource
 * and data databases built from SQL, checking users, passwords, view rights and exit codes.
 */
#include "TestSupport.h"
#include "UDBGridEx.h"
#include "UDatabase.h"
#include "UDialogs.h"
#include "UDisplayText.h"
#include "UExceptions.h"
#include "UExport.h"
#include "UExportCommand.h"
#include "USession.h"
#include "UViewQuery.h"
#include "UXLS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// Rows held in memory; counts the calls that open and close an export.
class TRowsSource : public TExportSource {
public:
    // Each inner list is one row. A column takes its value from it by the index given as the
    // fourth member of its entry, so a row may also hold values that only hidden columns read.
    QList<QVariantList> Rows;
    // Bumped by BeginExport and EndExport. The tests compare the counters after each export to
    // show the source was opened and closed once, also when the export threw.
    int Begins = 0;
    int Ends = 0;
    // Row index whose read throws EDatabaseError. -1 matches no row, so by default every read
    // succeeds.
    int FailAtRow = -1;

    int RowCount() override { return int(Rows.size()); }
    // The throw comes before the lookup, so a failure can be placed at any row of an export.
    // Otherwise Rows is indexed directly, so row and field must be in range.
    QVariant Value(int row, int field) override {
        if (row == FailAtRow)
            throw EDatabaseError(QStringLiteral("lecture impossible"));
        return Rows[row][field];
    }
    void BeginExport() override { ++Begins; }
    void EndExport() override { ++Ends; }
};

// Two visible columns, text then 32-bit integer, each reading its own field, and two rows.
// Returned by value, so each test gets fresh counters.
TRowsSource NameAgeSource() {
    TRowsSource source;
    source.Columns = {{QStringLiteral("NAME"), TColumnDataType::WideText, true, 0},
                      {QStringLiteral("AGE"), TColumnDataType::Integer32, true, 1}};
    source.Rows = {{QStringLiteral("Ann"), 30}, {QStringLiteral("Bob"), 41}};
    return source;
}

// The file's lines, split on CR LF; every line must end with CR LF.
QStringList FileLines(const QString& path) {
    const QByteArray bytes = orv::test::ReadFileBytes(path);
    // Without a final CR LF the last split piece would be a real line, and removing it below would
    // silently drop data.
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // Decoded as windows-1252, the charset the page part declares, so the accented bytes of the
    // French notice compare equal to the expected QStrings.
    QStringDecoder decoder("windows-1252");
    QStringList lines = QString(decoder.decode(bytes)).split(QStringLiteral("\r\n"));
    // split leaves an empty piece after the final CR LF. Dropping it gives exactly one entry per
    // written line.
    lines.removeLast();
    // A bare LF or CR inside a piece would mean some line ended without the CR LF pair.
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(u'\n') || line.contains(u'\r')) << line.toStdString();
    return lines;
}

// A path of ASCII characters escaped as the sheet name.
QString EscapedAscii(const QString& text) {
    QString out;
    // Each UTF-16 unit that is not a letter or digit becomes &#code;, e.g. '/' gives &#47; and '.'
    // gives &#46;. For ASCII this equals what EscapeText writes, so the sheet name built from the
    // full path can be predicted.
    for (const QChar c : text)
        out += c.isLetterOrNumber() ? QString(c) : QStringLiteral("&#%1;").arg(c.unicode());
    return out;
}

// Style of the title cells (class x0): 1pt borders and centred bold text on a grey background.
const char* const kHeader =
    "border-left:1pt solid windowtext;border-right:1pt solid windowtext;border-top:1pt solid "
    "windowtext;border-bottom:1pt solid windowtext;border-color: #A0A0A0;text-align:center;"
    "font-weight: bold;background-color: #C0C0C0;";
// Style of text cells (class x1): thin borders, left-aligned, with the @ number format marking the
// value as text.
const char* const kText =
    "border-left:.5pt solid windowtext;border-right:.5pt solid windowtext;border-bottom:.5pt "
    "solid windowtext;border-color: #A0A0A0;text-align:left;mso-number-format:\\@;";
// Style of numeric cells (class x2): right-aligned with no text format.
const char* const kNumber =
    "border-left:.5pt solid windowtext;border-right:.5pt solid windowtext;border-bottom:.5pt "
    "solid windowtext;border-color: #A0A0A0;text-align:right;";

} // namespace

TEST(ExcelExport, TheNameAgeGridGivesTheWholeArchiveLineByLine) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("clients.xls"));
    TRowsSource source = NameAgeSource();
    // ExportToExcel returns the path it wrote, here unchanged because it already ends in .xls.
    EXPECT_EQ(ExportToExcel(source, file), file);
    EXPECT_EQ(source.Begins, 1);
    EXPECT_EQ(source.Ends, 1);

    // The boundary as it appears between parts carries two more leading dashes than in the
    // Content-Type header, as MIME requires. The closing one adds a trailing --.
    const QString bound = QStringLiteral("------=_NextPart_01C7EE5B.3A5D0DC0");
    // Fixed prefix of each part's Content-Location. The part names after it are built from the
    // file's base name, clients.
    const QString p = QStringLiteral("file:///C:/2D646271/");
    // =3D is the quoted-printable form of '=', since the page and the file list are sent
    // quoted-printable. Only the title row uses x0, text cells use x1 and integers x2.
    const QStringList expected = {
        "MIME-Version: 1.0",
        "X-Document-Type: Sheet",
        "Content-Type: multipart/related; boundary=\"----=_NextPart_01C7EE5B.3A5D0DC0\"",
        "",
        "Ce document est une page Web à fichier unique, ou fichier archive Web.Si ce message est "
        "affiché, votre navigateur ou votre éditeur ne prend pas en charge les fichiers archives "
        "Web.  Téléchargez un navigateur qui prend en charge les archives Web, par exemple "
        "Microsoft Internet Explorer.",
        "",
        bound,
        "Content-Location: " + p + "clients.htm",
        "Content-Transfer-Encoding: quoted-printable",
        "Content-Type: text/html; charset=\"windows-1252\"",
        "",
        "<html xmlns:v=3D\"urn:schemas-microsoft-com:vml\"",
        "xmlns:o=3D\"urn:schemas-microsoft-com:office:office\"",
        "xmlns:x=3D\"urn:schemas-microsoft-com:office:excel\"",
        "xmlns=3D\"http://www.w3.org/TR/REC-html40\">",
        "<head>",
        "<style>",
        QStringLiteral(".x0 {") + kHeader + "}",
        QStringLiteral(".x1 {") + kText + "}",
        QStringLiteral(".x2 {") + kNumber + "}",
        "</style>",
        "",
        "<!--[if gte mso 9]><xml>",
        "<x:ExcelWorkbook>",
        "<x:ExcelWorksheets>",
        "<x:ExcelWorksheet>",
        "<x:Name>" + EscapedAscii(file) + "</x:Name>",
        "<x:WorksheetOptions>",
        "<x:DefaultColWidth>10</x:DefaultColWidth>",
        "<x:Selected/>",
        "<x:DoNotDisplayGridlines/>",
        "<x:FreezePanes/>",
        "<x:SplitHorizontal>1</x:SplitHorizontal>",
        "<x:TopRowBottomPane>3</x:TopRowBottomPane>",
        "<x:ActivePane>2</x:ActivePane>",
        "<x:Panes>",
        "<x:Pane>",
        "<x:Number>3</x:Number>",
        "</x:Pane>",
        "<x:Pane>",
        "<x:Number>2</x:Number>",
        "</x:Pane>",
        "</x:Panes>",
        "<x:ProtectContents>False</x:ProtectContents>",
        "<x:ProtectObjects>False</x:ProtectObjects>",
        "<x:ProtectScenarios>False</x:ProtectScenarios>",
        "</x:WorksheetOptions>",
        "</x:ExcelWorksheet>",
        "</x:ExcelWorksheets>",
        "<x:ProtectStructure>False</x:ProtectStructure>",
        "<x:ProtectWindows>False</x:ProtectWindows>",
        "</x:ExcelWorkbook>",
        "</xml><![endif]-->",
        "</head>",
        "<body>",
        "<table>",
        "<tr>",
        "<td class=3Dx0>NAME",
        "<td class=3Dx0>AGE",
        "</tr>",
        "<tr>",
        "<td class=3Dx1>Ann",
        "<td class=3Dx2>30",
        "</tr>",
        "<tr>",
        "<td class=3Dx1>Bob",
        "<td class=3Dx2>41",
        "</tr>",
        "</table>",
        "</body>",
        "</html>",
        "",
        bound,
        "Content-Location: " + p + "clients_files/filelist.xml",
        "Content-Transfer-Encoding: quoted-printable",
        "Content-Type: text/xml; charset=\"utf-8\"",
        "",
        "<xml xmlns:o=3D\"urn:schemas-microsoft-com:office:office\">",
        "<o:MainFile HRef=3D\"../clients.htm\"/>",
        "<o:File HRef=3D\"filelist.xml\"/>",
        "</xml>",
        bound + "--",
    };
    const QStringList lines = FileLines(file);
    // Sizes are asserted first so that a missing or extra line stops the test, instead of shifting
    // every later comparison.
    ASSERT_EQ(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].toStdString(), expected[i].toStdString()) << "line " << i + 1;
    // The page part holds no byte above 127 apart from the French notice.
    const QByteArray bytes = orv::test::ReadFileBytes(file);
    // Scanning from the first <html skips the envelope. Any non-ASCII character in the data must
    // have reached the page as a &#n; reference.
    const qsizetype page = bytes.indexOf("<html");
    for (qsizetype i = page; i < bytes.size(); ++i)
        ASSERT_LT(static_cast<unsigned char>(bytes[i]), 128) << "byte " << i;
}

TEST(ExcelExport, EscapesEveryByteButLettersAndDigitsInWindows1252) {
    // Worked cases. Space is 32 and '.' is 46. é keeps 233, while € becomes 128, its windows-1252
    // byte rather than its code point. ő, absent from windows-1252, and the emoji use their full
    // code points, the emoji as one reference rather than two surrogates. Empty text stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"Nom du client", "Nom&#32;du&#32;client"},
        {"3.5", "3&#46;5"},
        {"é=€", "&#233;&#61;&#128;"},
        {"a<b>&\"", "a&#60;b&#62;&#38;&#34;"},
        {"ő😀?", "&#337;&#128512;&#63;"},
        {"", ""},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(EscapeText(QString::fromUtf8(text)).toStdString(), escaped) << text;
}

TEST(ExcelExport, HiddenColumnsAreLeftOutAndAmountsDatesAndEmptyDatasets) {
    QTemporaryDir dir;
    TRowsSource source;
    // Entries are title, type, visible flag and the index of the row value read, so PRIX reads 2.5
    // and NE LE the date. SECRET is hidden and must not appear at all.
    source.Columns = {{QStringLiteral(" PRIX "), TColumnDataType::Currency, true, 2},
                      {QStringLiteral("SECRET"), TColumnDataType::WideText, false, 0},
                      {QStringLiteral("NE LE"), TColumnDataType::DateTime, true, 1}};
    source.Rows = {{QStringLiteral("x"), QDate(1995, 3, 17), 2.5}};
    // Given no extension, ExportToExcel adds .xls and returns the completed path. The MIME parts
    // take prix as their base name.
    const QString file = ExportToExcel(source, dir.filePath(QStringLiteral("prix")));
    EXPECT_EQ(file, dir.filePath(QStringLiteral("prix.xls")));
    const QStringList lines = FileLines(file);
    EXPECT_TRUE(lines.contains(QStringLiteral("Content-Location: file:///C:/2D646271/prix.htm")));
    const qsizetype table = lines.indexOf(QStringLiteral("<table>"));
    // The eight lines after <table> are the title row and the single data row, four lines each:
    // <tr>, one <td> per visible column, then </tr>.
    const QStringList rows = lines.mid(table + 1, 8);
    // The title loses its outer spaces while its inner space is escaped. The amount is 2,50, a
    // non-breaking space (160) and the euro sign (128). The date is dd/MM/yyyy with escaped
    // slashes. Both data cells use the text style x1, not x2.
    EXPECT_EQ(rows, (QStringList{"<tr>", "<td class=3Dx0>PRIX", "<td class=3Dx0>NE&#32;LE", "</tr>",
                                 "<tr>", "<td class=3Dx1>2&#44;50&#160;&#128;",
                                 "<td class=3Dx1>17&#47;03&#47;1995", "</tr>"}));
    EXPECT_EQ(lines[table + 9], QStringLiteral("</table>"));

    // With no rows, the same path is overwritten, and the table keeps only its title row.
    source.Rows.clear();
    const QStringList empty = FileLines(ExportToExcel(source, file));
    const qsizetype start = empty.indexOf(QStringLiteral("<table>"));
    EXPECT_EQ(empty.mid(start, 6), (QStringList{"<table>", "<tr>", "<td class=3Dx0>PRIX",
                                                "<td class=3Dx0>NE&#32;LE", "</tr>", "</table>"}));
    // The text style is declared only when some cell uses it, so an empty dataset leaves .x1 out
    // of the style block.
    EXPECT_FALSE(empty.contains(QStringLiteral(".x1 {") + kText + "}"));
}

TEST(ExcelExport, AFailureLeavesThePreviousFileAndTheSourceIsEndedAnyway) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.xls"));
    // Known content that each failed export below must leave in place.
    orv::test::WriteFileBytes(file, "previous");
    TRowsSource source = NameAgeSource();
    // Row 0 is read and row 1 throws, so the failure comes midway through the data.
    source.FailAtRow = 1;
    EXPECT_THROW(ExportToExcel(source, file), EDatabaseError);
    // EndExport still ran although Value threw out of the export.
    EXPECT_EQ(source.Ends, 1);
    EXPECT_EQ(orv::test::ReadFileBytes(file), "previous");

    source.FailAtRow = -1;
    // A progress callback returning false aborts with EAbort. The source is ended again, bringing
    // Ends to 2.
    EXPECT_THROW(ExportToExcel(source, file, [](int, int) { return false; }), EAbort);
    EXPECT_EQ(source.Ends, 2);
    EXPECT_EQ(orv::test::ReadFileBytes(file), "previous");

    // An unwritable folder: the error names the file, nothing is left behind.
    const QString missing = dir.filePath(QStringLiteral("absent/out.xls"));
    EXPECT_THROW(ExportToExcel(source, missing), EFileError);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.xls"});
}

TEST(Xls, PicturesGoInBase64LinesOfEightyAndAMissingOneWritesNothing) {
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("logo.jpg"));
    QByteArray data;
    // Bytes 0 to 99. 100 bytes give 136 base64 characters (34 groups of 4), so the part body is
    // one line of 80 and one of 56.
    for (int i = 0; i < 100; ++i)
        data.append(char(i));
    orv::test::WriteFileBytes(picture, data);

    TXLS xls;
    // Sheet(n) creates the sheet when needed. New sheets are named Feuille followed by n + 1, so
    // index 0 gives Feuille1 and index 1 Feuille2.
    TSheet& sheet = xls.Sheet(0);
    // With grid lines shown and no frozen title row, the hide-gridlines and freeze-panes options
    // must be absent.
    sheet.Options.ShowGridLines = true;
    // The filter spans the first row over the used columns, A and B. It is written both as a
    // formula and as attributes on the first title cell.
    sheet.Options.AutoFilter = true;
    sheet.Cells(0, 0).Value = QStringLiteral("A");
    // The same picture in two cells is embedded once: the file list names it a single time.
    sheet.Cells(1, 0).ImageFile = picture;
    sheet.Cells(1, 1).ImageFile = picture;
    // The column width goes into the style of that column's cell, class x0 here, with no borders
    // since none were set.
    sheet.Column(0).Width = 120;
    EXPECT_EQ(sheet.Name, QStringLiteral("Feuille1"));
    const QString file = xls.SaveToFile(dir.filePath(QStringLiteral("pic.xls")));
    const QStringList lines = FileLines(file);
    EXPECT_FALSE(lines.contains(QStringLiteral("<x:DoNotDisplayGridlines/>")));
    EXPECT_FALSE(lines.contains(QStringLiteral("<x:FreezePanes/>")));
    EXPECT_TRUE(lines.contains(QStringLiteral("<x:Formula>=3D!$A$1:$B$1</x:Formula>")));
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "<td class=3Dx0 x:autofilterrange=3D\"$A$1:$B$1\"  x:autofilter=3D\"all\" >A")));
    EXPECT_TRUE(lines.contains(QStringLiteral(".x0 {width:120;border-color: #A0A0A0;}")));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("<td class=3Dx1><img src=3D\"pic_files/logo.jpg\">")));
    // The picture gets its own MIME part under pic_files, named after the saved file's base name.
    const qsizetype part =
        lines.indexOf(QStringLiteral("Content-Location: file:///C:/2D646271/pic_files/logo.jpg"));
    ASSERT_GT(part, 0);
    EXPECT_EQ(lines[part + 1], QStringLiteral("Content-Transfer-Encoding: base64"));
    EXPECT_EQ(lines[part + 2], QStringLiteral("Content-Type: image/jpg"));
    const QString base64 = QString::fromLatin1(data.toBase64());
    // part + 3 is the blank line ending the headers. The body is cut every 80 characters and
    // followed by a blank line.
    EXPECT_EQ(lines[part + 4], base64.left(80));
    EXPECT_EQ(lines[part + 5], base64.mid(80));
    EXPECT_EQ(lines[part + 6], QString());
    EXPECT_EQ(lines.count(QStringLiteral("<o:File HRef=3D\"logo.jpg\"/>")), 1);

    // A missing picture is refused before anything is written.
    QFile::remove(picture);
    QFile::remove(file);
    try {
        xls.SaveToFile(file);
        FAIL() << "no error";
    } catch (const ERuntimeError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Fichier <") + picture + QStringLiteral(">inexistant"));
    }
    EXPECT_FALSE(QFileInfo::exists(file));

    // Adding a second sheet makes any save fail, since a single sheet per workbook is supported.
    xls.Sheet(1);
    try {
        xls.SaveToFile(file);
        FAIL() << "no error";
    } catch (const ERuntimeError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Multi sheet non implémenté"));
    }
    EXPECT_EQ(xls.Sheet(1).Name, QStringLiteral("Feuille2"));
}

// Rows read while the file is written give the very bytes of the same sheet
// held whole: looks of every kind, widths, a frozen title row with its filter,
// a column never filled, and values to escape.
TEST(Xls, RowsWrittenAsTheyAreReadGiveTheBytesOfTheWholeSheet) {
    QTemporaryDir dir;
    // Gives columns 0 to 2 of one row distinct borders, alignments, fonts, wrapping and colours,
    // so most cell attributes take part in the styles.
    const auto looks = [](TSheet& sheet, int row) {
        for (int col = 0; col < 4; ++col) {
            if (col == 3)
                continue; // never asked for: the defaults
            TCell& cell = sheet.Cells(col, row);
            cell.Borders = col == 0 ? kAllBorders : bdLeft | bdBottom;
            cell.BorderStyle = col + 1;
            cell.HAlign = col + 1;
            cell.VAlign = 2;
            cell.Format = col == 1 ? 1 : 0;
            cell.FontName = QStringLiteral("Arial");
            cell.FontSize = 10 + col;
            cell.FontStyle = col == 2 ? fsItalic | fsUnderline : 0;
            cell.WrapText = col != 1;
            cell.FontColor = col == 2 ? QColor(Qt::red) : QColor();
            cell.BackColor = col == 0 ? QColor(255, 255, 204) : QColor();
        }
    };
    // Builds the title row identically in both workbooks: a name with non-ASCII letters, all three
    // options on, bold titles, widths 60 to 63 and a title row 20 high.
    const auto header = [](TXLS& xls) {
        TSheet& sheet = xls.Sheet(0);
        sheet.Name = QStringLiteral("Ventes été");
        sheet.Options = {true, true, true};
        for (int col = 0; col < 4; ++col) {
            sheet.Cells(col, 0).Value = QStringLiteral("Colonne %1").arg(col);
            sheet.Cells(col, 0).FontStyle = fsBold;
            sheet.Column(col).Width = 60 + col;
        }
        sheet.Row(0).Height = 20;
        return &sheet;
    };
    const QStringList samples = {QStringLiteral("Café & thé"), QString(),
                                 QStringLiteral("1 234,50 €"), QStringLiteral("ő 😀 <b>"),
                                 QStringLiteral("  blancs  ")};
    // Picks samples[(row + col) % 5] with rows counted from 0 among data rows, e.g. row 0 column 2
    // gives "1 234,50 €". Column 3 always stays empty.
    const auto value = [&](int row, int col) {
        return col == 3 ? QString() : samples[(row + col) % samples.size()];
    };
    // With 7 rows the 5 samples repeat, so values reappear in new rows and columns.
    for (const int count : {1, 2, 7}) {
        TXLS whole;
        TSheet* sheet = header(whole);
        // The whole sheet has looks on every data row, and its rows start at 1, hence value(row -
        // 1, col).
        for (int row = 1; row <= count; ++row) {
            looks(*sheet, row);
            for (int col = 0; col < 3; ++col)
                sheet->Cells(col, row).Value = value(row - 1, col);
        }
        const QString wholeFile = whole.SaveToFile(dir.filePath(QStringLiteral("whole.xls")));

        TXLS streamed;
        // Only the first data row gets looks. The streamed writer must reuse that row's formats
        // for each row it reads, or the bytes would differ from the whole sheet.
        looks(*header(streamed), 1);
        int asked = 0;
        // SaveStreamed asks the callback for count rows, each answered with the texts of the three
        // filled columns.
        const QString streamedFile = streamed.SaveStreamed(
            dir.filePath(QStringLiteral("streamed.xls")), count, [&](int row) {
                // Rows must be asked for in order from 0, each once.
                EXPECT_EQ(row, asked++);
                return QStringList{value(row, 0), value(row, 1), value(row, 2)};
            });
        EXPECT_EQ(asked, count);
        const QByteArray expected = orv::test::ReadFileBytes(wholeFile);
        ASSERT_FALSE(expected.isEmpty());
        // The sheet name carries the file's base name alike in both.
        QByteArray got = orv::test::ReadFileBytes(streamedFile);
        // The two outputs may differ only by their file base names, so renaming one gives bytes
        // that must equal the other.
        got.replace("streamed", "whole");
        EXPECT_EQ(got, expected) << count;
    }
}

TEST(ExcelExport, TheSaveDialogIsAskedInFrenchWithTheXlsFilter) {
    TScriptedDialogService dialogs;
    // SetDialogService returns the service it replaces, which is put back at the end so later
    // tests keep the usual dialogs.
    IDialogService* previous = SetDialogService(&dialogs);
    // Queued answers are used one per dialog. A path without extension comes back with .xls
    // appended.
    dialogs.QueueInput(QStringLiteral("/tmp/ventes"));
    EXPECT_EQ(AskExcelFileName(), QStringLiteral("/tmp/ventes.xls"));
    // std::nullopt acts as a cancelled dialog, which yields an empty name.
    dialogs.QueueInput(std::nullopt);
    EXPECT_EQ(AskExcelFileName(), QString());
    ASSERT_FALSE(dialogs.Records().isEmpty());
    EXPECT_EQ(dialogs.Records().first().Title, QStringLiteral("Export Excel"));
    // The save dialog's recorded Text holds the file filter.
    EXPECT_EQ(dialogs.Records().first().Text, QStringLiteral("*.xls"));
    SetDialogService(previous);
}

TEST(CsvExport, WritesUtf8WithBomSemicolonsDecimalCommasAndQuotes) {
    QTemporaryDir dir;
    TRowsSource source;
    source.Columns = {{QStringLiteral("NOM"), TColumnDataType::WideText, true, 0},
                      {QStringLiteral("PRIX"), TColumnDataType::Currency, true, 1},
                      {QStringLiteral("TAUX"), TColumnDataType::Float, true, 2},
                      {QStringLiteral("PAYE"), TColumnDataType::Boolean, true, 3},
                      {QStringLiteral("LE"), TColumnDataType::DateTime, true, 4},
                      {QStringLiteral("CACHE"), TColumnDataType::WideText, false, 0}};
    // The name holds a semicolon and quotes, so it is enclosed in quotes with inner quotes
    // doubled. The second row is all nulls except a false boolean.
    source.Rows = {{QStringLiteral("Café; \"bio\""), 1234.5, 2.5, true, QDate(1995, 3, 17)},
                   {QVariant(), QVariant(), QVariant(), false, QVariant()}};
    const QString file = dir.filePath(QStringLiteral("v.csv"));
    ExportToCsv(source, file);
    // UTF-8 byte order mark, semicolons, CR LF ends, decimal commas with no thousands separator or
    // currency sign, VRAI and FAUX, dd/MM/yyyy dates, nulls as empty fields. The hidden CACHE
    // column is left out.
    EXPECT_EQ(orv::test::ReadFileBytes(file),
              QByteArray("\xEF\xBB\xBFNOM;PRIX;TAUX;PAYE;LE\r\n") +
                  QStringLiteral("\"Café; \"\"bio\"\"\";1234,5;2,5;VRAI;17/03/1995\r\n").toUtf8() +
                  ";;;FAUX;\r\n");
}

TEST(ExcelExport, ViewQueryRowsAreExportedByColumnName) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.db"));
    orv::test::RunSqlScript(path, "CREATE TABLE T (NAME TEXT, AGE INTEGER);"
                                  "INSERT INTO T VALUES ('Ann', 30);"
                                  "INSERT INTO T VALUES ('Bob', 41);");
    TConnection data;
    data.SetDataSource(path);
    data.Open();
    TViewQuery query(data);
    query.SetSQL(QStringLiteral("SELECT NAME, AGE FROM T ORDER BY NAME"));
    query.Open();
    // Wraps the open query in the source interface that ExportToExcel reads, so its rows go
    // through the same writer.
    TViewQuerySource source(query);
    const QStringList lines =
        FileLines(ExportToExcel(source, dir.filePath(QStringLiteral("v.xls"))));
    const qsizetype table = lines.indexOf(QStringLiteral("<table>"));
    // table + 1 to table + 4 is the title row. The next four lines hold Ann's row, with the
    // INTEGER column in the number style x2.
    EXPECT_EQ(lines.mid(table + 5, 4),
              (QStringList{"<tr>", "<td class=3Dx1>Ann", "<td class=3Dx2>30", "</tr>"}));
}

// The grid's menu exports what the grid shows: its columns in their shown
// order, hidden ones left out, every row; a cancelled file choice writes
// nothing.
TEST(GridExport, TheGlobalMenuWritesTheColumnsAsTheGridShowsThem) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.db"));
    orv::test::RunSqlScript(path, "CREATE TABLE T (NAME TEXT, AGE INTEGER, CITY TEXT);"
                                  "INSERT INTO T VALUES ('Ann', 30, 'Lyon');"
                                  "INSERT INTO T VALUES ('Bob', 41, 'Metz');");
    TConnection data;
    data.SetDataSource(path);
    data.Open();
    TViewQuery query(data);
    query.SetSQL(QStringLiteral("SELECT NAME, AGE, CITY FROM T ORDER BY NAME"));
    query.Open();
    TDBGridEx grid;
    grid.SetQuery(&query);
    // Both flags are set so the global menu may list export entries.
    grid.OptionsEx |= oexShowGlobalMenu | oexExcelExport;
    // moveSection changes only the visual order. The export must follow it, giving AGE before
    // NAME.
    grid.horizontalHeader()->moveSection(1, 0); // AGE first
    grid.setColumnHidden(2, true);              // CITY hidden

    // Without an exporter installed, the menu offers no export.
    grid.BuildGlobalMenu();
    const auto captions = [&grid] {
        QStringList out;
        for (QAction* a : grid.GlobalMenu->actions())
            out << a->text();
        return out;
    };
    EXPECT_FALSE(captions().contains(QStringLiteral("Export CSV")));
    // ExportGrid becomes the global grid exporter. Rebuilding the menu now adds the export
    // actions.
    SetGridExporter(ExportGrid);
    grid.BuildGlobalMenu();
    EXPECT_TRUE(captions().contains(QStringLiteral("Export Excel")));
    EXPECT_TRUE(captions().contains(QStringLiteral("Export Excel (.xlsx)")));

    TScriptedDialogService dialogs;
    IDialogService* previous = SetDialogService(&dialogs);
    // The name given to the save dialog lacks an extension, and the CSV export adds .csv.
    dialogs.QueueInput(dir.filePath(QStringLiteral("liste")));
    for (QAction* a : grid.GlobalMenu->actions())
        if (a->text() == QStringLiteral("Export CSV"))
            a->trigger();
    EXPECT_EQ(orv::test::ReadFileBytes(dir.filePath(QStringLiteral("liste.csv"))),
              QByteArray("\xEF\xBB\xBF"
                         "AGE;NAME\r\n30;Ann\r\n41;Bob\r\n"));
    // A cancelled file choice must write no .xls file and show no error text.
    dialogs.QueueInput(std::nullopt);
    ExportGrid(grid, TGridExportFormat::ExcelWebArchive);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.xls")}, QDir::Files), QStringList());
    EXPECT_TRUE(dialogs.Texts().filter(QStringLiteral("Erreur")).isEmpty())
        << dialogs.Texts().join(u'|').toStdString();
    SetDialogService(previous);
    // Both globals are reset so later tests start without the exporter and with the previous
    // dialogs.
    SetGridExporter(nullptr);
}

namespace {

// A part of a zip archive, read with unzip; empty when unzip is missing.
QString ZipPart(const QString& archive, const QString& part) {
    QProcess unzip;
    // -p writes the part's content to standard output, read back below as UTF-8.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, part});
    // waitForFinished is false when unzip cannot start or runs past 10 seconds. The empty string
    // then makes the callers' contains checks fail.
    if (!unzip.waitForFinished(10000))
        return QString();
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

} // namespace

TEST(XlsxExport, WritesTypedCellsUnderABoldFrozenTitleRow) {
    // Skipped rather than failed when unzip is not on the PATH, since ZipPart could only return
    // empty text.
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        GTEST_SKIP() << "unzip is not installed: the workbook cannot be read back";
    QTemporaryDir dir;
    TRowsSource source;
    source.Columns = {{QStringLiteral("NOM"), TColumnDataType::WideText, true, 0},
                      {QStringLiteral("PRIX"), TColumnDataType::Currency, true, 1},
                      {QStringLiteral("AGE"), TColumnDataType::Integer32, true, 2},
                      {QStringLiteral("PAYE"), TColumnDataType::Boolean, true, 3},
                      {QStringLiteral("LE"), TColumnDataType::DateTime, true, 4},
                      {QStringLiteral("CACHE"), TColumnDataType::WideText, false, 0}};
    // The first date is a year-month-day string and the second a QDate. Both must become date
    // serials.
    source.Rows = {{QStringLiteral("Café & thé"), 12.5, 41, true, QStringLiteral("1995-03-17")},
                   {QVariant(), QVariant(), QVariant(), false, QDate(2001, 1, 2)}};
    const QString file = dir.filePath(QStringLiteral("v.xlsx"));
    orv::test::WriteFileBytes(file, "previous");
    // ExportToFile picks the format by extension. Aborting through the callback must keep the
    // previous bytes.
    EXPECT_THROW(ExportToFile(source, file, [](int, int) { return false; }), EAbort);
    EXPECT_EQ(orv::test::ReadFileBytes(file), "previous");
    // Hidden entries are listed too, so a leftover dot-file from the aborted write would show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"v.xlsx"});

    EXPECT_EQ(ExportToFile(source, file), file);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"v.xlsx"});
    // E2 and E3 hold day serials where 2001-01-01 is 36892. 1995-01-01 is 34700, and adding 31
    // days of January, 28 of February and 16 into March gives 34775 for 1995-03-17.
    const QString xml = ZipPart(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    // Title row in bold (style 1), then text, amount, integer, boolean and date cells.
    for (const char* part :
         {"<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>",
          "<c r=\"A1\" s=\"1\" t=\"inlineStr\"><is><t>NOM</t></is></c>",
          "<c r=\"E1\" s=\"1\" t=\"inlineStr\"><is><t>LE</t></is></c>",
          "<c r=\"A2\" t=\"inlineStr\"><is><t>Café &amp; thé</t></is></c>",
          "<c r=\"B2\" s=\"2\"><v>12.5</v></c>", "<c r=\"C2\"><v>41</v></c>",
          "<c r=\"D2\" t=\"b\"><v>1</v></c>", "<c r=\"E2\" s=\"3\"><v>34775</v></c>",
          "<c r=\"D3\" t=\"b\"><v>0</v></c>", "<c r=\"E3\" s=\"3\"><v>36893</v></c>"})
        EXPECT_TRUE(xml.contains(QString::fromUtf8(part))) << part << "\n" << xml.toStdString();
    // The hidden CACHE column leaves no trace. F1 would be a sixth title, but only five columns
    // are visible.
    EXPECT_FALSE(xml.contains(QStringLiteral("CACHE")));
    EXPECT_FALSE(xml.contains(QStringLiteral("F1")));
    // The euro sign sits in the styles part, where the currency number format is declared.
    EXPECT_TRUE(ZipPart(file, QStringLiteral("xl/styles.xml")).contains(QStringLiteral("€")));
}

// Each column is as wide as its longest text as lists show it, whichever row
// holds it and whatever its sign: amounts, whole numbers, other numbers.
TEST(XlsxExport, ColumnsFitTheirLongestShownValue) {
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        GTEST_SKIP() << "unzip is not installed: the workbook cannot be read back";
    QTemporaryDir dir;
    TRowsSource source;
    source.Columns = {{QStringLiteral("PRIX"), TColumnDataType::Currency, true, 0},
                      {QStringLiteral("AGE"), TColumnDataType::Integer32, true, 1},
                      {QStringLiteral("TAUX"), TColumnDataType::Float, true, 2},
                      {QStringLiteral("NOM"), TColumnDataType::WideText, true, 3}};
    // Signs, long amounts, a seventh and exponents make the shown length vary, so the widest text
    // may sit in any row.
    source.Rows = {{5.0, qint64(7), 2.5, QStringLiteral("a")},
                   {1234567.5, qint64(123456), 1.0 / 7, QStringLiteral("b")},
                   {-1234567.5, qint64(-5), -3.25e-7, QStringLiteral("c")},
                   {99.99, -123456, 1e20, QStringLiteral("d")}};
    const QString file = dir.filePath(QStringLiteral("w.xlsx"));
    ExportToFile(source, file);
    const QString xml = ZipPart(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    for (int c = 0; c < source.Columns.size(); ++c) {
        // Amounts are measured as currency text, other columns as DisplayText picks for the value.
        const TDisplayKind kind = source.Columns[c].Type == TColumnDataType::Currency
                                      ? TDisplayKind::Currency
                                      : TDisplayKind::Auto;
        // The title counts as well: NOM is 3 long against 1 for each of a to d.
        qsizetype longest = source.Columns[c].Title.size();
        for (const QVariantList& row : source.Rows)
            longest = std::max(longest, DisplayText(row[c], kind).size());
        // The width in characters as the workbook stores it (7-pixel digits,
        // 5 pixels of padding, in 256ths).
        const double width = longest + 2;
        // Worked for NOM. Longest is 3, so width is 5. 5 * 7 = 35 pixels, plus 5 gives 40, and 40
        // / 7 * 256 = 1462.86 truncated to 1462. 1462 / 256 = 5.7109375 is the width to find.
        const double stored = int((int(width * 7 + 0.5) + 5) / 7.0 * 256) / 256.0;
        const QString col = QStringLiteral("<col min=\"%1\" max=\"%1\" width=\"%2\"")
                                .arg(c + 1)
                                .arg(stored, 0, 'g', 15);
        EXPECT_TRUE(xml.contains(col)) << col.toStdString() << "\n" << xml.toStdString();
    }
}

// The cells of a CSV file written by LibreOffice (comma, double quotes).
QList<QStringList> CsvCells(const QString& path) {
    QList<QStringList> rows;
    const QString text = QString::fromUtf8(orv::test::ReadFileBytes(path));
    QStringList row;
    QString cell;
    bool quoted = false;
    // Inside quotes, a doubled quote gives one quote and a single quote ends the quoting. Outside,
    // commas split cells and LF ends a row. A newline inside quotes stays in the cell.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                cell += text[++i];
            else if (c == u'"')
                quoted = false;
            else
                cell += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row.append(cell);
            cell.clear();
        } else if (c == u'\n') {
            row.append(cell);
            rows.append(row);
            row.clear();
            cell.clear();
        } else if (c != u'\r') {
            cell += c;
        }
    }
    // A last row without a trailing newline is still kept, while an empty tail adds no row.
    if (!cell.isEmpty() || !row.isEmpty()) {
        row.append(cell);
        rows.append(row);
    }
    return rows;
}

// Both Excel files open in LibreOffice Calc with the cells the grid shows (the
// web archive through Calc's HTML import).
TEST(ExcelExport, LibreOfficeReadsTheSameCellsFromTheXlsAndTheXlsx) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: the files cannot be opened";
    QTemporaryDir dir;
    TRowsSource source;
    // CACHE is hidden and reads field 0 like NOM, so a leak would show the name twice. VILLE reads
    // field 2.
    source.Columns = {{QStringLiteral("NOM"), TColumnDataType::WideText, true, 0},
                      {QStringLiteral("AGE"), TColumnDataType::Integer32, true, 1},
                      {QStringLiteral("CACHE"), TColumnDataType::WideText, false, 0},
                      {QStringLiteral("VILLE"), TColumnDataType::WideText, true, 2}};
    // The values exercise &, ;, quotes, < and >, accents and an emoji. The empty city must come
    // back as an empty cell.
    source.Rows = {{QStringLiteral("Dupont"), 41, QStringLiteral("Orléans")},
                   {QStringLiteral("Café & thé; \"x\" <b>"), 7, QStringLiteral("Saint-Étienne")},
                   {QStringLiteral("Zoé 😀"), 1234567, QString()}};
    const QList<QStringList> expected = {{"NOM", "AGE", "VILLE"},
                                         {"Dupont", "41", "Orléans"},
                                         {"Café & thé; \"x\" <b>", "7", "Saint-Étienne"},
                                         {"Zoé 😀", "1234567", ""}};
    for (const char* name : {"grille.xls", "grille.xlsx"}) {
        const QString file = ExportToFile(source, dir.filePath(QString::fromLatin1(name)));
        const QString out = dir.filePath(QStringLiteral("csv"));
        // A profile inside the temporary folder keeps the conversion apart from any profile of the
        // user.
        QStringList arguments = {QStringLiteral("-env:UserInstallation=file://") +
                                     dir.filePath(QStringLiteral("profile")),
                                 QStringLiteral("--headless")};
        // The web archive is read by Calc's HTML import; LibreOffice would
        // otherwise take it for plain text.
        if (file.endsWith(QStringLiteral(".xls")))
            arguments.append(QStringLiteral("--infilter=HTML (StarCalc)"));
        // Converts to CSV in the comma and double-quote form that CsvCells parses.
        arguments += {QStringLiteral("--convert-to"),
                      QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"),
                      QStringLiteral("--outdir"), out, file};
        QProcess office;
        office.start(soffice, arguments);
        // Waits up to three minutes for LibreOffice to convert the file.
        ASSERT_TRUE(office.waitForFinished(180000)) << name;
        // The converter writes to the output folder, naming the file after the input's base name
        // plus .csv.
        const QString csv =
            out + u'/' + QFileInfo(file).completeBaseName() + QStringLiteral(".csv");
        ASSERT_TRUE(QFileInfo::exists(csv)) << name << office.readAllStandardError().toStdString()
                                            << office.readAllStandardOutput().toStdString();
        QList<QStringList> cells = CsvCells(csv);
        if (file.endsWith(QStringLiteral(".xls"))) {
            // The HTML import shows the archive's envelope as a first and a
            // last line of text, and keeps the line break after each value as
            // a trailing blank.
            ASSERT_GE(cells.size(), 2) << orv::test::ReadFileBytes(csv).toStdString();
            EXPECT_TRUE(cells.first().value(0).startsWith(QStringLiteral("MIME-Version")));
            // mid(1, size - 2) keeps the middle rows, e.g. 6 rows give rows 1 to 4.
            cells = cells.mid(1, cells.size() - 2);
            for (QStringList& row : cells)
                for (QString& cell : row)
                    cell = cell.trimmed();
        }
        EXPECT_EQ(cells, expected) << name << "\n" << orv::test::ReadFileBytes(csv).toStdString();
        // Removed so the next format's conversion cannot be confused with this one.
        QFile::remove(csv);
    }
}

// --- Exports from the command line ----------------------------------------------------

TEST(ExportCommand, ChecksTheUserAndExportsOnlyTheViewsTheProfileMayOpen) {
    QTemporaryDir dir;
    const QString res = dir.filePath(QStringLiteral("Club.res"));
    const QString data = dir.filePath(QStringLiteral("Club.db"));
    // Two forms (clients and users), two views and one profile. T_SECURITY_VIEW lets profile
    // Bureau open only view 1, Liste. The USER_ settings point at form 2 and its fields 20 to 22,
    // which the paul case relies on to log in.
    orv::test::CreateResourceDatabase(
        res, "INSERT INTO T_APPLICATION (PAPPLICATION, PNAME, PVALUE) VALUES (2, 'RUNTIME', '1'),"
             " (1, 'ACTIVE', '1'), (1, 'USER_ADMIN', 'admin'), (1, 'PWD_ADMIN', 'YWRtaW4'),"
             " (1, 'USER_FORM', '2'), (1, 'USER_FIELD', '20'), (1, 'PWD_FIELD', '21'),"
             " (1, 'PROFIL_FIELD', '22');"
             "INSERT INTO T_FORM (PK_FORM, TABLE_NAME, CAPTION) VALUES (1, 'CLIENTS', 'Clients'),"
             " (2, 'USERS', 'Utilisateurs');"
             "INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE) VALUES"
             " (10, 1, 'NAME', 1), (11, 1, 'AGE', 2), (20, 2, 'LOGIN', 1), (21, 2, 'PWD', 1),"
             " (22, 2, 'PROFILE', 1);"
             "INSERT INTO T_VIEW (PK_VIEW, CAPTION, CATEGORY, NORDER, FVISIBLE, QUERY_SQL) VALUES"
             " (1, 'Liste', 'Vues', 1, -1, 'SELECT' || char(13,10) ||"
             " 'CLIENTS.ID as [ID], CLIENTS.NAME as [Nom du client], CLIENTS.AGE as [Age]' ||"
             " char(13,10) || 'FROM CLIENTS ORDER BY NAME'),"
             " (2, 'Secret', 'Vues', 2, -1, 'SELECT' || char(13,10) || 'CLIENTS.NAME as [Nom]' ||"
             " char(13,10) || 'FROM CLIENTS');"
             "INSERT INTO T_SECURITY_PROFIL (PK_PROFIL, PROFIL) VALUES (1, 'Bureau');"
             "INSERT INTO T_SECURITY_VIEW (FK_VIEW, FK_PROFIL) VALUES (1, 1);");
    // Two clients, Martin inserted before Dupont, and one user, paul, with profile Bureau.
    orv::test::RunSqlScript(
        data, "CREATE TABLE CLIENTS (ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME varchar(255),"
              " AGE integer);"
              "INSERT INTO CLIENTS (NAME, AGE) VALUES ('Martin', 41), ('Dupont', 30);"
              "CREATE TABLE USERS (ID INTEGER PRIMARY KEY AUTOINCREMENT, LOGIN varchar(255),"
              " PWD varchar(255), PROFILE varchar(255));"
              "INSERT INTO USERS (LOGIN, PWD, PROFILE) VALUES ('paul', 'secret', 'Bureau');");
    TStartupOptions options;
    options.ExecutablePath = QStringLiteral("/opt/orvalis/OrvalisRuntime");
    options.ResourceArgument = res;
    const QString csv = dir.filePath(QStringLiteral("sortie.csv"));

    // Each case: view caption, target file, user, password, expected exit code and a text the
    // combined output must contain.
    const struct {
        const char* caption;
        const char* target;
        const char* user;
        const char* password;
        int code;
        const char* message;
    } cases[] = {
        {"Liste", "sortie.csv", "", "", 1, "indiquez --user"},
        {"Liste", "sortie.csv", "admin", "mauvais", 1, "mot de passe incorrect"},
        {"Secret", "sortie.csv", "paul", "secret", 1, "Aucune vue « Secret »"},
        {"Inconnue", "sortie.csv", "admin", "admin", 1, "Aucune vue « Inconnue »"},
        {"Liste", "sortie.pdf", "admin", "admin", 2, "--export VUE"},
        {"", "sortie.csv", "admin", "admin", 2, "--export VUE"},
        {"Secret", "sortie.csv", "admin", "admin", 0, "(2 lignes)"},
        {"Liste", "sortie.csv", "paul", "secret", 0, "(2 lignes)"},
    };
    // Exit codes are 1 for a missing user, a wrong password or a view not found, 2 for bad
    // arguments, 0 on success. paul asking for Secret gets the unknown-view message, while admin
    // may open it. The CSV checked after the loop is the one the last case wrote.
    for (const auto& c : cases) {
        const QString target = dir.filePath(QString::fromUtf8(c.target));
        // Each target is removed first, so the existence check sees only this case's output.
        QFile::remove(target);
        // The password is read as a line from the input stream, hence the trailing newline.
        QString password = QString::fromUtf8(c.password) + u'\n';
        QString outText, errText;
        QTextStream input(&password), out(&outText), err(&errText);
        const int code = RunExportCommand(
            options, {QString::fromUtf8(c.caption), target, QString::fromUtf8(c.user)}, input, out,
            err);
        EXPECT_EQ(code, c.code) << c.caption << " " << c.user;
        EXPECT_TRUE((outText + errText).contains(QString::fromUtf8(c.message)))
            << (outText + errText).toStdString();
        // A file exists exactly when the command returned 0.
        EXPECT_EQ(QFile::exists(target), c.code == 0) << c.caption << " " << c.user;
    }
    // The view's captions, without its ID column, in the view's order.
    EXPECT_EQ(orv::test::ReadFileBytes(csv),
              QByteArray("\xEF\xBB\xBFNom du client;Age\r\nDupont;30\r\nMartin;41\r\n"));

    // The three formats by extension, the integers as numbers.
    for (const char* name : {"v.xls", "v.xlsx"}) {
        QString password = QStringLiteral("admin\n");
        QString outText, errText;
        QTextStream input(&password), out(&outText), err(&errText);
        const QString target = dir.filePath(QString::fromLatin1(name));
        ASSERT_EQ(RunExportCommand(options,
                                   {QStringLiteral("Liste"), target, QStringLiteral("admin")},
                                   input, out, err),
                  0)
            << errText.toStdString();
        const QByteArray bytes = orv::test::ReadFileBytes(target);
        // A .xlsx is a zip archive and starts with the PK signature. In the .xls web archive, age
        // 30 must be in the number style x2.
        if (target.endsWith(u'x'))
            EXPECT_TRUE(bytes.startsWith("PK"));
        else
            EXPECT_TRUE(bytes.contains("<td class=3Dx2>30")) << bytes.toStdString();
    }

    // While another program holds the data database, nothing is written.
    TConnection holder;
    // With this connection holding the data database, the command must return 1 and write nothing.
    holder.SetDataSource(data);
    holder.Open();
    QString password = QStringLiteral("admin\n");
    QString outText, errText;
    QTextStream input(&password), out(&outText), err(&errText);
    // Removed first, so the absence check below reflects only this run.
    QFile::remove(csv);
    EXPECT_EQ(RunExportCommand(options, {QStringLiteral("Liste"), csv, QStringLiteral("admin")},
                               input, out, err),
              1);
    EXPECT_TRUE(errText.contains(QStringLiteral("autre programme"))) << errText.toStdString();
    EXPECT_FALSE(QFile::exists(csv));
}
