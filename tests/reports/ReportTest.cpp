/*
 * Tests the report side of the program: how values are turned into French display text, how
 * picture bytes are recognised and scaled, how report documents are built into PDF files from a
 * resource database and a data database, the report window, and the command-line report runner.
 * The ReportTest fixture writes a temporary resource database (views, reports, report fields) and
 * a data database with a CLIENTS table, then opens the session's two connections. It also installs
 * a scripted dialog service and a fake shell, both undone in TearDown. Build makes a
 * TReportDocument for one key and writes it to a single PDF path, which PageTexts then reads back
 * page by page. The command-line test builds its own resources with an admin account, a user form
 * and a security profile.
 */
#include "TestSupport.h"
#include "UDatabase.h"
#include "UDialogs.h"
#include "UDisplayText.h"
#include "UExceptions.h"
#include "UReport.h"
#include "UReportCommand.h"
#include "UReportDocument.h"
#include "USession.h"
#include "UShell.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// --- Values as text -------------------------------------------------------------

TEST(DisplayText, ShowsValuesTheFrenchWay) {
    // A non-breaking space is the thousands separator and the gap before the euro sign in every
    // expected currency text below.
    const QChar nb(0x00A0);
    // Each case pairs a value and a display kind with the exact expected text. An empty text is
    // expected for a null value and for binary data. A time of exactly midnight written with a T
    // is dropped, and an impossible date such as month 13 is left as typed. A negative amount that
    // rounds to zero shows as 0,00 with no minus sign.
    const struct {
        QVariant value;
        TDisplayKind kind;
        QString text;
    } cases[] = {
        {QVariant(), TDisplayKind::Auto, QString()},
        {QStringLiteral("1995-03-17"), TDisplayKind::Auto, QStringLiteral("17/03/1995")},
        {QStringLiteral("1995-03-17 10:30:00"), TDisplayKind::Auto,
         QStringLiteral("17/03/1995 10:30")},
        {QStringLiteral("1995-03-17T00:00:00"), TDisplayKind::Auto, QStringLiteral("17/03/1995")},
        {QDateTime(QDate(2024, 1, 2), QTime(8, 5)), TDisplayKind::Auto,
         QStringLiteral("02/01/2024 08:05")},
        {2.5, TDisplayKind::Auto, QStringLiteral("2,5")},
        {qint64(1234), TDisplayKind::Auto, QStringLiteral("1234")},
        {1234.5, TDisplayKind::Currency,
         QStringLiteral("1") + nb + QStringLiteral("234,50") + nb + u'€'},
        {-0.004, TDisplayKind::Currency, QStringLiteral("0,00") + nb + u'€'},
        {-2.5, TDisplayKind::Currency, QStringLiteral("-2,50") + nb + u'€'},
        {1234567.0, TDisplayKind::Currency,
         QStringLiteral("1") + nb + QStringLiteral("234") + nb + QStringLiteral("567,00") + nb +
             u'€'},
        {QStringLiteral("Dupont"), TDisplayKind::Auto, QStringLiteral("Dupont")},
        {QStringLiteral("2024-13-45"), TDisplayKind::Auto, QStringLiteral("2024-13-45")},
        {QByteArray("\x89PNG"), TDisplayKind::Auto, QString()},
    };
    // The value is streamed on failure so the failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(DisplayText(c.value, c.kind), c.text) << c.value.toString().toStdString();
}

// --- Pictures -----------------------------------------------------------------------

