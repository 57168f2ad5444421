/*
 * Tests for the main window's start-up and shutdown, each run against a machine laid out in a
 * temporary folder. The fixture sets environment variables that point the common application data,
 * common documents and user configuration folders into that folder. It also installs scripted
 * dialogs, so every message box is recorded instead of shown. Helpers write resource databases
 * from parameter rows and build start-up options. RunStartup then drives the event loop until the
 * window reaches its Ready or Closing stage, and each test checks the paths, captions, settings
 * files and recorded messages that result.
 */
#include "TestSupport.h"
#include "UDialogs.h"
#include "ULogin.h"
#include "UMain.h"
#include "UPub.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A machine laid out in a temporary folder: the application folder, the
// common folders and the user's configuration, with the scripted dialogs.
class MainWindowTest : public ::testing::Test {
protected:
    // Deleted with the fixture, so every file and folder a test creates disappears after it.
    QTemporaryDir root;
    // Taken as the executable's folder by Options, so "Stock" here means the executable path
    // Apps/Stock.
    QString apps = root.filePath(QStringLiteral("Apps"));
    QString appData = root.filePath(QStringLiteral("appdata"));
    QString documents = root.filePath(QStringLiteral("documents"));
    TScriptedDialogService dialogs;
    IDialogService* previous = nullptr;

    // Each test starts with the three folders present and the environment pointing into the
    // temporary root.
    void SetUp() override {
        for (const QString& d : {apps, appData, documents})
            QDir().mkpath(d);
        // Redirected so the shell's shared folders and the per-user ini files land under root and
        // never touch the real machine.
        qputenv("ORV_COMMON_APPDATA", appData.toUtf8());
        qputenv("ORV_COMMON_DOCUMENTS", documents.toUtf8());
        qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toUtf8());
        // The previous service is kept so TearDown can put it back; without that, later tests
        // would record into a destroyed object.
        previous = SetDialogService(&dialogs);
    }
    void TearDown() override {
        SetDialogService(previous);
        qunsetenv("ORV_COMMON_APPDATA");
        qunsetenv("ORV_COMMON_DOCUMENTS");
        qunsetenv("XDG_CONFIG_HOME");
    }

    // A resource database with the given parameters (section, name, value).
    QString MakeResources(const QString& path,
                          const QList<std::tuple<int, QString, QString>>& params) {
        // Each (section, name, value) tuple becomes one INSERT row in T_APPLICATION, with NULL in
        // the fourth column; for example (2, "RUNTIME", "1") gives "INSERT INTO T_APPLICATION
        // VALUES (2, 'RUNTIME', '1', NULL);".
        QByteArray script;
        for (const auto& [section, name, value] : params)
            script += QStringLiteral("INSERT INTO T_APPLICATION VALUES (%1, '%2', '%3', NULL);\n")
                          .arg(section)
                          .arg(name, value)
                          .toUtf8();
        orv::test::CreateResourceDatabase(path, script);
        return path;
    }
    // The usual valid database: RUNTIME in section 2 marks it as a runtime resource, and Version
    // 2.1 in section 0 ends up in the caption, as " Stock 2.1".
    QString StockResources(const QString& folder, const QString& runtime = QStringLiteral("1")) {
        const QString path = MakeResources(folder + QStringLiteral("/Stock.res"),
                                           {{2, QStringLiteral("RUNTIME"), runtime},
                                            {0, QStringLiteral("Version"), QStringLiteral("2.1")}});
        // The one form on table GOODS is what CaptionStatusAndDataDatabaseBesideTheExecutable
        // later finds as the only table of the data database.
        orv::test::RunSqlScript(
            path, "INSERT INTO T_FORM (PK_FORM, TABLE_NAME, NORDER) VALUES (1, 'GOODS', 1);");
        return path;
    }

    TStartupOptions Options(const QString& exeName, const QString& argument = QString()) {
        TStartupOptions o;
        o.ExecutablePath = apps + u'/' + exeName;
        o.ResourceArgument = argument;
        // Zero removes the start-up delay so RunStartup finishes quickly;
        // SavedWindowStateAppliesOnlyOnceTheDataDatabaseIsOpen raises it to observe the Waiting
        // stage.
        o.InitInterval = 0;
        return o;
    }

    // Shows the window and runs the event loop until the start-up sequence is
    // ready or the window has closed.
    static void RunStartup(TfrmMain& w) {
        w.show();
        // The loop stops after ten seconds even if neither final stage is reached, so a stalled
        // start-up fails the test's stage checks rather than hanging.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000 && w.Stage() != TfrmMain::TStage::Ready &&
               w.Stage() != TfrmMain::TStage::Closing)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

} // namespace

