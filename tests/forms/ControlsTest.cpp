/*
 * Tests the data-aware edit, memo, check box, radio group, combo, date, image, rating and
 * bound-label controls, plus the pick-list dialog, against a table opened over a temporary SQLite
 * file. The fixture swaps in a scripted dialog service that records messages instead of showing
 * them, then creates and fills CLIENTS and opens a TADOTable on it; TearDown puts the previous
 * service back. Tests drive controls with simulated keys, clicks and edit actions, then compare
 * the control's text, the dataset's state and buffered values, and what Stored reads from the
 * file. Comparing buffered values with Stored is how the tests tell pending edits from posted
 * ones. Table-driven tests loop with SCOPED_TRACE and cancel the record between cases, so each
 * case starts in browse mode.
 */
#include "TestSupport.h"
#include "UDBControls.h"
#include "UDataSet.h"
#include "UDataSetActions.h"
#include "UDatabase.h"
#include "UDialogs.h"
#include "UExceptions.h"
#include "ULang.h"
#include "UMessages.h"
#include "UPickList.h"
#include "UReflection.h"
#include "sDBComboBoxEx.h"
#include "sDBRate.h"

#include <QAction>
#include <QBuffer>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// A table of every kind of column over a temporary SQLite file; row 1 is
// Dupont, row 2 Martin with every optional column null.
class ControlsTest : public ::testing::Test {
protected:
    // Holds the database file and the image file written by the image test; QTemporaryDir deletes
    // it when the fixture is destroyed.
    QTemporaryDir dir;
    TConnection connection;
    TADOTable table;
    // Collects every message a control raises, so tests can assert on the exact texts or on there
    // being none.
    TScriptedDialogService dialogs;
    // The service that SetUp replaces, kept so TearDown can restore it for later tests.
    IDialogService* previous = nullptr;
    // Parent for the controls; tests that depend on focus show and activate it first.
    QWidget host;

    void SetUp() override {
        // Installed before anything opens, so that any message raised from here on reaches the
        // scripted service.
        previous = SetDialogService(&dialogs);
        const QString path = dir.filePath(QStringLiteral("data.db"));
        // AUTOINCREMENT gives the two rows ids 1 and 2 in insert order, which Stored's default id
        // relies on. Columns the second insert omits (BORN, PHOTO, VIP, NOTE) are null in both
        // rows.
        orv::test::RunSqlScript(
            path, "CREATE TABLE CLIENTS (ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME varchar(255),"
                  " AGE integer, BORN DateTime, PHOTO LongBinary, VIP Bit, NOTE Memo,"
                  " RATE integer, KIND varchar(255));"
                  "INSERT INTO CLIENTS (NAME, AGE, RATE, KIND) VALUES ('Dupont', 41, 5, 'Gold'),"
                  " ('Martin', NULL, NULL, NULL);");
        // The connection must be open before the table is bound to it and opened.
        connection.SetDataSource(path);
        connection.Open();
        table.SetConnection(connection);
        table.SetTableName(QStringLiteral("CLIENTS"));
        table.Open();
    }
    void TearDown() override { SetDialogService(previous); }

    // The column of row `id` as the file holds it.
    QString Stored(const char* column, int id = 1) {
        // A separate query, not the table's buffer, so the result reflects only what has been
        // posted to the file.
        TQuery q(connection);
        // For Stored("NAME", 2) this builds "SELECT NAME FROM CLIENTS WHERE ID=2". The tests rely
        // on a null column reading back as empty text.
        q.SetSQL(QStringLiteral("SELECT %1 FROM CLIENTS WHERE ID=%2")
                     .arg(QLatin1String(column))
                     .arg(id));
        q.Open();
        return q.AsString(0);
    }

    // Every later attempt to enter edit mode throws the localized not-authorized error. The
    // connection uses the table as its context, so the refusal lasts for the rest of the test.
    void RefuseEdits() {
        QObject::connect(&table, &TADOTable::BeforeEdit, &table, [] {
            throw ERuntimeError(Language().SectionText(QStringLiteral("frmForm"),
                                                       QStringLiteral("msgNotAuthorized")));
        });
    }
};