QByteArray PngBytes(QSize size, QColor color = Qt::red) {
    // Encodes a solid-colour ARGB image as PNG entirely in memory, through a QBuffer over the
    // returned byte array.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Only the leading bytes decide the format. The byte order of a TIFF header matters: II needs 2A
// 00 and MM needs 00 2A, and the swapped forms give no format.
TEST(ReportPicture, DetectsFormatsFromTheFirstBytes) {
    // Pads every header with zeros to 60 bytes. The last case shows that the same BM header on
    // only 43 bytes is not recognised, so short data gives no format.
    const auto padded = [](QByteArray head) {
        head.append(QByteArray(60 - head.size(), '\0'));
        return head;
    };
    // An EMF-style header puts " EMF" at offset 40 after a leading 01 00 00 00. It is expected to
    // come back with the same ".wmf" extension as a placeable metafile.
    QByteArray emf = padded(QByteArray("\x01\x00\x00\x00", 4));
    emf.replace(40, 4, " EMF");
    const struct {
        QByteArray bytes;
        const char* format;
    } cases[] = {
        {padded(QByteArray("II\x2A\x00", 4)), ".tif"},
        {padded(QByteArray("II\x2B\x00", 4)), ""},
        {padded("BM"), ".bmp"},
        {padded(QByteArray("MM\x00\x2A", 4)), ".tif"},
        {padded(QByteArray("MM\x2A\x00", 4)), ""},
        {padded("\xFF\xD8"), ".jpeg"},
        {padded("\x89PNG\r\n\x1A\n"), ".png"},
        {padded("\xD7\xCD\xC6\x9A"), ".wmf"},
        {emf, ".wmf"},
        {padded("GIF89a"), ".gif"},
        {padded(QByteArray("\x00\x00\x01\x00", 4)), ".ico"},
        {padded("hello"), ""},
        {QByteArray("BM").append(QByteArray(41, '\0')), ""}, // 43 bytes
    };
    // Only the first 8 bytes are shown in hex on failure, which is enough to tell the cases apart.
    for (const auto& c : cases)
        EXPECT_EQ(DetectPictureFormat(c.bytes), QString::fromLatin1(c.format))
            << c.bytes.left(8).toHex().toStdString();
}

// A picture larger than a page can show is scaled down on reading, keeping its
// proportions: a huge one costs no more than the largest kept picture.
TEST(ReportPicture, HugePicturesAreScaledDownOnReading) {
    // A 24-bit bitmap 2 pixels wide and 16,252,930 rows high, of 70 bytes.
    const QByteArray tall =
        QByteArray::fromHex("424d46000000000000003600000028000000020000000200f80001001800"
                            "0000000010000000130b0000130b000000000000000000000000ff0000ff"
                            "00000000ff0000ff0000");
    // Each case gives the bytes, the extension passed in and the expected size. The 5000 by 50 PNG
    // keeps its ratio: its height becomes 50 times kMaxPictureSide over 5000, expected to be 40.
    // The tall bitmap's width of 2 shrinks to 1 pixel. A picture exactly at the limit is left
    // unchanged, even when no extension is passed.
    const struct {
        QByteArray bytes;
        const char* extension;
        QSize size;
    } cases[] = {
        {tall, ".bmp", QSize(1, kMaxPictureSide)},
        {PngBytes(QSize(5000, 50)), ".png", QSize(kMaxPictureSide, 40)},
        {PngBytes(QSize(300, 200)), ".png", QSize(300, 200)},
        {PngBytes(QSize(kMaxPictureSide, 10)), "", QSize(kMaxPictureSide, 10)},
    };
    for (const auto& c : cases) {
        const QImage picture = ReportPicture(c.bytes, QString::fromLatin1(c.extension));
        EXPECT_EQ(picture.size(), c.size) << c.extension << " " << c.size.width();
        // Every result is RGB888, so any alpha channel is dropped whatever the input format.
        EXPECT_EQ(picture.format(), QImage::Format_RGB888);
    }
}

// --- Reports on a resource and a data database ---------------------------------------

struct FakeShell : IShell {
    // The open calls return null, so anything a report tries to open finds no object.
    QObject* OpenObject(int, int, const QString&) override { return nullptr; }
    QObject* OpenObjectById(int, int) override { return nullptr; }
    QObject* OpenFormByTable(const QString&, int) override { return nullptr; }
    // Records each status update as "panel=text", in order, so a test can look for a cleared panel
    // such as "1=".
    void SetStatusPanel(int panel, const QString& text) override {
        panels.append(QString::number(panel) + u'=' + text);
    }
    // Hands out the member list, so global variables live only as long as this shell.
    QStringList* GlobalVars() override { return &vars; }
    QStringList panels;
    QStringList vars;
};

// Views: 1 every client by ID, 2 the clients of an empty city.
// Reports: 1 standard portrait, 2 grid portrait with AHEIGHT 40, 3 grid with
// AHEIGHT 800, 4 grid landscape; 5 to 8 broken; 9 a card with a photo and a
// rating; 10 over the empty view.
const QByteArray kResources =
    "INSERT INTO T_VIEW (PK_VIEW, CAPTION, QUERY_SQL) VALUES"
    " (1, 'Clients', 'SELECT' || char(13,10) || 'CLIENTS.ID as [ID], CLIENTS.NAME as [Nom], "
    "CLIENTS.PHOTO as [Photo], CLIENTS.RATING as [Note]' || char(13,10) || 'FROM CLIENTS' || "
    "char(13,10) || 'ORDER BY CLIENTS.ID'),"
    " (2, 'Vide', 'SELECT' || char(13,10) || 'CLIENTS.ID as [ID], CLIENTS.NAME as [Nom]' || "
    "char(13,10) || 'FROM CLIENTS WHERE CITY=''Nulle part''');"
    "INSERT INTO T_REPORT (PK_REPORT, FK_VIEW, CAPTION, AHEIGHT, REPORT_TYPE) VALUES"
    " (1, 1, 'Fiche', 0, 0), (2, 1, 'Liste', 40, 2), (3, 1, 'Haute', 800, 2),"
    " (4, 1, 'Paysage', 40, 3), (5, 1, 'Type', 40, 7), (6, 1, 'Zéro', 0, 2),"
    " (7, 1, 'Nulle', NULL, 3), (8, 1, 'Négative', -5, 2), (9, 1, 'Carte', 0, 1),"
    " (10, 2, 'Vide', 0, 0), (11, 99, 'Sans vue', 0, 0);"
    "INSERT INTO T_REPORT_FIELDS (FK_REPORT, FIELD_TYPE, ATOP, ALEFT, AWIDTH, AHEIGHT,"
    " CAPTION, AHEADER, FIELD) VALUES"
    " (1, 1, 100, 10, 200, 0, 'Nom', 0, 'CLIENTS.NAME'),"
    " (1, 9, 150, 10, 200, 0, 'Case', 0, 'ID'),"
    " (2, 14, 0, 10, 100, 0, 'Entete', 1, ''),"
    " (2, 14, 0, 300, 100, 0, 'Ligne', 0, ''),"
    " (2, 1, 0, 120, 150, 0, 'Nom', 0, 'NAME'),"
    " (2, 1, 0, 400, 100, 0, 'Absent', 0, 'CLIENTS.NOPE'),"
    " (3, 1, 0, 10, 200, 0, 'Nom', 0, 'NAME'),"
    " (4, 1, 0, 10, 200, 0, 'Nom', 0, 'NAME'),"
    " (9, 7, 0, 0, 120, 90, '', 0, 'CLIENTS.PHOTO'),"
    " (9, 11, 100, 0, 100, 19, '', 0, 'RATING'),"
    " (9, 13, 0, 0, 300, 200, '', 0, ''),"
    " (10, 1, 0, 10, 200, 0, 'Nom', 0, 'NAME');";

// Each test gets a fresh temporary folder holding both databases and the output PDF. The session's
// resource connection is opened read-only, and its data connection is opened read-write.
class ReportTest : public ::testing::Test {
protected:
    // Both database files are written before either connection is opened, so the connections see
    // the finished schemas and rows.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString resPath = dir.filePath(QStringLiteral("Club.res"));
        const QString dataPath = dir.filePath(QStringLiteral("Club.db"));
        orv::test::CreateResourceDatabase(resPath, kResources);
        orv::test::RunSqlScript(dataPath,
                                "CREATE TABLE CLIENTS (ID INTEGER PRIMARY KEY, NAME varchar(255),"
                                " CITY varchar(255), PHOTO longbinary, RATING integer);");
        session.ADOConnection.SetReadOnly(true);
        session.ADOConnection.SetDataSource(resPath);
        session.ADOConnection.Open();
        session.ADOConnectionData.SetDataSource(dataPath);
        session.ADOConnectionData.Open();
        // The previous dialog service is kept so that TearDown can put it back. Without this, the
        // scripted service would outlive the fixture.
        previousDialogs = SetDialogService(&dialogs);
        SetShell(&shell);
    }
    void TearDown() override {
        // The shell is cleared first because the FakeShell member is destroyed with the fixture.
        SetShell(nullptr);
        SetDialogService(previousDialogs);
    }

    // Inserts Client1 to ClientN with ratings i % 6, so ratings cycle through 0 to 5 and IDs
    // follow insertion order.
    void AddClients(int count) {
        for (int i = 1; i <= count; ++i)
            session.ADOConnectionData.Execute(
                QStringLiteral("INSERT INTO CLIENTS (NAME, RATING) VALUES (:N, :R)"),
                {{QStringLiteral("N"), QStringLiteral("Client%1").arg(i)},
                 {QStringLiteral("R"), i % 6}});
    }

    // Builds report `key` into a file of the test folder; its page count.
    int Build(int key, TReportDocument** keep = nullptr) {
        // Assigning a new document destroys the previous one, and every build overwrites the same
        // out.pdf. So a test must check a document before building the next.
        report =
            std::make_unique<TReportDocument>(session.Catalogue(), session.ADOConnectionData, key);
        if (keep)
            *keep = report.get();
        // The page count comes straight from Generate, which also writes the file.
        return report->Generate(PdfPath());
    }
    QString PdfPath() const { return dir.filePath(QStringLiteral("out.pdf")); }

    // The text of every page of the file written, without its blanks and
    // line breaks (the reader breaks words into runs).
    QStringList PageTexts() {
        // EXPECT is used rather than ASSERT, because gtest's ASSERT macros can only return from
        // functions that return void.
        QPdfDocument pdf;
        EXPECT_EQ(pdf.load(PdfPath()), QPdfDocument::Error::None);
        QStringList pages;
        for (int page = 0; page < pdf.pageCount(); ++page)
            pages.append(
                pdf.getAllText(page).text().remove(QRegularExpression(QStringLiteral("\\s"))));
        return pages;
    }

    // QTemporaryDir removes the folder and every file in it when the fixture is destroyed.
    QTemporaryDir dir;
    TApplicationSession session{TStartupOptions{}};
    std::unique_ptr<TReportDocument> report;
    TScriptedDialogService dialogs;
    IDialogService* previousDialogs = nullptr;
    FakeShell shell;
};

