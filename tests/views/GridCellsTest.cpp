/*
 * Tests the grid's cell rules and its editing. Free functions compute a level bar's fill, a colour
 * from a number or text, a column style from text, a text folded for search and the table behind
 * an SQL alias; each is checked against a table of cases. One fixture puts a TDBGridEx over a
 * QStandardItemModel with a text, a check box and a date column and drives it with keys and
 * clicks. Another opens a TViewQuery over a temporary SQLite file and checks row heights, find,
 * the title marks and palette colours. Both fixtures swap in a scripted dialog service and put the
 * previous one back, so a test can assert that no box was shown.
 */
#include "TestSupport.h"
#include "UControlField.h"
#include "UDBGridEx.h"
#include "UDatabase.h"
#include "UDialogs.h"
#include "UGridDelegate.h"
#include "UGridFindBar.h"
#include "UGridTitles.h"
#include "UIView.h"
#include "UViewQuery.h"

#include <QApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// --- Pure rules of the cells ---------------------------------------------------------

TEST(GridCells, LevelBarFillStaysWithinItsBounds) {
    // Each case maps a value and a range to the pixels filled in a 100-pixel area. The fill is the
    // value's share of max minus min, clamped, so 3 in 0..5 gives 60 and 0 in -50..50 gives 50. A
    // range whose max is not above its min draws nothing.
    const struct {
        qint64 value;
        int min, max;
        int fill; // of a 100-pixel area; -1 no bar
    } cases[] = {
        {50, 0, 100, 50}, {150, 0, 100, 100}, {-5, 0, 100, 0},   {100, 0, 100, 100},
        {3, 0, 5, 60},    {0, -50, 50, 50},   {-80, -50, 50, 0}, {15, 10, 20, 50},
        {50, 0, 0, -1},   {50, 10, 10, -1},   {50, 20, 10, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LevelBarFill(100, c.value, c.min, c.max), c.fill)
            << c.value << " in " << c.min << ".." << c.max;
}

// The number is read with red in its lowest byte, so 255 is red, 0xFF0000 is blue and 32768
// (0x008000) is green at 128. A text with # is read as red, green, blue. Negatives, numbers above
// 24 bits, colour names and null give an invalid colour.
TEST(GridCells, ColourNumbersAreBlueGreenRed) {
    const struct {
        QVariant value;
        QColor color; // invalid: no fill
    } cases[] = {
        {255, QColor(255, 0, 0)},
        {0xFF0000, QColor(0, 0, 255)},
        {QStringLiteral("32768"), QColor(0, 128, 0)},
        {0, QColor(0, 0, 0)},
        {QStringLiteral("#2E7D32"), QColor(0x2E, 0x7D, 0x32)},
        {-2147483643, QColor()}, // a system colour
        {0x1000000, QColor()},
        {QStringLiteral("rouge"), QColor()},
        {QVariant(), QColor()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorOfValue(c.value), c.color) << c.value.toString().toStdString();
}

// Style names match without regard to case or surrounding spaces. A level bar may take a minimum
// and a maximum and then a colour; it defaults to 0..100 with no colour. Text that fails to read
// leaves every field of the fresh column at its default, as the false rows show.
TEST(GridCells, ColumnStylesReadFromText) {
    const struct {
        const char* text;
        bool read;
        TDBColumnStyle style;
        int min, max;
        QColor color;
    } cases[] = {
        {"CheckBox", true, TDBColumnStyle::csCheckBox, 0, 100, QColor()},
        {" levelbar ", true, TDBColumnStyle::csLevelBar, 0, 100, QColor()},
        {"LevelBar 1 5", true, TDBColumnStyle::csLevelBar, 1, 5, QColor()},
        {"LevelBar 0 10 #ff0000", true, TDBColumnStyle::csLevelBar, 0, 10, QColor(255, 0, 0)},
        {"Color", true, TDBColumnStyle::csColor, 0, 100, QColor()},
        {"Image", true, TDBColumnStyle::csImage, 0, 100, QColor()},
        {"DatePopup", true, TDBColumnStyle::csDatePopup, 0, 100, QColor()},
        // Unreadable: the column keeps its settings.
        {"LevelBar 5", false, TDBColumnStyle::csNone, 0, 100, QColor()},
        {"LevelBar a b", false, TDBColumnStyle::csNone, 0, 100, QColor()},
        {"LevelBar 0 5 vertpomme", false, TDBColumnStyle::csNone, 0, 100, QColor()},
        {"Image 3", false, TDBColumnStyle::csNone, 0, 100, QColor()},
        {"Etoiles", false, TDBColumnStyle::csNone, 0, 100, QColor()},
        {"", false, TDBColumnStyle::csNone, 0, 100, QColor()},
    };
    // A new column is made for each case, so one case's settings cannot carry into the next.
    for (const auto& c : cases) {
        TDBColumnEx column;
        EXPECT_EQ(ParseColumnStyle(QString::fromUtf8(c.text), column), c.read) << c.text;
        EXPECT_EQ(column.Style, c.style) << c.text;
        EXPECT_EQ(column.MinValue, c.min) << c.text;
        EXPECT_EQ(column.MaxValue, c.max) << c.text;
        EXPECT_EQ(column.LevelBarColor, c.color) << c.text;
    }
}

// Folding lowers the case, drops accents, spells out ligatures (œ to oe, ß to ss) and turns a
// no-break space into a plain one, so typed text matches what the cells show.
TEST(GridCells, SearchTextIgnoresCaseAndAccents) {
    const struct {
        const char* text;
        const char* folded;
    } cases[] = {
        {"Éléonore", "eleonore"}, {"ZOÉ", "zoe"},
        {"Cœur", "coeur"},        {"Ça", "ca"},
        {"Straße", "strasse"},    {"1\u00A0234,50 €", "1 234,50 €"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FoldedForSearch(QString::fromUtf8(c.text)), QString::fromUtf8(c.folded))
            << c.text;
}

// An alias matches without regard to case or brackets, with or without AS, across comma lists and
// parenthesised joins. An alias defined only inside a subquery, a name that is no alias and an
// empty statement all give the name back unchanged.
TEST(GridCells, TableAliasesNameTheirTables) {
    const struct {
        const char* sql;
        const char* name;
        const char* table;
    } cases[] = {
        {"SELECT\r\nC.ID as [ID], C.NAME as [Nom]\r\nFROM CLIENTS C\r\nORDER BY C.NAME", "C",
         "CLIENTS"},
        {"SELECT C.ID FROM CLIENTS AS C WHERE C.ID > 2", "c", "CLIENTS"},
        {"SELECT O.ID FROM [CLIENTS] C, ORDERS O WHERE O.CLIENT = C.ID", "O", "ORDERS"},
        {"SELECT O.ID FROM [CLIENTS] C, ORDERS O WHERE O.CLIENT = C.ID", "[C]", "CLIENTS"},
        {"SELECT O.ID FROM (CLIENTS AS C INNER JOIN ORDERS AS O ON C.ID = O.CLIENT) "
         "LEFT JOIN CITIES T ON T.ID = C.CITY",
         "T", "CITIES"},
        {"SELECT O.ID FROM (CLIENTS AS C INNER JOIN ORDERS AS O ON C.ID = O.CLIENT)", "O",
         "ORDERS"},
        // Names that are no alias stay as they are.
        {"SELECT CLIENTS.ID FROM CLIENTS", "CLIENTS", "CLIENTS"},
        {"SELECT X.ID FROM CLIENTS C", "X", "X"},
        {"SELECT S.ID FROM (SELECT ID FROM CLIENTS C) S", "S", "S"},
        {"SELECT S.ID FROM (SELECT ID FROM CLIENTS C) S", "C", "C"},
        {"", "C", "C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TableOfAlias(QString::fromUtf8(c.sql), QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.table))
            << c.sql << " / " << c.name;
}

// --- Editing cells through the grid ---------------------------------------------------

// A grid over an editable model: a text, a check box and a date column.
class GridEditing : public ::testing::Test {
protected:
    // Column 1 starts at -1 in row 0 and at 0 elsewhere, the values the tests treat as ticked and
    // unticked. The date column starts null, so a typed date shows where it landed.
    void SetUp() override {
        model.setColumnCount(3);
        for (int row = 0; row < 3; ++row)
            model.appendRow({new QStandardItem(QStringLiteral("ligne %1").arg(row)),
                             new QStandardItem(), new QStandardItem()});
        for (int row = 0; row < 3; ++row) {
            model.setData(model.index(row, 1), row == 0 ? -1 : 0, Qt::EditRole);
            model.setData(model.index(row, 2), QVariant(), Qt::EditRole);
        }
        // The grid is a child of host, which owns it; showing the host shows the grid.
        grid = new TDBGridEx(&host);
        grid->setModel(&model);
        grid->SetColumnStyle(1, TDBColumnStyle::csCheckBox);
        grid->SetColumnStyle(2, TDBColumnStyle::csDatePopup);
        host.resize(500, 300);
        grid->resize(500, 300);
        host.show();
        // Lets the show and layout events run, so visualRect gives real positions for the clicks.
        QApplication::processEvents();
        // The previous service is kept so that TearDown puts it back and later tests do not keep
        // this fixture's scripted one.
        previousDialogs = SetDialogService(&dialogs);
    }
    void TearDown() override { SetDialogService(previousDialogs); }

    QVariant Cell(int row, int column) const { return model.index(row, column).data(Qt::EditRole); }
    // Clicks the centre of the cell's rectangle on the viewport, where the grid receives mouse
    // events.
    void Click(int row, int column) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                          grid->visualRect(model.index(row, column)).center());
    }

    QWidget host;
    QStandardItemModel model;
    TDBGridEx* grid = nullptr;
    TScriptedDialogService dialogs;
    IDialogService* previousDialogs = nullptr;
};

// Each case first restores the editable state and then applies one restriction, so only that
// restriction decides whether Enter toggles.
TEST_F(GridEditing, CheckBoxInvertsOnlyWhereTheCellMayChange) {
    const struct {
        const char* name;
        std::function<void(TDBGridEx&, QStandardItemModel&)> setup;
        bool toggles;
    } cases[] = {
        {"editable", [](TDBGridEx&, QStandardItemModel&) {}, true},
        {"grid read-only", [](TDBGridEx& g, QStandardItemModel&) { g.ReadOnly = true; }, false},
        {"editing off", [](TDBGridEx& g, QStandardItemModel&) { g.Editing = false; }, false},
        {"column read-only", [](TDBGridEx& g, QStandardItemModel&) { g.Column(1).ReadOnly = true; },
         false},
        {"model read-only",
         [](TDBGridEx&, QStandardItemModel& m) {
             m.item(1, 1)->setFlags(m.item(1, 1)->flags() & ~Qt::ItemIsEditable);
         },
         false},
        {"not a check box",
         [](TDBGridEx& g, QStandardItemModel&) { g.SetColumnStyle(1, TDBColumnStyle::csNone); },
         false},
    };
    for (const auto& c : cases) {
        grid->ReadOnly = false;
        grid->Editing = true;
        grid->Column(1).ReadOnly = false;
        grid->SetColumnStyle(1, TDBColumnStyle::csCheckBox);
        model.item(1, 1)->setFlags(model.item(1, 1)->flags() | Qt::ItemIsEditable);
        model.setData(model.index(1, 1), 0, Qt::EditRole);
        c.setup(*grid, model);

        // Enter on the current cell.
        grid->setCurrentIndex(model.index(1, 1));
        QTest::keyClick(grid, Qt::Key_Return);
        EXPECT_EQ(Cell(1, 1).toInt(), c.toggles ? -1 : 0) << c.name;
        // A click on the cell inverts it again.
        Click(1, 1);
        // If Enter set the cell to -1, the click turns it back. If Enter was refused, the click is
        // refused too. Either way 0 is expected.
        EXPECT_EQ(Cell(1, 1).toInt(), 0) << c.name;
        // Refusals are silent: no message box is recorded.
        EXPECT_TRUE(dialogs.Records().isEmpty()) << c.name;
    }
    // Other rows and columns never change.
    EXPECT_EQ(Cell(0, 1).toInt(), -1);
    EXPECT_EQ(Cell(2, 1).toInt(), 0);
    EXPECT_EQ(Cell(1, 0).toString(), QStringLiteral("ligne 1"));
}

TEST_F(GridEditing, ClickTogglesTheCellPressedAndReleasedOnly) {
    // Storing a bool in a column the fixture filled with integers shows that toggling keeps the
    // stored type.
    model.setData(model.index(2, 1), true, Qt::EditRole); // a boolean stays a boolean
    Click(2, 1);
    EXPECT_EQ(Cell(2, 1), QVariant(false));
    // Pressed on one cell and released on another: nothing changes.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualRect(model.index(0, 1)).center());
    // The press falls on row 0 and the release on row 1. The grid toggles only when both fall on
    // one cell, so row 0 keeps -1 and row 1 keeps 0.
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                        grid->visualRect(model.index(1, 1)).center());
    EXPECT_EQ(Cell(0, 1).toInt(), -1);
    EXPECT_EQ(Cell(1, 1).toInt(), 0);
    // A click on a text cell, then on the title of the check box column,
    // leaves the check boxes as they are.
    Click(1, 0);
    // The check box cell is made current before the title click, to show that a click on a title
    // does not act on the current cell.
    grid->setCurrentIndex(model.index(1, 1));
    QHeaderView* titles = grid->horizontalHeader();
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(titles->sectionViewportPosition(1) + 5, titles->height() / 2));
    EXPECT_EQ(Cell(1, 1).toInt(), 0);
}

// By column style: a text column opens no editor on Enter or a letter. A check box toggles on
// Enter only, not on a letter or on Space. A date column opens its editor on Enter or on a digit.
TEST_F(GridEditing, EnterAndTypingByColumnStyle) {
    const struct {
        int column;
        Qt::Key key;
        char text;
        bool edits;   // an editor opens
        bool toggles; // the check box inverts
    } cases[] = {
        {0, Qt::Key_Return, 0, false, false},  {0, Qt::Key_X, 'x', false, false},
        {1, Qt::Key_Return, 0, false, true},   {1, Qt::Key_X, 'x', false, false},
        {1, Qt::Key_Space, ' ', false, false}, {2, Qt::Key_1, '1', true, false},
        {2, Qt::Key_Return, 0, true, false},
    };
    for (const auto& c : cases) {
        // Row 1's check box is reset before each case, so a toggle shows as -1 whatever the case
        // before did.
        model.setData(model.index(1, 1), 0, Qt::EditRole);
        grid->setCurrentIndex(model.index(1, c.column));
        grid->setFocus();
        if (c.text)
            QTest::keyClick(grid, c.key, Qt::NoModifier);
        else
            QTest::keyClick(grid, c.key);
        const bool editing = grid->CellEditorOpen();
        EXPECT_EQ(editing, c.edits) << c.column << '/' << c.key;
        EXPECT_EQ(Cell(1, 1).toInt(), c.toggles ? -1 : 0) << c.column << '/' << c.key;
        EXPECT_EQ(Cell(1, 0).toString(), QStringLiteral("ligne 1"));
        // Committing closes the editor, so the next case starts with no editor open.
        if (editing)
            grid->CommitOpenEditor();
    }
    // The digit typed in the empty date cell went to it: the first of this
    // month; Enter then opened it without changing it.
    const QDate today = QDate::currentDate();
    // The '1' typed into the empty date cell became day 1 of the current month and year.
    EXPECT_EQ(Cell(1, 2).toDate(), QDate(today.year(), today.month(), 1));
    EXPECT_TRUE(Cell(0, 2).isNull());
    EXPECT_TRUE(Cell(2, 2).isNull());
}

// An open date editor stays bound to the record it was opened on. Moving to another row, or
// inserting a row above, still sends its date to that record.
TEST_F(GridEditing, ATypedDateGoesToTheCellItWasTypedIn) {
    grid->setCurrentIndex(model.index(0, 0));
    grid->setFocus();
    // Moving onto the date column opens the editor over that cell.
    grid->setCurrentIndex(model.index(1, 2));
    // Making a date cell current is enough to open its editor; no key is pressed.
    ASSERT_TRUE(grid->CellEditorOpen());
    QDateEdit* editor = grid->DateEditor();
    ASSERT_NE(editor, nullptr);
    editor->setDate(QDate(2024, 3, 15));
    // Leaving for another row writes the date to row 1, not to the new row.
    grid->setCurrentIndex(model.index(2, 2));
    EXPECT_EQ(Cell(1, 2).toDate(), QDate(2024, 3, 15));
    EXPECT_TRUE(Cell(2, 2).isNull());
    EXPECT_TRUE(Cell(0, 2).isNull());

    // The editor of row 2 is open; the rows move under it (a row inserted
    // above): its date still goes to the same record.
    editor = grid->DateEditor();
    ASSERT_NE(editor, nullptr);
    // The digits are day, month and year in French order, so 01022025 is 1 February 2025.
    QTest::keyClicks(editor, QStringLiteral("01022025"));
    model.insertRow(0, {new QStandardItem(QStringLiteral("nouvelle")), new QStandardItem(),
                        new QStandardItem()});
    // Inserting at 0 moved the old row 2 to row 3. The commit writes there, not to the row now
    // numbered 2.
    grid->CommitOpenEditor();
    EXPECT_EQ(Cell(3, 2).toDate(), QDate(2025, 2, 1));
    EXPECT_EQ(Cell(3, 0).toString(), QStringLiteral("ligne 2"));
    EXPECT_EQ(Cell(2, 2).toDate(), QDate(2024, 3, 15)); // ligne 1 keeps its own
    EXPECT_TRUE(Cell(1, 2).isNull());
    EXPECT_TRUE(Cell(0, 2).isNull());

    // Emptying the date writes null; a row-select grid opens no editor.
    grid->setCurrentIndex(model.index(2, 2));
    // Returning to row 2, which holds ligne 1 after the insertion, opens its editor on the date
    // already stored.
    ASSERT_EQ(grid->DateEditor()->date(), QDate(2024, 3, 15));
    editor = grid->DateEditor();
    ASSERT_NE(editor, nullptr);
    // The minimum date is the editor's empty value, so committing it stores null.
    editor->setDate(editor->minimumDate());
    grid->CommitOpenEditor();
    EXPECT_TRUE(Cell(2, 2).isNull());
    // With whole-row selection the grid opens no cell editor, even on a date column.
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setCurrentIndex(model.index(3, 2));
    EXPECT_FALSE(grid->CellEditorOpen());
}

// --- The grid on a view's rows ----------------------------------------------------------

class GridOnRows : public ::testing::Test {
protected:
    // Builds a temporary SQLite file of five people with a memo, a picture column and dates in
    // mixed forms, with NAME compared without case. The file is shown through a TViewQuery in a
    // row-selecting grid. The tests read the rows in ID order, with row 0 holding ID 1.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("d.db"));
        orv::test::RunSqlScript(
            path, "CREATE TABLE P (ID INTEGER PRIMARY KEY, NAME varchar(50) COLLATE NOCASE,"
                  " CITY varchar(50), AT DATETIME, OK BIT, NOTE Memo, PIC LONGBINARY);"
                  "INSERT INTO P VALUES"
                  " (1, 'Martin', 'Lyon', '2025-12-09', -1, 'un' || char(10) || 'deux', NULL),"
                  " (2, 'Éléonore', 'Paris', '2024-03-15 10:00:00', 0, NULL, NULL),"
                  " (3, 'Zoé', 'Épinal', NULL, 0, NULL, NULL),"
                  " (4, 'dupont', 'Nancy', NULL, -1, NULL, NULL),"
                  " (5, 'Hélène', 'Lyon', NULL, 0, NULL, NULL);");
        // The connection is opened before the view query is built on it.
        data.SetDataSource(path);
        data.Open();
        query = new TViewQuery(data, &host);
        grid = new TDBGridEx(&host);
        grid->SetQuery(query);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->resize(600, 300);
        query->SetSQL(QStringLiteral("SELECT ID, NAME, CITY, AT, OK, NOTE, PIC FROM P"));
        query->Open();
        previousDialogs = SetDialogService(&dialogs);
    }
    void TearDown() override { SetDialogService(previousDialogs); }

    int CurrentRow() const { return grid->currentIndex().row(); }

    QTemporaryDir dir;
    TConnection data;
    QWidget host;
    TViewQuery* query = nullptr;
    TDBGridEx* grid = nullptr;
    TScriptedDialogService dialogs;
    IDialogService* previousDialogs = nullptr;
};

