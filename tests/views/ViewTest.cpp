/*
 * Tests word splitting, select-list preparation, the view content TfrmIView, its MDI window
 * TfrmView and the TViewQuery model. The ViewTest fixture fills a resource database with stored
 * views and one column-style entry, and a data database with ORDERS and AMOUNTS. It opens both
 * connections of one application session and swaps in a scripted dialog service and a FakeShell,
 * which record messages, status panels and opened forms. TearDown puts them back. Contents are
 * shown on a plain host widget and events are processed, so show and activation run as in use. The
 * standalone ViewQuery tests build their own files with thousands of rows to exercise the row
 * window, orders, TOP and refused writes.
 */
#include "TestSupport.h"
#include "UControlField.h"
#include "UDatabase.h"
#include "UDialogs.h"
#include "UExceptions.h"
#include "UIView.h"
#include "USession.h"
#include "UShell.h"
#include "UView.h"
#include "UViewQuery.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// --- Word splitting and select-list preparation ------------------------------------

TEST(Word, SplitsAtSeparatorsKeepingEmptyWordsUnlessEndedByASpace) {
    // Positions are 1-based. In "a,,b" the first comma is the second character, giving 2, and the
    // next comma gives 3. "b" runs to the end, giving 0. In "  two   words  " the space after
    // "two" is the sixth character and the one after "words" the fourteenth.
    const struct {
        const char* text;
        const char16_t* separators;
        QStringList words;
        QList<int> positions; // of the separator that ended each word, 0 for the end
    } cases[] = {
        {"a,,b", u",", {"a", "", "b"}, {2, 3, 0}},
        {"a,b,", u",", {"a", "b"}, {2, 4}}, // nothing after the final comma
        {"  two   words  ", u" ", {"two", "words"}, {6, 14}},
        {"a ,b", u" ,", {"a", "", "b"}, {2, 3, 0}}, // an empty word ended by a comma stays
        {"", u",", {}, {}},
        {"x\u00e9y", u"\u00e9", {"x", "y"}, {2, 0}}, // a Latin-1 character separates
    };
    // A fresh TWord for each case, so separators and text from an earlier case cannot leak into
    // the next one.
    for (const auto& c : cases) {
        TWord word;
        // The separators arrive as a null-terminated char16_t literal viewed through QStringView,
        // so the Latin-1 case passes é as a single UTF-16 unit.
        word.SetSeparators(TWord::SeparatorSet(QStringView(c.separators)));
        word.SetText(QString::fromUtf8(c.text));
        QStringList words;
        QList<int> positions;
        // Words and SeparatorPosition are indexed from 1 to Count(), not from 0.
        for (int i = 1; i <= word.Count(); ++i) {
            words.append(word.Words(i));
            positions.append(word.SeparatorPosition(i));
        }
        EXPECT_EQ(words, c.words) << c.text;
        EXPECT_EQ(positions, c.positions) << c.text;
        // Index 0 and one past Count() both give a null QString instead of failing, which the test
        // checks for every case, including the empty text.
        EXPECT_EQ(word.Words(0), QString()) << c.text;
        EXPECT_EQ(word.Words(word.Count() + 1), QString()) << c.text;
    }
}

// Setting new separators on a TWord that already holds text splits that text again, with no second
// SetText.
TEST(Word, ChangingTheSeparatorsSplitsAgain) {
    TWord word;
    EXPECT_TRUE(word.SkipBlanks());
    word.SetText(QStringLiteral("a b,c"));
    // With a space as separator "a b,c" gives "a" and "b,c". With a comma it gives "a b" and "c".
    // Skipping blanks does not remove the space inside "a b".
    EXPECT_EQ(word.Count(), 2); // space alone by default
    word.SetSeparators(TWord::SeparatorSet(u","));
    ASSERT_EQ(word.Count(), 2);
    EXPECT_EQ(word.Words(1), QStringLiteral("a b"));
    EXPECT_EQ(word.Words(2), QStringLiteral("c"));
}