// All 45 clients are printed by each layout. The portrait grid fits 19 bands of 40 points, giving
// pages of 19, 19 and 7 rows. The landscape grid fits 12 bands, giving pages of 12, 12, 12 and 9
// rows. The 800-point band is taller than the page, so it still gets one row a page. The standard
// report and the card both print one page per row, the card on a landscape page.
TEST_F(ReportTest, LayoutsGiveTheirPagesAndBands) {
    AddClients(45);
    const struct {
        int key;
        bool grid;
        QSizeF page;
        int rowsPerPage;
        int pages;
    } cases[] = {
        {1, false, {596, 842}, 1, 45}, {9, false, {842, 596}, 1, 45},
        {2, true, {596, 842}, 19, 3}, // 764 / 40
        {3, true, {596, 842}, 1, 45}, // a band taller than the page: one a page
        {4, true, {842, 596}, 12, 4}, // 518 / 40
    };
    for (const auto& c : cases) {
        TReportDocument* doc = nullptr;
        EXPECT_EQ(Build(c.key, &doc), c.pages) << c.key;
        EXPECT_EQ(doc->Grid(), c.grid) << c.key;
        EXPECT_EQ(doc->PageSize(), c.page) << c.key;
        EXPECT_EQ(doc->RowsPerPage(), c.rowsPerPage) << c.key;
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(PdfPath()), QPdfDocument::Error::None);
        EXPECT_EQ(pdf.pageCount(), c.pages) << c.key;
        // The PDF's own page size, in points, must match the size the document reports.
        EXPECT_EQ(pdf.pagePointSize(0).toSize(), c.page.toSize()) << c.key;
    }
}

