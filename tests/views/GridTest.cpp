/*
 * Tests the column filters and the grid on a live query. Free functions turn a filter kind, an
 * entry index and a typed value into an SQL fragment, compute the dates of some entries, join
 * ticked values and splice a condition into a statement; the cases fix the exact text they
 * produce. A fixture opens a temporary SQLite table through a TViewQuery shown by a TDBGridEx,
 * with display types set per column. A scripted dialog service supplies the typed input and
 * records each box. Through this fixture the tests check sorting, filters that reload the query,
 * value lists, the column and global menus, stored column settings and the reading of rows on
 * scroll.
 */
#include "TestSupport.h"
#include "UControlField.h"
#include "UDBGridEx.h"
#include "UDatabase.h"
#include "UDialogs.h"
#include "UExceptions.h"
#include "UGridFilters.h"
#include "UViewQuery.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// --- The SQL of the filters ----------------------------------------------------------

TEST(GridFilters, ConditionFragmentsByKind) {
    // Entries relative to today are checked against dates computed here, so the test holds on any
    // day.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString tomorrow = QDate::currentDate().addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    // Text entries by index: 0 empty, 1 not empty, 2 equal, 3 not equal, 4 starts with, 5
    // contains, 6 ends with. Numbers and dates use 0 and 1 for null and not null, then 2 to 5 for
    // equal, not equal, before and after. Quotes are doubled, a comma decimal becomes a dot and
    // spaces and a plus sign are dropped. Days are read day first, so after 31/12/2025 gives
    // 2026-01-01.
    const struct {
        TFilterKind kind;
        int index;
        QString value;
        QString fragment;
    } cases[] = {
        {TFilterKind::Text, 0, "", "([NAME] = '' or [NAME] is Null)"},
        {TFilterKind::Text, 1, "", "[NAME] <> ''"},
        {TFilterKind::Text, 2, "O'Neil", "[NAME] = 'O''Neil'"},
        {TFilterKind::Text, 3, "x", "[NAME] <> 'x'"},
        {TFilterKind::Text, 4, "x", "[NAME] like 'x%'"},
        {TFilterKind::Text, 5, "O'Neil", "[NAME] like '%O''Neil%'"},
        {TFilterKind::Text, 6, "x", "[NAME] like '%x'"},
        {TFilterKind::Number, 0, "", "[NAME] is Null"},
        {TFilterKind::Number, 1, "", "[NAME] is Not Null"},
        {TFilterKind::Number, 2, "12", "[NAME] = 12"},
        {TFilterKind::Number, 3, "-2,5", "[NAME] <> -2.5"},
        {TFilterKind::Number, 4, " 1 000 ", "[NAME] < 1000"},
        {TFilterKind::Number, 5, "+3.5e2", "[NAME] > 3.5e2"},
        {TFilterKind::Date, 0, "", "[NAME] is Null"},
        {TFilterKind::Date, 1, "", "[NAME] is Not Null"},
        // A day holds all its times; a time compares exactly (doubled colons read as one).
        {TFilterKind::Date, 2, "09/12/2025", "([NAME] >= #2025-12-09# and [NAME] < #2025-12-10#)"},
        {TFilterKind::Date, 2, "09/12/2025 14::30::00", "[NAME] = #2025-12-09 14:30:00#"},
        {TFilterKind::Date, 3, "9/12/2025", "([NAME] < #2025-12-09# or [NAME] >= #2025-12-10#)"},
        {TFilterKind::Date, 4, "09/12/2025 14:30", "[NAME] < #2025-12-09 14:30:00#"},
        {TFilterKind::Date, 5, "31/12/2025", "[NAME] >= #2026-01-01#"},
        {TFilterKind::Date, 8, QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")),
         "([NAME] >= #" + today + "# and [NAME] < #" + tomorrow + "#)"},
        {TFilterKind::Date, 11, QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")),
         "[NAME] >= #" + tomorrow + "#"},
        {TFilterKind::Date, 12, QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")),
         "[NAME] < #" + today + "#"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FilterFragment(c.kind, QStringLiteral("NAME"), c.index, c.value), c.fragment)
            << int(c.kind) << '/' << c.index << ' ' << c.value.toStdString();
    // Values that would change the statement are refused before any SQL runs.
    for (const char* bad : {"1; DROP TABLE T", "12 OR 1=1", "abc", ""})
        EXPECT_THROW(FilterFragment(TFilterKind::Number, QStringLiteral("Q"), 2, bad),
                     ERuntimeError)
            << bad;
    // Dates are read day first, so in 12/31/2025 the month would be 31. Words and a text holding #
    // are refused too.
    for (const char* bad : {"12/31/2025", "hier", "2025#) OR (1=1"})
        EXPECT_THROW(FilterFragment(TFilterKind::Date, QStringLiteral("D"), 2, bad), ERuntimeError)
            << bad;
}

TEST(GridFilters, ComputedDatesAndEntries) {
    const QDate day(2025, 12, 9);
    // Entry 7 gives the day after, 9 the day before, and 8, 11 and 12 the day itself. From 9
    // December 2025 they give 10/12, 08/12 and 09/12.
    EXPECT_EQ(FilterComputedValue(TFilterKind::Date, 7, day), QStringLiteral("10/12/2025"));
    for (const int index : {8, 11, 12})
        EXPECT_EQ(FilterComputedValue(TFilterKind::Date, index, day), QStringLiteral("09/12/2025"));
    EXPECT_EQ(FilterComputedValue(TFilterKind::Date, 9, day), QStringLiteral("08/12/2025"));
    // Date entry 6 is a separator line, not a condition.
    EXPECT_TRUE(FilterIsSeparator(TFilterKind::Date, 6));
    EXPECT_TRUE(FilterAsksValue(TFilterKind::Text, 2));
    EXPECT_FALSE(FilterAsksValue(TFilterKind::Date, 8));
}

// Each ticked value becomes one equality, all joined with or in one group. A number-kind value
// that is not a number is quoted as text, a date is written between # in ISO form, a boolean -1
// means any non-zero value, and an empty list gives no condition.
TEST(GridFilters, TickedValuesTerms) {
    const struct {
        TFilterKind kind;
        QStringList values;
        QString condition;
    } cases[] = {
        {TFilterKind::Text, {"a", "b"}, "(([CITY]='a') or ([CITY]='b'))"},
        {TFilterKind::Text, {"O'Neil"}, "(([CITY]='O''Neil'))"},
        {TFilterKind::Number, {"2.5", "x'y"}, "(([CITY]=2.5) or ([CITY]='x''y'))"},
        {TFilterKind::Date, {"2025-12-09 14:30:00"}, "(([CITY]=#2025-12-09 14:30:00#))"},
        {TFilterKind::Date, {"09/12/2025 14::30::00"}, "(([CITY]=#2025-12-09 14:30:00#))"},
        {TFilterKind::Boolean, {"-1", "0"}, "(([CITY]<>0) or ([CITY]=0))"},
        {TFilterKind::Text, {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckedValuesCondition(c.kind, QStringLiteral("CITY"), c.values), c.condition)
            << c.values.join(u',').toStdString();
}

// The condition goes into the statement's own WHERE, wrapped and ANDed before the existing test,
// with an OR test put in parentheses. With no WHERE it is added before ORDER BY or GROUP BY, or at
// the end before a trailing line break. A lowercase where is matched too.
TEST(GridFilters, ConditionGoesWhereTheEngineReadsIt) {
    const QString w = QStringLiteral("(([A] like '%x%'))");
    const struct {
        QString sql, filtered;
    } cases[] = {
        {"SELECT\r\nT.[A],T.[B]\r\nFROM\r\nT\r\nWHERE\r\nT.[B]>0\r\n",
         "SELECT\r\nT.[A],T.[B]\r\nFROM\r\nT\r\nWHERE\r\n((([A] like '%x%'))) AND T.[B]>0\r\n"},
        {"SELECT\r\nT.[A]\r\nFROM T\r\n", "SELECT\r\nT.[A]\r\nFROM T WHERE (([A] like '%x%'))\r\n"},
        {"SELECT A FROM T WHERE B=1 OR C=2 ORDER BY A;",
         "SELECT A FROM T WHERE ((([A] like '%x%'))) AND (B=1 OR C=2) ORDER BY A;"},
        {"SELECT\r\nT.[A]\r\nFROM T\r\nORDER BY T.[A] DESC;\r\n",
         "SELECT\r\nT.[A]\r\nFROM T\r\nWHERE (([A] like '%x%')) ORDER BY T.[A] DESC;\r\n"},
        {"SELECT A, Count(*) FROM T GROUP BY A",
         "SELECT A, Count(*) FROM T WHERE (([A] like '%x%')) GROUP BY A"},
        // A WHERE or ORDER BY inside a subquery or a text is not the statement's.
        {"SELECT N FROM (SELECT ID AS N FROM T WHERE ID>1 ORDER BY ID) AS S",
         "SELECT N FROM (SELECT ID AS N FROM T WHERE ID>1 ORDER BY ID) AS S WHERE (([A] like "
         "'%x%'))"},
        {"SELECT A FROM T where A<>'where ORDER BY'",
         "SELECT A FROM T where ((([A] like '%x%'))) AND A<>'where ORDER BY'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InsertFilterCondition(c.sql, w), c.filtered) << c.sql.toStdString();
}

// --- The grid on a real query --------------------------------------------------------

class GridTest : public ::testing::Test {
protected:
    // Four rows: a quote in a name, dates with and without a time, a null quantity and date, and
    // OK values of -1 and 0. NAME compares without case. The display types are set after Open, so
    // the filters treat columns 1 to 4 as text, number, date and boolean.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("d.db"));
        orv::test::RunSqlScript(
            path,
            "CREATE TABLE P (ID INTEGER PRIMARY KEY, NAME varchar(50) COLLATE NOCASE,"
            " QTY INTEGER, AT DATETIME, OK BIT, PIC LONGBINARY);"
            "INSERT INTO P (ID, NAME, QTY, AT, OK) VALUES"
            " (1, 'O''Neil', 5, '2025-12-09 14:30:00', -1), (2, 'dupont', 12, '2025-12-09', 0),"
            " (3, 'Martin', 7, '2025-12-10 08:00:00', 0), (4, 'Bernard', NULL, NULL, -1);");
        data.SetDataSource(path);
        data.Open();
        query = new TViewQuery(data, &host);
        grid = new TDBGridEx(&host);
        grid->SetQuery(query);
        host.resize(600, 300);
        query->SetSQL(
            QStringLiteral("SELECT\r\nP.[ID],P.[NAME],P.[QTY],P.[AT],P.[OK]\r\nFROM P\r\n"));
        query->Open();
        for (const auto& [column, type] : {std::pair{1, TColumnDataType::OneByteText},
                                           {2, TColumnDataType::Integer32},
                                           {3, TColumnDataType::DateTime},
                                           {4, TColumnDataType::Boolean}})
            query->SetDisplayType(column, type);
        previousDialogs = SetDialogService(&dialogs);
    }
    void TearDown() override { SetDialogService(previousDialogs); }

    // The IDs of the query's rows in their current order, read from column 0.
    QList<qint64> Ids() const {
        QList<qint64> ids;
        for (int row = 0; row < query->rowCount(); ++row)
            ids.append(query->index(row, 0).data(Qt::EditRole).toLongLong());
        return ids;
    }

    // The menu entry with a caption, searched through the submenus.
    static QAction* Entry(QMenu* menu, const QString& caption) {
        // The search is depth first: a submenu is searched before the entries after it, and the
        // first match wins.
        for (QAction* action : menu->actions()) {
            if (action->text() == caption)
                return action;
            if (action->menu())
                if (QAction* found = Entry(action->menu(), caption))
                    return found;
        }
        return nullptr;
    }

    QTemporaryDir dir;
    TConnection data;
    QWidget host;
    TViewQuery* query = nullptr;
    TDBGridEx* grid = nullptr;
    TScriptedDialogService dialogs;
    IDialogService* previousDialogs = nullptr;
};

TEST_F(GridTest, TitleClicksSortByTheEngineOneColumnAtATime) {
    grid->ToggleSort(1); // csoNone -> ascending
    // Ascending by name without case: Bernard 4, dupont 2, Martin 3, O'Neil 1.
    EXPECT_EQ(Ids(), (QList<qint64>{4, 2, 3, 1}));
    EXPECT_EQ(grid->Column(1).SortOrder, TColumnSortOrder::csoAsc);
    grid->ToggleSort(1);
    EXPECT_EQ(Ids(), (QList<qint64>{1, 3, 2, 4}));
    EXPECT_EQ(grid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    grid->ToggleSort(1);
    // A third toggle goes back to ascending, not to unsorted.
    EXPECT_EQ(grid->Column(1).SortOrder, TColumnSortOrder::csoAsc);
    // Another column replaces the key; its sort runs on values, not on texts.
    grid->ToggleSort(2);
    // Ascending quantity puts the null first, then 5, 7 and 12 (IDs 1, 3 and 2); as texts, 12
    // would come before 5.
    EXPECT_EQ(Ids(), (QList<qint64>{4, 1, 3, 2}));
    EXPECT_EQ(grid->Column(1).SortOrder, TColumnSortOrder::csoNone);
    EXPECT_EQ(grid->SortedColumn(), 2);
    EXPECT_EQ(grid->horizontalHeader()->sortIndicatorSection(), 2);
    // The click on a title does the same.
    QMetaObject::invokeMethod(grid->horizontalHeader(), "sectionClicked", Q_ARG(int, 2));
    // Clicking the title of the sorted column reverses it: 12, 7, 5, then the null.
    EXPECT_EQ(Ids(), (QList<qint64>{2, 3, 1, 4}));
}

TEST_F(GridTest, ConditionsTickedValuesAndClearingReloadTheQuery) {
    const QString unfiltered = query->SQL();
    grid->setColumnWidth(1, 133);
    grid->SetMenuColumn(1);
    // The queued text answers the input box that ChooseFilterCondition opens.
    dialogs.QueueInput(QStringLiteral("o'n"));
    grid->ChooseFilterCondition(5); // Contient...
    EXPECT_EQ(Ids(), (QList<qint64>{1}));
    EXPECT_TRUE(grid->Filtered());
    EXPECT_EQ(grid->UnfilteredSql(), unfiltered);
    // The typed text is stored in the condition with its quote doubled.
    EXPECT_EQ(grid->Column(1).FilterText, QStringLiteral("[NAME] like '%o''n%'"));
    EXPECT_EQ(grid->columnWidth(1), 133); // the columns keep their look

    // Ticking values: ignored while the column has a condition.
    grid->ToggleFilterValue(QStringLiteral("Martin"));
    // Martin is not added while the contains condition holds, so only O'Neil stays.
    EXPECT_EQ(Ids(), (QList<qint64>{1}));
    grid->ClearColumnFilter();
    EXPECT_FALSE(grid->Filtered());
    EXPECT_EQ(query->SQL(), unfiltered);
    EXPECT_EQ(Ids(), (QList<qint64>{1, 2, 3, 4}));
    grid->ToggleFilterValue(QStringLiteral("Martin"));
    grid->ToggleFilterValue(QStringLiteral("dupont"));
    EXPECT_EQ(Ids(), (QList<qint64>{2, 3}));

    // A second column is joined with and; a condition clears the ticked values.
    grid->SetMenuColumn(2);
    dialogs.QueueInput(QStringLiteral("10"));
    // Conditions of several columns are joined with and. Of IDs 2 and 3, only ID 3 has a quantity
    // under 10 (7 against 12).
    grid->ChooseFilterCondition(4); // Plus petit que...
    EXPECT_EQ(Ids(), (QList<qint64>{3}));
    grid->SetMenuColumn(4);
    // Ticking -1 on the OK column keeps only ticked rows, and ID 3 has 0, so nothing is left.
    grid->ToggleFilterValue(QStringLiteral("-1"));
    EXPECT_TRUE(Ids().isEmpty());

    // Filtering off and on again keeps the columns' filters.
    grid->SetFiltered(false);
    EXPECT_EQ(Ids(), (QList<qint64>{1, 2, 3, 4}));
    grid->SetFiltered(true);
    EXPECT_TRUE(Ids().isEmpty());
    EXPECT_TRUE(dialogs.Records().size() == 2); // the two input boxes, no error
}

TEST_F(GridTest, BadValuesAndRefusedFiltersLeaveTheRows) {
    grid->SetMenuColumn(2);
    dialogs.QueueInput(QStringLiteral("12 OR 1=1"));
    grid->ChooseFilterCondition(2);
    // One record for the input box and one for the message refusing the text as a number.
    ASSERT_EQ(dialogs.Records().size(), 2);
    EXPECT_EQ(dialogs.Records().last().Text, QStringLiteral("« 12 OR 1=1 » n'est pas un nombre"));
    EXPECT_FALSE(grid->Filtered());
    EXPECT_EQ(grid->Column(2).FilterText, QString());
    EXPECT_EQ(Ids(), (QList<qint64>{1, 2, 3, 4}));

    // A filter the engine refuses (an aggregate cannot stand in the
    // WHERE clause): its message, the previous rows and settings.
    query->SetSQL(QStringLiteral("SELECT ID, NAME, Count(*) AS N FROM P GROUP BY ID, NAME"));
    // On the grouped statement the WHERE goes before GROUP BY, so ticking Martin still works.
    query->Open();
    grid->SetMenuColumn(1);
    grid->ToggleFilterValue(QStringLiteral("Martin"));
    ASSERT_EQ(Ids(), (QList<qint64>{3}));
    const QString filtered = query->SQL();
    grid->SetMenuColumn(2);
    dialogs.QueueInput(QStringLiteral("3"));
    grid->ChooseFilterCondition(5);
    // Column 2 is now the Count(*). Its condition in the WHERE fails in the engine and comes back
    // as an error box.
    EXPECT_EQ(dialogs.Records().last().Kind, TMsgKind::Error);
    EXPECT_EQ(query->SQL(), filtered);
    EXPECT_EQ(Ids(), (QList<qint64>{3}));
    EXPECT_EQ(grid->Column(2).FilterText, QString());
    EXPECT_TRUE(grid->Filtered());
    // The busy cursor shown while the engine worked is gone after its refusal.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(GridTest, DatesAreFilteredByDayWhateverTheirTime) {
    grid->SetMenuColumn(3);
    dialogs.QueueInput(QStringLiteral("09/12/2025"));
    grid->ChooseFilterCondition(2);
    // A day covers all its times, so 09/12/2025 takes ID 1 at 14:30 and ID 2 at midnight.
    EXPECT_EQ(Ids(), (QList<qint64>{1, 2}));
    dialogs.QueueInput(QStringLiteral("09/12/2025 14:30"));
    grid->ChooseFilterCondition(5); // Après...
    // After is strict: ID 1 at exactly 14:30 is left out, leaving ID 3 on the 10th.
    EXPECT_EQ(Ids(), (QList<qint64>{3}));
    grid->ChooseFilterCondition(12); // Passé
    // Past means before today, and ID 4's null date matches no comparison.
    EXPECT_EQ(Ids(), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(grid->Column(3).FilterValue,
              QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    // Puts ID 4 on today at 23:59, so Today must cover the whole day and not only midnight.
    data.Execute(
        QStringLiteral("UPDATE P SET AT = date('now', 'localtime') || ' 23:59:00' WHERE ID = 4"));
    grid->ChooseFilterCondition(8); // Aujourd'hui
    EXPECT_EQ(Ids(), (QList<qint64>{4}));
    // A ticked value from the list is the stored text.
    grid->ClearColumnFilter();
    // The ticked value is compared as stored, time included, so only ID 1 matches.
    grid->ToggleFilterValue(QStringLiteral("2025-12-09 14:30:00"));
    EXPECT_EQ(Ids(), (QList<qint64>{1}));
}

TEST_F(GridTest, ValueListsAreDirectGroupedOrNone) {
    const struct {
        int count;
        int entries; // top-level value or group entries
        QStringList groups;
    } cases[] = {{20, 20, {}}, {30, 3, {"A", "B", "C"}}, {700, 0, {}}};
    for (const auto& c : cases) {
        data.Execute(QStringLiteral("DELETE FROM P"));
        // Fills the table with count rows whose names start with A, B and C in turn and then the
        // number. The cases show that 20 values are listed one by one, 30 are grouped under A, B
        // and C, and 700 list nothing.
        data.Execute(QStringLiteral(
                         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
                         "%1) INSERT INTO P (ID, NAME) SELECT i, char(65 + i % 3) || i FROM n")
                         .arg(c.count - 1));
        query->Open();
        grid->BuildColumnMenu(1);
        const QList<QAction*> actions = grid->ColumnMenu->actions();
        // After the sorts, the columns, the conditions, the clear entry and the line.
        const QList<QAction*> values = actions.mid(6);
        EXPECT_EQ(values.size(), c.entries) << c.count;
        QStringList groups;
        for (QAction* action : values)
            if (action->menu())
                groups.append(action->text());
        EXPECT_EQ(groups, c.groups) << c.count;
    }
    // The table still holds the last case's 700 names, too many for the list, so no values come
    // back.
    EXPECT_EQ(grid->DistinctValues(1).size(), 0); // 700 values: none listed
}

// The value list: distinct values ignoring letter case, sorted the Jet way
// whatever the view's own order, nulls left out; a column with more values than
// the list holds lists none, a null among them counting for nothing.
TEST_F(GridTest, ValueListIgnoresTheViewsOrderAndNulls) {
    data.Execute(QStringLiteral("DELETE FROM P"));
    data.Execute(QStringLiteral("INSERT INTO P (ID, NAME) VALUES (1, 'b'), (2, 'A'), (3, 'é'),"
                                " (4, 'C'), (5, NULL), (6, 'a'), (7, 'B')"));
    query->SetSQL(QStringLiteral("SELECT P.[ID], P.[NAME] FROM P ORDER BY P.[NAME] DESC"));
    query->Open();
    // Seven rows give four values: a or A, b or B, C and é, with é after C whatever the view's
    // descending order. The null is left out.
    QStringList values = grid->DistinctValues(1);
    ASSERT_EQ(values.size(), 4);
    // Which spelling of a and b is kept is not fixed, so only lower case is compared.
    EXPECT_EQ(values[0].toLower(), u"a");
    EXPECT_EQ(values[1].toLower(), u"b");
    EXPECT_EQ(values.mid(2), (QStringList{"C", "é"}));

    // kMaxListed - 1 values plus a null still fit; kMaxListed values are too many and give an
    // empty list.
    for (const int count : {TDBGridEx::kMaxListed - 1, TDBGridEx::kMaxListed}) {
        data.Execute(QStringLiteral("DELETE FROM P"));
        data.Execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
                                    "n WHERE i < %1) INSERT INTO P (ID, NAME) SELECT i, 'v' || i "
                                    "FROM n")
                         .arg(count));
        data.Execute(QStringLiteral("INSERT INTO P (ID, NAME) VALUES (0, NULL)"));
        query->Open();
        EXPECT_EQ(grid->DistinctValues(1).size(), count < TDBGridEx::kMaxListed ? count : 0)
            << count;
    }
}

TEST_F(GridTest, ColumnMenuOffersTheEntriesOfTheKindAndTicks) {
    grid->BuildColumnMenu(4);
    QStringList captions;
    for (QAction* action : grid->ColumnMenu->actions())
        captions.append(action->text());
    // A boolean column gets no conditions; its values Coché and Décoché follow the separator.
    EXPECT_EQ(captions, (QStringList{"Tri croissant", "Tri décroissant", "Colonnes",
                                     "Supprimer le Filtre", "", "Coché", "Décoché"}));
    // Coché keeps IDs 1 and 4, the rows with OK at -1.
    Entry(grid->ColumnMenu, QStringLiteral("Coché"))->trigger();
    EXPECT_EQ(Ids(), (QList<qint64>{1, 4}));
    grid->BuildColumnMenu(4);
    EXPECT_TRUE(Entry(grid->ColumnMenu, QStringLiteral("Coché"))->isChecked());
    EXPECT_TRUE(Entry(grid->ColumnMenu, QStringLiteral("Supprimer le Filtre"))->isEnabled());

    grid->BuildColumnMenu(1);
    // Martin has OK at 0, so ticking him on top of the OK filter leaves no row.
    Entry(grid->ColumnMenu, QStringLiteral("Martin"))->trigger();
    EXPECT_TRUE(Ids().isEmpty());
    grid->BuildColumnMenu(1);
    QAction* martin = Entry(grid->ColumnMenu, QStringLiteral("Martin"));
    ASSERT_NE(martin, nullptr); // the list holds all values, filtered or not
    EXPECT_TRUE(martin->isChecked());
    // Choosing a condition on the column clears its ticked values.
    Entry(grid->ColumnMenu, QStringLiteral("Est vide"))->trigger();
    EXPECT_TRUE(grid->Column(1).CheckedValues.isEmpty());
}

// Only columns with a title appear in the chooser, so with just Nom titled it holds one entry.
TEST_F(GridTest, ColumnChooserAndGlobalMenu) {
    for (int i = 0; i < 5; ++i)
        query->setHeaderData(i, Qt::Horizontal, i == 1 ? QStringLiteral("Nom") : QString());
    grid->setColumnWidth(1, 120);
    QMenu chooser;
    grid->FillColumnChooser(&chooser);
    ASSERT_EQ(chooser.actions().size(), 1);
    EXPECT_TRUE(chooser.actions()[0]->isChecked());
    EXPECT_FALSE(chooser.actions()[0]->isEnabled()); // the last visible column stays

    query->setHeaderData(2, Qt::Horizontal, QStringLiteral("Qté"));
    grid->FillColumnChooser(&chooser);
    ASSERT_EQ(chooser.actions().size(), 2);
    // Unticking the first entry hides column 1. Qté is then the last visible listed column and
    // cannot be hidden.
    chooser.actions()[0]->trigger();
    EXPECT_TRUE(grid->isColumnHidden(1));
    grid->FillColumnChooser(&chooser);
    EXPECT_TRUE(chooser.actions()[0]->isEnabled());
    EXPECT_FALSE(chooser.actions()[1]->isEnabled());
    chooser.actions()[0]->trigger();
    EXPECT_FALSE(grid->isColumnHidden(1));
    // Shown again, the column gets back its 120-pixel width.
    EXPECT_EQ(grid->columnWidth(1), 120);

    grid->BuildGlobalMenu();
    QStringList captions;
    for (QAction* action : grid->GlobalMenu->actions())
        captions.append(action->text());
    EXPECT_EQ(captions, (QStringList{"Colonnes", "Filtrer"}));

    int added = 0;
    // The handler is called for each entry with the grid's object name. Setting cancel drops an
    // entry, and filling an empty caption and click handler adds one. Only the first empty call is
    // filled here, so the menu reads Colonnes and Imprimer.
    grid->OnAddGlobalMenuItem = [&](TDBGridEx*, const QString& name, int&, QString& caption,
                                    std::function<void()>& onClick, bool& cancel) {
        EXPECT_EQ(name, QStringLiteral("grid"));
        if (caption == u"Filtrer")
            cancel = true;
        else if (caption.isEmpty() && added++ == 0) {
            caption = QStringLiteral("Imprimer");
            onClick = [] {};
        }
    };
    grid->setObjectName(QStringLiteral("grid"));
    grid->BuildGlobalMenu();
    captions.clear();
    for (QAction* action : grid->GlobalMenu->actions())
        captions.append(action->text());
    EXPECT_EQ(captions, (QStringList{"Colonnes", "Imprimer"}));
}

TEST_F(GridTest, StoredColumnSettingsComeBackInTheirOrder) {
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    grid->setObjectName(QStringLiteral("dbgItems"));
    grid->SetSettingsLocation(file, QStringLiteral("Stock"));
    query->setHeaderData(1, Qt::Horizontal, QStringLiteral("Nom"));
    // Moves QTY to the first visual position; the settings are stored in visual order.
    grid->horizontalHeader()->moveSection(2, 0); // QTY first
    grid->setColumnWidth(1, 120);
    grid->SetColumnVisible(4, false);
    grid->SaveColumnSettings();
    QSettings stored(file, QSettings::IniFormat);
    // Keys take the form Software/section/object name/Columns. Entries are numbered with three
    // digits from 000 in visual order, and Visible is stored as the text "0".
    EXPECT_EQ(stored.value("Software/Stock/dbgItems/Columns/Count").toInt(), 5);
    EXPECT_EQ(stored.value("Software/Stock/dbgItems/Columns/Columns000/FieldName").toString(),
              QStringLiteral("QTY"));
    EXPECT_EQ(stored.value("Software/Stock/dbgItems/Columns/Columns004/Visible").toString(),
              QStringLiteral("0"));

    QWidget other;
    // A second grid, on another host and query, reads the same file under the same object name and
    // section.
    TViewQuery second(data);
    second.SetSQL(query->SQL());
    second.Open();
    TDBGridEx restored(&other);
    restored.setObjectName(QStringLiteral("dbgItems"));
    restored.SetQuery(&second);
    restored.SetSettingsLocation(file, QStringLiteral("Stock"));
    restored.LoadColumnSettings();
    // Visual position 0 holds logical column 2, QTY, as saved.
    EXPECT_EQ(restored.horizontalHeader()->logicalIndex(0), 2);
    EXPECT_EQ(second.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nom"));
    EXPECT_EQ(restored.columnWidth(1), 120);
    EXPECT_TRUE(restored.isColumnHidden(4));

    // A stored count that differs from the columns leaves them alone.
    second.SetSQL(QStringLiteral("SELECT ID, NAME FROM P"));
    second.Open();
    TDBGridEx fewer(&other);
    fewer.setObjectName(QStringLiteral("dbgItems"));
    fewer.SetQuery(&second);
    fewer.SetSettingsLocation(file, QStringLiteral("Stock"));
    // Two columns against a stored count of 5: nothing is applied, so the order and titles stay as
    // the query gives them.
    fewer.LoadColumnSettings();
    EXPECT_EQ(fewer.horizontalHeader()->logicalIndex(0), 0);
    EXPECT_EQ(second.headerData(1, Qt::Horizontal).toString(), QStringLiteral("NAME"));
}

// Rows scrolled into view are read when the grid scrolls, not while it paints,
// whether the view's statement runs again from a row or steps on (a sort).
TEST_F(GridTest, RowsScrolledIntoViewAreReadBeforeThePaint) {
    data.Execute(QStringLiteral("CREATE TABLE BIG (ID INTEGER PRIMARY KEY, NAME TEXT)"));
    // 7919 shares no factor with 20000, so (i * 7919) % 20000 takes each value from 0 to 19999
    // once. Each name from n00000 to n19999 appears one time, and in descending order row r holds
    // n(19999 - r).
    data.Execute(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999)"
        " INSERT INTO BIG SELECT i, printf('n%05d', (i * 7919) % 20000) FROM n;"));
    host.show();
    // The same reload and checks run with a slow-start value of 0 and of one million milliseconds,
    // and both must pass.
    for (const qint64 slowStartMs : {qint64(0), qint64(1000000)}) {
        query->SetSlowStartMs(slowStartMs);
        grid->ReloadWithSql(QStringLiteral("SELECT ID, NAME FROM BIG ORDER BY NAME DESC"));
        ASSERT_EQ(query->rowCount(), 20000);
        // Jumps to the last row, then two middle rows in either order, then back to the top, so
        // rows must be read both ahead of and behind the ones already held.
        for (const int row : {19999, 12000, 15000, 0}) {
            grid->scrollTo(query->index(row, 1), QAbstractItemView::PositionAtTop);
            const int top = grid->rowAt(0);
            const int bottom = grid->rowAt(grid->viewport()->height() - 1);
            ASSERT_GE(top, 0) << row;
            // When the last rows leave empty space at the bottom, rowAt gives -1, and row 19999 is
            // checked instead.
            for (const int shown : {top, bottom < 0 ? 19999 : bottom})
                EXPECT_TRUE(query->HoldsRow(shown)) << slowStartMs << '/' << row << '/' << shown;
            // With descending names the top row shows n(19999 - top), so the text proves that the
            // right rows were read and not just some rows.
            EXPECT_EQ(query->index(top, 1).data().toString(),
                      QStringLiteral("n%1").arg(19999 - top, 5, 10, QChar(u'0')));
        }
    }
}

} // namespace
