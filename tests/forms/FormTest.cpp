/*
 * Exercises form windows end to end through the FormTest and FormWindowTest fixtures. Each test
 * calls Start, which can take extra definition SQL and an application name, then seeds rows with
 * Exec and opens a form by its key with Open, which returns null when the form cannot open. It
 * then drives the form through its table (ADOTable), its controls found by name with Control, and
 * ExecuteDataSetAction. The fixture's dialogs object records every message shown, and QueueAnswer
 * supplies the answers to questions in order. Stored reads results back from the database, and
 * panel 1 of the main window w shows the position as current/total. TRecordingHost records what a
 * TFormSession passes to its host when the session runs without a window.
 */
#include "FormFixture.h"
#include "TestSupport.h"
#include "UDBControls.h"
#include "UDialogs.h"
#include "UExceptions.h"
#include "UForm.h"
#include "ULogin.h"
#include "UMain.h"
#include "UReflection.h"
#include "sDBComboBoxEx.h"
#include "sDBRate.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST_F(FormTest, ControlsArePlacedSizedAndOrderedFromTheirDefinitions) {
    Start();
    TfrmForm* form = Open(1);
    // Streaming the collected dialog texts into the failure message shows why the form did not
    // open.
    ASSERT_TRUE(form) << dialogs.Texts().join(u'|').toStdString();
    EXPECT_EQ(form->SubWindow()->size(), QSize(405, 320));

    // The caption label takes the 18 pixels above the control.
    auto* name = Control<TDBEdit>(form, "_NAME");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->geometry(), QRect(10, 58, 150, 21));
    ASSERT_TRUE(name->BoundLabel());
    EXPECT_EQ(name->BoundLabel()->text(), QStringLiteral("Nom"));
    // With the control's top at 58, its caption label must lie between 40 (58 minus 18) and 58.
    EXPECT_LE(name->BoundLabel()->geometry().bottom(), 58);
    EXPECT_GE(name->BoundLabel()->y(), 40);
    // The Tag is read by property name, so it must be reachable that way and not only set on the
    // object.
    EXPECT_EQ(ReadPublishedProperty(name, QStringLiteral("Tag")).toInt(), 1);

    auto* stars = Control<TsDBRate>(form, "_STARS");
    ASSERT_TRUE(stars);
    EXPECT_EQ(stars->geometry(), QRect(200, 90, 100, 19));

    auto* title = Control<QLabel>(form, "_TITLE");
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->isHidden());

    // TAB_ORDER 1, 2, 3 ... 10: AGE, NAME, KIND ... CITY.
    auto* age = Control<QWidget>(form, "_AGE");
    // AGE comes first in tab order, so the control after it in the focus chain must be NAME.
    EXPECT_EQ(age->nextInFocusChain(), name);
    auto* src = Control<QWidget>(form, "_SRC");
    auto* city = Control<QWidget>(form, "_CITY");
    // Any child widgets of _SRC follow it in the focus chain. They are skipped so that the first
    // control outside _SRC is the one compared with _CITY.
    QWidget* afterSrc = src->nextInFocusChain();
    while (afterSrc && afterSrc->parentWidget() == src)
        afterSrc = afterSrc->nextInFocusChain();
    EXPECT_EQ(afterSrc, city);

    // A check box takes neither default nor required flag.
    const int active = form->ADOTable.FieldByName(QStringLiteral("ACTIVE"));
    EXPECT_TRUE(form->ADOTable.FieldDef(active).DefaultText.isEmpty());
    EXPECT_FALSE(form->ADOTable.FieldDef(active).Required);
}

TEST_F(FormTest, ListsFillFromTheirSources) {
    Start();
    // 'Zoé' is inserted twice. The expected _SRC list below holds each client once, in sorted
    // order, so three rows give two items.
    Exec(QStringLiteral("INSERT INTO ORDERS (CLIENT) VALUES ('Zoé'), ('Adam'), ('Zoé')"));
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    // One row per combo box: the list type it must report, whether free typing is allowed, and the
    // exact items expected.
    struct Case {
        const char* name;
        int listType;
        bool free;
        QStringList items;
    };
    // _CITY starts empty because no client has a city yet. A posted value later fills it.
    const Case cases[] = {
        {"_KIND", 0, false, {"A", "B", "C"}},
        {"_CITY", 1, true, {}},
        {"_SRC", 2, false, {"Adam", "Zoé"}},
        {"_PROFILE", 3, true, {"Achats", "Compta", "Vendeur"}},
        {"_OTHER", 0, true, {}},
    };
    for (const Case& c : cases) {
        auto* combo = Control<TsDBComboboxEX>(form, c.name);
        // Each check streams the control name, so a failure names the row of the table that broke.
        ASSERT_TRUE(combo) << c.name;
        EXPECT_EQ(combo->ListType, c.listType) << c.name;
        EXPECT_EQ(combo->FreeTyping(), c.free) << c.name;
        EXPECT_EQ(combo->Items(), c.items) << c.name;
    }

    // A value just posted joins the list of stored values.
    form->ADOTable.Insert();
    form->ADOTable.SetAsString(QStringLiteral("NAME"), QStringLiteral("Durand"));
    form->ADOTable.SetAsString(QStringLiteral("CITY"), QStringLiteral("Paris"));
    form->ADOTable.Post();
    // After the post, the one stored city is the whole list.
    EXPECT_EQ(Control<TsDBComboboxEX>(form, "_CITY")->Items(), QStringList{"Paris"});

    // Values added in the other form show after switching there and back.
    TfrmForm* orders = Open(2);
    ASSERT_TRUE(orders);
    // The new order is inserted while the order form is active. Switching back to the client form
    // must reload _SRC, and 'Bruno' then sorts between the two earlier clients.
    Exec(QStringLiteral("INSERT INTO ORDERS (CLIENT) VALUES ('Bruno')"));
    Activate(form);
    EXPECT_EQ(Control<TsDBComboboxEX>(form, "_SRC")->Items(),
              (QStringList{"Adam", "Bruno", "Zoé"}));
}