// The expected output has every line end turned into CR LF, with one added at the end. Lower-case
// " as [...]" aliases are removed, and on lines between the first and the last each
// comma-separated item after its table prefix is put in brackets. A one-line query keeps its
// columns unbracketed.
TEST(PrepareViewQuery, RemovesAliasesAndBracketsTheSelectList) {
    const struct {
        const char* sql;
        const char* prepared;
        // One entry per alias: caption|table|column.
        QStringList infos;
        // With a list, a qualified column left without alias fails.
        bool listFails = false;
    } cases[] = {
        {"SELECT\nT.A as [Alpha],T.B as [Beta]\nFROM T",
         "SELECT\r\nT.[A],T.[B]\r\nFROM T\r\n",
         {"Alpha|T|A", "Beta|T|B"}},
        {"SELECT\r\nCUSTOMER.ID as [ID], CUSTOMER.NAME as [Client], Count(ORDERS.ID) as "
         "[Orders]\r\nFROM CUSTOMER\r\n",
         "SELECT\r\nCUSTOMER.[ID],CUSTOMER.[NAME],Count(ORDERS.ID)\r\nFROM CUSTOMER\r\n",
         {"ID|CUSTOMER|ID", "Client|CUSTOMER|NAME", "Orders||"}},
        // Lines may end with CR alone; an empty line stays.
        {"SELECT\rT.A as [A]\r\rFROM T", "SELECT\r\nT.[A]\r\n\r\nFROM T\r\n", {"A|T|A"}},
        // Upper-case AS, or no space before the bracket, is no alias.
        {"SELECT\nT.A AS [Alpha]\nFROM T", "SELECT\r\nT.[A AS [Alpha]]\r\nFROM T\r\n", {}, true},
        {"SELECT\nT.A as[Alpha]\nFROM T", "SELECT\r\nT.[A as[Alpha]]\r\nFROM T\r\n", {}, true},
        // One-line SQL: the alias goes, the columns stay as written.
        {"SELECT T.A as [Alpha] FROM T", "SELECT T.A  FROM T\r\n", {"Alpha||"}},
        // A column without table prefix gives nothing; pairing is by position
        // among the qualified columns.
        {"SELECT\nNAME as [Nom]\nFROM T", "SELECT\r\n[NAME]\r\nFROM T\r\n", {"Nom||"}},
        {"SELECT\nNAME as [Nom], T.B as [Bé]\nFROM T",
         "SELECT\r\n[NAME],T.[B]\r\nFROM T\r\n",
         {"Nom|T|B", "Bé||"}},
        // A comma inside parentheses splits the expression.
        {"SELECT\n Format(T.D, 'yyyy') as [Year]\nFROM T",
         "SELECT\r\nFormat(T.D,['yyyy')]\r\nFROM T\r\n",
         {"Year||"}},
        {"SELECT\n*\nFROM T", "SELECT\r\n[*]\r\nFROM T\r\n", {}},
        {"", "", {}},
        // Aliases are removed anywhere in the text.
        {"SELECT\nT.A as [A]\nFROM (SELECT X as [A] FROM U) as [T]",
         "SELECT\r\nT.[A]\r\nFROM (SELECT X  FROM U) \r\n",
         {"A|T|A", "A||", "T||"}},
        // What remains around a removed alias never makes another.
        {"SELECT\nT.A aas [B]s [C]\nFROM T",
         "SELECT\r\nT.[A as [C]]\r\nFROM T\r\n",
         {"B|T|A as [C]"}},
        // An alias never closed ends the removal.
        {"SELECT\nT.A as [X], B as [Y\nFROM T",
         "SELECT\r\nT.[A],[B as [Y]\r\nFROM T\r\n",
         {"X|T|A"}},
    };
    for (const auto& c : cases) {
        // The list starts with a stale entry; no expectation contains it, so PrepareViewQuery must
        // replace the list rather than append to it.
        QList<TFieldInfo> infos{{QStringLiteral("old"), QStringLiteral("old"), QString()}};
        const QString sql = QString::fromUtf8(c.sql);
        // Without a list, preparation never throws, even for the cases that fail once a list is
        // passed.
        EXPECT_EQ(PrepareViewQuery(sql), QString::fromUtf8(c.prepared)) << c.sql;
        // These cases leave a qualified column without an alias, so passing a list raises
        // ERuntimeError and the info comparison is skipped.
        if (c.listFails) {
            EXPECT_THROW(PrepareViewQuery(sql, &infos), ERuntimeError) << c.sql;
            continue;
        }
        EXPECT_EQ(PrepareViewQuery(sql, &infos), QString::fromUtf8(c.prepared)) << c.sql;
        QStringList got;
        // Each info is flattened to caption|table|column so a whole case compares as one string
        // list.
        for (const TFieldInfo& info : infos)
            got.append(info.Caption + u'|' + info.TableName + u'|' + info.FieldName);
        EXPECT_EQ(got, c.infos) << c.sql;
    }
}