// Returns the message of a thrown ERuntimeError; other exception types propagate. When nothing is
// thrown it returns a marker text, so an EXPECT_EQ failure prints a readable value.
QString ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ERuntimeError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Encodes a solid width×height image as PNG in memory, giving a file whose real pixel size is
// known.
QByteArray PngBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST_F(ControlsTest, TypingEditsTheRecordAndPostWritesTheText) {
    TDBEdit edit(&host);
    // The lower-case column name still binds to NAME, so field lookup here does not depend on
    // case.
    edit.DataLink().Bind(&table, QStringLiteral("name"));
    TDBMemo memo(&host);
    memo.DataLink().Bind(&table, QStringLiteral("NOTE"));
    EXPECT_EQ(edit.text(), QStringLiteral("Dupont"));

    // Moving the cursor is no change.
    QTest::keyClick(&edit, Qt::Key_Home);
    // Home and End only move the cursor, so the record must stay in browse mode.
    QTest::keyClick(&edit, Qt::Key_End);
    EXPECT_EQ(table.State(), TDataSetState::Browse);

    // The first printable key puts the table in edit mode. The text is appended because End left
    // the cursor at the end.
    QTest::keyClicks(&edit, QStringLiteral("-Durand"));
    EXPECT_EQ(table.State(), TDataSetState::Edit);
    EXPECT_TRUE(edit.DataLink().IsModified());
    EXPECT_EQ(edit.text(), QStringLiteral("Dupont-Durand"));
    QTest::keyClicks(&memo, QStringLiteral("a"));
    // Return in the memo becomes a line break, stored below as "a\nb" and read back as two entries
    // by Lines.
    QTest::keyClick(&memo, Qt::Key_Return);
    QTest::keyClicks(&memo, QStringLiteral("b"));
    EXPECT_EQ(Stored("NAME"), QStringLiteral("Dupont")); // nothing written before post
    table.Post();
    EXPECT_EQ(table.State(), TDataSetState::Browse);
    EXPECT_EQ(Stored("NAME"), QStringLiteral("Dupont-Durand"));
    EXPECT_EQ(Stored("NOTE"), QStringLiteral("a\nb"));
    EXPECT_EQ(memo.Lines(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // Another record is shown at once.
    table.Next();
    // Navigating refreshes every bound control. The second row's NOTE is null and shows as an
    // empty memo.
    EXPECT_EQ(edit.text(), QStringLiteral("Martin"));
    EXPECT_TRUE(memo.toPlainText().isEmpty());

    // Capitals, and Escape drops the text being typed.
    edit.SetUpperCase(true);
    // Upper case applies only to new input: typed "e x" becomes "E X" and pasted "-yz" becomes
    // "-YZ", while the existing "Martin" keeps its case.
    QTest::keyClicks(&edit, QStringLiteral("e x"));
    QGuiApplication::clipboard()->setText(QStringLiteral("-yz"));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("MartinE X-YZ"));
    // Escape restores the column's value and clears the modified flag, but the table stays in edit
    // mode, hence the Cancel below.
    QTest::keyClick(&edit, Qt::Key_Escape);
    EXPECT_EQ(edit.text(), QStringLiteral("Martin"));
    EXPECT_FALSE(edit.DataLink().IsModified());
    table.Cancel();

    // Password mode changes both the echo mode and the style sheet's mask character.
    edit.SetPasswordMode();
    EXPECT_EQ(edit.echoMode(), QLineEdit::Password);
    EXPECT_TRUE(edit.styleSheet().contains(QStringLiteral("lineedit-password-character: 35")));
}

TEST_F(ControlsTest, PendingTextIsWrittenWhenTheRecordIsLeft) {
    TDBEdit edit(&host);
    edit.DataLink().Bind(&table, QStringLiteral("NAME"));
    // The "!" is still pending in the control when Next runs; leaving the record writes it to the
    // file first.
    QTest::keyClicks(&edit, QStringLiteral("!"));
    table.Next();
    EXPECT_EQ(Stored("NAME"), QStringLiteral("Dupont!"));
    EXPECT_EQ(edit.text(), QStringLiteral("Martin"));
}

TEST_F(ControlsTest, ChangesMadeWithoutKeysAlsoAskForEditMode) {
    TDBEdit edit(&host);
    edit.DataLink().Bind(&table, QStringLiteral("NAME"));
    edit.selectAll();
    // The cut happens through the QLineEdit API with no key event, yet it still requests edit
    // mode.
    edit.cut(); // as the context menu and the main window's edit actions do
    EXPECT_EQ(table.State(), TDataSetState::Edit);
    EXPECT_TRUE(edit.text().isEmpty());
    table.Post();
    // The emptied text posts as null, not as an empty string.
    EXPECT_TRUE(table.IsNull(QStringLiteral("NAME")));

    // A memo asks once the change is over.
    TDBMemo memo(&host);
    memo.DataLink().Bind(&table, QStringLiteral("NOTE"));
    memo.SetLines({QStringLiteral("x"), QStringLiteral("y")});
    // The memo requests edit mode only once the change is complete, so events must be processed
    // before checking the state.
    QCoreApplication::processEvents();
    EXPECT_EQ(table.State(), TDataSetState::Edit);
    table.Post();
    EXPECT_EQ(Stored("NOTE"), QStringLiteral("x\ny"));

    // From here, changes made without keys must be rolled back. The edit shows "Martin" again and
    // the memo shows the second row's null NOTE as empty text.
    RefuseEdits();
    table.Next();
    edit.selectAll();
    edit.cut();
    EXPECT_EQ(edit.text(), QStringLiteral("Martin"));
    memo.SetLines({QStringLiteral("z")});
    QCoreApplication::processEvents();
    EXPECT_TRUE(memo.toPlainText().isEmpty());
    EXPECT_EQ(table.State(), TDataSetState::Browse);
    // Two refusals are recorded, one for the cut and one for the memo change.
    EXPECT_EQ(dialogs.Records().size(), 2);
}

TEST_F(ControlsTest, ChangesOfTheEditActionsCanBeUndone) {
    // The ribbon's Paste and Cut (and the context menu's) change the text
    // before the record is in edit mode; its Undo must still take them back.
    TDBEdit edit(&host);
    edit.DataLink().Bind(&table, QStringLiteral("NAME"));
    TDBMemo memo(&host);
    memo.DataLink().Bind(&table, QStringLiteral("NOTE"));
    // Gives the first row a known note and posts it, so the memo cases start from "note".
    memo.SetLines({QStringLiteral("note")});
    QCoreApplication::processEvents();
    table.Post();
    const struct {
        QWidget* control;
        TEditAction action;
        const char* changed;
        const char* original;
    } cases[] = {
        {&edit, TEditAction::Paste, "Dupont-Durand", "Dupont"},
        {&edit, TEditAction::Cut, "", "Dupont"},
        {&memo, TEditAction::Paste, "note-Durand", "note"},
        {&memo, TEditAction::Cut, "", "note"},
    };
    // Reads the text of either kind of control in the case table, choosing by its actual class.
    auto text = [](QWidget* control) {
        if (auto* line = qobject_cast<QLineEdit*>(control))
            return line->text();
        return static_cast<QPlainTextEdit*>(control)->toPlainText();
    };
    for (const auto& c : cases) {
        // Reset on every case because a Cut case replaces the clipboard's content.
        QGuiApplication::clipboard()->setText(QStringLiteral("-Durand"));
        if (auto* line = qobject_cast<QLineEdit*>(c.control)) {
            // Cursor at the end, so Paste appends "-Durand". Cut selects everything, so the text
            // becomes empty.
            line->end(false);
            if (c.action == TEditAction::Cut)
                line->selectAll();
        } else {
            // textCursor returns a copy, so the moved or selected cursor only takes effect once
            // setTextCursor applies it.
            QTextCursor cursor = memo.textCursor();
            cursor.movePosition(QTextCursor::End);
            if (c.action == TEditAction::Cut)
                cursor.select(QTextCursor::Document);
            memo.setTextCursor(cursor);
        }
        // Runs the action through the same entry point the ribbon and the context menu use.
        ExecuteEditAction(c.control, c.action);
        QCoreApplication::processEvents();
        EXPECT_EQ(table.State(), TDataSetState::Edit);
        EXPECT_EQ(text(c.control), QString::fromUtf8(c.changed));
        // ASSERT stops the test when Undo is unavailable; the changed text is streamed to show
        // which case failed.
        ASSERT_TRUE(EditActionEnabled(c.control, TEditAction::Undo)) << c.changed;
        ExecuteEditAction(c.control, TEditAction::Undo);
        QCoreApplication::processEvents();
        EXPECT_EQ(text(c.control), QString::fromUtf8(c.original));
        // Cancelling drops the buffered change and returns to browse mode, so the next case starts
        // from the original value.
        table.Cancel();
    }
    // None of the cases, undo included, may raise a message.
    EXPECT_TRUE(dialogs.Records().isEmpty());
}

TEST_F(ControlsTest, RefusedEditShowsTheReasonAndChangesNothing) {
    RefuseEdits();
    const QString refusal =
        Language().SectionText(QStringLiteral("frmForm"), QStringLiteral("msgNotAuthorized"));
    // An empty refusal would make the dialog-text comparison below prove nothing, so it is checked
    // first.
    ASSERT_FALSE(refusal.isEmpty());
    const QStringList items{QStringLiteral("Bronze"), QStringLiteral("Gold")};

    // Each case binds a control, acts as the user would and returns what the
    // control shows afterwards, with what it showed before.
    const struct {
        const char* name;
        std::function<std::pair<QString, QString>(QWidget&)> act;
    } cases[] = {
        {"edit key",
         [&](QWidget& parent) {
             // Each control lives on the lambda's stack and is destroyed when the case ends, so
             // cases do not affect one another.
             TDBEdit edit(&parent);
             edit.DataLink().Bind(&table, QStringLiteral("NAME"));
             const QString before = edit.text();
             QTest::keyClick(&edit, Qt::Key_X);
             return std::pair{before, edit.text()};
         }},
        {"memo backspace",
         [&](QWidget& parent) {
             TDBMemo memo(&parent);
             // Bound to the NAME text column, so Backspace would remove the last letter of
             // "Dupont".
             memo.DataLink().Bind(&table, QStringLiteral("NAME"));
             memo.moveCursor(QTextCursor::End);
             const QString before = memo.toPlainText();
             QTest::keyClick(&memo, Qt::Key_Backspace);
             return std::pair{before, memo.toPlainText()};
         }},
        {"check box click",
         [&](QWidget& parent) {
             TDBCheckBox box(&parent);
             box.DataLink().Bind(&table, QStringLiteral("VIP"));
             const bool before = box.isChecked();
             box.click();
             // The booleans are compared as the strings "0" and "1".
             return std::pair{QString::number(before), QString::number(box.isChecked())};
         }},
        {"radio click",
         [&](QWidget& parent) {
             TDBRadioGroup group(&parent);
             group.SetItems(items);
             group.DataLink().Bind(&table, QStringLiteral("KIND"));
             const int before = group.ItemIndex();
             // KIND holds "Gold" (index 1), so clicking the first button (Bronze) would change it.
             group.findChildren<QRadioButton*>().at(0)->click();
             return std::pair{QString::number(before), QString::number(group.ItemIndex())};
         }},
        {"combo choice",
         [&](QWidget& parent) {
             TDBComboBox combo(&parent);
             combo.SetItems(items);
             combo.DataLink().Bind(&table, QStringLiteral("KIND"));
             const QString before = combo.Text();
             // Up would move from "Gold" to "Bronze".
             QTest::keyClick(&combo, Qt::Key_Up);
             return std::pair{before, combo.Text()};
         }},
        {"date pick",
         [&](QWidget& parent) {
             TDBDateEdit date(&parent);
             date.DataLink().Bind(&table, QStringLiteral("BORN"));
             // BORN is null in the first row, so the text before the pick is empty.
             const QString before = date.Text();
             date.PickDate(QDate(2024, 1, 2));
             return std::pair{before, date.Text()};
         }},
        {"rating click",
         [&](QWidget& parent) {
             TsDBRate rate(&parent);
             rate.DataLink().Bind(&table, QStringLiteral("RATE"));
             const int before = rate.PictureIndex();
             rate.click();
             return std::pair{QString::number(before), QString::number(rate.PictureIndex())};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each case, so every case must raise exactly one message: the refusal.
        dialogs.Clear();
        const auto [before, after] = c.act(host);
        EXPECT_EQ(after, before);
        EXPECT_EQ(dialogs.Texts(), QStringList{refusal});
        EXPECT_EQ(table.State(), TDataSetState::Browse);
    }
    // The file confirms nothing was written by any case.
    EXPECT_EQ(Stored("NAME"), QStringLiteral("Dupont"));
    EXPECT_EQ(Stored("KIND"), QStringLiteral("Gold"));
    EXPECT_EQ(Stored("RATE"), QStringLiteral("5"));
}

TEST_F(ControlsTest, TextThatDoesNotConvertStopsThePostAndStays) {
    TDBEdit age(&host);
    TDBEdit other(&host);
    // Moved clear of the first edit; the host is shown so that focus changes below deliver real
    // focus events.
    other.move(0, 40);
    host.show();
    age.DataLink().Bind(&table, QStringLiteral("AGE"));
    age.selectAll();
    QTest::keyClicks(&age, QStringLiteral("abc"));
    // Built from the same message catalogue with the rejected text as argument, so it matches the
    // text the conversion reports.
    const QString message = DatabaseMessage("msgNotInteger", {QStringLiteral("abc")});

    // The failed conversion aborts the post. The record stays in edit mode and the control keeps
    // the text and its modified flag, so the user can correct it.
    EXPECT_EQ(ErrorOf([&] { table.Post(); }), message);
    EXPECT_EQ(table.State(), TDataSetState::Edit);
    EXPECT_EQ(age.text(), QStringLiteral("abc"));
    EXPECT_TRUE(age.DataLink().IsModified());

    // Leaving the control shows the message and gives the focus back.
    host.activateWindow();
    // Focus events reach widgets only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    age.setFocus();
    // Leaving the control reports the message through the dialog service and then takes the focus
    // back.
    other.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(dialogs.Texts(), QStringList{message});
    // Focus may come back only after queued events run, so this waits up to about 500 ms (50 waits
    // of 10 ms).
    for (int i = 0; i < 50 && !age.hasFocus(); ++i)
        QTest::qWait(10);
    EXPECT_TRUE(age.hasFocus());
    EXPECT_EQ(age.text(), QStringLiteral("abc"));

    // Replacing the text with a valid integer lets the post succeed.
    age.selectAll();
    QTest::keyClicks(&age, QStringLiteral("42"));
    table.Post();
    EXPECT_EQ(Stored("AGE"), QStringLiteral("42"));
}

// Every text control keeps typed text pending the same way: Escape gives the
// column's value back, and leaving the control for another writes the text.
TEST_F(ControlsTest, TextControlsDropTextOnEscapeAndWriteItOnLeaving) {
    // Focus target used to make each tested control lose the focus.
    QLineEdit other(&host);
    other.move(0, 200);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    const struct {
        const char* name;
        const char* column;
        std::function<QWidget*(QWidget&)> make; // binds and returns the widget that takes keys
        QString typed;
        QString written;
    } cases[] = {
        {"edit", "NAME",
         [&](QWidget& parent) {
             // Created on the heap with the case's parent as Qt owner, so it is deleted with that
             // parent at the end of the loop iteration.
             auto* edit = new TDBEdit(&parent);
             edit->DataLink().Bind(&table, QStringLiteral("NAME"));
             edit->end(false);
             return static_cast<QWidget*>(edit);
         },
         QStringLiteral("!"), QStringLiteral("Dupont!")},
        {"memo", "NAME",
         [&](QWidget& parent) {
             auto* memo = new TDBMemo(&parent);
             memo->DataLink().Bind(&table, QStringLiteral("NAME"));
             memo->moveCursor(QTextCursor::End);
             return static_cast<QWidget*>(memo);
         },
         QStringLiteral("!"), QStringLiteral("Dupont!")},
        {"combo", "KIND",
         [&](QWidget& parent) {
             auto* combo = new TDBComboBox(&parent);
             // "Gold" is not in the list; with free typing the combo still shows it, and "!" is
             // appended to it.
             combo->SetItems({QStringLiteral("Bronze")});
             combo->SetFreeTyping(true);
             combo->DataLink().Bind(&table, QStringLiteral("KIND"));
             combo->lineEdit()->end(false);
             return static_cast<QWidget*>(combo);
         },
         QStringLiteral("!"), QStringLiteral("Gold!")},
        {"date", "BORN",
         [&](QWidget& parent) {
             auto* date = new TDBDateEdit(&parent);
             date->DataLink().Bind(&table, QStringLiteral("BORN"));
             // Keys go to the inner editor, not to the date control itself.
             return static_cast<QWidget*>(date->Editor());
         },
         QStringLiteral("02/03/2001"), QStringLiteral("02/03/2001")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh parent per case, destroyed at the end of the iteration along with the control it
        // owns.
        QWidget parent(&host);
        QWidget* keys = c.make(parent);
        parent.show();
        const QString column = QLatin1String(c.column);
        // The table's buffered value, not the file's, since everything here stays unposted.
        const QString stored = table.AsString(column);
        keys->setFocus();
        // Typing into a widget without focus would test nothing, so the case aborts.
        ASSERT_TRUE(keys->hasFocus());
        QTest::keyClicks(keys, c.typed);
        EXPECT_EQ(table.State(), TDataSetState::Edit);
        QTest::keyClick(keys, Qt::Key_Escape);
        EXPECT_EQ(table.AsString(column), stored);
        // Reads the shown text through Qt properties: plainText for the memo, currentText for the
        // combo, text for line edits.
        const QString shown =
            keys->property("plainText").isValid()
                ? keys->property("plainText").toString()
                : keys->property(keys->property("currentText").isValid() ? "currentText" : "text")
                      .toString();
        EXPECT_EQ(shown, stored);
        // Nothing pending now: a second Escape is left to the window (which
        // cancels the record).
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(keys, &escape);
        EXPECT_FALSE(escape.isAccepted());

        // End puts the cursor after the restored text again before typing.
        QTest::keyClick(keys, Qt::Key_End);
        QTest::keyClicks(keys, c.typed);
        EXPECT_EQ(table.AsString(column), stored); // pending, not written yet
        other.setFocus(Qt::TabFocusReason);
        // Only losing the focus copies the pending text into the record's buffer.
        EXPECT_EQ(table.AsString(column), c.written);
        EXPECT_TRUE(dialogs.Records().isEmpty());
        // Dropping the change leaves the first row as it was for the next case.
        table.Cancel();
    }
}

TEST_F(ControlsTest, DateEditShowsNullEmptyAndTakesPicksAndTyping) {
    // The second row has a null BORN.
    table.Next(); // Martin: no date
    TDBDateEdit date(&host);
    // The spy exists before Bind; a count of one after the pick shows that binding and dropping
    // down emit no DateChanged.
    QSignalSpy changed(&date, &TDBDateEdit::DateChanged);
    date.DataLink().Bind(&table, QStringLiteral("BORN"));
    EXPECT_TRUE(date.Text().isEmpty());

    // A pick from the calendar dropped down.
    date.DropDown();
    ASSERT_TRUE(date.Calendar()->isVisible());
    // Emitting the calendar's clicked signal stands for the user's pick; the popup closes and the
    // text is shown as day/month/year.
    emit date.Calendar()->clicked(QDate(2024, 2, 29));
    EXPECT_FALSE(date.Calendar()->isVisible());
    EXPECT_EQ(table.State(), TDataSetState::Edit);
    EXPECT_EQ(date.Text(), QStringLiteral("29/02/2024"));
    EXPECT_EQ(changed.count(), 1);
    table.Post();
    // A picked date is stored as that day at midnight.
    EXPECT_EQ(table.Value(QStringLiteral("BORN")).toDateTime(),
              QDateTime(QDate(2024, 2, 29), QTime(0, 0)));

    // Typing, then emptying the text, sets null.
    changed.clear();
    date.Editor()->selectAll();
    QTest::keyClicks(date.Editor(), QStringLiteral("01/03/2023"));
    // One DateChanged for each of the 10 typed characters of "01/03/2023".
    EXPECT_EQ(changed.count(), 10);
    table.Post();
    EXPECT_EQ(table.AsString(QStringLiteral("BORN")), QStringLiteral("01/03/2023"));
    date.Editor()->selectAll();
    // Emptying the text sets the column to null; the post then writes null for the second row.
    QTest::keyClick(date.Editor(), Qt::Key_Delete);
    table.Post();
    EXPECT_TRUE(table.IsNull(QStringLiteral("BORN")));
    EXPECT_TRUE(Stored("BORN", 2).isEmpty());

    // PickDate with an invalid date clears; moving shows the other record.
    date.PickDate(QDate(2000, 1, 1));
    date.PickDate(QDate());
    EXPECT_TRUE(table.IsNull(QStringLiteral("BORN")));
    table.Cancel();
    table.First();
    // The first row's BORN is null too, so the text is empty again.
    EXPECT_TRUE(date.Text().isEmpty());
}

TEST_F(ControlsTest, CheckBoxAndRadioGroupWriteAtOnce) {
    table.Next();
    TDBCheckBox box(&host);
    box.DataLink().Bind(&table, QStringLiteral("VIP"));
    // A null VIP shows unchecked.
    EXPECT_FALSE(box.isChecked()); // null
    box.click();
    EXPECT_EQ(table.State(), TDataSetState::Edit);
    EXPECT_TRUE(box.isChecked());
    // Each click writes the value at once, while the record stays unposted.
    EXPECT_EQ(table.Value(QStringLiteral("VIP")), QVariant(true));
    box.click();
    EXPECT_EQ(table.Value(QStringLiteral("VIP")), QVariant(false));
    // A third click sets it back to true before posting.
    box.click();
    table.Post();
    EXPECT_TRUE(table.AsBoolean(QStringLiteral("VIP")));

    TDBRadioGroup group(&host);
    group.setTitle(QStringLiteral("Catégorie"));
    group.SetItems({QStringLiteral("Bronze"), QStringLiteral("Silver"), QStringLiteral("Gold")});
    group.DataLink().Bind(&table, QStringLiteral("KIND"));
    // KIND is null in the second row, so no button is checked.
    EXPECT_EQ(group.ItemIndex(), -1);
    group.findChildren<QRadioButton*>().at(1)->click();
    EXPECT_EQ(table.State(), TDataSetState::Edit);
    EXPECT_EQ(table.AsString(QStringLiteral("KIND")), QStringLiteral("Silver"));
    table.Post();
    EXPECT_EQ(Stored("KIND", 2), QStringLiteral("Silver"));
    table.First();
    EXPECT_EQ(group.ItemIndex(), 2);
    // A value that is none of the items checks none.
    table.Edit();
    // "gold" differs from the item "Gold" only in case, yet matches nothing, so item matching is
    // case-sensitive.
    table.SetAsString(QStringLiteral("KIND"), QStringLiteral("gold"));
    EXPECT_EQ(group.ItemIndex(), -1);
    table.Cancel();
    // Cancelling restores "Gold", which checks the third button again.
    EXPECT_EQ(group.ItemIndex(), 2);
}

TEST_F(ControlsTest, ComboShowsValuesMissingFromItsListAndWritesChoices) {
    TDBComboBox combo(&host);
    combo.SetItems({QStringLiteral("Bronze"), QStringLiteral("Silver")});
    combo.DataLink().Bind(&table, QStringLiteral("KIND"));
    // A value that is not among the items is still shown as the text.
    EXPECT_EQ(combo.Text(), QStringLiteral("Gold"));
    // Down writes the chosen item into the record; the test only requires that it differs from
    // "Gold" and equals the buffered value.
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(table.State(), TDataSetState::Edit);
    EXPECT_EQ(table.AsString(QStringLiteral("KIND")), combo.Text());
    EXPECT_NE(combo.Text(), QStringLiteral("Gold"));
    table.Cancel();
    EXPECT_EQ(combo.Text(), QStringLiteral("Gold"));

    // Free typing: the typed text is the value, never an item.
    combo.SetFreeTyping(true);
    combo.SetUpperCase(true);
    // Switching on upper case leaves the current text as it is.
    EXPECT_EQ(combo.Text(), QStringLiteral("Gold"));
    combo.lineEdit()->selectAll();
    // Typing replaces the selected text and is converted: "plat" becomes "PLAT". Return confirms
    // it as the value.
    QTest::keyClicks(&combo, QStringLiteral("plat"));
    QTest::keyClick(&combo, Qt::Key_Return);
    table.Post();
    EXPECT_EQ(Stored("KIND"), QStringLiteral("PLAT"));
    // The typed value is not added to the items.
    EXPECT_EQ(combo.Items(), (QStringList{QStringLiteral("Bronze"), QStringLiteral("Silver")}));
}

TEST_F(ControlsTest, ListComboFillsFromItsStatement) {
    TsDBComboboxEX combo(&host);
    combo.DataLink().Bind(&table, QStringLiteral("KIND"));
    combo.ListConnection = &connection;
    combo.ListSQL = QStringLiteral("SELECT NAME FROM CLIENTS ORDER BY NAME DESC");
    // Runs ListSQL on ListConnection and lists the first column of each row in the order the query
    // returns.
    combo.FillListItems();
    EXPECT_EQ(combo.Items(), (QStringList{QStringLiteral("Martin"), QStringLiteral("Dupont")}));
    // Refilling the list does not change the shown value, even though it is not among the items.
    EXPECT_EQ(combo.Text(), QStringLiteral("Gold"));

    combo.ListSQL = QStringLiteral("SELECT AGE FROM CLIENTS WHERE AGE IS NOT NULL");
    // Integer values are listed as text; the WHERE clause keeps the second row's null out of the
    // list.
    combo.FillListItems();
    EXPECT_EQ(combo.Items(), QStringList{QStringLiteral("41")});

    combo.ListSQL = QStringLiteral("SELECT NOPE FROM CLIENTS");
    // A failing statement throws EDatabaseError, and the earlier items are gone.
    EXPECT_THROW(combo.FillListItems(), EDatabaseError);
    EXPECT_TRUE(combo.Items().isEmpty());

    combo.ListSQL.clear();
    combo.ListConnection = nullptr;
    // With no statement and no connection the list is cleared without throwing.
    combo.FillListItems();
    EXPECT_TRUE(combo.Items().isEmpty());
    EXPECT_EQ(combo.Text(), QStringLiteral("Gold"));
}

TEST_F(ControlsTest, ImageStoresTheFileBytesUnchanged) {
    TDBImage image(&host);
    // A fixed size makes the scaled preview measurable.
    image.resize(40, 40);
    image.DataLink().Bind(&table, QStringLiteral("PHOTO"));
    EXPECT_TRUE(image.Picture().isNull());
    QSignalSpy clicked(&image, &TDBImage::Clicked);
    // Clicked fires even though the field holds no picture.
    QTest::mouseClick(&image, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);

    // Bytes after the PNG data still decode, so comparing blobs proves the file is stored byte for
    // byte rather than re-encoded.
    const QByteArray bytes = PngBytes(8, 4) + QByteArray("trailing bytes kept");
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    orv::test::WriteFileBytes(path, bytes);
    table.Edit();
    image.LoadFromFile(path);
    EXPECT_EQ(image.Picture().size(), QSize(8, 4));
    // The 8×4 picture scaled into 40×40 keeps its 2:1 ratio and becomes 40×20.
    EXPECT_EQ(image.pixmap().size(), QSize(40, 20)); // proportions kept
    table.Post();
    // A second table on the same connection reads the posted blob back from the file.
    TADOTable again(&connection);
    again.SetTableName(QStringLiteral("CLIENTS"));
    again.Open();
    EXPECT_EQ(again.Value(QStringLiteral("PHOTO")).toByteArray(), bytes);

    table.Edit();
    // A missing file throws EFileError and leaves the previously loaded bytes in the field.
    EXPECT_THROW(image.LoadFromFile(dir.filePath(QStringLiteral("none.png"))), EFileError);
    EXPECT_EQ(table.Value(QStringLiteral("PHOTO")).toByteArray(), bytes);
}

TEST_F(ControlsTest, RatingStepsWithoutPosting) {
    const QList<QPixmap>& pictures = RatingPictures();
    // Six pictures, one for each rating from 0 to 5.
    ASSERT_EQ(pictures.size(), 6);
    for (int k = 0; k < 6; ++k) {
        const QImage image = pictures[k].toImage();
        EXPECT_EQ(image.size(), QSize(kRatingWidth, kRatingHeight));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0); // transparent background
        // The centre of the last star is filled only in the picture of five.
        EXPECT_EQ(qAlpha(image.pixel(90, 10)) > 0, k == 5) << k;
        if (k > 0) {
            // Consecutive pictures must differ.
            EXPECT_NE(image, pictures[k - 1].toImage());
        }
    }

    TsDBRate rate(&host);
    // The control takes exactly the size of one picture.
    EXPECT_EQ(rate.size(), QSize(kRatingWidth, kRatingHeight));
    EXPECT_EQ(rate.PictureIndex(), 0); // not bound
    rate.DataLink().Bind(&table, QStringLiteral("RATE"));
    QStringList seen;
    // The hook sees the value before the step: "5", while the click turns 5 into 0.
    rate.OnClickHook = [&] { seen << table.AsString(QStringLiteral("RATE")); };
    EXPECT_EQ(rate.PictureIndex(), 5);
    QTest::mouseClick(&rate, Qt::LeftButton);
    // From the highest rating a click wraps round to 0.
    EXPECT_EQ(rate.PictureIndex(), 0);
    EXPECT_EQ(table.AsInteger(QStringLiteral("RATE")), 0);
    EXPECT_EQ(seen, QStringList{QStringLiteral("5")});
    EXPECT_EQ(table.State(), TDataSetState::Edit);
    // The click puts the record in edit mode but does not post.
    EXPECT_EQ(Stored("RATE"), QStringLiteral("5"));
    table.Cancel();

    table.Next(); // null
    // A null rating shows the picture of 0, and a click steps it to 1.
    EXPECT_EQ(rate.PictureIndex(), 0);
    rate.click();
    EXPECT_EQ(table.AsInteger(QStringLiteral("RATE")), 1);
    EXPECT_TRUE(Stored("RATE", 2).isEmpty());
    // Values out of range show as the nearest picture.
    table.SetValue(QStringLiteral("RATE"), 9);
    EXPECT_EQ(rate.PictureIndex(), 5);
    table.SetValue(QStringLiteral("RATE"), -3);
    EXPECT_EQ(rate.PictureIndex(), 0);
    rate.click();
    // The click steps from the shown picture, not the raw value: -3 shows 0, so the click gives 1.
    EXPECT_EQ(table.AsInteger(QStringLiteral("RATE")), 1);
    table.Cancel();
}

TEST_F(ControlsTest, BoundLabelFollowsItsControl) {
    QWidget other;
    host.show();
    TDBEdit edit(&host);
    edit.setGeometry(20, 68, 120, 22);
    // The label is placed on the control's parent, 5 pixels right of its left edge, with its
    // bottom on the control's top (edit at 20,68 gives x 25 and bottom 68).
    QLabel* label = AttachBoundLabel(&edit, QStringLiteral("Nom"));
    edit.show();
    EXPECT_EQ(label->parentWidget(), &host);
    EXPECT_EQ(label->text(), QStringLiteral("Nom"));
    EXPECT_EQ(label->x(), 25);
    EXPECT_EQ(label->y() + label->height(), 68);
    EXPECT_LE(label->height(), 18);
    EXPECT_TRUE(label->isVisible());
    // The label is also published as the control's BoundLabel property.
    EXPECT_EQ(ReadPublishedProperty(&edit, QStringLiteral("BoundLabel")).value<QLabel*>(), label);

    // Moving to 200,100 moves the label to x 205 with its bottom at 100.
    edit.move(200, 100);
    EXPECT_EQ(label->x(), 205);
    EXPECT_EQ(label->y() + label->height(), 100);
    edit.hide();
    EXPECT_FALSE(label->isVisible());
    edit.show();
    EXPECT_TRUE(label->isVisible());
    // Reparenting the control moves the label to the new parent as well.
    edit.setParent(&other);
    EXPECT_EQ(label->parentWidget(), &other);
}

TEST(PickList, ChoiceReturnsTheHiddenValue) {
    TfrmPickList dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("frmPickList"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Chosir"));
    EXPECT_EQ(dialog.actOk->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.btnOk->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral("Annuler"));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::Tool));

    // Without entries OK cannot be pressed.
    bool okEnabled = true;
    // Prompt stands in for the modal run: it drives the dialog and returns its result code, from
    // which Execute takes the chosen value.
    dialog.Prompt = [&](TfrmPickList& d) {
        okEnabled = d.actOk->isEnabled();
        // With no entries the OK action is disabled, so triggering it does nothing and Execute
        // returns empty text.
        d.actOk->trigger();
        return d.result();
    };
    EXPECT_TRUE(dialog.Execute().isEmpty());
    EXPECT_FALSE(okEnabled);

    // Each entry pairs a shown caption with the hidden value that Execute returns.
    dialog.Add(QStringLiteral("Un"), QStringLiteral("v1"));
    dialog.Add(QStringLiteral("Deux"), QStringLiteral("v2"));
    EXPECT_EQ(dialog.IndexOf(QStringLiteral("Deux")), 1);
    // IndexOf matches captions case-sensitively.
    EXPECT_EQ(dialog.IndexOf(QStringLiteral("deux")), -1);
    EXPECT_EQ(dialog.Count(), 2);

    const struct {
        const char* name;
        int row;
        bool ok; // OK, else Cancel
        bool doubleClick;
        const char* expected;
    } cases[] = {
        {"OK", 1, true, false, "v2"},
        {"double click", 0, true, true, "v1"},
        {"cancel", 1, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case selects its row, checks that a selection enables OK, then accepts through the
        // button or a double click, or cancels.
        dialog.Prompt = [&](TfrmPickList& d) {
            QTreeWidgetItem* item = d.lvPickList->topLevelItem(c.row);
            d.lvPickList->setCurrentItem(item);
            EXPECT_TRUE(d.actOk->isEnabled());
            if (c.doubleClick)
                emit d.lvPickList->itemDoubleClicked(item, 0);
            else if (c.ok)
                d.btnOk->click();
            else
                d.btnCancel->click();
            return d.result();
        };
        EXPECT_EQ(dialog.Execute(QStringLiteral("Choisissez un membre")),
                  QLatin1String(c.expected));
        // A title passed to Execute replaces the window title for that run.
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Choisissez un membre"));
    }
    EXPECT_EQ(dialog.Count(), 2); // the entries stay
    dialog.Execute();
    // Execute without a title restores the default title.
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Chosir"));

    SetPickList(&dialog);
    EXPECT_EQ(PickList(), &dialog);
    // Unregistering prevents the global pick list from pointing to this stack dialog after the
    // test.
    SetPickList(nullptr);
}