TEST_F(FormWindowTest, DefaultsFillNewRecordsButNeverReplaceStoredValues) {
    // The extra SQL runs on the definitions before the form opens, giving one field row a default
    // of '0'.
    Start("UPDATE T_FORM_FIELDS SET DEFAULT_VALUE = '0' WHERE PK_FORM_FIELD = 7;");
    // The first client has every column filled. The second leaves CODE and STARS null, so it shows
    // what happens when a record with empty columns is edited.
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME, CODE, STARS) VALUES ('Martin', 'B', 4), "
                        "('Petit', NULL, NULL)"));
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    // The form opens on the first of the two stored records.
    EXPECT_EQ(w->StatusPanels[1]->text(), QStringLiteral("1/2"));

    // One letter typed in the name, then a move: only the name is stored.
    auto* name = Control<TDBEdit>(form, "_NAME");
    name->setFocus();
    // end(false) moves the cursor to the end without selecting, so the typed letter is appended
    // and does not replace the name.
    name->end(false);
    QTest::keyClicks(name, QStringLiteral("e"));
    // Typing put the record into edit, yet CODE and STARS still hold their stored 'B' and 4.
    // Defaults must not overwrite values already present.
    EXPECT_EQ(form->ADOTable.AsString(QStringLiteral("CODE")), QStringLiteral("B"));
    EXPECT_EQ(Control<TsDBRate>(form, "_STARS")->PictureIndex(), 4);
    // Moving to the next record posts the pending change. The concatenated row shows the name
    // gained its letter while CODE and STARS kept their values.
    form->ExecuteDataSetAction(TDataSetAction::Next);
    EXPECT_EQ(Stored(QStringLiteral("SELECT NAME || '|' || CODE || '|' || STARS FROM CLIENTS "
                                    "WHERE ID = 1")),
              QStringLiteral("Martine|B|4"));

    // Columns the record leaves empty take their defaults when it is edited.
    form->ADOTable.Edit();
    // The second record had null CODE and STARS. Entering edit fills them with their defaults, 'A'
    // and '0', and Cancel then discards both.
    EXPECT_EQ(form->ADOTable.AsString(QStringLiteral("CODE")), QStringLiteral("A"));
    EXPECT_EQ(form->ADOTable.AsString(QStringLiteral("STARS")), QStringLiteral("0"));
    form->ADOTable.Cancel();

    // A new record gets every default.
    form->ExecuteDataSetAction(TDataSetAction::Insert);
    // Checking the _CODE control, not only the field, shows that the default reaches the editor on
    // insert.
    EXPECT_EQ(Control<TDBEdit>(form, "_CODE")->text(), QStringLiteral("A"));
    EXPECT_EQ(form->ADOTable.AsString(QStringLiteral("STARS")), QStringLiteral("0"));
}

TEST_F(FormWindowTest, RibbonUndoTakesBackTheRibbonPaste) {
    Start();
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('Martin')"));
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    auto* name = Control<TDBEdit>(form, "_NAME");
    // The clipboard text is set before focus moves, because the ribbon's Paste acts on whichever
    // widget holds focus.
    QGuiApplication::clipboard()->setText(QStringLiteral("-bis"));
    QApplication::setActiveWindow(w.get());
    name->setFocus();
    // Without focus in the name editor the ribbon commands would target another widget, so the
    // test stops here if focus is elsewhere.
    ASSERT_EQ(QApplication::focusWidget(), name);
    const QString before = name->text();
    // The cursor goes to the end, so the pasted text is appended after the current name.
    name->end(false);
    ASSERT_TRUE(w->actEdit[1]->isEnabled());
    w->actEdit[1]->trigger(); // Paste
    EXPECT_EQ(name->text(), before + QStringLiteral("-bis"));
    // Pasting through the ribbon must put the table into edit just as typing does.
    EXPECT_EQ(form->ADOTable.State(), TDataSetState::Edit);
    ASSERT_TRUE(w->actEdit[3]->isEnabled());
    w->actEdit[3]->trigger(); // Undo
    // Undo must restore exactly the text from before the paste.
    EXPECT_EQ(name->text(), before);
}

TEST_F(FormWindowTest, StatusBarShowsWhereTheRecordStands) {
    // Two views are defined over CRLF-separated query lines. The first reads CLIENTS; the second
    // names a table that does not exist, so its query fails.
    Start("INSERT INTO T_VIEW (PK_VIEW, CAPTION, QUERY_SQL) VALUES"
          " (2, 'Tous', 'SELECT' || char(13, 10) || 'NAME' || char(13, 10) || 'FROM CLIENTS'),"
          " (3, 'Cassée', 'SELECT' || char(13, 10) || 'NAME' || char(13, 10) || 'FROM NOWHERE');");
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('A'), ('B'), ('C'), ('D')"));
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    form->ExecuteDataSetAction(TDataSetAction::Next);
    // From record 1 of 4, Next gives 2/4.
    EXPECT_EQ(w->StatusPanels[1]->text(), QStringLiteral("2/4"));
    // A new record stands after the stored ones.
    form->ExecuteDataSetAction(TDataSetAction::Insert);
    // With 4 stored rows, the new record counts as 5 of 5. Cancel returns to the record that was
    // current before the insert.
    EXPECT_EQ(w->StatusPanels[1]->text(), QStringLiteral("5/5"));
    form->ExecuteDataSetAction(TDataSetAction::Cancel);
    EXPECT_EQ(w->StatusPanels[1]->text(), QStringLiteral("2/4"));

    // A view whose query fails shows no position of another window.
    w->OpenObject(2, 1, QStringLiteral("Tous"));
    // Processing events lets the new window's activation update the status panel before it is
    // read.
    QApplication::processEvents();
    EXPECT_EQ(w->StatusPanels[1]->text(), QStringLiteral("1/4"));
    w->OpenObject(3, 1, QStringLiteral("Cassée"));
    QApplication::processEvents();
    // The failing view shows 0/0 rather than keeping the form's earlier 2/4.
    EXPECT_EQ(w->StatusPanels[1]->text(), QStringLiteral("0/0"));
    // Every window is closed so that the next Open builds a fresh form that sees the bulk rows.
    w->MDIArea->closeAllSubWindows();
    QApplication::processEvents();

    // Seven-digit counts fit the panel.
    Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                        "i < 300000) INSERT INTO CLIENTS (NAME) SELECT 'N' || i FROM n"));
    form = Open(1);
    ASSERT_TRUE(form);
    form->ExecuteDataSetAction(TDataSetAction::Last);
    QLabel* panel = w->StatusPanels[1];
    EXPECT_EQ(panel->text(), QStringLiteral("300004/300004"));
    // The panel is measured against the widest seven-digit case in its own font, not against the
    // current 13-character text.
    EXPECT_LE(panel->fontMetrics().horizontalAdvance(QStringLiteral("9999999/9999999")),
              panel->contentsRect().width());
}