// T.A has an alias, but the qualified T.B after it has none. Only the call with a list checks the
// pairing, so only that call fails.
TEST(PrepareViewQuery, MoreQualifiedColumnsThanAliasesFailOnlyWithAList) {
    const QString sql = QStringLiteral("SELECT\nT.A as [Alpha], T.B,,T.C\nFROM T");
    // The empty item between the two commas becomes "[]", and T.C keeps its prefix and is
    // bracketed like the others.
    EXPECT_EQ(PrepareViewQuery(sql),
              QStringLiteral("SELECT\r\nT.[A],T.[B],[],T.[C]\r\nFROM T\r\n"));
    QList<TFieldInfo> infos;
    try {
        PrepareViewQuery(sql, &infos);
        FAIL() << "no error";
    } catch (const ERuntimeError& e) {
        // The message names the unaliased column and opens with the same French text the
        // broken-view test looks for in the error dialog.
        EXPECT_TRUE(e.message().contains(QStringLiteral("T.B"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("La liste de sélection")));
    }
}

// --- The view content on databases -----------------------------------------------------

class FakeShell : public IShell {
public:
    QObject* OpenObject(int, int, const QString&) override { return nullptr; }
    QObject* OpenObjectById(int, int) override { return nullptr; }
    // Each request is logged as "table:key" so tests can check which record was asked for. The
    // shared form object is returned only while formExists is true.
    QObject* OpenFormByTable(const QString& table, int recordKey) override {
        opened.append(table + u':' + QString::number(recordKey));
        return formExists ? &form : nullptr;
    }
    // Panels are logged as "panel=text", so the view window's position report reads, for example,
    // "1=3/4".
    void SetStatusPanel(int panel, const QString& text) override {
        panels.append(QString::number(panel) + u'=' + text);
    }
    QStringList* GlobalVars() override { return &vars; }

    // Cleared by one test to make the shell answer null, the case where no form exists for a
    // table.
    bool formExists = true;
    QObject form;
    QStringList opened;
    QStringList panels;
    QStringList vars;
};

// The stored views each cover one case. 1 orders by QTY descending. 2 names a column that does not
// exist. 3 has no ID. 4 hides ID inside a subquery renamed NUM. 5 leaves a qualified column
// unaliased. 6 has no SQL. 7 is a TOP 3 with caption ID on CLIENT. 8 is a crosstab. 9 is one line
// with no prefixes. 10 uses table alias O. The T_APPLICATION row gives column styles for view 10
// only.
const QByteArray kViews =
    "INSERT INTO T_VIEW (PK_VIEW, CAPTION, QUERY_SQL) VALUES"
    " (1, 'Commandes', 'SELECT' || char(13,10) ||"
    "  'ORDERS.ID as [ID], ORDERS.CLIENT as [Client], ORDERS.QTY as [Quantité], "
    "ORDERS.PAID as [Payé]' || char(13,10) || 'FROM ORDERS' || char(13,10) ||"
    "  'ORDER BY ORDERS.QTY DESC'),"
    " (2, 'Cassée', 'SELECT' || char(10) || 'ORDERS.NOPE as [X]' || char(10) || 'FROM ORDERS'),"
    " (3, 'Sans ID', 'SELECT' || char(10) || 'ORDERS.CLIENT as [Client]' || char(10) || 'FROM "
    "ORDERS'),"
    " (4, 'ID perdu', 'SELECT ID AS NUM FROM (SELECT' || char(10) || 'ORDERS.ID as [ID]' || "
    "char(10) || 'FROM ORDERS)'),"
    " (5, 'Alias manquant', 'SELECT' || char(10) || 'ORDERS.ID as [ID], ORDERS.CLIENT' || "
    "char(10) || 'FROM ORDERS'),"
    " (6, 'Vide', NULL),"
    " (7, 'Top', 'SELECT TOP 3' || char(10) || 'ORDERS.ID as [Num], ORDERS.CLIENT as [ID]' ||"
    "  char(10) || 'FROM ORDERS' || char(10) || 'ORDER BY ORDERS.QTY DESC;'),"
    " (8, 'Croisé', 'TRANSFORM Sum(ORDERS.QTY) SELECT' || char(13,10) ||"
    "  'ORDERS.CLIENT as [Client]' || char(13,10) || 'FROM ORDERS' || char(13,10) ||"
    "  'GROUP BY ORDERS.CLIENT' || char(13,10) ||"
    "  'PIVOT IIf(ORDERS.QTY > 5, \"gros\", \"petit\")'),"
    " (9, 'Montants', 'SELECT WHEN_D, PRICE, RATE, QTY, OK, NAME FROM AMOUNTS'),"
    " (10, 'Alias', 'SELECT' || char(13,10) ||"
    "  'O.ID as [ID], O.CLIENT as [Client], O.QTY as [Quantité], O.PAID as [Payé]' ||"
    "  char(13,10) || 'FROM ORDERS O' || char(13,10) || 'ORDER BY O.QTY');"
    "INSERT INTO T_APPLICATION (PAPPLICATION, PNAME, PVALUE) VALUES"
    " (2, 'ViewColumnStyles10', 'quantité=LevelBar 0 20 #FF0000; CLIENT=Color; Client=Etoiles;"
    " Payé=None');";

// CLIENT uses NOCASE, so O'Brien and o'brien compare equal in filters and groupings. PAID stores
// -1 for true. AMOUNTS holds one column of each type the display-format test reads.
const QByteArray kData =
    "CREATE TABLE ORDERS (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
    " CLIENT varchar(255) COLLATE NOCASE, QTY integer, PAID Bit);"
    "INSERT INTO ORDERS (ID, CLIENT, QTY, PAID) VALUES"
    " (1, 'O''Brien', 5, -1), (2, 'Dupont', 12, 0), (3, 'o''brien', 7, 0), (4, 'Martin', 1, -1);"
    "CREATE TABLE AMOUNTS (WHEN_D DATETIME, PRICE CURRENCY, RATE DOUBLE, QTY INTEGER, OK BIT,"
    " NAME varchar(20));"
    "INSERT INTO AMOUNTS VALUES ('2025-12-09 14:30:00', 1234.5, 2.5, 7, -1, 'Lyon'),"
    " ('2025-12-10', -3, 0.25, 12, 0, '10');";

class ViewTest : public ::testing::Test {
protected:
    // The resource connection is set read-only before it opens. The data database is written by
    // the tests between reads.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString resPath = dir.filePath(QStringLiteral("Stock.res"));
        const QString dataPath = dir.filePath(QStringLiteral("Stock.db"));
        orv::test::CreateResourceDatabase(resPath, kViews);
        orv::test::RunSqlScript(dataPath, kData);
        resources.SetReadOnly(true);
        resources.SetDataSource(resPath);
        resources.Open();
        data.SetDataSource(dataPath);
        data.Open();
        // The previous dialog service is kept so TearDown can restore it; the shell is simply
        // cleared.
        previousDialogs = SetDialogService(&dialogs);
        SetShell(&shell);
    }
    // Both globals are reset before the fixture's members are destroyed, so no view can reach a
    // dead shell or dialog service.
    void TearDown() override {
        SetShell(nullptr);
        SetDialogService(previousDialogs);
    }

    // A content of the view on a plain parent, shown and activated.
    std::unique_ptr<QWidget> ShowContent(int viewId, TfrmIView** content) {
        // The content is created as a child of the host, so the returned pointer owns both, and
        // the test only keeps a raw pointer to the content.
        auto host = std::make_unique<QWidget>();
        host->resize(500, 300);
        *content = new TfrmIView(resources, data, viewId, host.get());
        host->show();
        // Processing events lets the show and activation handlers run, so the content has read its
        // rows when this returns.
        QApplication::processEvents();
        return host;
    }

    // Reads the ID value of every row through the model, in display order, so tests can compare
    // orders and filters as plain lists of keys.
    static QList<qint64> Ids(TfrmIView* view) {
        QList<qint64> ids;
        for (int row = 0; row < view->qryExecView->rowCount(); ++row)
            ids.append(TQuery::ToInteger(view->qryExecView->Value(row, QStringLiteral("ID"))));
        return ids;
    }

    // Sends a synthetic double-click straight to the grid's viewport. The tests expect the record
    // of the row chosen with selectRow, not of whatever row lies under the point.
    static void DoubleClick(TfrmIView* view) {
        QWidget* viewport = view->dbgItems->viewport();
        // A point 5 pixels in from the left and 5 pixels above the bottom edge of the viewport.
        const QPointF at(5, viewport->height() - 5);
        QMouseEvent click(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &click);
    }

    QTemporaryDir dir;
    // The view window's session; the contents use its two connections.
    TApplicationSession session{TStartupOptions{}};
    // Both references point into the session, so a view window built from the session and a
    // content built from these connections share the same two databases.
    TConnection& resources = session.ADOConnection;
    TConnection& data = session.ADOConnectionData;
    TScriptedDialogService dialogs;
    IDialogService* previousDialogs = nullptr;
    FakeShell shell;
};

