/*
 * Drives the main window against generated resource databases and checks how the object ribbon is
 * built and how objects open. Each test passes SQL rows to Start, which writes them into a
 * resource database under a temporary folder, builds a TfrmMain on it and pumps events until the
 * window reaches the Ready stage. Dialogs go to a scripted service, so tests can read back every
 * message shown. TabCaptions and Buttons turn the ribbon into plain string lists, skipping its
 * first two tabs, so expectations compare text.
 */
#include "TestSupport.h"
#include "UDialogs.h"
#include "ULogin.h"
#include "UMDIChild.h"
#include "UMain.h"
#include "UReflection.h"
#include "URibbon.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Owns the temporary root, the scripted dialog service and the window; the window is built in
// Start rather than SetUp so each test can supply its own rows first.
class MenuTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    TScriptedDialogService dialogs;
    // The service that was installed before this test, put back in TearDown.
    IDialogService* previous = nullptr;
    std::unique_ptr<TfrmMain> w;

    void SetUp() override {
        previous = SetDialogService(&dialogs);
        // User configuration goes under the temporary root, so tests never read or write the real
        // settings.
        qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toUtf8());
    }
    void TearDown() override {
        // The window goes first, while the scripted dialog service is still installed.
        w.reset();
        SetDialogService(previous);
        qunsetenv("XDG_CONFIG_HOME");
        // One test sets this variable; clearing it keeps it from reaching later tests.
        qunsetenv("ORV_PDF_VIEWER");
    }

    // The fixed RUNTIME row comes first, then objects and extra, all plain SQL joined in that
    // order.
    void Start(const QByteArray& objects, const QByteArray& extra = {}) {
        const QString res = root.filePath(QStringLiteral("Shop.res"));
        orv::test::CreateResourceDatabase(
            res, "INSERT INTO T_APPLICATION VALUES (2, 'RUNTIME', '1', NULL);" + objects + extra);
        TStartupOptions o;
        o.ExecutablePath = root.filePath(QStringLiteral("Shop"));
        o.ResourceArgument = res;
        o.InitInterval = 0;
        w = std::make_unique<TfrmMain>(o);
        w->show();
        QElapsedTimer clock;
        clock.start();
        // Waits at most ten seconds and stops early at Ready or Closing; a window that closed
        // fails the assertion below, which prints every dialog text joined by '|'.
        while (clock.elapsed() < 10000 && w->Stage() != TfrmMain::TStage::Ready &&
               w->Stage() != TfrmMain::TStage::Closing)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(w->Stage(), TfrmMain::TStage::Ready) << dialogs.Texts().join(u'|').toStdString();
    }
    // The first two tabs are not category tabs and are skipped; category tabs start at index 2.
    QStringList TabCaptions() const {
        QStringList tabs;
        for (int i = 2; i < w->pcMenubar->count(); ++i)
            tabs.append(w->pcMenubar->tabText(i));
        return tabs;
    }
    // Each button reads as caption:Tag:ImageIndex; with kObjects, "Liste:1:1" is the view whose
    // PK_VIEW is 1, and the expected image index is 0 for forms, 1 for views, 2 for reports and 3
    // for statistics.
    QStringList Buttons(int page) const {
        QStringList names;
        for (QToolButton* b : w->pcMenubar->widget(page)->findChildren<QToolButton*>())
            names.append(QStringLiteral("%1:%2:%3")
                             .arg(b->text())
                             .arg(ReadPublishedProperty(b, QStringLiteral("Tag")).toInt())
                             .arg(b->property("ImageIndex").toInt()));
        return names;
    }
};