TEST_F(FormTest, RequiredAndUnconvertibleValuesKeepTheRecordInEditMode) {
    Start();
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    // An empty insert is posted through the action, so the required-field check reports NAME.
    form->ADOTable.Insert();
    form->ExecuteDataSetAction(TDataSetAction::Post);
    // QStringList::value returns an empty string when nothing was shown, so a missing message
    // fails the comparison instead of reading out of range.
    EXPECT_EQ(dialogs.Texts().value(0), QStringLiteral("Le champ 'NAME' doit avoir une valeur"));
    EXPECT_EQ(form->ADOTable.State(), TDataSetState::Insert);

    // Letters in a Numeric field: the conversion message; nothing typed is lost.
    dialogs.Clear();
    form->ADOTable.SetAsString(QStringLiteral("NAME"), QStringLiteral("Durand"));
    auto* age = Control<TDBEdit>(form, "_AGE");
    age->setFocus();
    // Letters typed into the numeric AGE editor fail conversion only at post time. The record
    // stays in insert and the typed text remains on screen.
    QTest::keyClicks(age, QStringLiteral("douze"));
    form->ExecuteDataSetAction(TDataSetAction::Post);
    EXPECT_EQ(dialogs.Texts().value(0),
              QStringLiteral("'douze' n'est pas une valeur entière valide"));
    EXPECT_EQ(form->ADOTable.State(), TDataSetState::Insert);
    EXPECT_EQ(age->text(), QStringLiteral("douze"));
    // The NAME set earlier survives the failed post.
    EXPECT_EQ(form->ADOTable.AsString(QStringLiteral("NAME")), QStringLiteral("Durand"));

    // An impossible date likewise.
    dialogs.Clear();
    // AGE is cleared so that its conversion error cannot hide the date error that follows.
    age->clear();
    auto* birth = Control<TDBDateEdit>(form, "_BIRTH");
    ASSERT_TRUE(birth);
    birth->Editor()->setFocus();
    // Keys go to the date control's inner editor, where the text is typed. February has no 31st,
    // so the post must fail.
    QTest::keyClicks(birth->Editor(), QStringLiteral("31/02/2020"));
    form->ExecuteDataSetAction(TDataSetAction::Post);
    EXPECT_EQ(dialogs.Texts().value(0), QStringLiteral("'31/02/2020' n'est pas une date valide"));
    EXPECT_EQ(form->ADOTable.State(), TDataSetState::Insert);
    EXPECT_EQ(birth->Text(), QStringLiteral("31/02/2020"));
}

TEST_F(FormTest, RightsOfTheProfileAreEnforced) {
    Start();
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('Martin')"));
    // Under this profile the form may insert but not update, as the two flags below confirm.
    LogInAs(QStringLiteral("Vendeur"));
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->CanUpdate);
    EXPECT_TRUE(form->CanInsert);

    // Typing without the update right: refused, the value stays.
    auto* name = Control<TDBEdit>(form, "_NAME");
    name->setFocus();
    // A single keystroke is enough to trigger the refusal. The name keeps its stored text and the
    // table never leaves browse.
    QTest::keyClicks(name, QStringLiteral("x"));
    EXPECT_EQ(dialogs.Texts().value(0),
              QStringLiteral("Action non autorisée, consulter votre administrateur"));
    EXPECT_EQ(name->text(), QStringLiteral("Martin"));
    EXPECT_EQ(form->ADOTable.State(), TDataSetState::Browse);

    // The rating refuses likewise.
    dialogs.Clear();
    // Rate is refused once, with exactly one message, and STARS stays null.
    Control<TsDBRate>(form, "_STARS")->Rate();
    EXPECT_EQ(dialogs.Texts().size(), 1);
    EXPECT_TRUE(form->ADOTable.IsNull(QStringLiteral("STARS")));

    // Delete: asked first, refused after Yes; the record stays.
    dialogs.Clear();
    // The queued Yes answers the confirmation. The refusal then follows as a second message, and
    // the one record remains.
    dialogs.QueueAnswer(TMsgResult::Yes);
    form->ExecuteDataSetAction(TDataSetAction::Delete);
    EXPECT_EQ(dialogs.Texts(),
              (QStringList{"Confirmez-vous la suppression de cet enregistrement ?",
                           "Action non autorisée, consulter votre administrateur"}));
    EXPECT_EQ(form->ADOTable.RecordCount(), 1);

    // Declined: no message at all.
    dialogs.Clear();
    // With No, only the confirmation is shown, so the list holds a single text.
    dialogs.QueueAnswer(TMsgResult::No);
    form->ExecuteDataSetAction(TDataSetAction::Delete);
    EXPECT_EQ(dialogs.Texts().size(), 1);
}

TEST_F(FormTest, RatingCyclesWithoutPosting) {
    Start();
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME, STARS) VALUES ('A', 5), ('B', NULL)"));
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    auto* stars = Control<TsDBRate>(form, "_STARS");
    EXPECT_EQ(stars->PictureIndex(), 5);
    // A rating of 5 wraps to 0 on the next Rate, which changes the field in edit without posting.
    stars->Rate();
    EXPECT_EQ(form->ADOTable.AsInteger(QStringLiteral("STARS")), 0);
    EXPECT_EQ(form->ADOTable.State(), TDataSetState::Edit);
    // Cancel drops the unposted change before moving to the record whose STARS is null, which
    // shows as 0.
    form->ADOTable.Cancel();
    form->ADOTable.Next();
    EXPECT_EQ(stars->PictureIndex(), 0);
    stars->Rate();
    // From 0, Rate gives 1, and the control's picture follows the field.
    EXPECT_EQ(form->ADOTable.AsInteger(QStringLiteral("STARS")), 1);
    EXPECT_EQ(stars->PictureIndex(), 1);
}

TEST_F(FormTest, ReactivationKeepsWhatWasTypedAndRefreshesTheViews) {
    Start();
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('Martin')"));
    TfrmForm* form = Open(1);
    TfrmForm* orders = Open(2);
    ASSERT_TRUE(form && orders);
    Activate(form);
    auto* code = Control<TDBEdit>(form, "_CODE");
    code->setFocus();
    // CODE is null in the stored row. Entering edit fills it with its default 'A', so the typed x
    // gives 'Ax'.
    QTest::keyClicks(code, QStringLiteral("x"));
    EXPECT_EQ(form->ADOTable.State(), TDataSetState::Edit);
    Activate(orders);
    // The order is added while the other form is active. Reactivating the client form must keep
    // the edit and refresh the embedded view, so its count becomes 1.
    Exec(QStringLiteral("INSERT INTO ORDERS (CLIENT, QTY) VALUES ('Martin', 1)"));
    Activate(form);
    EXPECT_EQ(form->ADOTable.State(), TDataSetState::Edit);
    EXPECT_EQ(code->text(), QStringLiteral("Ax"));
    EXPECT_EQ(form->EmbeddedViews().first().Content->RecordCount(), 1);
    form->ExecuteDataSetAction(TDataSetAction::Post);
    EXPECT_EQ(Stored(QStringLiteral("SELECT CODE FROM CLIENTS")), QStringLiteral("Ax"));

    // A date picked from the calendar survives the activation that follows.
    auto* birth = Control<TDBDateEdit>(form, "_BIRTH");
    // Picking a date raises SkipNextActivation. The next activation consumes the flag without
    // reloading, so the picked date and the edit both survive.
    birth->PickDate(QDate(1990, 5, 17));
    EXPECT_TRUE(form->SkipNextActivation);
    Activate(orders);
    Activate(form);
    EXPECT_EQ(form->ADOTable.State(), TDataSetState::Edit);
    EXPECT_EQ(birth->Text(), QStringLiteral("17/05/1990"));
    EXPECT_FALSE(form->SkipNextActivation);
}