TEST_F(MainWindowTest, ResourceDatabaseLocationRules) {
    // Three copies of the same database in different folders let each case show which one was
    // chosen, by its path alone.
    const QString beside = StockResources(apps);
    const QString elsewhere = StockResources(root.filePath(QStringLiteral("other")));
    const QString fallback = StockResources(appData);
    const struct {
        const char* exe;
        QString argument;
        QString expected;
    } cases[] = {
        {"Stock", QString(), beside},             // the executable's path with .res
        {"Stock", elsewhere, elsewhere},          // an argument is used unchanged
        {"OrvalisRuntime", elsewhere, elsewhere}, // the bare runtime with an argument
    };
    // Each window is closed before the next is built, so only one main window is alive at a time.
    for (const auto& c : cases) {
        TfrmMain w(Options(QString::fromUtf8(c.exe), c.argument));
        RunStartup(w);
        EXPECT_EQ(w.ResourcePath(), c.expected) << c.exe;
        // On failure, the recorded dialog texts are printed joined by "|" to show why start-up did
        // not reach Ready.
        EXPECT_EQ(w.Stage(), TfrmMain::TStage::Ready) << dialogs.Texts().join(u'|').toStdString();
        w.close();
    }
    // With the copy beside the executable gone and no argument, the expected path becomes
    // appData/Stock.res, the copy in the common application data folder.
    QFile::remove(beside);
    TfrmMain w(Options(QStringLiteral("Stock")));
    RunStartup(w);
    EXPECT_EQ(w.ResourcePath(), fallback);
    w.close();
    EXPECT_TRUE(dialogs.Texts().isEmpty());
}

TEST_F(MainWindowTest, BareRuntimeClosesSilentlyOnlyUnderItsExactName) {
    // Under its exact name, with no argument, the runtime has no application to open; the test
    // expects it to close hidden and without any message.
    TfrmMain bare(Options(QStringLiteral("OrvalisRuntime")));
    RunStartup(bare);
    EXPECT_EQ(bare.Stage(), TfrmMain::TStage::Closing);
    EXPECT_FALSE(bare.isVisible());
    EXPECT_TRUE(dialogs.Records().isEmpty());

    // Another letter case is an application name like any other.
    MakeResources(apps + QStringLiteral("/orvalisruntime.res"),
                  {{2, QStringLiteral("RUNTIME"), QStringLiteral("1")}});
    TfrmMain lower(Options(QStringLiteral("orvalisruntime")));
    RunStartup(lower);
    EXPECT_EQ(lower.Stage(), TfrmMain::TStage::Ready);
    lower.close();
}

TEST_F(MainWindowTest, RuntimeParameterValidatesTheResourceDatabase) {
    const struct {
        const char* value;
        bool valid;
    } cases[] = {{"1", true}, {"01", true},   {" 1", true},
                 {"", false}, {"yes", false}, {"2", false}};
    for (const auto& c : cases) {
        dialogs.Clear();
        // Each value gets its own folder, such as "r01" or "r yes", so the databases never
        // overwrite one another; the empty value uses "r".
        const QString res = StockResources(root.filePath(QStringLiteral("r%1").arg(c.value)),
                                           QString::fromUtf8(c.value));
        TfrmMain w(Options(QStringLiteral("Stock"), res));
        RunStartup(w);
        // The accepted cases show that a value reading as the number 1 passes, even with a leading
        // zero or space, while "2", "yes" and an empty value are refused with one error.
        if (c.valid) {
            EXPECT_EQ(w.Stage(), TfrmMain::TStage::Ready) << c.value;
            EXPECT_TRUE(dialogs.Records().isEmpty()) << c.value;
            w.close();
        } else {
            EXPECT_EQ(w.Stage(), TfrmMain::TStage::Closing) << c.value;
            ASSERT_EQ(dialogs.Records().size(), 1) << c.value;
            EXPECT_EQ(dialogs.Records()[0].Kind, TMsgKind::Error);
            EXPECT_EQ(dialogs.Records()[0].Text, QStringLiteral("Fichier ressource non valide"));
        }
    }
}