// Of the two fields, only the text field (type 1) yields items: a caption at top 100 and a value
// 18 points lower, each 30 points high. The check box (type 9) yields nothing, so exactly two
// items exist.
TEST_F(ReportTest, StandardReportPrintsOnePagePerRowWithCaptionAboveValue) {
    AddClients(3);
    TReportDocument* doc = nullptr;
    ASSERT_EQ(Build(1, &doc), 3);
    // A text item gives a caption and a value 18 points lower; a check box nothing.
    ASSERT_EQ(doc->Items().size(), 2);
    EXPECT_EQ(doc->Items()[0].Bounds, QRectF(10, 100, 200, 30));
    EXPECT_EQ(doc->Items()[0].Text, QStringLiteral("Nom"));
    EXPECT_EQ(doc->Items()[1].Bounds, QRectF(10, 118, 200, 30));
    // The table prefix is stripped, so the item is bound to the query column NAME.
    EXPECT_EQ(doc->Items()[1].Column, QStringLiteral("NAME")); // CLIENTS.NAME binds NAME
    const QStringList pages = PageTexts();
    ASSERT_EQ(pages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Client%1").arg(i + 1)))
            << pages[i].toStdString();
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Nom")));
    }
}

// With 19 rows a page, the 45 rows fill bands of 19, 19 and 7. Band counts are read by counting
// words in the extracted text, which has all whitespace removed.
TEST_F(ReportTest, GridPrintsHeadersOnceAndLeavesTheLastBandsBlank) {
    AddClients(45);
    ASSERT_EQ(Build(2), 3);
    const QStringList pages = PageTexts();
    ASSERT_EQ(pages.size(), 3);
    const auto count = [](const QString& text, const QString& word) {
        return int(text.count(word));
    };
    // The header caption on the first band of the first page only; the other
    // caption on every filled band; the missing column shows its name.
    EXPECT_EQ(count(pages[0], QStringLiteral("Entete")), 1);
    EXPECT_EQ(count(pages[1] + pages[2], QStringLiteral("Entete")), 0);
    EXPECT_EQ(count(pages[0], QStringLiteral("Ligne")), 19);
    EXPECT_EQ(count(pages[1], QStringLiteral("Ligne")), 19);
    EXPECT_EQ(count(pages[2], QStringLiteral("Ligne")), 7);
    // The field bound to CLIENTS.NOPE matches no column. Its name, NOPE, is printed on each of the
    // last page's 7 filled bands in place of a value.
    EXPECT_EQ(count(pages[2], QStringLiteral("NOPE")), 7);
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Client45")));
    // Exactly 7 client names on the last page shows that its remaining bands print no data.
    EXPECT_EQ(count(pages[2], QStringLiteral("Client")), 7);
}