TEST_F(FormTest, EmbeddedViewFilterQuotesTextMasterValues) {
    Start();
    // One row covers four kinds of master value: text containing an apostrophe, a number, -1 in
    // ACTIVE, and a date.
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME, AGE, ACTIVE, BIRTH) "
                        "VALUES ('O''Brien', 12, -1, '2001-02-03')"));
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    // Only the two field names of the link are set, since EmbeddedViewFilter uses them to build
    // its text.
    TSubFormInfo info;
    info.DetailFieldName = QStringLiteral("CLIENT");
    info.MasterFieldName = QStringLiteral("NAME");
    // Text is quoted with its apostrophe doubled.
    EXPECT_EQ(form->EmbeddedViewFilter(info), QStringLiteral("CLIENT='O''Brien'"));
    // Numbers stay bare, and the date 2001-02-03 is written as #02/03/2001#, month first, between
    // hash signs.
    const std::pair<const char*, const char*> cases[] = {
        {"AGE", "CLIENT=12"}, {"ACTIVE", "CLIENT=-1"}, {"BIRTH", "CLIENT=#02/03/2001#"}};
    for (const auto& [master, filter] : cases) {
        info.MasterFieldName = QLatin1String(master);
        EXPECT_EQ(form->EmbeddedViewFilter(info), QLatin1String(filter)) << master;
    }
    // A new record has no detail rows yet.
    form->ADOTable.Insert();
    // On insert the master value is empty, so the filter matches no stored detail.
    EXPECT_EQ(form->EmbeddedViewFilter(info), QStringLiteral("CLIENT=NULL"));
}

TEST_F(FormTest, EmbeddedViewsFollowTheCurrentRecordAndLinkTheirDetailForm) {
    Start();
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('Zoé'), ('Adam'), ('Léa')"));
    // The first client, 'Zoé', has orders under both 'Zoé' and 'zoé'. The count of 2 below shows
    // that the filter matches both spellings.
    Exec(QStringLiteral("INSERT INTO ORDERS (CLIENT, QTY) VALUES ('Zoé', 1), ('zoé', 2), "
                        "('Adam', 3)"));
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    auto* pages = Control<QTabWidget>(form, "_ORDERS");
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("Commandes du client"));
    ASSERT_EQ(form->EmbeddedViews().size(), 1);
    TfrmIView* view = form->EmbeddedViews().first().Content;
    EXPECT_EQ(view->SubFormInfo.MasterFieldName, QStringLiteral("NAME"));
    EXPECT_EQ(view->SubFormInfo.DetailFieldName, QStringLiteral("CLIENT"));
    // The view's filter follows the current record, and Filtered must be on for it to apply.
    EXPECT_EQ(view->Filter(), QStringLiteral("CLIENT='Zoé'"));
    EXPECT_TRUE(view->Filtered());
    EXPECT_EQ(view->RecordCount(), 2);
    form->ADOTable.Next();
    // After moving to the next client, who has one order, the view holds 1 row.
    EXPECT_EQ(view->RecordCount(), 1);
}

TEST_F(FormWindowTest, DetailFormLinksOnlyNewRecordsToTheMaster) {
    Start();
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('O''Brien'), ('Dupont'), ('Léa')"));
    Exec(QStringLiteral("INSERT INTO ORDERS (CLIENT, QTY) VALUES ('O''Brien', 1), ('Dupont', 2),"
                        " ('Dupont', 3)"));
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    TfrmIView* view = form->EmbeddedViews().first().Content;
    // The first client has one order, so the view starts with a single row.
    ASSERT_EQ(view->RecordCount(), 1);

    // A double-click on O'Brien's order opens it with its link fixed.
    view->dbgItemsDblClick();
    // Events are processed so that the window opened by the double-click becomes the active
    // sub-window.
    QApplication::processEvents();
    auto* orders = qobject_cast<TfrmForm*>(w->MDIArea->activeSubWindow()->widget());
    ASSERT_TRUE(orders && orders != form);
    auto* client = Control<TDBEdit>(orders, "_CLIENT");
    // The window opens on the clicked order, key 1, and its client editor is locked to the master.
    EXPECT_EQ(orders->ADOTable.Key(), 1);
    EXPECT_FALSE(client->isEnabled());

    // Another master's order, changed there, stays with its master.
    orders->ExecuteDataSetAction(TDataSetAction::Last);
    // The last order belongs to another client, so its client editor is enabled again.
    EXPECT_TRUE(client->isEnabled());
    auto* qty = Control<TDBEdit>(orders, "_QTY");
    qty->setFocus();
    // The 0 lands after the stored 3, so QTY becomes 30 while CLIENT keeps the other client.
    QTest::keyClicks(qty, QStringLiteral("0"));
    orders->ExecuteDataSetAction(TDataSetAction::Post);
    EXPECT_EQ(Stored(QStringLiteral("SELECT CLIENT || '|' || QTY FROM ORDERS WHERE ID = 3")),
              QStringLiteral("Dupont|30"));

    // A new record belongs to the master.
    orders->ExecuteDataSetAction(TDataSetAction::Insert);
    // A new record takes the master's value, shown unescaped, and the editor is locked.
    EXPECT_EQ(client->text(), QStringLiteral("O'Brien"));
    EXPECT_FALSE(client->isEnabled());
    orders->ExecuteDataSetAction(TDataSetAction::Cancel);

    // From an empty view the detail form starts a new linked record.
    Activate(form);
    // The last client has no orders. Double-clicking the empty view sends the already open order
    // window into insert, with that client filled in.
    form->ExecuteDataSetAction(TDataSetAction::Last);
    EXPECT_EQ(view->RecordCount(), 0);
    view->dbgItemsDblClick();
    QApplication::processEvents();
    EXPECT_EQ(orders->ADOTable.State(), TDataSetState::Insert);
    EXPECT_EQ(client->text(), QStringLiteral("Léa"));
}