// Two categories differing only in case, a form without category, a hidden view (FVISIBLE 0),
// reports spread over two categories and one statistic; NORDER sets button order within a tab.
const QByteArray kObjects =
    "INSERT INTO T_FORM (PK_FORM, TABLE_NAME, CAPTION, CATEGORY, NORDER) VALUES"
    " (1, 'CLIENTS', 'Clients', 'Ventes', 2), (2, 'ORDERS', 'Commandes', 'Ventes', 1),"
    " (3, 'NOCAT', 'Sans catégorie', NULL, 1), (4, 'CLIENTS2', 'Clients', 'ventes', 9);"
    "INSERT INTO T_VIEW (PK_VIEW, CAPTION, CATEGORY, NORDER, FVISIBLE, QUERY_SQL) VALUES"
    " (1, 'Liste', 'Ventes', 3, -1, 'SELECT 1'), (2, 'Cachée', 'Ventes', 4, 0, 'SELECT 1');"
    "INSERT INTO T_REPORT (PK_REPORT, FK_VIEW, CAPTION, CATEGORY, NORDER) VALUES"
    " (1, 1, 'R1', 'Bilans', 1), (2, 1, 'R2', 'Bilans', 2), (3, 1, 'R3', 'Ventes', 5);"
    "INSERT INTO T_QSTAT (PK_QSTAT, CAPTION, CATEGORY, NORDER) VALUES (1, 'Par ville', 'Bilans', "
    "3);";

} // namespace

TEST_F(MenuTest, OneTabPerCategoryAndOneButtonPerObject) {
    Start(kObjects);
    // No button for the object without category; letter case makes categories differ.
    EXPECT_EQ(TabCaptions(), (QStringList{"Bilans", "Ventes", "ventes"}));
    // The Bilans page mixes object kinds in NORDER order: R1 (1), R2 (2), then the statistic (3).
    EXPECT_EQ(Buttons(2), (QStringList{"R1:1:2", "R2:2:2", "Par ville:1:3"}));
    // Commandes (NORDER 1) comes before Clients (2) although its key is larger; the hidden view
    // with NORDER 4 leaves no button between Liste (3) and R3 (5).
    EXPECT_EQ(Buttons(3), (QStringList{"Commandes:2:0", "Clients:1:0", "Liste:1:1", "R3:3:2"}));
    EXPECT_EQ(Buttons(4), QStringList{"Clients:4:0"});
    // Building the menu leaves the home tab selected.
    EXPECT_EQ(w->pcMenubar->currentWidget(), w->tsHome);
    for (QToolButton* b : w->pcMenubar->widget(3)->findChildren<QToolButton*>()) {
        EXPECT_EQ(b->width(), 105);
        EXPECT_FALSE(b->icon().isNull());
    }
    EXPECT_TRUE(dialogs.Records().isEmpty());
}

TEST_F(MenuTest, CategoriesDifferingInCaseInterleavedByOrderStillGetOneTabEach) {
    // Sorted without regard to case, the rows come Ventes, ventes, Ventes,
    // VENTES, ventes: each exact category still gets one tab, its objects in
    // order.
    Start("INSERT INTO T_FORM (PK_FORM, TABLE_NAME, CAPTION, CATEGORY, NORDER) VALUES"
          " (1, 'A', 'A1', 'Ventes', 1), (2, 'B', 'b2', 'ventes', 2), (3, 'C', 'A3', 'Ventes', 3),"
          " (4, 'D', 'C4', 'VENTES', 4), (5, 'E', 'b5', 'ventes', 5), (6, 'F', 'Z', 'Achats', 9);"
          "INSERT INTO T_VIEW (PK_VIEW, CAPTION, CATEGORY, NORDER, FVISIBLE, QUERY_SQL) VALUES"
          " (1, 'A0', 'Ventes', 0, -1, 'SELECT 1'), (2, 'b4', 'ventes', 4, -1, 'SELECT 1');");
    // Tabs are ordered without regard to case, and tied ones by their first row: Ventes starts at
    // NORDER 0 (A0), ventes at 2 and VENTES at 4.
    EXPECT_EQ(TabCaptions(), (QStringList{"Achats", "Ventes", "ventes", "VENTES"}));
    // Views and forms share one NORDER sequence, so A0 (0) leads the forms on the Ventes page.
    EXPECT_EQ(Buttons(3), (QStringList{"A0:1:1", "A1:1:0", "A3:3:0"}));
    EXPECT_EQ(Buttons(4), (QStringList{"b2:2:0", "b4:2:1", "b5:5:0"}));
    EXPECT_EQ(Buttons(5), QStringList{"C4:4:0"});
}