// Keys 6, 7 and 8 are grid reports whose row height is 0, NULL or -5. Key 11 points at view 99,
// which does not exist, and key 42 is not a report. Each build must throw ERuntimeError; a build
// that returns is reported by ADD_FAILURE.
TEST_F(ReportTest, BrokenDefinitionsGiveAMessage) {
    AddClients(2);
    const struct {
        int key;
        const char* fragment;
    } cases[] = {
        {5, "Type de rapport inconnu : 7"}, {6, "hauteur des lignes"}, {7, "hauteur des lignes"},
        {8, "hauteur des lignes"},          {11, "n'existe pas"},      {42, "n'existe pas"},
    };
    for (const auto& c : cases) {
        try {
            Build(c.key);
            ADD_FAILURE() << c.key;
        } catch (const ERuntimeError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.fragment)))
                << c.key << " " << e.message().toStdString();
        }
    }
}

TEST_F(ReportTest, PicturesAreStoredAsJpegAndTinyOrUnknownBlobsStayEmpty) {
    // This PNG must be at least 44 bytes, so its header is long enough to be recognised. Cutting a
    // 1 by 1 PNG to 43 bytes makes it just too short.
    const QByteArray png = PngBytes({40, 30});
    ASSERT_GE(png.size(), 44);
    const QByteArray tiny = PngBytes({1, 1}).left(43);
    // Three rows: a real PNG with rating 3, the truncated PNG with rating 9, and 100 bytes of 'x'
    // with a text rating. Only the first row should yield a photo.
    session.ADOConnectionData.Execute(
        QStringLiteral("INSERT INTO CLIENTS (NAME, PHOTO, RATING) VALUES ('A', :P, 3), "
                       "('B', :T, 9), ('C', :U, 'beaucoup')"),
        {{QStringLiteral("P"), png},
         {QStringLiteral("T"), tiny},
         {QStringLiteral("U"), QByteArray(100, 'x')}});
    EXPECT_EQ(DetectPictureFormat(tiny), QString());
    // Report 9 is a card, so three rows give three pages.
    ASSERT_EQ(Build(9), 3);
    const QByteArray pdf = orv::test::ReadFileBytes(PdfPath());
    // The photo of the first row and the three rating pictures (3, 9 shown as 5,
    // a text as 0), all JPEG data.
    EXPECT_EQ(pdf.count("/DCTDecode"), 4) << pdf.count("/Subtype /Image");
    EXPECT_EQ(pdf.count("/Subtype /Image"), 4);
}

