/*
 * Tests the count statistics. QStatCountSQL turns a table, a field and a sort mode into a grouped
 * count query, and QStatCount runs it. TfrmQStat shows one checkable button per statistic field
 * and draws the checked field's counts as a pie chart. The fixture builds a resource database of
 * form and statistic definitions and a writable data database of members, and opens both on one
 * TApplicationSession. It swaps in a scripted dialog service so that error messages and file
 * prompts are recorded or answered rather than shown, and TearDown puts the previous service back.
 */
#include "TestSupport.h"
#include "UCatalogue.h"
#include "UDatabase.h"
#include "UDialogs.h"
#include "UExceptions.h"
#include "UQStat.h"
#include "UReflection.h"
#include "USession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChart>
#include <QPieSeries>
#include <QPieSlice>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Mode 1 orders by count descending, 2 by count ascending, 3 by value descending and 4 by value
// ascending; 0 and any other number add no ORDER BY.
TEST(QStatCountSQL, WritesTheGroupedCountWithTheOrderOfItsSortMode) {
    const QString head = QStringLiteral("SELECT [CITY],count(*) AS VCOUNT\nFROM [CUSTOMERS]\n"
                                        "GROUP BY [CITY]");
    const struct {
        int mode;
        const char* order;
    } cases[] = {{0, ""},
                 {1, "\nORDER BY 2 DESC"},
                 {2, "\nORDER BY 2 ASC"},
                 {3, "\nORDER BY 1 DESC"},
                 {4, "\nORDER BY 1 ASC"},
                 {5, ""},
                 {-1, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(QStatCountSQL({QStringLiteral("CUSTOMERS"), QStringLiteral("CITY"), c.mode})
                      .join(u'\n'),
                  head + QString::fromLatin1(c.order))
            << c.mode;
    // A closing bracket in a name could end the name early: refused.
    for (const TQStatFieldSource& bad :
         {TQStatFieldSource{QStringLiteral("T"), QStringLiteral("A] FROM X --"), 0},
          TQStatFieldSource{QStringLiteral("T]"), QStringLiteral("A"), 0}})
        EXPECT_THROW(QStatCountSQL(bad), ERuntimeError);
}

// Statistic 1 counts MEMBERS by CITY (largest first), by LEVEL (no order) and
// by a column the table lacks, the last two with the same NORDER; field 9 has
// no form. Statistic 2 has no field.
const QByteArray kResources =
    "INSERT INTO T_FORM (PK_FORM, TABLE_NAME) VALUES (1, 'MEMBERS');"
    "INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, CAPTION) VALUES"
    " (10, 1, 'CITY', 'Ville'), (11, 1, 'LEVEL', 'Niveau'), (12, 1, 'GONE', 'Disparu'),"
    " (13, 7, 'CITY', 'Orpheline');"
    "INSERT INTO T_QSTAT (PK_QSTAT, CAPTION) VALUES (1, 'Membres'), (2, 'Rien');"
    "INSERT INTO T_QSTAT_FIELDS (PK_QSTAT_FIELD, FK_QSTAT, FK_FORM_FIELD, NORDER, SORT_MODE)"
    " VALUES (100, 1, 10, 1, 1), (101, 1, 12, 2, 0), (102, 1, 11, 2, 4), (103, 1, 13, 3, 0);";

// CITY counts are Lyon 3, null 2, Paris 1 and Nantes 1; LEVEL counts are 1 three times, 2 twice, 3
// once and null once; 7 rows in all.
const QByteArray kData =
    "CREATE TABLE MEMBERS (ID INTEGER PRIMARY KEY, CITY varchar(255), LEVEL integer);"
    "INSERT INTO MEMBERS (CITY, LEVEL) VALUES ('Lyon', 1), ('Paris', 2), ('Lyon', 1),"
    " (NULL, 3), ('Nantes', NULL), ('Lyon', 2), (NULL, 1);";

class QStatTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString resPath = dir.filePath(QStringLiteral("Club.res"));
        const QString dataPath = dir.filePath(QStringLiteral("Club.db"));
        orv::test::CreateResourceDatabase(resPath, kResources);
        orv::test::RunSqlScript(dataPath, kData);
        session.ADOConnection.SetReadOnly(true);
        session.ADOConnection.SetDataSource(resPath);
        session.ADOConnection.Open();
        session.ADOConnectionData.SetDataSource(dataPath);
        session.ADOConnectionData.Open();
        // The service in place is kept so TearDown can restore it, even when an assertion ends the
        // test early.
        previousDialogs = SetDialogService(&dialogs);
    }
    void TearDown() override { SetDialogService(previousDialogs); }

    // Returns an empty list when no series exists, as for a statistic without fields.
    static QStringList Slices(TfrmQStat& window) {
        QStringList slices;
        if (window.Series())
            for (QPieSlice* slice : window.Series()->slices())
                slices.append(slice->label());
        return slices;
    }

    QTemporaryDir dir;
    TApplicationSession session{TStartupOptions{}};
    TScriptedDialogService dialogs;
    IDialogService* previousDialogs = nullptr;
};