TEST_F(MenuTest, WithoutPdfViewerReportsAreLeftOutWithOneMessage) {
    // With the value "0" the window treats the PDF viewer as absent: every report button is
    // dropped and a single message covers all three.
    qputenv("ORV_PDF_VIEWER", "0");
    Start(kObjects);
    EXPECT_EQ(Buttons(2), QStringList{"Par ville:1:3"});
    EXPECT_EQ(
        dialogs.Texts(),
        QStringList{"Acrobat reader n'est pas installé, les rapports ont été exclus du menu"});
}

TEST_F(MenuTest, ProfileSeesOnlyWhatItIsGranted) {
    // Profile 1 (Vendeur) is granted form 1 and both views; form 2 and the statistic belong to
    // profile 2, and no report gets a grant row.
    const QByteArray rights =
        "INSERT INTO T_SECURITY_PROFIL VALUES (1, 'Vendeur'), (2, 'Autre');"
        "INSERT INTO T_SECURITY_FORM (FK_FORM, FK_PROFIL) VALUES (1, 1), (2, 2);"
        "INSERT INTO T_SECURITY_VIEW VALUES (1, 1), (2, 1);"
        "INSERT INTO T_SECURITY_QSTAT VALUES (1, 2);";
    // The login runs inside the start: an application without login leaves
    // every right, so the menu is built again under the profile.
    Start(kObjects, rights);
    w->Session().Login = TLoginState{QStringLiteral("Vendeur"), false};
    // Deleting each category page also removes its tab, so the rebuild below does not add
    // duplicates.
    while (w->pcMenubar->count() > 2)
        delete w->pcMenubar->widget(2);
    w->BuildObjectMenu();
    EXPECT_EQ(TabCaptions(), QStringList{"Ventes"});
    EXPECT_EQ(Buttons(2), (QStringList{"Clients:1:0", "Liste:1:1"})); // the hidden view stays out
}

