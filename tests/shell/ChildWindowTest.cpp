/*
 * Tests the main window's MDI children. The fixture starts a TfrmMain on a resource database in a
 * temporary folder, with XDG_CONFIG_HOME pointed inside it, and pumps events until the window
 * reaches Ready. Tests open forms (type 0) and views (type 1) through OpenObject. They check
 * geometry on maximise, placement and tab activation, the window's keyboard shortcuts, and which
 * widget gets the focus. The dialog service is scripted, so any message raised during startup
 * shows up in Start's failure output.
 */
#include "TestSupport.h"
#include "UDialogs.h"
#include "UMDIChild.h"
#include "UMain.h"
#include "UPlacement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollArea>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ChildWindowTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    TScriptedDialogService dialogs;
    IDialogService* previous = nullptr;
    std::unique_ptr<TfrmMain> w;

    void SetUp() override {
        previous = SetDialogService(&dialogs);
        // Points the settings directory into the temporary root, so the window reads and writes no
        // settings outside it.
        qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toUtf8());
    }
    void TearDown() override {
        // The window is destroyed before the dialog service is restored, so its teardown still
        // reaches the scripted service.
        w.reset();
        SetDialogService(previous);
        qunsetenv("XDG_CONFIG_HOME");
    }
    void Start(const QByteArray& objects) {
        const QString res = root.filePath(QStringLiteral("Shop.res"));
        orv::test::CreateResourceDatabase(
            res, "INSERT INTO T_APPLICATION VALUES (2, 'RUNTIME', '1', NULL);" + objects);
        TStartupOptions o;
        o.ExecutablePath = root.filePath(QStringLiteral("Shop"));
        o.ResourceArgument = res;
        o.InitInterval = 0;
        w = std::make_unique<TfrmMain>(o);
        w->show();
        QElapsedTimer clock;
        clock.start();
        // Startup runs through the event loop, so this waits up to 10 s. It stops early on
        // Closing, so a failed start does not use up the whole wait.
        while (clock.elapsed() < 10000 && w->Stage() != TfrmMain::TStage::Ready &&
               w->Stage() != TfrmMain::TStage::Closing)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(w->Stage(), TfrmMain::TStage::Ready) << dialogs.Texts().join(u'|').toStdString();
    }
};

// View 2's query is invalid SQL; it shows that a view whose query fails still opens.
const QByteArray kObjects =
    "INSERT INTO T_FORM (PK_FORM, TABLE_NAME, CAPTION, CATEGORY, NORDER, AWIDTH, AHEIGHT) VALUES"
    " (1, 'CLIENTS', 'Clients', 'Ventes', 1, 400, 300), (2, 'ORDERS', 'Commandes', 'Ventes', 2, "
    "500, 350);"
    "INSERT INTO T_VIEW (PK_VIEW, CAPTION, CATEGORY, NORDER, FVISIBLE, QUERY_SQL) VALUES"
    " (1, 'Liste', 'Ventes', 3, -1, 'SELECT 1'), (2, 'Cassée', 'Ventes', 4, -1, 'SELECT FROM "
    "nowhere');";

} // namespace