TEST_F(MainWindowTest, CaptionStatusAndDataDatabaseBesideTheExecutable) {
    StockResources(apps);
    TfrmMain w(Options(QStringLiteral("Stock")));
    // The window stays disabled until start-up is complete and is enabled only once it reaches
    // Ready.
    EXPECT_FALSE(w.isEnabled());
    RunStartup(w);
    ASSERT_EQ(w.Stage(), TfrmMain::TStage::Ready);
    EXPECT_EQ(w.windowTitle(), QStringLiteral(" Stock 2.1"));
    EXPECT_EQ(w.StatusText(), QStringLiteral("Prêt"));
    EXPECT_TRUE(w.isEnabled());
    // Without a setup parameter, the data database is named after the application and placed
    // beside the executable, and it is created there on first start.
    EXPECT_EQ(w.DataPath(), apps + QStringLiteral("/Stock.db"));
    EXPECT_TRUE(QFile::exists(w.DataPath()));
    EXPECT_TRUE(w.Session().ADOConnectionData.Connected());
    EXPECT_EQ(w.Session().ADOConnectionData.GetTableNames(), QStringList{QStringLiteral("GOODS")});

    // The ribbon and the status bar as the table and the design give them.
    EXPECT_EQ(w.pcMenubar->tabText(0), QStringLiteral("Fichier"));
    EXPECT_EQ(w.pcMenubar->tabText(1), QStringLiteral("Accueil"));
    EXPECT_EQ(w.pcMenubar->currentWidget(), w.tsHome);
    for (auto [name, text] :
         {std::pair{"lbNavigation", "Navigation"}, std::pair{"lbDataset", "Données"},
          std::pair{"lbEdit", "Edition"}, std::pair{"lbOptions", "Options"}})
        EXPECT_EQ(w.findChild<QLabel*>(QLatin1String(name))->text(), QString::fromUtf8(text));
    EXPECT_EQ(w.cbShowStatusBar->text(), QStringLiteral("Barre de status"));
    EXPECT_EQ(w.actDataSet[7]->statusTip(), QStringLiteral("Poster les modifications"));
    // The first and third status panels have fixed widths; the second is only bounded below.
    EXPECT_EQ(w.StatusPanels[0]->width(), 380);
    EXPECT_GE(w.StatusPanels[1]->width(), 75); // wider when seven-digit counts need it
    EXPECT_EQ(w.StatusPanels[2]->width(), 100);
    // The hidden actChangeSkin action is checked too, since the design's layout is compared
    // against what the code sets.
    EXPECT_FALSE(w.actChangeSkin->isVisible());
    w.close();
}

TEST_F(MainWindowTest, SharedDataDatabaseWithSetup) {
    MakeResources(apps + QStringLiteral("/Stock.res"),
                  {{2, QStringLiteral("RUNTIME"), QStringLiteral("1")},
                   {2, QStringLiteral("setup"), QStringLiteral("1")}});
    TfrmMain w(Options(QStringLiteral("Stock")));
    RunStartup(w);
    ASSERT_EQ(w.Stage(), TfrmMain::TStage::Ready);
    // With setup set to 1, the data database moves to a fixed subfolder of the common documents
    // folder, for example documents/Bases de données partagées/Stock.db.
    const QString expected = documents + QStringLiteral("/Bases de données partagées/Stock.db");
    EXPECT_EQ(w.DataPath(), expected);
    EXPECT_TRUE(QFile::exists(expected));
    EXPECT_FALSE(QFile::exists(apps + QStringLiteral("/Stock.db")));
    w.close();
}