TEST_F(FormTest, PicturesAndUserFields) {
    // A 40 by 20 PNG is embedded as a hex literal in the LOGO definition. NOLOGO gets a single
    // zero byte and no picture type.
    const QByteArray png = PngBytes(40, 20, Qt::darkGreen);
    Start("INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE, ATOP, ALEFT,"
          " AWIDTH, AHEIGHT, PICTURE, PICTURE_TYPE, PICTURE_ATTRS) VALUES"
          " (30, 1, 'PHOTO', 7, 10, 300, 80, 80, NULL, NULL, 0),"
          " (31, 1, 'LOGO', 8, 100, 300, 100, 100, X'" +
          png.toHex() +
          "', '.png', 5),"
          " (32, 1, 'NOLOGO', 8, 100, 300, 100, 100, X'00', NULL, 0);"
          "INSERT INTO T_APPLICATION VALUES (1, 'USER_FIELD', '1', NULL),"
          " (1, 'PROFIL_FIELD', '8', NULL);");
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('Martin')"));
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);

    // Stretched (not proportional) and centred: the whole control.
    auto* logo = Control<TFixedImage>(form, "_LOGO");
    ASSERT_TRUE(logo);
    // The picture fills the whole 100 by 100 control even though the source is 40 by 20.
    EXPECT_EQ(logo->PictureRect(), QRect(0, 0, 100, 100));
    // The form still opens without NOLOGO, which is simply not created.
    EXPECT_EQ(FindOwnedComponent(form, QStringLiteral("_NOLOGO")), nullptr);

    // A picture file picked for an Image field is stored byte for byte.
    const QString file = root.filePath(QStringLiteral("photo.png"));
    // The bytes appended after the PNG show whether the file is stored raw or re-encoded.
    orv::test::WriteFileBytes(file, png + QByteArray("trailing bytes kept"));
    QString filter;
    // PickPictureFile is replaced so that no file dialog appears. The lambda records the filter it
    // receives and returns the prepared file.
    form->PickPictureFile = [&](const QString& f) {
        filter = f;
        return file;
    };
    form->ImageClick(Control<TDBImage>(form, "_PHOTO"));
    EXPECT_EQ(filter, QStringLiteral("Tous (*.png *.bmp *.jpg *.jpeg *.wmf)"));
    form->ADOTable.Post();
    QFile stored(root.filePath(QStringLiteral("stored.bin")));
    // The blob is written back to disk and compared byte for byte, trailing bytes included.
    form->ADOTable.SaveBlobToFile(form->ADOTable.FieldByName(QStringLiteral("PHOTO")),
                                  stored.fileName());
    EXPECT_EQ(orv::test::ReadFileBytes(stored.fileName()), png + "trailing bytes kept");
    // The window is closed so that the next Open builds a fresh form under the current login.
    form->SubWindow()->close();
    QApplication::processEvents();

    // The user name and profile fields of the user table: fixed for its users only.
    EXPECT_TRUE(Control<QWidget>(Open(1), "_PROFILE")->isEnabled());
    Area()->closeAllSubWindows();
    QApplication::processEvents();
    LogInAs(QStringLiteral("Vendeur"));
    form = Open(1);
    EXPECT_FALSE(Control<QWidget>(form, "_NAME")->isEnabled());
    EXPECT_FALSE(Control<QWidget>(form, "_PROFILE")->isEnabled());
    EXPECT_TRUE(Control<QWidget>(form, "_CITY")->isEnabled());
}

TEST_F(FormWindowTest, DefinitionErrorsStopTheFormWithTheirMessage) {
    struct Case {
        // Rows inserted into T_FORM_FIELDS for form 3, paired with text that the first dialog must
        // contain.
        const char* fields; // definitions of form 3, on table ERRS
        const char* message;
    };
    // The cases are a duplicated component name, a name containing a space, unreadable picture
    // bytes, a non-numeric entry in VALUES, and a failing list source.
    const Case cases[] = {
        {"(40, 3, 'X', 14, 0, ''), (41, 3, 'X', 13, 0, '')", "Un composant nommé _X existe déjà"},
        {"(40, 3, 'A B', 1, 0, '')", "« _A B » n'est pas un nom de composant valide"},
        {"(40, 3, 'LOGO', 8, 0, '')", "L'image du champ LOGO ne peut pas être lue"},
        {"(40, 3, 'PAGES', 17, 0, '2 x')", "'x' n'est pas une valeur entière valide"},
        {"(40, 3, 'SRC', 5, 2, '')", "incomplete input"},
    };
    int run = 0;
    for (const Case& c : cases) {
        // The previous main window is destroyed before Start builds a new one, and each run gets a
        // fresh application name, Errors1 to Errors5.
        w.reset();
        dialogs.Clear();
        // The closing UPDATE gives picture bytes only to row 40, and only when its type matches;
        // of these cases that is the LOGO one.
        Start("INSERT INTO T_FORM (PK_FORM, TABLE_NAME, CAPTION, AWIDTH, AHEIGHT) VALUES"
              " (3, 'ERRS', 'Erreurs', 200, 100);"
              "INSERT INTO T_VIEW (PK_VIEW, CAPTION, QUERY_SQL) VALUES (2, 'V', 'SELECT 1');"
              "INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE,"
              " LIST_TYPE, \"VALUES\") VALUES " +
                  QByteArray(c.fields) +
                  ";"
                  "UPDATE T_FORM_FIELDS SET PICTURE = X'0102', PICTURE_TYPE = 'png' WHERE "
                  "PK_FORM_FIELD = 40 AND FIELD_TYPE = 8;",
              QStringLiteral("Errors%1").arg(++run));
        // A failed open returns null, shows the message and leaves no sub-window behind.
        EXPECT_EQ(Open(3), nullptr) << c.message;
        EXPECT_TRUE(dialogs.Texts().value(0).contains(QString::fromUtf8(c.message)))
            << dialogs.Texts().join(u'|').toStdString();
        EXPECT_TRUE(w->MDIArea->subWindowList().isEmpty());
    }

    // The column of a field is missing from the table.
    dialogs.Clear();
    // Once the CODE column is dropped, form 1 can no longer bind its field and refuses to open.
    Exec(QStringLiteral("ALTER TABLE CLIENTS DROP COLUMN CODE"));
    EXPECT_EQ(Open(1), nullptr);
    EXPECT_EQ(dialogs.Texts().value(0), QStringLiteral("Le champ 'CODE' est introuvable"));
    EXPECT_TRUE(w->MDIArea->subWindowList().isEmpty());
    // The program goes on: another form opens.
    EXPECT_NE(Open(2), nullptr);

    // A key no form has (a script's showForm, a link to a table no form edits).
    dialogs.Clear();
    // An unknown form key produces exactly one message and no window.
    EXPECT_EQ(Open(99), nullptr);
    EXPECT_EQ(dialogs.Texts(), QStringList{QStringLiteral(
                                   "Le formulaire n° 99 n'existe pas dans cette application")});
}

TEST_F(FormWindowTest, ClosingAsksWhetherToKeepAChangeInProgress) {
    Start();
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('Martin')"));
    // Yes posts; a post that fails keeps the window open; No drops the change.
    TfrmForm* form = Open(1);
    form->ADOTable.Edit();
    form->ADOTable.SetAsString(QStringLiteral("NAME"), QStringLiteral("Durand"));
    dialogs.QueueAnswer(TMsgResult::Yes);
    // Yes posts the change, so close succeeds after a single question.
    EXPECT_TRUE(form->SubWindow()->close());
    QApplication::processEvents();
    EXPECT_EQ(dialogs.Texts(),
              QStringList{"Enregistrer les modifications de l'enregistrement en cours ?"});

    form = Open(1);
    EXPECT_EQ(form->ADOTable.AsString(QStringLiteral("NAME")), QStringLiteral("Durand"));
    form->ADOTable.Insert();
    dialogs.Clear();
    dialogs.QueueAnswer(TMsgResult::Yes);
    // The empty NAME makes the post fail. The required message comes second, after the question,
    // and the window stays open in insert.
    EXPECT_FALSE(form->SubWindow()->close());
    EXPECT_EQ(dialogs.Texts().value(1), QStringLiteral("Le champ 'NAME' doit avoir une valeur"));
    EXPECT_EQ(form->ADOTable.State(), TDataSetState::Insert);

    // Cancel keeps the window, the program and the change in progress.
    dialogs.Clear();
    form->ADOTable.SetAsString(QStringLiteral("NAME"), QStringLiteral("Petit"));
    // Each Cancel answers one question, one for the sub-window and one for the main window.
    // Neither closes, and the program stays Ready.
    dialogs.QueueAnswer(TMsgResult::Cancel);
    EXPECT_FALSE(form->SubWindow()->close());
    dialogs.QueueAnswer(TMsgResult::Cancel);
    EXPECT_FALSE(w->close());
    QApplication::processEvents();
    EXPECT_EQ(dialogs.Texts().size(), 2);
    EXPECT_EQ(dialogs.Records().value(0).Kind, TMsgKind::Question);
    EXPECT_EQ(w->Stage(), TfrmMain::TStage::Ready);
    EXPECT_EQ(form->ADOTable.State(), TDataSetState::Insert);
    EXPECT_EQ(form->ADOTable.AsString(QStringLiteral("NAME")), QStringLiteral("Petit"));

    // No drops the insert and lets everything close.
    dialogs.QueueAnswer(TMsgResult::No);
    w->close();
    QApplication::processEvents();
    EXPECT_TRUE(w->MDIArea->subWindowList().isEmpty());
    // A separate connection opened on the data path reads the stored rows without going through
    // the closed window, and finds only the original client.
    TConnection data;
    data.SetDataSource(w->DataPath());
    data.Open();
    TQuery count(data);
    count.SetSQL(QStringLiteral("SELECT COUNT(*) FROM CLIENTS"));
    count.Open();
    EXPECT_EQ(count.AsInteger(0), 1);
}