// Row heights follow the visible columns. Any shown memo or image column makes every row tall;
// hiding it brings back the default height.
TEST_F(GridOnRows, ImageAndMemoColumnsMakeTallRows) {
    const int normal = QTableView().verticalHeader()->defaultSectionSize();
    // The tall height must differ from the default, or every step would pass whatever the grid
    // did.
    ASSERT_LT(normal, TDBGridEx::kTallRowHeight);
    const struct {
        const char* name;
        std::function<void()> change;
        bool tall;
    } steps[] = {
        {"memo column", [] {}, true}, // NOTE is declared Memo
        {"memo hidden", [&] { grid->SetColumnVisible(5, false); }, false},
        {"image", [&] { grid->SetColumnStyle(6, TDBColumnStyle::csImage); }, true},
        {"image hidden", [&] { grid->SetColumnVisible(6, false); }, false},
        {"memo shown", [&] { grid->SetColumnVisible(5, true); }, true},
        {"memo shown as text",
         [&] {
             // A change of display type does not resize the rows by itself, so the step calls
             // UpdateRowHeights.
             query->SetDisplayType(5, TColumnDataType::WideText);
             grid->UpdateRowHeights();
         },
         false},
    };
    for (const auto& s : steps) {
        s.change();
        EXPECT_EQ(grid->rowHeight(0), s.tall ? TDBGridEx::kTallRowHeight : normal) << s.name;
        // Comparing the last row with the first checks that the height changed on every row.
        EXPECT_EQ(grid->rowHeight(4), grid->rowHeight(0)) << s.name;
    }
}