TEST_F(MainWindowTest, UnusableSharedFolderIsNamedWithHowToChooseAnother) {
    MakeResources(apps + QStringLiteral("/Stock.res"),
                  {{2, QStringLiteral("RUNTIME"), QStringLiteral("1")},
                   {2, QStringLiteral("setup"), QStringLiteral("1")}});
    // A common documents folder that cannot be made (a file stands in its way).
    QFile blocker(root.filePath(QStringLiteral("plain")));
    // A plain file named "plain" makes any folder under plain/ impossible to create, even for the
    // superuser.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString missing = root.filePath(QStringLiteral("plain/documents"));
    qputenv("ORV_COMMON_DOCUMENTS", missing.toUtf8());
    {
        TfrmMain w(Options(QStringLiteral("Stock")));
        RunStartup(w);
        EXPECT_TRUE(w.StartFailed());
        // The expected text names the full shared path under the missing folder, and root, the
        // existing folder in which creation failed.
        EXPECT_EQ(
            dialogs.Texts(),
            QStringList{QStringLiteral("Le dossier des bases de données partagées « %1/Bases "
                                       "de données partagées » n'existe pas et cet "
                                       "utilisateur ne peut pas le créer dans le dossier « "
                                       "%2 ».\nUn administrateur de la machine peut créer ce "
                                       "dossier et le rendre modifiable par ses utilisateurs, "
                                       "ou la variable d'environnement ORV_COMMON_DOCUMENTS "
                                       "peut désigner un autre dossier de documents communs "
                                       "(voir le fichier README).")
                            .arg(missing, root.path())});
    }
    // A folder the user cannot write (permissions do not bind the superuser).
    if (geteuid() == 0)
        return;
    dialogs.Clear();
    qputenv("ORV_COMMON_DOCUMENTS", documents.toUtf8());
    const QString shared = documents + QStringLiteral("/Bases de données partagées");
    QDir().mkpath(shared);
    // Read and execute for the owner only, so the folder can be listed but no database can be
    // created in it.
    QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    TfrmMain w(Options(QStringLiteral("Stock")));
    RunStartup(w);
    // Write access is restored straight after start-up so the temporary directory can still be
    // removed when the fixture ends.
    QFile::setPermissions(shared,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(w.StartFailed());
    EXPECT_TRUE(dialogs.Texts().value(0).startsWith(
        QStringLiteral("Le dossier des bases de données partagées « %1 » n'est pas modifiable")
            .arg(shared)))
        << dialogs.Texts().join(u'|').toStdString();
}

TEST_F(MainWindowTest, SavedWindowStateAppliesOnlyOnceTheDataDatabaseIsOpen) {
    StockResources(apps);
    {
        // The same file path that the window builds from XDG_CONFIG_HOME and the application name,
        // written before the window exists.
        QSettings s(root.filePath(QStringLiteral("config/Stock.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("Software/Stock/frmMain/WindowState"), 2);
        s.setValue(QStringLiteral("Software/Stock/Settings/ShowStatusBar"), QStringLiteral("0"));
    }
    TStartupOptions o = Options(QStringLiteral("Stock"));
    // 200 ms keeps the window in its Waiting stage long enough for the checks below to run before
    // the data database opens.
    o.InitInterval = 200;
    TfrmMain w(o);
    w.show();
    QElapsedTimer clock;
    clock.start();
    while (w.Stage() != TfrmMain::TStage::Waiting && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(w.Stage(), TfrmMain::TStage::Waiting);
    // The saved state 2 has been read but not applied yet, so the window is not maximized while
    // waiting.
    EXPECT_EQ(w.SavedWindowState, 2);
    EXPECT_FALSE(w.windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(w.actShowStatusBar->isChecked());
    EXPECT_TRUE(w.actShowHomePage->isChecked()); // absent: true
    EXPECT_FALSE(w.StatusBar->isVisibleTo(&w));
    // Continues the same start-up; after Ready the saved state is applied and the window becomes
    // maximized.
    RunStartup(w);
    ASSERT_EQ(w.Stage(), TfrmMain::TStage::Ready);
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    w.close();
}

TEST_F(MainWindowTest, ClosingWithAChildWindowWritesSettingsAndShowsTheInformationWindow) {
    MakeResources(apps + QStringLiteral("/Stock.res"),
                  {{2, QStringLiteral("RUNTIME"), QStringLiteral("1")},
                   {0, QStringLiteral("OrvPub"), QStringLiteral("1")}});
    TfrmMain w(Options(QStringLiteral("Stock")));
    TfrmPub pub(&w);
    w.SetInformationWindow(&pub);
    RunStartup(w);
    ASSERT_EQ(w.Stage(), TfrmMain::TStage::Ready);
    // An open child window makes close() go through the path that has to deal with child windows
    // before settings are written.
    auto* child = w.MDIArea->addSubWindow(new QLabel(QStringLiteral("child")));
    child->show();
    w.actShowHomePage->setChecked(false);

    bool pubShown = false;
    // close() opens the information window modally and blocks; this timer accepts whatever modal
    // dialog is active every 20 ms so close() can return, and records whether that dialog was pub.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            pubShown = modal == &pub;
            static_cast<QDialog*>(modal)->accept();
        }
    });
    closer.start(20);
    w.close();
    closer.stop();
    EXPECT_TRUE(pubShown);
    EXPECT_EQ(w.GlobalVars(), nullptr);
    QSettings s(root.filePath(QStringLiteral("config/Stock.ini")), QSettings::IniFormat);
    // The window was not maximized at close, so WindowState is written as 0; ShowHomePage takes
    // the unchecked action as "0", and ShowStatusBar keeps its default "1".
    EXPECT_EQ(s.value(QStringLiteral("Software/Stock/frmMain/WindowState")).toInt(), 0);
    EXPECT_EQ(s.value(QStringLiteral("Software/Stock/Settings/ShowHomePage")).toString(),
              QStringLiteral("0"));
    EXPECT_EQ(s.value(QStringLiteral("Software/Stock/Settings/ShowStatusBar")).toString(),
              QStringLiteral("1"));
}

TEST_F(MainWindowTest, BadResourceFilesGiveAnErrorAndACleanExit) {
    const QString empty = root.filePath(QStringLiteral("empty.res"));
    orv::test::WriteFileBytes(empty, QByteArray());
    const QString junk = root.filePath(QStringLiteral("junk.res"));
    // Five thousand copies of one byte, not a readable database, so opening fails at the database
    // layer rather than at parameter checks.
    orv::test::WriteFileBytes(junk, QByteArray(5000, '\x7f'));
    const QString good = StockResources(root.filePath(QStringLiteral("good")));
    const QString truncated = root.filePath(QStringLiteral("truncated.res"));
    // The first 1500 bytes of a valid database; its expected message is empty, and since any text
    // contains the empty string, only the single error record is checked.
    orv::test::WriteFileBytes(truncated, orv::test::ReadFileBytes(good).left(1500));
    const struct {
        QString path;
        const char* message;
    } cases[] = {
        {root.filePath(QStringLiteral("missing.res")), "introuvable"},
        {empty, "Fichier ressource non valide"},
        {junk, "Impossible d'ouvrir la base de données"},
        {truncated, ""},
    };
    // Each case must end in Closing with exactly one error box and must not leave a data database
    // beside the executable.
    for (const auto& c : cases) {
        dialogs.Clear();
        TfrmMain w(Options(QStringLiteral("Stock"), c.path));
        RunStartup(w);
        EXPECT_EQ(w.Stage(), TfrmMain::TStage::Closing) << c.path.toStdString();
        ASSERT_EQ(dialogs.Records().size(), 1) << c.path.toStdString();
        EXPECT_EQ(dialogs.Records()[0].Kind, TMsgKind::Error);
        EXPECT_TRUE(dialogs.Records()[0].Text.contains(QString::fromUtf8(c.message)))
            << dialogs.Records()[0].Text.toStdString();
        // Nothing was written beside the application.
        EXPECT_FALSE(QFile::exists(apps + QStringLiteral("/Stock.db")));
    }
}

TEST_F(MainWindowTest, UnwritableDataFolderGivesAnErrorAndNoDataFile) {
    StockResources(apps);
    // TReadOnlyPath makes the executable's folder read-only; where that has no effect, the test is
    // skipped because it could not fail for the right reason.
    orv::test::TReadOnlyPath readOnly(apps);
    if (!readOnly.Effective())
        GTEST_SKIP() << "cannot make a folder read-only here";
    TfrmMain w(Options(QStringLiteral("Stock")));
    RunStartup(w);
    EXPECT_EQ(w.Stage(), TfrmMain::TStage::Closing);
    ASSERT_EQ(dialogs.Records().size(), 1);
    EXPECT_TRUE(dialogs.Records()[0].Text.startsWith(QStringLiteral("Impossible de créer")));
    EXPECT_FALSE(QFile::exists(apps + QStringLiteral("/Stock.db")));
}

TEST_F(MainWindowTest, ReadOnlyDataDatabaseIsRefusedAtStart) {
    StockResources(apps);
    {
        // The first window lives only inside this block, so it is destroyed before the data file
        // it created is made read-only.
        TfrmMain first(Options(QStringLiteral("Stock")));
        RunStartup(first);
        ASSERT_EQ(first.Stage(), TfrmMain::TStage::Ready);
    }
    const QString data = apps + QStringLiteral("/Stock.db");
    ASSERT_TRUE(QFile::exists(data));
    orv::test::TReadOnlyPath readOnly(data);
    if (!readOnly.Effective())
        GTEST_SKIP() << "cannot make a file read-only here";
    dialogs.Clear();
    TfrmMain w(Options(QStringLiteral("Stock")));
    RunStartup(w);
    EXPECT_EQ(w.Stage(), TfrmMain::TStage::Closing);
    ASSERT_EQ(dialogs.Records().size(), 1);
    EXPECT_EQ(dialogs.Records()[0].Kind, TMsgKind::Error);
    // The expected message names the data file's full path in double quotes.
    EXPECT_TRUE(dialogs.Records()[0].Text.contains(
        QStringLiteral("La base de données \"%1\" ne peut pas être modifiée").arg(data)))
        << dialogs.Records()[0].Text.toStdString();
}

TEST_F(MainWindowTest, CancelledLoginClosesSilently) {
    MakeResources(apps + QStringLiteral("/Stock.res"),
                  {{2, QStringLiteral("RUNTIME"), QStringLiteral("1")},
                   {1, QStringLiteral("ACTIVE"), QStringLiteral("1")}});
    TfrmMain w(Options(QStringLiteral("Stock")));
    TfrmLogin login(&w);
    int shown = 0;
    // Returning false stands for the user cancelling; the test expects one prompt, a Closing
    // stage, and no failure flag or message.
    login.Prompt = [&](TfrmLogin&) {
        ++shown;
        return false;
    };
    w.SetLoginDialog(&login);
    RunStartup(w);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(w.Stage(), TfrmMain::TStage::Closing);
    EXPECT_FALSE(w.StartFailed());
    EXPECT_TRUE(dialogs.Records().isEmpty());
}

TEST_F(MainWindowTest, StartFailingAtTheDataDatabaseKeepsTheSavedWindowState) {
    StockResources(apps);
    const QString ini = root.filePath(QStringLiteral("config/Stock.ini"));
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Software/Stock/frmMain/WindowState"), 2);
    }
    // A data database that cannot be opened: a folder holds its name.
    QDir().mkpath(apps + QStringLiteral("/Stock.db"));
    {
        TfrmMain w(Options(QStringLiteral("Stock")));
        RunStartup(w);
        EXPECT_TRUE(w.StartFailed());
    }
    QSettings s(ini, QSettings::IniFormat);
    // The failed start must leave the saved state of 2 untouched, so the window did not write its
    // own state on the way out.
    EXPECT_EQ(s.value(QStringLiteral("Software/Stock/frmMain/WindowState")).toInt(), 2);
}

TEST_F(MainWindowTest, BareRuntimeOnAResourceDatabaseIsNamedAfterIt) {
    const QString demo = MakeResources(root.filePath(QStringLiteral("x/Demo.res")),
                                       {{2, QStringLiteral("RUNTIME"), QStringLiteral("1")},
                                        {0, QStringLiteral("Version"), QStringLiteral("3")}});
    const struct {
        const char* exe;
        const char* name;
    } cases[] = {
        {"OrvalisRuntime", "Demo"}, {"Stock", "Stock"}, {"orvalisruntime", "orvalisruntime"}};
    for (const auto& c : cases)
        EXPECT_EQ(ApplicationNameOf(Options(QLatin1String(c.exe), demo)), QLatin1String(c.name))
            << c.exe;

    TfrmMain w(Options(QStringLiteral("OrvalisRuntime"), demo));
    RunStartup(w);
    ASSERT_EQ(w.Stage(), TfrmMain::TStage::Ready);
    EXPECT_EQ(w.windowTitle(), QStringLiteral(" Demo 3"));
    // The settings file follows the derived name, giving config/Demo.ini rather than an ini named
    // after the runtime.
    EXPECT_EQ(w.SettingsPath(), root.filePath(QStringLiteral("config/Demo.ini")));
    w.close();
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("config/Demo.ini"))));
}

TEST_F(MainWindowTest, MainWindowStaysOnAScreenSmallerThanItsDesign) {
    // The test screen (800 x 600) is smaller than the design (1024 x 705).
    TfrmMain w(Options(QStringLiteral("Stock")));
    // Checked before show() and again after it, so the window must fit the available area both
    // when it is built and once it is displayed.
    const QRect available = w.screen()->availableGeometry();
    ASSERT_LT(available.width(), 1024);
    EXPECT_TRUE(available.contains(w.frameGeometry()));
    w.show();
    QApplication::processEvents();
    EXPECT_TRUE(available.contains(w.frameGeometry()));
    w.close();
}