TEST_F(FormWindowTest, QuittingWithAnEmbeddedViewReportsOnlyWhatHappened) {
    Start();
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('Martin')"));
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    w->close();
    QApplication::processEvents();
    // Quitting with an unchanged record must show no message at all.
    EXPECT_EQ(dialogs.Texts(), QStringList{}) << dialogs.Texts().join(u'|').toStdString();

    // With a change: the question, and nothing else; the change is stored.
    w.reset();
    dialogs.Clear();
    // A second application under its own name, with no extra SQL, repeats the test with a change
    // pending.
    Start({}, QStringLiteral("Shop2"));
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('Martin')"));
    form = Open(1);
    form->ADOTable.Edit();
    form->ADOTable.SetAsString(QStringLiteral("NAME"), QStringLiteral("Durand"));
    // The single Yes answers the only question, and the new name is stored.
    dialogs.QueueAnswer(TMsgResult::Yes);
    w->close();
    QApplication::processEvents();
    EXPECT_EQ(dialogs.Texts(),
              QStringList{"Enregistrer les modifications de l'enregistrement en cours ?"});
    TConnection data;
    data.SetDataSource(w->DataPath());
    data.Open();
    TQuery name(data);
    name.SetSQL(QStringLiteral("SELECT NAME FROM CLIENTS"));
    name.Open();
    EXPECT_EQ(name.AsString(0), QStringLiteral("Durand"));
}

TEST_F(FormTest, EmbeddedViewsShowTheCurrentRecordsRowsFromTheStart) {
    // Two more View fields: one without a link, one linked to a field
    // that has no column.
    Start("INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE, ATOP,"
          " ALEFT, AWIDTH, AHEIGHT, \"VALUES\", FK_FORM_FIELD, VISIBLE, ENABLED) VALUES"
          " (16, 1, 'ALL', 17, 0, 0, 100, 40, '1', NULL, -1, -1),"
          " (17, 1, 'NOCOL', 17, 0, 0, 100, 40, '1', 15, -1, -1);"
          "INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE,"
          " FK_FORM_FIELD) VALUES (22, 2, 'BUTTONLINK', 1, 15);");
    Exec(QStringLiteral("INSERT INTO ORDERS (CLIENT, QTY) VALUES ('Zoé', 1), ('Adam', 3)"));

    // An empty table: no record, no rows.
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    ASSERT_EQ(form->EmbeddedViews().size(), 3);
    EXPECT_EQ(form->EmbeddedViews()[0].Content->RecordCount(), 0);
    // Views without a usable link show every row, without a message.
    EXPECT_EQ(form->EmbeddedViews()[1].Content->RecordCount(), 2);
    EXPECT_EQ(form->EmbeddedViews()[2].Content->RecordCount(), 2);
    // After a client named 'Zoé' is inserted and posted, the linked view shows her 1 order, the
    // unlinked one still shows 2, and no dialog appears.
    form->ExecuteDataSetAction(TDataSetAction::Insert);
    form->ADOTable.SetAsString(QStringLiteral("NAME"), QStringLiteral("Zoé"));
    form->ExecuteDataSetAction(TDataSetAction::Post);
    EXPECT_EQ(form->EmbeddedViews()[0].Content->RecordCount(), 1);
    EXPECT_EQ(form->EmbeddedViews()[2].Content->RecordCount(), 2);
    EXPECT_EQ(dialogs.Texts(), QStringList{}) << dialogs.Texts().join(u'|').toStdString();
    Area()->closeAllSubWindows();
    QApplication::processEvents();

    // A user who may not change records sees the first record's rows at once.
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('Adam')"));
    LogInAs(QStringLiteral("Vendeur"));
    form = Open(1);
    ASSERT_TRUE(form);
    TfrmIView* view = form->EmbeddedViews()[0].Content;
    EXPECT_EQ(view->Filter(), QStringLiteral("CLIENT='Zoé'"));
    EXPECT_EQ(view->RecordCount(), 1);
}

TEST_F(FormTest, AnUnconvertibleDefaultIsReportedOnceAndTheOthersApply) {
    // Field row 3 gets a default that is not an integer.
    Start("UPDATE T_FORM_FIELDS SET DEFAULT_VALUE = 'abc' WHERE PK_FORM_FIELD = 3;");
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('Martin')"));
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    const QString message = QStringLiteral("'abc' n'est pas une valeur entière valide");
    // Opening reports the bad default once.
    EXPECT_EQ(dialogs.Texts(), QStringList{message});
    dialogs.Clear();
    // Each insert reports it again once, yet the insert proceeds and the other defaults, such as
    // CODE 'A', still apply.
    form->ExecuteDataSetAction(TDataSetAction::Insert);
    EXPECT_EQ(dialogs.Texts(), QStringList{message});
    EXPECT_EQ(form->ADOTable.State(), TDataSetState::Insert);
    EXPECT_EQ(form->ADOTable.AsString(QStringLiteral("CODE")), QStringLiteral("A"));
}