// This view's rows cannot be changed: Enter and ToggleCheckBox are refused, the stored -1 stays
// and no box is shown.
TEST_F(GridOnRows, ReadOnlyRowsRefuseTogglesSilently) {
    grid->SetColumnStyle(4, TDBColumnStyle::csCheckBox);
    grid->setCurrentIndex(query->index(0, 4));
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_FALSE(grid->ToggleCheckBox(query->index(0, 4)));
    EXPECT_EQ(TQuery::ToInteger(query->Value(0, QStringLiteral("OK"))), -1);
    EXPECT_TRUE(dialogs.Records().isEmpty());
}

TEST_F(GridOnRows, FindMovesToTheNextRowHoldingTheText) {
    // The ID column is hidden, so the digits of IDs cannot match; hidden columns are not searched.
    grid->setColumnHidden(0, true);
    grid->selectRow(0);
    const struct {
        const char* text;
        bool includeCurrent;
        int row; // -1: not found, the row stays
    } steps[] = {
        {"ELEO", false, 1},                                 // case and accents ignored
        {"zoe", false, 2},        {"l", false, 4},          // Hélène
        {"l", false, 0},                                    // round again from the top: Lyon
        {"épinal", true, 2},      {"15/03/2024", false, 1}, // dates as they are shown
        {"dupont", true, 3},      {"dupont", true, 3},      // the current row counts while typing
        {"Marseille", false, -1},
    };
    // From row 0, ELEO goes to Éléonore at row 1 and zoe to row 2. From there, l passes dupont and
    // Nancy and stops at Hélène in row 4; the next l wraps to Martin and Lyon in row 0. With
    // includeCurrent the current row may itself match, so dupont twice stays on row 3.
    for (const auto& s : steps) {
        const int before = CurrentRow();
        EXPECT_EQ(grid->FindNext(QString::fromUtf8(s.text), s.includeCurrent), s.row >= 0)
            << s.text;
        // A miss returns false and leaves the current row where it was.
        EXPECT_EQ(CurrentRow(), s.row >= 0 ? s.row : before) << s.text;
    }
    // Hidden columns are not searched.
    grid->setColumnHidden(2, true);
    EXPECT_FALSE(grid->FindNext(QStringLiteral("Nancy")));
}