TEST_F(ReportTest, WindowShowsTheReportAndDeletesItsFileOnClose) {
    AddClients(2);
    QMainWindow main;
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    main.resize(900, 600);
    main.show();
    // TfrmReport is given report 1, the standard report, so two clients give two pages.
    auto* window = new TfrmReport(session, 1);
    QMdiSubWindow* frame = area->addSubWindow(window);
    frame->show();
    // Clearing the active subwindow and then setting it again forces an activation even if the
    // frame was already active.
    area->setActiveSubWindow(nullptr);
    area->setActiveSubWindow(frame);
    // Events are processed so that activation and the report build, triggered by showing the
    // window, have run before the checks.
    QApplication::processEvents();
    // Activation clears the record position of the status bar.
    EXPECT_TRUE(shell.panels.contains(QStringLiteral("1=")))
        << shell.panels.join(u' ').toStdString();
    ASSERT_TRUE(window->Built());
    EXPECT_FALSE(window->lbStatus->isVisible());
    EXPECT_EQ(window->PageCount(), 2);
    const QString file = window->PdfFileName();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(file.endsWith(QStringLiteral(".pdf")));
    // The temporary PDF must not be readable by group or other users.
    EXPECT_EQ(QFile::permissions(file) & (QFile::ReadOther | QFile::ReadGroup), 0);

    // Save as: a copy where the user chooses.
    const QString copy = dir.filePath(QStringLiteral("copie.pdf"));
    // The scripted dialog answers the save prompt with this path, so SaveAs needs no user.
    dialogs.QueueInput(copy);
    window->SaveAs();
    EXPECT_EQ(orv::test::ReadFileBytes(copy), orv::test::ReadFileBytes(file));

    // Closing the frame deletes the window. After pending events are processed, its temporary PDF
    // must be gone.
    frame->close();
    QApplication::processEvents();
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(ReportTest, EmptyReportShowsAMessageAndIsBuiltAgainWhenShown) {
    // Report 10 runs over the view of clients in the city "Nulle part", which has none yet. The
    // window has no parent and is deleted at the end of the test.
    auto* window = new TfrmReport(session, 10);
    window->show();
    QApplication::processEvents();
    EXPECT_TRUE(window->lbStatus->isVisible());
    EXPECT_EQ(window->lbStatus->text(), QStringLiteral("Pas de données à afficher"));
    EXPECT_EQ(window->PageCount(), 0);
    EXPECT_TRUE(window->PdfFileName().isEmpty());

    // A matching row is added while the window is up. Hiding and showing it again must rebuild the
    // report with one page and hide the message.
    session.ADOConnectionData.Execute(
        QStringLiteral("INSERT INTO CLIENTS (NAME, CITY) VALUES ('Zoé', 'Nulle part')"));
    window->hide();
    window->show();
    QApplication::processEvents();
    EXPECT_FALSE(window->lbStatus->isVisible());
    EXPECT_EQ(window->PageCount(), 1);
    // No dialog text was recorded, so neither the empty report nor the rebuild showed a message
    // box.
    EXPECT_TRUE(dialogs.Texts().isEmpty());
    delete window;
}

// --- Reports from the command line --------------------------------------------------

const QByteArray kCommandResources =
    "INSERT INTO T_APPLICATION (PAPPLICATION, PNAME, PVALUE) VALUES (2, 'RUNTIME', '1'),"
    " (1, 'ACTIVE', '1'), (1, 'USER_ADMIN', 'admin'), (1, 'PWD_ADMIN', 'YWRtaW4'),"
    " (1, 'USER_FORM', '2'), (1, 'USER_FIELD', '20'), (1, 'PWD_FIELD', '21'),"
    " (1, 'PROFIL_FIELD', '22');"
    "INSERT INTO T_FORM (PK_FORM, TABLE_NAME, CAPTION) VALUES (1, 'CLIENTS', 'Clients'),"
    " (2, 'USERS', 'Utilisateurs');"
    "INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE) VALUES"
    " (10, 1, 'NAME', 1), (20, 2, 'LOGIN', 1), (21, 2, 'PWD', 1), (22, 2, 'PROFILE', 1);"
    "INSERT INTO T_VIEW (PK_VIEW, QUERY_SQL) VALUES (1, 'SELECT' || char(13,10) ||"
    " 'CLIENTS.ID as [ID], CLIENTS.NAME as [Nom]' || char(13,10) || 'FROM CLIENTS');"
    "INSERT INTO T_REPORT (PK_REPORT, FK_VIEW, CAPTION, CATEGORY, NORDER, REPORT_TYPE) VALUES"
    " (1, 1, 'Liste', 'Bilans', 1, 0), (2, 1, 'Secret', 'Bilans', 2, 0);"
    "INSERT INTO T_REPORT_FIELDS (FK_REPORT, FIELD_TYPE, ATOP, ALEFT, AWIDTH, CAPTION, FIELD)"
    " VALUES (1, 1, 0, 0, 200, 'Nom', 'NAME'), (2, 1, 0, 0, 200, 'Nom', 'NAME');"
    "INSERT INTO T_SECURITY_PROFIL (PK_PROFIL, PROFIL) VALUES (1, 'Bureau');"
    "INSERT INTO T_SECURITY_REPORT (FK_REPORT, FK_PROFIL) VALUES (1, 1);";

// Paul's profile, Bureau, is granted only report 1 (Liste), so for him "Secret" is reported as not
// existing. The admin account sees both reports. A missing user, a wrong password or an unknown
// report gives code 1, and a missing report title gives code 2 with the usage text. Success gives
// code 0 and two pages, one per client.
TEST(ReportCommand, ChecksTheUserAndWritesOnlyTheReportsTheProfileMayOpen) {
    QTemporaryDir dir;
    const QString res = dir.filePath(QStringLiteral("Club.res"));
    const QString data = dir.filePath(QStringLiteral("Club.db"));
    orv::test::CreateResourceDatabase(res, kCommandResources);
    orv::test::RunSqlScript(
        data, "CREATE TABLE CLIENTS (ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME varchar(255));"
              "INSERT INTO CLIENTS (NAME) VALUES ('Dupont'), ('Martin');"
              "CREATE TABLE USERS (ID INTEGER PRIMARY KEY AUTOINCREMENT, LOGIN varchar(255),"
              " PWD varchar(255), PROFILE varchar(255));"
              "INSERT INTO USERS (LOGIN, PWD, PROFILE) VALUES ('paul', 'secret', 'Bureau');");
    TStartupOptions options;
    options.ExecutablePath = QStringLiteral("/opt/orvalis/OrvalisRuntime");
    options.ResourceArgument = res;
    const QString target = dir.filePath(QStringLiteral("sortie.pdf"));

    const struct {
        const char* caption;
        const char* user;
        const char* password;
        int code;
        const char* message;
    } cases[] = {
        {"Liste", "", "", 1, "indiquez --user"},
        {"Liste", "admin", "mauvais", 1, "mot de passe incorrect"},
        {"Secret", "paul", "secret", 1, "Aucun rapport « Secret »"},
        {"Inconnu", "admin", "admin", 1, "Aucun rapport « Inconnu »"},
        {"", "admin", "admin", 2, "--report TITRE"},
        {"Secret", "admin", "admin", 0, "2 pages"},
        {"Liste", "paul", "secret", 0, "2 pages"},
    };
    for (const auto& c : cases) {
        QFile::remove(target);
        // The password is read from the input stream and ends with a newline, as if typed at a
        // prompt.
        QString password = QString::fromUtf8(c.password) + u'\n';
        QString outText, errText;
        QTextStream input(&password), out(&outText), err(&errText);
        const int code = RunReportCommand(
            options, {QString::fromUtf8(c.caption), target, QString::fromUtf8(c.user)}, input, out,
            err);
        EXPECT_EQ(code, c.code) << c.caption << " " << c.user;
        EXPECT_TRUE((outText + errText).contains(QString::fromUtf8(c.message)))
            << (outText + errText).toStdString();
        // The output file must exist exactly when the command succeeded.
        EXPECT_EQ(QFile::exists(target), c.code == 0) << c.caption << " " << c.user;
    }

    // While another program holds the data database, nothing is written.
    TConnection holder;
    holder.SetDataSource(data);
    holder.Open();
    QString password = QStringLiteral("admin\n");
    QString outText, errText;
    QTextStream input(&password), out(&outText), err(&errText);
    QFile::remove(target);
    EXPECT_EQ(RunReportCommand(options, {QStringLiteral("Liste"), target, QStringLiteral("admin")},
                               input, out, err),
              1);
    EXPECT_TRUE(errText.contains(QStringLiteral("autre programme"))) << errText.toStdString();
    EXPECT_FALSE(QFile::exists(target));
}

} // namespace