TEST_F(FormWindowTest, FocusStartsOnTheFirstFieldAndFollowsTheTabOrder) {
    // A radio group, a picture, a label as tall as a field and a hidden
    // field first in tab order; the rating already sits at 6.
    Start("INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE, CAPTION,"
          " ATOP, ALEFT, AWIDTH, AHEIGHT, TAB_ORDER, \"VALUES\", VISIBLE, ENABLED) VALUES"
          " (40, 1, 'GENDER', 10, 'Genre', 10, 300, 80, 60, 12, 'M' || char(13, 10) || 'F',"
          " -1, -1),"
          " (41, 1, 'PHOTO', 7, NULL, 80, 300, 60, 60, 16, NULL, -1, -1),"
          " (42, 1, 'HELLO', 14, 'Hello', 200, 300, 80, 39, 0, NULL, -1, -1),"
          " (43, 1, 'SECRET', 1, 'Secret', 200, 300, 80, 39, 0, NULL, 0, -1);");
    // The main window is activated so that the form can receive real focus.
    w->activateWindow();
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>(form, "_AGE"));

    // The walk of the Tab key through the field controls.
    QStringList walk;
    QWidget* widget = Control<QWidget>(form, "_AGE");
    // The walk follows the focus chain from _AGE. Each widget is mapped to its top-level control
    // under pnContainer, and a name is recorded only when the widget takes Tab focus, is enabled
    // and visible, and differs from the last name. The walk is capped at 200 steps and 20 names,
    // and it stops on returning to _AGE.
    for (int step = 0; step < 200 && walk.size() < 20; ++step) {
        QWidget* control = widget;
        while (control && control->parentWidget() != form->pnContainer)
            control = control->parentWidget();
        const bool takesTab = (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
                              widget->isVisibleTo(form);
        if (control && takesTab && (walk.isEmpty() || walk.last() != control->objectName()))
            walk.append(control->objectName());
        widget = widget->nextInFocusChain();
        if (widget == Control<QWidget>(form, "_AGE"))
            break;
    }
    // GENDER and PHOTO fall in the walk by their tab orders, 12 and 16; HELLO and SECRET are
    // absent.
    EXPECT_EQ(walk.join(u' '),
              QStringLiteral("_AGE _NAME _KIND _CODE _BIRTH _STARS _PROFILE _OTHER _SRC _CITY "
                             "_ACTIVE _GENDER _ORDERS _NOTES _SAVE _PHOTO"));

    // A label's text starts at the top of its box.
    EXPECT_EQ(Control<QLabel>(form, "_HELLO")->alignment() & Qt::AlignVertical_Mask, Qt::AlignTop);
}

TEST_F(FormWindowTest, KeysCancelFieldThenRecordAndMoveBetweenRecords) {
    Start();
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('A'), ('B'), ('C'), ('D')"));
    w->activateWindow();
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    auto* name = Control<TDBEdit>(form, "_NAME");
    auto* age = Control<TDBEdit>(form, "_AGE");
    age->setFocus();
    // AGE is changed first, then NAME, so that the two Escape presses can be told apart.
    QTest::keyClicks(age, QStringLiteral("12"));
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("x"));
    // The first Escape gives the field its value back, the second the record.
    QTest::keyClick(name, Qt::Key_Escape);
    // The first Escape restores only the name; the 12 typed into AGE remains in the table.
    EXPECT_EQ(name->text(), QStringLiteral("A"));
    EXPECT_EQ(form->ADOTable.AsString(QStringLiteral("AGE")), QStringLiteral("12"));
    QTest::keyClick(name, Qt::Key_Escape);
    // The second Escape cancels the whole record, which empties AGE.
    EXPECT_EQ(form->ADOTable.State(), TDataSetState::Browse);
    EXPECT_EQ(age->text(), QString());

    // Ctrl with Page Down, Page Up, End and Home moves, posting a change first.
    QTest::keyClicks(name, QStringLiteral("y"));
    // Ctrl+PageDown posts the 'y' before moving, giving 2/4 and the stored 'Ay'. End, PageUp and
    // Home with Ctrl then give 4/4, 3/4 and 1/4.
    QTest::keyClick(name, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(w->StatusPanels[1]->text(), QStringLiteral("2/4"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT NAME FROM CLIENTS WHERE ID = 1")),
              QStringLiteral("Ay"));
    QTest::keyClick(name, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(w->StatusPanels[1]->text(), QStringLiteral("4/4"));
    QTest::keyClick(name, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(w->StatusPanels[1]->text(), QStringLiteral("3/4"));
    QTest::keyClick(name, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w->StatusPanels[1]->text(), QStringLiteral("1/4"));

    // The ribbon's buttons say so.
    const std::pair<const char*, const char*> hints[] = {{"actDataSetFirst", "Ctrl+Début"},
                                                         {"actDataSetPrev", "Ctrl+Page préc."},
                                                         {"actDataSetNext", "Ctrl+Page suiv."},
                                                         {"actDataSetLast", "Ctrl+Fin"},
                                                         {"actDataSetCancel", "Échap"}};
    for (const auto& [action, key] : hints) {
        // Actions are found by object name, and each tooltip must contain the key label shown in
        // the table.
        auto* act = w->findChild<QAction*>(QLatin1String(action));
        ASSERT_TRUE(act) << action;
        EXPECT_TRUE(act->toolTip().contains(QString::fromUtf8(key))) << action;
    }
}

TEST_F(FormTest, EmbeddedListColumnsFitTheFirstRowsThatCome) {
    Start();
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('Léa'), "
                        "('O''Brien-Dupont')"));
    Exec(QStringLiteral("INSERT INTO ORDERS (CLIENT, QTY) VALUES ('O''Brien-Dupont', 1)"));
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    TfrmIView* view = form->EmbeddedViews().first().Content;
    // The first client has no orders, so the view starts empty and the column width comes from
    // rows that arrive later.
    EXPECT_EQ(view->RecordCount(), 0);
    form->ExecuteDataSetAction(TDataSetAction::Next);
    ASSERT_EQ(view->RecordCount(), 1);
    const int column = 1; // Client
    const int text =
        view->dbgItems->fontMetrics().horizontalAdvance(QStringLiteral("O'Brien-Dupont"));
    // Column 1 must fit the client's text, capped at 150 pixels, once the first row appears.
    EXPECT_GE(view->dbgItems->columnWidth(column), std::min(text, 150));
}

TEST_F(FormWindowTest, EngineMessagesReachTheUserInFrench) {
    Start("INSERT INTO T_VIEW (PK_VIEW, CAPTION, QUERY_SQL) VALUES"
          " (2, 'Sans table', 'SELECT' || char(13, 10) || 'NAME' || char(13, 10) ||"
          " 'FROM NOWHERE'),"
          " (3, 'Sans colonne', 'SELECT' || char(13, 10) || 'NOPE' || char(13, 10) ||"
          " 'FROM CLIENTS');");
    // The unique index on CODE makes the second 'M1' violate a constraint when it is posted.
    Exec(QStringLiteral("CREATE UNIQUE INDEX CLIENTS_CODE ON CLIENTS (CODE)"));
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME, CODE) VALUES ('Martin', 'M1')"));
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    form->ExecuteDataSetAction(TDataSetAction::Insert);
    form->ADOTable.SetAsString(QStringLiteral("NAME"), QStringLiteral("Petit"));
    form->ADOTable.SetAsString(QStringLiteral("CODE"), QStringLiteral("M1"));
    dialogs.Clear();
    form->ExecuteDataSetAction(TDataSetAction::Post);
    // The engine's duplicate-value error reaches the user in French, and the record stays in
    // insert.
    EXPECT_EQ(dialogs.Texts(),
              QStringList{QStringLiteral("La valeur « M1 » existe déjà dans le champ « Code »")});
    EXPECT_EQ(form->ADOTable.State(), TDataSetState::Insert);

    dialogs.Clear();
    // One view names a missing table and the other a missing column. Each error is shown, in
    // opening order.
    w->OpenObject(2, 1, QStringLiteral("Sans table"));
    w->OpenObject(3, 1, QStringLiteral("Sans colonne"));
    QApplication::processEvents();
    EXPECT_EQ(
        dialogs.Texts(),
        (QStringList{QStringLiteral("La table « NOWHERE » n'existe pas dans la base de données"),
                     QStringLiteral("Le champ « NOPE » n'existe pas dans la base de données")}));
}