TEST_F(GridOnRows, CtrlFOpensTheBarAndF3FindsAgain) {
    host.show();
    grid->selectRow(0);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
    TGridFindBar* bar = grid->FindBar();
    ASSERT_TRUE(bar->isVisible());
    // The typed text is searched from the row after the current one. From Martin (Lyon) at row 0,
    // Return lands on Hélène at row 4, and F3 wraps back to row 0.
    QTest::keyClicks(bar->Edit(), QStringLiteral("lyon"));
    QTest::keyClick(bar->Edit(), Qt::Key_Return);
    EXPECT_EQ(CurrentRow(), 4);
    QTest::keyClick(bar->Edit(), Qt::Key_F3);
    EXPECT_EQ(CurrentRow(), 0);
    // F3 in the grid once the bar is closed.
    QTest::keyClick(bar->Edit(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    // The grid keeps the bar's last text, so F3 after Escape finds Lyon again at row 4.
    QTest::keyClick(grid, Qt::Key_F3);
    EXPECT_EQ(CurrentRow(), 4);
    // A found row leaves the bar's note empty; only a miss writes one.
    EXPECT_TRUE(bar->Note().isEmpty());
    // No row: the bar says so, the row stays.
    grid->ShowFindBar();
    bar->Edit()->setText(QStringLiteral("Bordeaux"));
    // No row holds Bordeaux, so the current row stays and the bar shows its note.
    bar->Find(true);
    EXPECT_EQ(CurrentRow(), 4);
    EXPECT_EQ(bar->Note(), QStringLiteral("Aucune ligne ne contient ce texte"));
}

// The title marks take palette roles. The filtered column's square is drawn in Highlight at the
// bottom right, and the other titles' menu dot in Mid at the top right. A sorted title shows its
// triangle there instead of the dot.
TEST_F(GridOnRows, TitleMarksFollowThePalette) {
    QPalette colors = grid->palette();
    colors.setColor(QPalette::Highlight, QColor(200, 0, 0));
    colors.setColor(QPalette::Mid, QColor(0, 150, 0));
    grid->setPalette(colors);
    host.show();
    // Column 2 (CITY) becomes the menu column, so ticking Lyon filters it.
    grid->SetMenuColumn(2);
    grid->ToggleFilterValue(QStringLiteral("Lyon"));
    ASSERT_TRUE(grid->Filtered());
    auto* titles = static_cast<TGridTitles*>(grid->horizontalHeader());
    // Gives a title's right edge in viewport coordinates; the marks are sampled six pixels to the
    // left of it.
    const auto right = [&](int column) {
        return titles->sectionViewportPosition(column) + titles->sectionSize(column) - 1;
    };
    const auto shot = [&] { return titles->viewport()->grab().toImage(); };
    QImage image = shot();
    const int bottom = image.height() - 1;
    // The square of the filtered column, the dot of the others' menus.
    EXPECT_EQ(image.pixelColor(right(2) - 6, bottom - 3), QColor(200, 0, 0));
    EXPECT_NE(image.pixelColor(right(1) - 6, bottom - 3), QColor(200, 0, 0));
    EXPECT_EQ(image.pixelColor(right(1) - 6, 6), QColor(0, 150, 0));
    // The sorted column shows its triangle instead of the dot.
    grid->ToggleSort(1);
    image = shot();
    EXPECT_NE(image.pixelColor(right(1) - 6, 6), QColor(0, 150, 0));
    EXPECT_EQ(image.pixelColor(right(3) - 6, 6), QColor(0, 150, 0));
    // The menu button of the title under the mouse.
    QTest::mouseMove(titles->viewport(), QPoint(right(3) - 4, 5));
    // A mouse a few pixels from a title's right edge makes that title hot for its menu button; 40
    // pixels in, no title is hot.
    EXPECT_EQ(titles->HotTitleColumn(), 3);
    QTest::mouseMove(titles->viewport(), QPoint(right(3) - 40, 5));
    EXPECT_EQ(titles->HotTitleColumn(), -1);
}

// The alternate colour is a palette role. Alternate rows take ToolTipBase for their background and
// ToolTipText for their text; the others keep Base.
TEST_F(GridOnRows, AlternateRowsFollowADarkPalette) {
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::ToolTipBase, QColor(60, 60, 20));
    dark.setColor(QPalette::ToolTipText, QColor(250, 250, 200));
    dark.setColor(QPalette::Highlight, QColor(0, 90, 160));
    grid->setPalette(dark);
    grid->SetAlternateColor(QPalette::ToolTipBase);
    // The selection and current cell are cleared, so no highlight covers the sampled cells.
    grid->clearSelection();
    grid->setCurrentIndex(QModelIndex());
    host.show();
    QApplication::processEvents();
    const QImage shot = grid->viewport()->grab().toImage();
    // Samples three pixels in from the cell's right edge at mid height, away from the text, which
    // is drawn from the left.
    const auto background = [&](int row) {
        const QRect cell = grid->visualRect(query->index(row, 2));
        return shot.pixelColor(cell.right() - 3, cell.center().y());
    };
    EXPECT_EQ(background(0), QColor(30, 30, 30));
    EXPECT_EQ(background(1), QColor(60, 60, 20));
    EXPECT_EQ(background(2), QColor(30, 30, 30));
    // The text of an alternate row in the palette's tooltip text colour.
    const QRect cell = grid->visualRect(query->index(1, 2));
    bool tooltipText = false, plainText = false;
    // Scans every pixel of row 1's city cell: some must have the tooltip text colour and none the
    // plain Text colour.
    for (int x = cell.left(); x < cell.right(); ++x)
        for (int y = cell.top(); y < cell.bottom(); ++y) {
            tooltipText = tooltipText || shot.pixelColor(x, y) == QColor(250, 250, 200);
            plainText = plainText || shot.pixelColor(x, y) == QColor(230, 230, 230);
        }
    EXPECT_TRUE(tooltipText);
    EXPECT_FALSE(plainText);
}

} // namespace