// The window is given only the session and view id 1. It builds its own content, sizes itself and
// reports the current position as panel 1 of the shell.
TEST_F(ViewTest, ViewWindowReadsRowsCaptionsColumnsAndShowsThePosition) {
    QMainWindow main;
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    main.resize(900, 600);
    main.show();
    auto* window = new TfrmView(session, 1);
    EXPECT_EQ(window->ObjectId(), 1);
    // The window sets this size itself before it is placed in the MDI area.
    EXPECT_EQ(window->size(), QSize(584, 319));
    QMdiSubWindow* frame = area->addSubWindow(window);
    frame->show();
    QApplication::processEvents();

    TfrmIView* view = window->View();
    EXPECT_EQ(view->geometry(), window->rect()); // fills its window
    ASSERT_TRUE(view->Initialized);
    ASSERT_TRUE(view->qryExecView->Active());
    // View 1 orders by QTY descending: 12 is ID 2, 7 is ID 3, 5 is ID 1 and 1 is ID 4.
    EXPECT_EQ(Ids(view), (QList<qint64>{2, 3, 1, 4})); // the view's own order
    EXPECT_EQ(view->IdTableName(), QStringLiteral("ORDERS"));
    QHeaderView* header = view->dbgItems->horizontalHeader();
    QStringList captions;
    for (int i = 0; i < view->qryExecView->columnCount(); ++i)
        captions.append(view->qryExecView->headerData(i, Qt::Horizontal).toString());
    EXPECT_EQ(captions, (QStringList{"ID", "Client", "Quantité", "Payé"}));
    // Column 0 is the ID field, which is hidden while the captioned columns stay visible.
    EXPECT_TRUE(header->isSectionHidden(0));
    EXPECT_FALSE(header->isSectionHidden(1));
    EXPECT_EQ(view->qryExecView->ColumnStyle(3), TViewQuery::TColumnStyle::CheckBox);
    EXPECT_EQ(view->qryExecView->ColumnStyle(1), TViewQuery::TColumnStyle::Default);
    // Row 2 is ID 1, whose PAID is -1, so the Bit column reports Checked.
    EXPECT_EQ(view->qryExecView->index(2, 3).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // Position and count are 1-based: the first of four rows gives "1/4".
    EXPECT_EQ(shell.panels.last(), QStringLiteral("1=1/4"));

    view->ds->setCurrentIndex(view->qryExecView->index(2, 1),
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Selecting row index 2 moves the position to the third row, "3/4".
    EXPECT_EQ(shell.panels.last(), QStringLiteral("1=3/4"));

    // Coming back to the window reads the rows again.
    data.Execute(QStringLiteral("INSERT INTO ORDERS (CLIENT, QTY, PAID) VALUES ('Leroy', 30, 0)"));
    // Activating another subwindow and then this one again triggers the view window's activation,
    // which reads the rows anew.
    auto* other = area->addSubWindow(new QWidget);
    other->show();
    area->setActiveSubWindow(other);
    area->setActiveSubWindow(frame);
    QApplication::processEvents();
    // The row inserted above is now counted, and the position goes back to the first row.
    EXPECT_EQ(view->qryExecView->rowCount(), 5);
    EXPECT_EQ(shell.panels.last(), QStringLiteral("1=1/5"));
    EXPECT_TRUE(dialogs.Records().isEmpty());

    // Closing the frame closes the query and clears the field information.
    frame->close();
    EXPECT_FALSE(view->qryExecView->Active());
    EXPECT_TRUE(view->FieldInfos.isEmpty());
}

// View 9 has no qualified column, so column types come from the engine. The shown text uses French
// formats, while the edit role keeps the raw value.
TEST_F(ViewTest, ValuesAreShownTheFrenchWayWhileTheModelKeepsThem) {
    // A one-line select list: no qualified column, the types come from the engine.
    TfrmIView* view = nullptr;
    const auto host = ShowContent(9, &view);
    view->FormShow();
    view->FormActivate();
    ASSERT_TRUE(view->qryExecView->Active());
    // The formatter separates thousands and the currency sign with a no-break space, not an
    // ordinary space.
    const QString nbsp(QChar(0x00A0));
    const struct {
        int row, column;
        QString text;
        bool right;
    } cases[] = {
        {0, 0, "09/12/2025 14:30", false},
        {1, 0, "10/12/2025", false},
        {0, 1, "1" + nbsp + "234,50" + nbsp + "€", true},
        {1, 1, "-3,00" + nbsp + "€", true},
        {0, 2, "2,5", true},
        {1, 2, "0,25", true},
        {0, 3, "7", true},
        {1, 5, "10", false}, // a text of digits stays a left-aligned text
    };
    TViewQuery* model = view->qryExecView;
    for (const auto& c : cases) {
        const QModelIndex at = model->index(c.row, c.column);
        EXPECT_EQ(at.data().toString(), c.text) << c.row << ',' << c.column;
        EXPECT_EQ((at.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight) != 0, c.right)
            << c.row << ',' << c.column;
    }
    // The edit role still gives the number 1234.5, so only the display text is formatted.
    EXPECT_EQ(model->index(0, 1).data(Qt::EditRole).toDouble(), 1234.5);
    EXPECT_EQ(model->ColumnStyle(4), TViewQuery::TColumnStyle::CheckBox);
    EXPECT_EQ(model->index(0, 4).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model->index(1, 4).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
}

// Column filters and sort are set through the grid. They must still apply after the rows are read
// again on activation.
TEST_F(ViewTest, ColumnFiltersAndSortSurviveActivationAndGoWithTheGrid) {
    TfrmIView* view = nullptr;
    auto host = ShowContent(1, &view);
    view->FormShow();
    view->FormActivate();
    const QString unfiltered = view->qryExecView->SQL();
    // The filter values below apply to column 1, Client.
    view->dbgItems->SetMenuColumn(1);
    view->dbgItems->ToggleFilterValue(QStringLiteral("Dupont"));
    view->dbgItems->ToggleFilterValue(QStringLiteral("Martin"));
    view->dbgItems->ToggleSort(1);
    // Only Dupont (ID 2) and Martin (ID 4) pass, sorted by client name.
    EXPECT_EQ(Ids(view), (QList<qint64>{2, 4}));
    data.Execute(
        QStringLiteral("INSERT INTO ORDERS (ID, CLIENT, QTY, PAID) VALUES (9, 'Martin', 2, 0)"));
    // Activation reads the rows again with the same filter and sort, so the new Martin row (ID 9)
    // joins them.
    view->FormActivate();
    EXPECT_EQ(Ids(view), (QList<qint64>{2, 4, 9}));
    EXPECT_TRUE(view->dbgItems->Column(1).HasFilter());
    EXPECT_TRUE(view->dbgItems->isColumnHidden(0));
    EXPECT_EQ(view->qryExecView->headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("Client"));
    // The query goes back to its unfiltered text with the grid.
    TViewQuery* query = view->qryExecView;
    // The query is detached from its parent so deleting the grid leaves it alive, and its SQL can
    // be checked afterwards.
    query->setParent(nullptr);
    delete view->dbgItems;
    EXPECT_EQ(query->SQL(), unfiltered);
    // With no parent left, the test must delete the query itself.
    delete query;
    EXPECT_TRUE(dialogs.Records().isEmpty());
}

// A 200-character client name would make column 1 far wider. The test expects it capped at 150
// pixels, while a narrow column keeps its own width.
TEST_F(ViewTest, WideColumnsAreNarrowedTo150Pixels) {
    data.Execute(QStringLiteral("UPDATE ORDERS SET CLIENT='") + QString(200, u'W') +
                 QStringLiteral("' WHERE ID=2"));
    TfrmIView* view = nullptr;
    const auto host = ShowContent(1, &view);
    ASSERT_TRUE(view->qryExecView->Active());
    EXPECT_EQ(view->dbgItems->columnWidth(1), 150);
    const int quantity = view->dbgItems->columnWidth(2);
    EXPECT_GT(quantity, 0);
    EXPECT_LT(quantity, 150);
    // A content outside a view window leaves the status bar alone.
    EXPECT_TRUE(shell.panels.isEmpty());
}

TEST_F(ViewTest, FilterOfAHostFormSelectsRowsInTheViewsOrder) {
    TfrmIView* view = nullptr;
    const auto host = ShowContent(1, &view);
    ASSERT_TRUE(view->qryExecView->Active());
    EXPECT_EQ(view->RecordCount(), 4);

    // As a host form does on each record: off, the condition, on.
    const struct {
        const char* filter;
        QList<qint64> ids;
    } cases[] = {
        {"CLIENT='O''Brien'", {3, 1}}, // text compares ignoring case, quote doubled
        {"QTY=12", {2}},
        {"CLIENT='Nobody'", {}},
        {"", {2, 3, 1, 4}}, // an empty condition filters nothing
    };
    for (const auto& c : cases) {
        // Each case turns filtering off, sets the condition, then turns it on, so a condition is
        // never applied halfway.
        view->SetFiltered(false);
        view->SetFilter(QString::fromUtf8(c.filter));
        view->SetFiltered(true);
        EXPECT_EQ(view->Filter(), QString::fromUtf8(c.filter));
        EXPECT_TRUE(view->Filtered());
        EXPECT_EQ(Ids(view), c.ids) << c.filter;
        EXPECT_EQ(view->RecordCount(), c.ids.size()) << c.filter;
    }

    // Setting a condition while filtering is on applies it at once.
    view->SetFilter(QStringLiteral("QTY=12"));
    EXPECT_EQ(Ids(view), QList<qint64>{2});
    // Turning filtering off reads all rows again, so the count goes back to 4 and the view's own
    // order returns.
    view->SetFiltered(false);
    EXPECT_EQ(view->RecordCount(), 4); // read again before counting
    EXPECT_EQ(Ids(view), (QList<qint64>{2, 3, 1, 4}));
    EXPECT_TRUE(dialogs.Records().isEmpty());
}

// View 7 takes the top three by QTY descending, IDs 2, 3 and 1. Its column 0 is field ID captioned
// Num, and column 1 is CLIENT captioned ID.
TEST_F(ViewTest, FilterAppliesToTheRowsTheViewSelects) {
    TfrmIView* view = nullptr;
    const auto host = ShowContent(7, &view);
    ASSERT_TRUE(view->qryExecView->Active());
    EXPECT_EQ(Ids(view), (QList<qint64>{2, 3, 1}));
    // The column of field ID is hidden, not the one captioned ID.
    EXPECT_TRUE(view->dbgItems->isColumnHidden(0));
    EXPECT_FALSE(view->dbgItems->isColumnHidden(1));
    EXPECT_EQ(view->qryExecView->headerData(1, Qt::Horizontal).toString(), QStringLiteral("ID"));

    view->SetFilter(QStringLiteral("CLIENT='O''Brien'"));
    view->SetFiltered(true);
    // Only O'Brien rows among those three remain, 3 (QTY 7) before 1 (QTY 5). ID 4 is never
    // considered.
    EXPECT_EQ(Ids(view), (QList<qint64>{3, 1})); // among the top three, in their order
    EXPECT_EQ(view->RecordCount(), 2);
    EXPECT_EQ(view->qryExecView->headerData(1, Qt::Horizontal).toString(), QStringLiteral("ID"));
    EXPECT_TRUE(view->dbgItems->isColumnHidden(0));
}

// The content is built without a host or activation, so the query stays closed while the filter is
// set.
TEST_F(ViewTest, RecordCountBeforeTheFirstActivationCountsAsFiltered) {
    TfrmIView view(resources, data, 1);
    view.FormShow(); // prepares, reads nothing
    EXPECT_FALSE(view.qryExecView->Active());
    view.SetFilter(QStringLiteral("CLIENT='O''Brien'"));
    view.SetFiltered(true);
    EXPECT_FALSE(view.qryExecView->Active());
    // RecordCount runs the count with the filter even though the query is closed: the two O'Brien
    // rows.
    EXPECT_EQ(view.RecordCount(), 2);
    view.FormActivate();
    EXPECT_EQ(Ids(&view), (QList<qint64>{3, 1}));
}

TEST_F(ViewTest, InvalidFilterRaisesAndLeavesTheRowsAsTheyWere) {
    TfrmIView* view = nullptr;
    const auto host = ShowContent(1, &view);
    view->SetFilter(QStringLiteral("QTY=12"));
    view->SetFiltered(true);

    // An unknown column in the condition raises EDatabaseError while filtering is on. The previous
    // condition and its rows stay.
    EXPECT_THROW(view->SetFilter(QStringLiteral("NOPE=1")), EDatabaseError);
    EXPECT_EQ(view->Filter(), QStringLiteral("QTY=12"));
    EXPECT_EQ(Ids(view), QList<qint64>{2});

    view->SetFiltered(false);
    view->SetFilter(QStringLiteral("CLIENT='x' OR"));
    // Here the bad condition is set while filtering is off, so the error comes when filtering is
    // turned on, and filtering stays off.
    EXPECT_THROW(view->SetFiltered(true), EDatabaseError);
    EXPECT_FALSE(view->Filtered());
    EXPECT_EQ(view->RecordCount(), 4);
}

// A double-click asks the shell for the form of the current row's table and key. When the shell
// returns a form, OnOpenForm receives the content and that form.
TEST_F(ViewTest, DoubleClickOpensTheRowsFormThroughTheMainWindow) {
    TfrmIView* view = nullptr;
    const auto host = ShowContent(1, &view);
    QList<QPair<TfrmIView*, QObject*>> linked;
    view->OnOpenForm = [&](TfrmIView* sender, QObject* form) { linked.append({sender, form}); };

    // Row 2 in view 1's order is ID 1, hence the request "ORDERS:1".
    view->dbgItems->selectRow(2);
    DoubleClick(view);
    EXPECT_EQ(shell.opened, QStringList{"ORDERS:1"});
    ASSERT_EQ(linked.size(), 1);
    EXPECT_EQ(linked[0].first, view);
    EXPECT_EQ(linked[0].second, &shell.form);

    // An empty view opens the form with no record, for the host to start one.
    view->SetFilter(QStringLiteral("QTY=99"));
    // QTY=99 matches no row, so the request carries key 0.
    view->SetFiltered(true);
    DoubleClick(view);
    EXPECT_EQ(shell.opened.last(), QStringLiteral("ORDERS:0"));
    EXPECT_EQ(linked.size(), 2);

    // No form for the table: nothing to link.
    shell.formExists = false;
    // The shell still receives the request but returns null, so OnOpenForm is not called again.
    DoubleClick(view);
    EXPECT_EQ(linked.size(), 2);
    EXPECT_TRUE(dialogs.Records().isEmpty());
}

// View 3 has no ID among its field information, so a double-click does nothing. View 4 has
// ORDERS.ID in its information but the result column is NUM, so looking up ID fails and one error
// dialog is shown.
TEST_F(ViewTest, DoubleClickWithoutAnIdColumn) {
    TfrmIView* view = nullptr;
    const auto host = ShowContent(3, &view);
    ASSERT_TRUE(view->qryExecView->Active());
    DoubleClick(view); // no ID among the column information: nothing
    EXPECT_TRUE(shell.opened.isEmpty());
    EXPECT_TRUE(dialogs.Records().isEmpty());

    TfrmIView* lost = nullptr;
    const auto other = ShowContent(4, &lost);
    ASSERT_TRUE(lost->qryExecView->Active());
    EXPECT_EQ(lost->IdTableName(), QStringLiteral("ORDERS"));
    DoubleClick(lost); // the rows have no ID column
    EXPECT_TRUE(shell.opened.isEmpty());
    EXPECT_EQ(dialogs.Texts(), QStringList{"Le champ 'ID' est introuvable"});
}

// Each case must leave the content initialised, closed and empty. A failing query shows exactly
// one error, and a view with no SQL or no record shows none.
TEST_F(ViewTest, BrokenOrMissingViewShowsOneErrorAndStaysEmpty) {
    const struct {
        int viewId;
        bool error;
        const char* message; // part of the error text
    } cases[] = {
        {2, true, "n'existe pas dans la base de données"},
        {5, true, "La liste de sélection de la vue"},
        {6, false, ""},  // no query text
        {99, false, ""}, // no such view
    };
    for (const auto& c : cases) {
        dialogs.Clear();
        TfrmIView* view = nullptr;
        const auto host = ShowContent(c.viewId, &view);
        EXPECT_TRUE(view->Initialized) << c.viewId;
        EXPECT_FALSE(view->qryExecView->Active()) << c.viewId;
        EXPECT_EQ(view->qryExecView->rowCount(), 0) << c.viewId;
        // Activating again and re-showing the host repeat the same read; the count of dialog
        // records proves the failure is reported only once.
        view->FormActivate(); // the same failure again is not shown again
        host->hide();
        host->show(); // nor on a later show
        QApplication::processEvents();
        EXPECT_EQ(view->qryExecView->rowCount(), 0) << c.viewId;
        ASSERT_EQ(dialogs.Records().size(), c.error ? 1 : 0) << c.viewId;
        if (c.error) {
            EXPECT_EQ(dialogs.Records()[0].Kind, TMsgKind::Error);
            EXPECT_TRUE(dialogs.Records()[0].Text.contains(QString::fromUtf8(c.message)))
                << dialogs.Records()[0].Text.toStdString();
        }
        // With no rows and no open query, a double-click opens nothing.
        DoubleClick(view);
        EXPECT_TRUE(shell.opened.isEmpty());
    }
}

// View 10 refers to ORDERS through alias O. The ID table still resolves to ORDERS, and the Bit
// column behind the alias gets the Boolean display type.
TEST_F(ViewTest, AliasedTableOpensTheFormOfItsTable) {
    TfrmIView* view = nullptr;
    const auto host = ShowContent(10, &view);
    ASSERT_TRUE(view->qryExecView->Active());
    EXPECT_EQ(view->IdTableName(), QStringLiteral("ORDERS"));
    // The Bit column behind the alias is known as such.
    EXPECT_EQ(view->qryExecView->DisplayType(3), TColumnDataType::Boolean);
    // View 10 orders by QTY ascending, so row 0 is Martin with QTY 1, ID 4.
    view->dbgItems->selectRow(0); // Martin, 1
    DoubleClick(view);
    EXPECT_EQ(shell.opened, QStringList{"ORDERS:4"});
    EXPECT_TRUE(dialogs.Records().isEmpty());
}

// The style entry for view 10 reads "quantité=LevelBar 0 20 #FF0000; CLIENT=Color; Client=Etoiles;
// Payé=None". The expected styles show how each part applies.
TEST_F(ViewTest, ApplicationStylesTheColumnsOfAView) {
    TfrmIView* view = nullptr;
    const auto host = ShowContent(10, &view);
    ASSERT_TRUE(view->qryExecView->Active());
    TDBGridEx* grid = view->dbgItems;
    // By caption or column name, ignoring letter case.
    EXPECT_EQ(grid->ColumnStyle(2), TDBColumnStyle::csLevelBar);
    EXPECT_EQ(grid->Column(2).MinValue, 0);
    EXPECT_EQ(grid->Column(2).MaxValue, 20);
    EXPECT_EQ(grid->Column(2).LevelBarColor, QColor(255, 0, 0));
    // An unknown style changes nothing; None clears the check box of a Bit
    // column.
    EXPECT_EQ(grid->ColumnStyle(1), TDBColumnStyle::csColor);
    // Column 1 matches both CLIENT=Color and Client=Etoiles. It stays Color, so the unknown second
    // style leaves it alone.
    EXPECT_EQ(grid->ColumnStyle(3), TDBColumnStyle::csNone);
    // Without styles of the application, a Bit column is a check box.
    TfrmIView* plain = nullptr;
    const auto other = ShowContent(1, &plain);
    EXPECT_EQ(plain->dbgItems->ColumnStyle(3), TDBColumnStyle::csCheckBox);
}

// With view id 0 no field information is loaded and the table name is empty.
TEST_F(ViewTest, IdTableNameIsTheTableOfTheFirstExactIdField) {
    TfrmIView view(resources, data, 0);
    EXPECT_EQ(view.IdTableName(), QString());
    // Going by the expected result, the entries are table, field and caption. The first two are
    // skipped (field NAME, and id in lower case), so the third gives O, and the fourth ID entry is
    // never reached.
    view.FieldInfos = {{"C", "NAME", "ID"}, {"C", "id", "x"}, {"O", "ID", "y"}, {"C", "ID", "z"}};
    EXPECT_EQ(view.IdTableName(), QStringLiteral("O"));
}

} // namespace

// TViewQuery.Open refuses each statement that would drop or delete, including a delete after a
// select, and stays closed.
TEST(ViewQuery, AStoredQueryThatWouldChangeDataIsRefusedAndChangesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.db"));
    orv::test::RunSqlScript(path, "CREATE TABLE CLIENTS (ID INTEGER PRIMARY KEY, NAME TEXT);"
                                  "INSERT INTO CLIENTS (NAME) VALUES ('Dupont');");
    TConnection data;
    data.SetDataSource(path);
    data.Open();
    TViewQuery query(data);
    // The third statement opens with a SELECT, so the refusal also covers a later statement in the
    // same text.
    for (const char* sql : {"DROP TABLE CLIENTS", "DELETE FROM CLIENTS",
                            "SELECT * FROM CLIENTS; DELETE FROM CLIENTS"}) {
        query.SetSQL(QString::fromUtf8(sql));
        EXPECT_THROW(query.Open(), EDatabaseError) << sql;
        EXPECT_FALSE(query.Active());
    }
    // The Dupont row is still there after the refused statements. The expected count of one means
    // this comparison ignores letter case.
    query.SetSQL(QStringLiteral("SELECT NAME FROM CLIENTS WHERE NAME = 'DUPONT'"));
    query.Open();
    EXPECT_EQ(query.RecordCount(), 1);
}

// View 8 is a crosstab. Its columns are Client plus one per pivot value, so their number follows
// the data at each read.
TEST_F(ViewTest, CrosstabViewShowsOneColumnPerPivotValue) {
    TfrmIView* view = nullptr;
    const auto host = ShowContent(8, &view);
    ASSERT_TRUE(view->qryExecView->Active());
    EXPECT_TRUE(dialogs.Records().isEmpty());
    QStringList captions;
    for (int i = 0; i < view->qryExecView->columnCount(); ++i)
        captions.append(view->qryExecView->headerData(i, Qt::Horizontal).toString());
    EXPECT_EQ(captions, (QStringList{"Client", "gros", "petit"}));
    QStringList rows;
    for (int row = 0; row < view->qryExecView->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < 3; ++column)
            cells.append(view->qryExecView->index(row, column).data().toString());
        rows.append(cells.join(u'|'));
    }
    // NOCASE groups O'Brien and o'brien together, giving QTY 7 under gros and 5 under petit.
    // Dupont has only a gros value and Martin only a petit one.
    EXPECT_EQ(rows, (QStringList{"Dupont|12|", "Martin||1", "O'Brien|7|5"}));
    for (int column = 0; column < 3; ++column)
        EXPECT_FALSE(view->dbgItems->horizontalHeader()->isSectionHidden(column));
    // The columns follow the data at the next activation.
    data.Execute(QStringLiteral("DELETE FROM ORDERS WHERE QTY <= 5"));
    // Deleting QTY 5 and 1 leaves only gros values, so the next activation drops the petit column.
    view->FormActivate();
    EXPECT_EQ(view->qryExecView->columnCount(), 2);
    EXPECT_EQ(view->qryExecView->headerData(1, Qt::Horizontal).toString(), u"gros");
    EXPECT_EQ(view->qryExecView->rowCount(), 2);
}

// The model keeps a window of rows: any row read in any order gives its own
// values, whether the window moves down (the statement steps on) or back up (the
// statement runs again from that row), and never more than a window is held.
TEST(ViewQuery, RowsReadInAnyOrderComeFromAWindowAndKeepTheirValues) {
    // 5000 rows read in ID DESC order: row r holds ID 5000 - r and name "nom" followed by that ID.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.db"));
    orv::test::RunSqlScript(
        path, "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME TEXT, PAID Bit);"
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)"
              " INSERT INTO T SELECT i, 'nom ' || i, i % 2 FROM n;");
    TConnection data;
    data.SetDataSource(path);
    data.Open();
    TViewQuery query(data);
    query.SetSQL(QStringLiteral("SELECT ID, NAME, PAID FROM T ORDER BY ID DESC"));
    query.Open();
    ASSERT_EQ(query.rowCount(), 5000);
    EXPECT_EQ(query.headerData(1, Qt::Horizontal).toString(), QStringLiteral("NAME"));
    // Rows jump forward, back, across the middle and to both ends, so the window moves both ways
    // and is rebuilt more than once.
    for (const int row : {0, 1, 4999, 2500, 2499, 2501, 10, 4000, 3999, 3000, 0, 4999}) {
        EXPECT_EQ(query.index(row, 0).data().toLongLong(), 5000 - row) << row;
        EXPECT_EQ(query.Value(row, QStringLiteral("name")).toString(),
                  QStringLiteral("nom %1").arg(5000 - row))
            << row;
        // Whatever the jump, the model never holds more rows than one window.
        EXPECT_LE(query.RowsHeld(), TViewQuery::kWindowRows) << row;
    }
    // Rows outside 0 to rowCount-1 give an invalid value rather than failing.
    EXPECT_FALSE(query.index(5000, 0).data().isValid());
    EXPECT_FALSE(query.Value(-1, QStringLiteral("ID")).isValid());

    // A write between reads is seen once the query opens again; the window
    // read before it stays as it was until then.
    data.Execute(QStringLiteral("DELETE FROM T WHERE ID > 10"));
    // The deletion is seen only once Open runs again, leaving IDs 10 down to 1.
    query.Open();
    EXPECT_EQ(query.rowCount(), 10);
    EXPECT_EQ(query.index(9, 0).data().toLongLong(), 1);

    // Closing the connection lets the statement go; the query is closed.
    data.Close();
    // Closing the connection also closes the query and empties the model.
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(query.rowCount(), 0);
}