TEST_F(FormWindowTest, RecordCommandsFollowTheRecordState) {
    Start();
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('A'), ('B'), ('C')"));
    TfrmForm* form = Open(1);
    ASSERT_TRUE(form);
    using A = TDataSetAction;
    // On the first of three records, First is disabled and Next enabled, and Post is disabled in
    // browse.
    EXPECT_FALSE(form->DataSetActionEnabled(A::First));
    EXPECT_TRUE(form->DataSetActionEnabled(A::Next));
    EXPECT_FALSE(form->DataSetActionEnabled(A::Post));
    form->ExecuteDataSetAction(A::Last);
    EXPECT_EQ(w->StatusPanels[1]->text(), QStringLiteral("3/3"));
    EXPECT_FALSE(form->DataSetActionEnabled(A::Next));
    // Edit enables Post and Cancel. Delete, confirmed by the queued Yes, leaves 2 records.
    form->ExecuteDataSetAction(A::Edit);
    EXPECT_TRUE(form->DataSetActionEnabled(A::Post));
    EXPECT_TRUE(form->DataSetActionEnabled(A::Cancel));
    form->ExecuteDataSetAction(A::Cancel);
    dialogs.QueueAnswer(TMsgResult::Yes);
    form->ExecuteDataSetAction(A::Delete);
    EXPECT_EQ(form->ADOTable.RecordCount(), 2);

    // A row opened from elsewhere by its key.
    const qint64 first = form->ADOTable.Key() - 1;
    form->SubWindow()->close();
    QApplication::processEvents();
    auto* again =
        qobject_cast<TfrmForm*>(w->OpenFormByTable(QStringLiteral("CLIENTS"), int(first)));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ADOTable.Key(), first);
}

// What a form window gives its session, recorded.
class TRecordingHost : public IFormHost {
public:
    // Records each non-empty script the session runs; the second argument is ignored.
    void RunScript(const QString& script, bool) override {
        if (!script.isEmpty())
            scripts.append(script);
    }
    // Counts notifications, one per call.
    void StoredValuesChanged() override { ++stored; }
    QObject* Component(const QString&) override { return nullptr; }
    bool ClosePending() const override { return false; }
    THttpAbort* HttpAbort() override { return nullptr; }
    // Scripts in the order they were received.
    QStringList scripts;
    int stored = 0;
};

TEST_F(FormTest, SessionWithoutAWindowKeepsRightsLinksHandlersAndFunctions) {
    Start();
    Exec(QStringLiteral("INSERT INTO CLIENTS (NAME) VALUES ('Martin')"));
    LogInAs(QStringLiteral("Vendeur")); // may insert, not change nor delete
    // The session runs form 1 without a window. The host is attached before Open, so the session's
    // events reach it.
    TFormSession session(Session(), 1);
    TRecordingHost host;
    session.SetHost(&host);
    session.Open();
    EXPECT_EQ(session.Definition().TableName, QStringLiteral("CLIENTS"));
    // Form 1 has 15 field definitions.
    EXPECT_EQ(session.Definition().Fields.size(), 15);
    ASSERT_TRUE(session.ADOTable.Active());
    EXPECT_TRUE(session.CanInsert && !session.CanUpdate && !session.MayUpdate());
    // Editing without the update right must throw, with the not-authorized text. ADD_FAILURE
    // catches the case where no exception is thrown.
    try {
        session.ADOTable.Edit();
        ADD_FAILURE() << "edited without the right";
    } catch (const ERuntimeError& e) {
        EXPECT_EQ(e.message(), FormMessage("msgNotAuthorized"));
    }
    EXPECT_EQ(session.ADOTable.State(), TDataSetState::Browse);

    // Handlers registered by scripts run through the window on the table's events.
    session.ScriptSet(QStringLiteral("DATASET"), QStringLiteral("ON_INSERT"),
                      QStringLiteral("function () { inserting(); }"));
    session.ScriptSet(QStringLiteral("DATASET"), QStringLiteral("ON_POST"),
                      QStringLiteral("function () { posting(); }"));
    // New records get the defaults, and a detail form's the master's value.
    for (const TFormFieldDefinition& field : session.Definition().Fields)
        session.ApplyFieldRules(field);
    session.SetMasterLink(QStringLiteral("name"), QStringLiteral("Zoé"));
    session.ADOTable.Insert();
    EXPECT_EQ(session.ADOTable.AsString(QStringLiteral("NAME")), QStringLiteral("Zoé"));
    EXPECT_EQ(session.ADOTable.AsString(QStringLiteral("CODE")), QStringLiteral("A"));
    session.ADOTable.Post();
    EXPECT_EQ(host.scripts, (QStringList{"inserting();", "posting();"}));
    // One post gives one notification of changed stored values.
    EXPECT_EQ(host.stored, 1);
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM CLIENTS WHERE NAME='Zoé'")),
              QStringLiteral("1"));

    // The script functions, by name.
    EXPECT_EQ(session.ScriptCall(QStringLiteral("setGlobalVar"), {"total", "12"}), QString());
    // setGlobalVar stores the name 'total' in upper case, as 'TOTAL'.
    EXPECT_EQ(GetGlobalVar(Globals(), QStringLiteral("TOTAL")), QStringLiteral("12"));
    // Dataset commands return empty text; stateDataset reports the FIRST state as 'true'.
    EXPECT_EQ(session.ScriptCall(QStringLiteral("doDataset"), {"FIRST"}), QString());
    EXPECT_EQ(session.ScriptCall(QStringLiteral("stateDataset"), {"FIRST"}),
              QStringLiteral("true"));
    EXPECT_EQ(session.ScriptCall(QStringLiteral("getValue"), {"_NAME"}), QString()); // no control
    // A malformed GOTO and an unknown function name both return empty text instead of throwing.
    EXPECT_EQ(session.ScriptCall(QStringLiteral("doDataset"), {"GOTO", "x"}), QString());
    EXPECT_EQ(session.ScriptCall(QStringLiteral("noSuchFunction"), {}), QString());
    // host was declared after session, so it is destroyed first. Clearing the pointer here keeps
    // the session from holding a destroyed host while it is torn down.
    session.SetHost(nullptr);
}

} // namespace