// Waits for the deferred reaction to a maximise request.
void WaitForToggle(TfrmMDIChild* child, bool expanded) {
    // The window reacts to a maximise request only after further events, so this polls Expanded
    // for up to 2 s. On timeout it just returns, and the caller's checks report the failure.
    QElapsedTimer clock;
    clock.start();
    while (child->Expanded() != expanded && clock.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST_F(ChildWindowTest, MaximiseTogglesBetweenFittedAndTheDesignedBounds) {
    Start(kObjects);
    // A view whose query fails opens and toggles as one that works.
    for (const auto& [key, caption] : {std::pair{1, "Liste"}, std::pair{2, "Cassée"}}) {
        auto* view = qobject_cast<TfrmMDIChild*>(w->OpenObject(key, 1, QString::fromUtf8(caption)));
        ASSERT_NE(view, nullptr) << caption;
        QWidget* frame = view->FrameWindow();
        // A view opens fitted to the main window: 5 pixels narrower and 170 lower. A window 800 by
        // 600 would give 795 by 430.
        const QRect fitted(0, 0, w->width() - 5, w->height() - 170);
        EXPECT_EQ(frame->geometry(), fitted) << caption;
        // Each showMaximized flips the state. From fitted it drops to the designed size, where the
        // view widget measures 584 by 319, and the next one returns to fitted. Two rounds show the
        // toggle repeats.
        for (int round = 0; round < 2; ++round) {
            frame->showMaximized();
            WaitForToggle(view, false);
            EXPECT_FALSE(view->Expanded()) << caption;
            EXPECT_EQ(view->size(), QSize(584, 319)) << caption;
            EXPECT_TRUE(FullyVisible(static_cast<QMdiSubWindow*>(frame))) << caption;
            frame->showMaximized();
            WaitForToggle(view, true);
            EXPECT_EQ(frame->geometry(), fitted) << caption << " round " << round;
        }
    }
}

TEST_F(ChildWindowTest, EveryChildOpensWhollyVisibleAndItsTabShowsIt) {
    Start(kObjects);
    // This view fills the area, so the forms opened after it must still be placed wholly visible
    // over it.
    w->OpenObject(1, 1, QStringLiteral("Liste")); // fitted: fills the frame
    QList<QMdiSubWindow*> windows;
    for (const auto& [key, caption] : {std::pair{1, "Clients"}, std::pair{2, "Commandes"}}) {
        auto* form = qobject_cast<QWidget*>(w->OpenObject(key, 0, QString::fromUtf8(caption)));
        ASSERT_NE(form, nullptr) << caption;
        // The form's parent widget is its QMdiSubWindow, hence the static_cast.
        windows.append(static_cast<QMdiSubWindow*>(form->parentWidget()));
        EXPECT_TRUE(FullyVisible(windows.last()))
            << caption << " at " << windows.last()->pos().x() << "," << windows.last()->pos().y();
    }
    // Cascaded: each one its own step from the top left.
    EXPECT_NE(windows[0]->pos(), windows[1]->pos());
    EXPECT_LT(windows[0]->pos().x(), 100);

    // A window pushed out of sight comes back into view when its tab is chosen.
    windows[0]->move(w->MDIArea->viewport()->width() - 20, 300);
    ASSERT_FALSE(FullyVisible(windows[0]));
    w->MDITab->setCurrentIndex(1);
    EXPECT_EQ(w->MDIArea->activeSubWindow(), windows[0]);
    EXPECT_TRUE(FullyVisible(windows[0]));
}

TEST_F(ChildWindowTest, WindowKeysCloseTheActiveChildOpenTheFileMenuAndQuit) {
    Start(kObjects);
    w->activateWindow();
    auto* form = qobject_cast<QWidget*>(w->OpenObject(1, 0, QStringLiteral("Clients")));
    ASSERT_NE(form, nullptr);
    w->OpenObject(2, 0, QStringLiteral("Commandes"));
    ASSERT_EQ(w->MDIArea->subWindowList().size(), 2);
    // Falls back to the main window when nothing has focus, so the key still has a receiver.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();

    QTest::keyClick(focus, Qt::Key_F4, Qt::ControlModifier);
    // The closed child is deleted later, so deferred deletes are flushed before the count. Ctrl+F4
    // closed the last opened child, Commandes, leaving Clients.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(w->MDIArea->subWindowList().size(), 1);
    EXPECT_EQ(w->MDIArea->subWindowList()[0]->widget(), form);

    // Alt+F and F10 must each pop up the file menu. It is hidden after each key, so the next check
    // starts with the menu closed.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_F, Qt::AltModifier}, std::pair{Qt::Key_F10, Qt::NoModifier}}) {
        QTest::keyClick(w.get(), key, modifiers);
        EXPECT_TRUE(w->ppFile->isVisible()) << key;
        w->ppFile->hide();
    }

    QTest::keyClick(w.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(w->Stage(), TfrmMain::TStage::Closing);
}

// The first field in tab order, not a button ahead of it, has the focus.
TEST_F(ChildWindowTest, NewFormHasItsFirstFieldFocused) {
    // Field widgets are named with an underscore before FIELD_NAME, which the lookup of "_NAME"
    // below relies on. BTN_CITY, of type 16, has TAB_ORDER 0.
    Start(kObjects +
          "INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE,"
          " NORDER, TAB_ORDER, ATOP, ALEFT, AWIDTH, AHEIGHT) VALUES"
          " (1, 1, 'NAME', 1, 1, 1, 30, 10, 150, 21), (2, 1, 'CITY', 1, 2, 2, 70, 10, 150, 21),"
          " (3, 1, 'BTN_CITY', 16, 3, 0, 70, 170, 60, 21);");
    w->activateWindow();
    // Opened over a view that has the focus, as from a view's double-click.
    auto* view = qobject_cast<QWidget*>(w->OpenObject(1, 1, QStringLiteral("Liste")));
    ASSERT_NE(view, nullptr);
    auto* form = qobject_cast<QWidget*>(w->OpenObject(1, 0, QStringLiteral("Clients")));
    ASSERT_NE(form, nullptr);
    QApplication::processEvents();
    QWidget* name = form->findChild<QWidget*>(QStringLiteral("_NAME"));
    ASSERT_NE(name, nullptr);
    QWidget* focus = QApplication::focusWidget();
    // The focus may rest on an inner widget of the field, hence the isAncestorOf check.
    EXPECT_TRUE(focus == name || name->isAncestorOf(focus))
        << (focus ? focus->objectName().toStdString() : "none");

    // A click on the ribbon beside its buttons leaves the focus on the field,
    // where the ribbon's actions work.
    auto* strip = w->tsHome->findChild<QScrollArea*>();
    ASSERT_NE(strip, nullptr);
    // Clicks 5 pixels from the strip's right edge, where no button lies.
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {},
                      QPoint(strip->viewport()->width() - 5, 5));
    EXPECT_EQ(QApplication::focusWidget(), focus);
}