// A view with its own ORDER BY: counted without sorting, its rows in its order
// on both ways of reading further rows (a statement quick to start runs again
// from a row; one slow to start keeps its first rows and steps on), and back
// at the top. A TOP with an order keeps the rows that order chooses.
TEST(ViewQuery, AViewsOwnOrderHoldsOnEveryRowAndATopKeepsItsRows) {
    // 7919 shares no factor with 5000, so (i * 7919) % 5000 runs over each of 0 to 4999 once. The
    // names N00000 to N04999 are therefore distinct and out of step with ID.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.db"));
    orv::test::RunSqlScript(
        path, "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME TEXT);"
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4999)"
              " INSERT INTO T SELECT i, printf('N%05d', (i * 7919) % 5000) FROM n;");
    TConnection data;
    data.SetDataSource(path);
    data.Open();
    // 0 and a huge slow-start threshold select the two ways of reading further rows described
    // above the test. Every expectation must hold for both.
    for (const qint64 slowStartMs : {qint64(0), qint64(1000000)}) {
        TViewQuery query(data);
        query.SetSlowStartMs(slowStartMs);
        query.SetSQL(QStringLiteral("SELECT ID, NAME FROM T ORDER BY NAME DESC;"));
        query.Open();
        ASSERT_EQ(query.rowCount(), 5000) << slowStartMs;
        EXPECT_EQ(query.RecordCount(), 5000);
        // Sorted by NAME descending, row r holds N followed by 4999 - r in five digits, for
        // example row 999 holds N04000.
        for (const int row : {0, 999, 1000, 4999, 2500, 10, 3000, 1200, 0, 4000})
            EXPECT_EQ(query.Value(row, QStringLiteral("NAME")).toString(),
                      QStringLiteral("N%1").arg(4999 - row, 5, 10, QChar(u'0')))
                << slowStartMs << '/' << row;
        // The find bar's search walks the rows in the same order, from a row
        // on, with the user's order too.
        const auto name = [](const char* wanted) {
            return [wanted](const QString& text) { return text == QLatin1String(wanted); };
        };
        // FindRow starts at the given row, tests column 1 with the predicate and returns the row
        // index. N00000 is last, at 4999.
        EXPECT_EQ(query.FindRow(0, {1}, name("N00000")), 4999) << slowStartMs;
        // N04995 sits at row 4, before the start row 10, so the search wraps past the end back to
        // the top.
        EXPECT_EQ(query.FindRow(10, {1}, name("N04995")), 4) << slowStartMs; // wraps round
        // The user's order replaces the view's own. false sorts ascending, so N04999 moves to the
        // last row.
        query.SetOrder(1, false);
        query.Open();
        EXPECT_EQ(query.FindRow(0, {1}, name("N04999")), 4999) << slowStartMs;
        EXPECT_EQ(query.FindRow(0, {1}, name("nothing")), -1) << slowStartMs;
        // Order -1 clears the user's order, so the filtered rows below come back in the view's
        // descending order.
        query.SetOrder(-1, false);
        // The filter applies over the ordered rows.
        query.SetFilter(QStringLiteral("NAME < 'N00100'"));
        // NAME below N00100 keeps N00000 to N00099, and descending order puts N00099 first.
        query.SetFiltered(true);
        query.Open();
        ASSERT_EQ(query.rowCount(), 100);
        EXPECT_EQ(query.Value(0, QStringLiteral("NAME")).toString(), u"N00099");
    }
    const struct {
        const char* sql;
        int rows;
        const char* first;
    } tops[] = {
        {"SELECT TOP 3 ID, NAME FROM T ORDER BY NAME", 3, "N00000"},
        {"SELECT * FROM (SELECT TOP 2 NAME FROM T ORDER BY NAME DESC) ORDER BY NAME", 2, "N04998"},
        {"SELECT NAME FROM T WHERE ID < 3 UNION SELECT 'x' FROM T ORDER BY 1 DESC", 4, "x"},
    };
    // RecordCount runs before Open, so the count itself must respect TOP, the inner order and
    // UNION. In the third query UNION merges the repeated 'x' into one row, giving three names
    // plus x, and x sorts before every N name.
    for (const auto& c : tops) {
        TViewQuery query(data);
        query.SetSQL(QString::fromUtf8(c.sql));
        EXPECT_EQ(query.RecordCount(), c.rows) << c.sql;
        query.Open();
        EXPECT_EQ(query.rowCount(), c.rows) << c.sql;
        EXPECT_EQ(query.Value(0, QStringLiteral("NAME")).toString(), QString::fromUtf8(c.first))
            << c.sql;
    }
}

// A user order descending by NAME must hold at rows beyond the first window too: row r holds n
// followed by 4999 - r.
TEST(ViewQuery, AnOrderOfTheUserHoldsBeyondTheFirstWindow) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.db"));
    orv::test::RunSqlScript(
        path, "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME TEXT);"
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4999)"
              " INSERT INTO T SELECT i, printf('n%05d', (i * 7919) % 5000) FROM n;");
    TConnection data;
    data.SetDataSource(path);
    data.Open();
    TViewQuery query(data);
    query.SetSQL(QStringLiteral("SELECT ID, NAME FROM T"));
    query.SetOrder(1, true);
    query.Open();
    ASSERT_EQ(query.rowCount(), 5000);
    for (const int row : {0, 999, 1000, 4999, 2500, 10, 3000})
        EXPECT_EQ(query.Value(row, QStringLiteral("NAME")).toString(),
                  QStringLiteral("n%1").arg(4999 - row, 5, 10, QChar(u'0')))
            << row;
}