TEST_F(QStatTest, ShowsOneButtonPerFieldAndDrawsTheFirstAtOnce) {
    TfrmQStat window(session, 1);
    window.resize(700, 400);
    window.show();
    QApplication::processEvents();
    const QList<QAbstractButton*> buttons = window.Buttons();
    QStringList captions;
    QList<int> tags;
    for (QAbstractButton* button : buttons) {
        captions.append(button->text());
        tags.append(ReadPublishedProperty(button, QStringLiteral("Tag")).toInt());
        // Each button is 36 high and, as checked below, the next one starts 41 lower, leaving a 5
        // pixel gap.
        EXPECT_EQ(button->height(), 36);
        EXPECT_TRUE(button->isCheckable());
    }
    // Equal NORDER keeps the order the engine returns (here, the stored order).
    EXPECT_EQ(captions, (QStringList{"Ville", "Disparu", "Niveau", "Orpheline"}));
    EXPECT_EQ(tags, (QList<int>{100, 101, 102, 103}));
    EXPECT_EQ(buttons[1]->y() - buttons[0]->y(), 36 + 5);
    EXPECT_TRUE(buttons[0]->isChecked());

    // Largest count first; the empty values are a slice of their own.
    EXPECT_EQ(window.Chart()->title(), QStringLiteral("Ville"));
    QStringList slices = Slices(window);
    ASSERT_EQ(slices.size(), 4);
    // Null values are labelled "(vide)" and counted like any other value.
    EXPECT_EQ(slices.mid(0, 2), (QStringList{"Lyon (3)", "(vide) (2)"}));
    slices = slices.mid(2); // equal counts: any order
    slices.sort();
    EXPECT_EQ(slices, (QStringList{"Nantes (1)", "Paris (1)"}));
    ASSERT_EQ(window.Series()->count(), 4);
    EXPECT_EQ(window.Series()->slices()[0]->value(), 3);
    EXPECT_EQ(window.Series()->sum(), 7);

    // One button down at a time; values ascending, NULL first as the engine sorts it.
    buttons[2]->click();
    EXPECT_FALSE(buttons[0]->isChecked());
    EXPECT_EQ(window.Chart()->title(), QStringLiteral("Niveau"));
    EXPECT_EQ(Slices(window), (QStringList{"(vide) (1)", "1 (3)", "2 (2)", "3 (1)"}));
    // The query of the checked field ends with its sort mode's clause: field 102 has mode 4.
    EXPECT_EQ(window.CountSQL().last(), QStringLiteral("ORDER BY 1 ASC"));
    EXPECT_TRUE(dialogs.Texts().isEmpty());
}