TEST_F(MenuTest, OpeningObjectsTitlesTabsAndFitting) {
    Start(kObjects);
    // The second argument picks the object kind, 0 for a form as in the ribbon's image index, and
    // the caption goes into the title.
    QObject* form = w->OpenObject(1, 0, QStringLiteral("Clients"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(static_cast<QWidget*>(form)->windowTitle(), QStringLiteral("Formulaire : Clients"));
    // The other form captioned Clients brings the first window back.
    EXPECT_EQ(w->OpenObject(4, 0, QStringLiteral("Clients")), form);
    // Reopening under the same caption adds no subwindow.
    EXPECT_EQ(w->MDIArea->subWindowList().size(), 1);

    // Opened by key and kind alone, the view has no caption, hence the title "Vue : ".
    QObject* view = w->OpenObjectById(2, 1); // no button for it
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(static_cast<QWidget*>(view)->windowTitle(), QStringLiteral("Vue : "));
    // Each MDI window gets a tab in MDITab, and the newest one is selected.
    EXPECT_EQ(w->MDITab->count(), 2);
    EXPECT_EQ(w->MDITab->tabText(1), QStringLiteral("Vue : "));
    EXPECT_EQ(w->MDITab->currentIndex(), 1);

    // A new view opens fitted; a maximise request gives back its bounds, the next fits again.
    auto* child = qobject_cast<TfrmMDIChild*>(view);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->Expanded());
    QWidget* frame = child->FrameWindow();
    EXPECT_EQ(frame->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(frame->width(), w->width() - 5);
    EXPECT_EQ(frame->height(), w->height() - 170);
    frame->showMaximized();
    // The maximise is undone through events, so up to 20 rounds of 10 ms are pumped until the
    // child stops reporting Expanded.
    for (int i = 0; i < 20 && child->Expanded(); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(child->Expanded());
    EXPECT_FALSE(frame->isMaximized());

    // Choosing the form's tab activates it; closing a window removes its tab.
    w->MDITab->setCurrentIndex(0);
    EXPECT_EQ(w->MDIArea->activeSubWindow()->widget(), form);
    frame->close();
    // The closed subwindow is deleted later; flushing deferred deletes lets its tab go before the
    // count is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w->MDITab->count(), 1);

    // An empty table name opens nothing.
    EXPECT_EQ(w->OpenFormByTable(QString(), 1), nullptr);
    // The lower-case name still finds the ORDERS table.
    QObject* byTable = w->OpenFormByTable(QStringLiteral("orders"), 1);
    EXPECT_EQ(static_cast<QWidget*>(byTable)->windowTitle(),
              QStringLiteral("Formulaire : Commandes"));
}

TEST_F(MenuTest, ScriptsOpeningAFormTheApplicationLacksGetAMessage) {
    Start(kObjects);
    // As showForm(99) and a view row linked to a table no form edits do.
    EXPECT_EQ(w->OpenObjectById(99, 0), nullptr);
    // No form edits this table, so the message names form 0.
    EXPECT_EQ(w->OpenFormByTable(QStringLiteral("NOSUCH"), 1), nullptr);
    EXPECT_EQ(
        dialogs.Texts(),
        (QStringList{QStringLiteral("Le formulaire n° 99 n'existe pas dans cette application"),
                     QStringLiteral("Le formulaire n° 0 n'existe pas dans cette application")}));
    // Neither failed call leaves a window or a tab behind.
    EXPECT_TRUE(w->MDIArea->subWindowList().isEmpty());
    EXPECT_EQ(w->MDITab->count(), 0);
}

TEST_F(MenuTest, StoredIconIsDrawnAt32Pixels) {
    // A red picture, 64 by 48, so it is neither square nor 32 pixels, saved as PNG bytes.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Icons never pass through the temporary folder: links planted there under
    // the names the clock gives for the next seconds are not followed.
    const QString temp = root.filePath(QStringLiteral("tmp"));
    QDir().mkpath(temp);
    const QString victim = root.filePath(QStringLiteral("victim.txt"));
    orv::test::WriteFileBytes(victim, "keep");
    const QTime now = QTime::currentTime();
    // One link per 10 ms over five seconds for each extension, named ~HHMMSS followed by the first
    // two digits of the milliseconds, all pointing at victim.
    for (int ms = 0; ms < 5000; ms += 10) {
        const QTime t = now.addMSecs(ms);
        for (const char* ext : {"png", "jpg"})
            QFile::link(victim,
                        temp + QStringLiteral("/~%1%2%3%4.%5")
                                   .arg(t.hour(), 2, 10, QChar(u'0'))
                                   .arg(t.minute(), 2, 10, QChar(u'0'))
                                   .arg(t.second(), 2, 10, QChar(u'0'))
                                   .arg(QString::number(t.msec()).left(2).rightJustified(2, u'0'))
                                   .arg(QLatin1String(ext)));
    }
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // The planted folder is the temporary folder only while the window starts; the old value is
    // restored right after.
    qputenv("TMPDIR", temp.toUtf8());
    // Three forms: a real PNG typed png, a single byte with no type, and the same PNG typed jpg.
    Start("INSERT INTO T_FORM (PK_FORM, TABLE_NAME, CAPTION, CATEGORY, NORDER, ICON, ICON_TYPE) "
          "VALUES"
          " (1, 'A', 'Rouge', 'C', 1, X'" +
          png.toHex() +
          "', 'png'), (2, 'B', 'Sans type', 'C', 2, X'00', NULL),"
          " (3, 'D', 'Mal nommé', 'C', 3, X'" +
          png.toHex() + "', 'jpg');");
    if (oldTemp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp);
    // victim still holds its text, so no icon was written through the links.
    EXPECT_EQ(orv::test::ReadFileBytes(victim), QByteArray("keep"));
    const QList<QToolButton*> buttons = w->pcMenubar->widget(2)->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 3);
    // Buttons 0 and 2 must both draw the red picture scaled to 32 by 32.
    for (const int i : {0, 2}) { // a picture whose extension lies is read by its content
        const QImage drawn = buttons[i]->icon().pixmap(32, 32).toImage();
        EXPECT_EQ(drawn.size(), QSize(32, 32));
        EXPECT_EQ(QColor(drawn.pixel(16, 16)), QColor(Qt::red)) << i;
    }
    EXPECT_FALSE(buttons[1]->icon().isNull()); // the built-in image of its type
}

TEST_F(MenuTest, CrowdedCategoryScrollsWhileTheWindowKeepsItsSize) {
    QByteArray forms = "INSERT INTO T_FORM (PK_FORM, TABLE_NAME, CAPTION, CATEGORY, NORDER) VALUES";
    // Fourteen forms in one INSERT; %1 adds the comma from the second row on and %2 fills every
    // key place, so i = 3 gives ", (3, 'T3', 'Objet 3', 'Adhérents', 3)".
    for (int i = 1; i <= 14; ++i)
        forms += QStringLiteral("%1 (%2, 'T%2', 'Objet %2', 'Adhérents', %2)")
                     .arg(i == 1 ? "" : ",")
                     .arg(i)
                     .toUtf8();
    Start(forms + ";");
    // The design size, as far as the screen allows.
    const QSize decorations = w->frameGeometry().size() - w->size();
    EXPECT_EQ(w->frameGeometry().size(),
              (QSize(1024, 705) + decorations).boundedTo(w->screen()->availableGeometry().size()));
    // A minimum width below 800 is what lets the resize to 700 take effect.
    EXPECT_LT(w->minimumSizeHint().width(), 800);
    w->resize(700, 600);
    EXPECT_EQ(w->width(), 700);

    auto* strip = w->pcMenubar->widget(2)->findChild<TRibbonStrip*>();
    ASSERT_NE(strip, nullptr);
    // The page is shown and events are processed so the strip lays itself out before Overflows is
    // asked.
    w->pcMenubar->setCurrentIndex(2);
    QApplication::processEvents();
    EXPECT_TRUE(strip->Overflows());
    auto* scroll = strip->findChild<QScrollArea*>();
    const int start = scroll->horizontalScrollBar()->value();
    // A vertical wheel step of -120 on the viewport must move the horizontal bar forward.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &wheel);
    EXPECT_GT(scroll->horizontalScrollBar()->value(), start);

    // The home tab narrows with the window too.
    EXPECT_TRUE(w->tsHome->findChild<TRibbonStrip*>()->Overflows());
}

TEST_F(MenuTest, RibbonButtonsShowElidedCaptionsAsTipsAndTakeEnter) {
    Start("INSERT INTO T_FORM (PK_FORM, TABLE_NAME, CAPTION, CATEGORY, NORDER) VALUES"
          " (1, 'A', 'Cotisations réglées par année', 'Adhérents', 1),"
          " (2, 'B', 'Membres', 'Adhérents', 2);");
    // The first caption is too long for its button and is elided, so its tooltip carries the full
    // text; the short one fits and has no tooltip.
    const QList<QToolButton*> buttons = w->pcMenubar->widget(2)->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("Cotisations réglées par année"));
    EXPECT_EQ(buttons[1]->toolTip(), QString());

    w->pcMenubar->setCurrentIndex(2);
    w->activateWindow();
    buttons[1]->setFocus();
    // Return on the focused button opens its form; the loop waits up to two seconds because the
    // window may appear only after events run.
    QTest::keyClick(buttons[1], Qt::Key_Return);
    QElapsedTimer clock;
    clock.start();
    while (w->MDIArea->subWindowList().isEmpty() && clock.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(w->MDIArea->subWindowList().size(), 1);
    EXPECT_EQ(w->MDIArea->subWindowList()[0]->windowTitle(),
              QStringLiteral("Formulaire : Membres"));
}