// Counting groups texts the way Jet compares them (letter case ignored,
// accents kept apart), numbers by value and nulls together, in each sort
// mode's order.
TEST_F(QStatTest, CountsGroupValuesAsJetComparesThemInTheModesOrder) {
    session.ADOConnectionData.Execute(
        QStringLiteral("CREATE TABLE V (ID INTEGER PRIMARY KEY, CITY varchar(50), N double)"));
    session.ADOConnectionData.Execute(QStringLiteral(
        "INSERT INTO V (CITY, N) VALUES ('Lyon', 5), ('LYON', 5.0), ('lyon', 2.5), ('Évian', NULL),"
        " ('evian', 2.5), (NULL, 7), ('Zoé', 5), (NULL, NULL), ('Évian', 1)"));
    // Renders each group as "value=count", with "-" for null, so the expected lists show the
    // grouping and the order in one string.
    const auto counts = [&](const char* field, int mode) {
        QStringList texts;
        for (const TQStatGroup& g :
             QStatCount(session.ADOConnectionData,
                        {QStringLiteral("V"), QString::fromLatin1(field), mode}))
            texts.append((g.Value.isNull() ? QStringLiteral("-") : g.Value.toString()) + u'=' +
                         QString::number(g.Count));
        return texts;
    };
    // Lyon, LYON and lyon fall in one group of 3, while Évian and evian stay apart; among equal
    // counts the expected order follows the values.
    EXPECT_EQ(counts("CITY", 1), (QStringList{"Lyon=3", "-=2", "Évian=2", "evian=1", "Zoé=1"}));
    EXPECT_EQ(counts("CITY", 2), (QStringList{"evian=1", "Zoé=1", "-=2", "Évian=2", "Lyon=3"}));
    EXPECT_EQ(counts("CITY", 3), (QStringList{"Zoé=1", "Lyon=3", "Évian=2", "evian=1", "-=2"}));
    // Mode 0 and an unknown mode such as 9 give the same ascending order as mode 4, with null
    // first.
    for (const int mode : {0, 4, 9})
        EXPECT_EQ(counts("CITY", mode),
                  (QStringList{"-=2", "evian=1", "Évian=2", "Lyon=3", "Zoé=1"}))
            << mode;
    // 5, 5.0 and Zoé's 5 compare equal as numbers, so one group of 3 results.
    EXPECT_EQ(counts("N", 4), (QStringList{"-=2", "1=1", "2.5=2", "5=3", "7=1"}));
    EXPECT_THROW(counts("GONE", 0), ERuntimeError);
}

TEST_F(QStatTest, MissingDefinitionsDoNothingAndFailuresKeepTheLastChart) {
    TfrmQStat window(session, 1);
    window.show();
    QApplication::processEvents();
    const QStringList first = Slices(window);
    ASSERT_EQ(first.size(), 4);

    // Button 3 (field 103) points at form field 13, whose form 7 does not exist: nothing is drawn
    // and no message appears.
    window.ButtonClick(window.Buttons()[3]); // its form is missing
    EXPECT_EQ(Slices(window), first);
    EXPECT_TRUE(dialogs.Texts().isEmpty());

    // Button 1 names the GONE column, absent from MEMBERS: one message naming it is shown and the
    // previous chart stays.
    window.ButtonClick(window.Buttons()[1]); // its column is missing
    EXPECT_EQ(Slices(window), first);
    EXPECT_EQ(window.Chart()->title(), QStringLiteral("Ville"));
    ASSERT_EQ(dialogs.Texts().size(), 1);
    EXPECT_TRUE(dialogs.Texts()[0].contains(QStringLiteral("GONE")));

    // Counting again reads fresh rows.
    session.ADOConnectionData.Execute(
        QStringLiteral("INSERT INTO MEMBERS (CITY) VALUES ('Brest')"));
    window.ButtonClick(window.Buttons()[0]);
    // Brest is a new city, so the CITY chart grows from 4 to 5 slices.
    EXPECT_EQ(window.Series()->count(), 5);

    // Statistic 2 has no fields, so no button is made and no series is drawn.
    TfrmQStat empty(session, 2);
    empty.show();
    QApplication::processEvents();
    EXPECT_TRUE(empty.Buttons().isEmpty());
    EXPECT_EQ(empty.Series(), nullptr);

    const QString png = dir.filePath(QStringLiteral("chart.png"));
    // The queued text answers the file prompt that SaveChart opens, so the chart is written to
    // png.
    dialogs.QueueInput(png);
    window.SaveChart();
    EXPECT_TRUE(QImage(png).width() > 0);
}

} // namespace
