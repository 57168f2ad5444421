/*
 * Tests desktop menu entries for applications. It covers how the application name and entry id
 * come from the executable and resource path, and how Exec arguments are quoted. It checks what
 * InstallDesktopEntry writes for name, command, window class and icon, and when install and
 * uninstall refuse an entry that is not theirs. It also tests the file chooser that offers to add
 * an entry, and the command-line switches that do the same. The fixture points XDG_DATA_HOME into
 * a temporary root, so entries land under root/data/applications, and it scripts the dialogs.
 */
#include "TestSupport.h"
#include "UDesktopEntry.h"
#include "UDialogs.h"
#include "UExceptions.h"
#include "USession.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr char Runtime[] = "/usr/bin/OrvalisRuntime";

// The runtime started on a resource database.
TStartupOptions Bare(const QString& resource) {
    TStartupOptions options;
    // The runtime's own path, so the resource database, not the executable, names the application.
    options.ExecutablePath = QLatin1String(Runtime);
    options.ResourceArgument = resource;
    return options;
}

QByteArray PngBytes(const QColor& colour) {
    // The icon is 24 by 16, so a stored icon can be told from the runtime's own by its size.
    QImage image(24, 16, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The lines of an entry file as key=value pairs of its one group.
QMap<QString, QString> EntryKeys(const QString& file) {
    QMap<QString, QString> keys;
    const QString text = QString::fromUtf8(orv::test::ReadFileBytes(file));
    // Lines with no '=' or starting with one, such as the group header, are skipped. The value is
    // everything after the first '='.
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            keys.insert(line.left(eq), line.mid(eq + 1));
    }
    return keys;
}

// Checks the file with the desktop's own validator when it is installed.
void ExpectValidEntry(const QString& file) {
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // Without the validator installed, the check is skipped and passes.
    if (validator.isEmpty())
        return;
    QProcess p;
    p.start(validator, {file});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
}

class DesktopEntry : public ::testing::Test {
protected:
    QTemporaryDir root;
    TScriptedDialogService dialogs;
    IDialogService* previous = nullptr;

    void SetUp() override {
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8());
        previous = SetDialogService(&dialogs);
    }
    void TearDown() override {
        SetDialogService(previous);
        qunsetenv("XDG_DATA_HOME");
    }

    // An application in a folder whose name needs quoting in an Exec line.
    QString MakeApplication(const QString& name, const QByteArray& script = {}) {
        // The folder name holds a space and a percent sign: the space forces quotes in Exec and
        // the percent sign is doubled.
        const QString path = root.filePath(QStringLiteral("Mes apps 100%/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        orv::test::CreateResourceDatabase(
            path, "INSERT INTO T_APPLICATION VALUES (2, 'RUNTIME', '1', NULL);" + script);
        return path;
    }
};

} // namespace

TEST(DesktopEntryNames, ApplicationNameAndEntryId) {
    // The name comes from the executable unless it is the runtime itself, and then from the
    // resource file's base name. The id turns each space and non-ASCII letter into '_', and an
    // empty name gives "application".
    const struct {
        const char* executable;
        const char* resource;
        const char* name;
        const char* id;
    } cases[] = {
        {"/opt/apps/Stock", "", "Stock", "Stock"},
        {"/opt/apps/Stock", "/data/Other.res", "Stock", "Stock"},
        {"/usr/bin/OrvalisRuntime", "/data/Adhérents 2024.res", "Adhérents 2024", "Adh_rents_2024"},
        {"/usr/bin/OrvalisRuntime", "", "OrvalisRuntime", "OrvalisRuntime"},
        {"/usr/bin/OrvalisRuntime", "/data/.res", "", "application"},
    };
    for (const auto& c : cases) {
        TStartupOptions options;
        options.ExecutablePath = QString::fromUtf8(c.executable);
        options.ResourceArgument = QString::fromUtf8(c.resource);
        const QString name = ApplicationNameOf(options);
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.executable << ' ' << c.resource;
        EXPECT_EQ(DesktopEntryId(name), QString::fromUtf8(c.id)) << c.name;
    }
}

TEST(DesktopEntryNames, ExecArgumentsAreQuotedWhenNeeded) {
    const struct {
        const char* argument;
        const char* quoted;
    } cases[] = {
        {"/usr/bin/OrvalisRuntime", "/usr/bin/OrvalisRuntime"},
        {"/home/marie/Mes apps/Stock.res", "\"/home/marie/Mes apps/Stock.res\""},
        {"/data/a\"b$c`d\\e.res", "\"/data/a\\\"b\\$c\\`d\\\\e.res\""},
        {"/data/100%.res", "/data/100%%.res"},
        {"/data/100% sûr.res", "\"/data/100%% sûr.res\""},
        {"", "\"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopExecArgument(QString::fromUtf8(c.argument)), QString::fromUtf8(c.quoted))
            << c.argument;
}

TEST_F(DesktopEntry, EntryShowsTitleIconAndHowTheApplicationWasStarted) {
    // The icon of the first form in menu order that has one; a form without
    // an icon, and one whose bytes are no picture, are passed over.
    const QByteArray red = PngBytes(Qt::red).toHex();
    const QByteArray blue = PngBytes(Qt::blue).toHex();
    const QString titled =
        MakeApplication(QStringLiteral("Stock.res"),
                        "INSERT INTO T_APPLICATION VALUES (0, 'Title', 'Gestion du stock', NULL);"
                        "INSERT INTO T_FORM (PK_FORM, TABLE_NAME, NORDER, ICON, ICON_TYPE) VALUES"
                        " (1, 'A', 1, NULL, NULL), (2, 'B', 2, X'00112233', 'png'),"
                        " (3, 'C', 4, X'" +
                            blue + "', '.png'), (4, 'D', 3, X'" + red + "', 'png');");
    const QString plain = MakeApplication(QStringLiteral("Cotisations.res"));
    // An application started through a link named after it: its entry starts
    // that link, beside which its data database lies.
    const QString linked = MakeApplication(QStringLiteral("Caisse.res"));
    TStartupOptions link;
    link.ExecutablePath = QFileInfo(linked).absolutePath() + QStringLiteral("/Caisse");
    // The folder as Exec shows it: the opening quote and the doubled '%'. Each expected command
    // closes the quote after its file name.
    const QString quotedFolder =
        u'"' + QFileInfo(linked).absolutePath().replace(u'%', QStringLiteral("%%"));

    const struct {
        // In the link case the executable carries the application's name, so Exec is that path
        // alone, with no resource argument.
        TStartupOptions options;
        const char* name;
        const char* wmClass;
        QString exec;
        QColor iconColour; // invalid: the runtime's icon
    } cases[] = {
        {Bare(titled), "Gestion du stock", "Stock",
         QStringLiteral("/usr/bin/OrvalisRuntime ") + quotedFolder + QStringLiteral("/Stock.res\""),
         QColor(Qt::red)},
        {Bare(plain), "Cotisations", "Cotisations",
         QStringLiteral("/usr/bin/OrvalisRuntime ") + quotedFolder +
             QStringLiteral("/Cotisations.res\""),
         QColor()},
        {link, "Caisse", "Caisse", quotedFolder + QStringLiteral("/Caisse\""), QColor()},
    };
    for (const auto& c : cases) {
        const QString file = InstallDesktopEntry(c.options);
        // The file is named after the window class, which is also the entry id.
        EXPECT_EQ(file, root.filePath(QStringLiteral("data/applications/")) +
                            QString::fromUtf8(c.wmClass) + QStringLiteral(".desktop"));
        const QMap<QString, QString> keys = EntryKeys(file);
        EXPECT_EQ(keys.value(QStringLiteral("Name")), QString::fromUtf8(c.name));
        EXPECT_EQ(keys.value(QStringLiteral("Exec")), c.exec);
        EXPECT_EQ(keys.value(QStringLiteral("StartupWMClass")), QString::fromUtf8(c.wmClass));
        // Icon holds the path of a file that QImage can load.
        const QImage icon(keys.value(QStringLiteral("Icon")));
        ASSERT_FALSE(icon.isNull()) << keys.value(QStringLiteral("Icon")).toStdString();
        if (c.iconColour.isValid()) {
            EXPECT_EQ(icon.size(), QSize(24, 16));
            EXPECT_EQ(icon.pixelColor(0, 0), c.iconColour);
        } else {
            // Without a form icon, the runtime's own picture from the Qt resources is used.
            EXPECT_EQ(icon.size(), QImage(QStringLiteral(":/RUNTIME_PNG")).size());
        }
        ExpectValidEntry(file);
    }
}

TEST_F(DesktopEntry, InstallAndUninstallLeaveOtherEntriesAlone) {
    const QString stock = MakeApplication(QStringLiteral("Stock.res"));
    const QString file = InstallDesktopEntry(Bare(stock));
    const QString icon = EntryKeys(file).value(QStringLiteral("Icon"));
    EXPECT_TRUE(DesktopEntryInstalled(Bare(stock)));
    // Writing it again replaces this program's own entry.
    EXPECT_EQ(InstallDesktopEntry(Bare(stock)), file);

    // An application of the same name elsewhere does not remove it.
    const QString other = root.filePath(QStringLiteral("other/Stock.res"));
    // A same-named application in another folder does not count as installed. Uninstalling it
    // throws instead of deleting the other application's entry.
    EXPECT_FALSE(DesktopEntryInstalled(Bare(other)));
    EXPECT_THROW(UninstallDesktopEntry(Bare(other)), ERuntimeError);
    EXPECT_TRUE(QFile::exists(file));

    // Uninstall returns true when it removed the entry and its icon file, and false when there was
    // nothing left to remove.
    EXPECT_TRUE(UninstallDesktopEntry(Bare(stock)));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(icon));
    EXPECT_FALSE(UninstallDesktopEntry(Bare(stock)));

    // An entry of that name that the user made is neither replaced nor removed.
    const QByteArray own = "[Desktop Entry]\nType=Application\nName=Mon stock\nExec=stock\n";
    // An entry of the same name written by hand makes both install and uninstall throw, and its
    // bytes stay as written.
    orv::test::WriteFileBytes(file, own);
    EXPECT_THROW(InstallDesktopEntry(Bare(stock)), ERuntimeError);
    EXPECT_THROW(UninstallDesktopEntry(Bare(stock)), ERuntimeError);
    EXPECT_EQ(orv::test::ReadFileBytes(file), own);

    // A file that is no application gets no entry.
    const QString notApp = root.filePath(QStringLiteral("Vide.res"));
    // Created without the RUNTIME row, so it is not an application.
    orv::test::CreateResourceDatabase(notApp);
    EXPECT_THROW(InstallDesktopEntry(Bare(notApp)), ERuntimeError);
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("data/applications/Vide.desktop"))));
}

TEST_F(DesktopEntry, OpenChoosesAnApplicationAndOffersItsEntry) {
    const QString stock = MakeApplication(QStringLiteral("Stock.res"));
    const QString entry = root.filePath(QStringLiteral("data/applications/Stock.desktop"));
    const QString notApp = root.filePath(QStringLiteral("Vide.res"));
    orv::test::CreateResourceDatabase(notApp);

    // Cancelled at once: nothing chosen, nothing written.
    EXPECT_EQ(ChooseApplication(QLatin1String(Runtime)), std::nullopt);
    ASSERT_EQ(dialogs.Records().size(), 1);
    EXPECT_EQ(dialogs.Records()[0].Type, TScriptedDialogService::TRecord::Box::OpenFile);
    EXPECT_EQ(dialogs.Records()[0].Title, QStringLiteral("Ouvrir une application"));
    EXPECT_TRUE(dialogs.Records()[0].Text.startsWith(QStringLiteral("Bases ressources (*.res)")));

    // A file that is no application is refused and the dialog comes back;
    // the entry is declined.
    dialogs.Clear();
    // Queued inputs answer open dialogs in order, and the queued answer answers the question. The
    // records are the open dialog, the error, the second open dialog and the question.
    dialogs.QueueInput(notApp);
    dialogs.QueueInput(stock);
    dialogs.QueueAnswer(TMsgResult::No);
    EXPECT_EQ(ChooseApplication(QLatin1String(Runtime)), stock);
    ASSERT_EQ(dialogs.Records().size(), 4);
    EXPECT_EQ(dialogs.Records()[1].Kind, TMsgKind::Error);
    EXPECT_EQ(dialogs.Records()[3].Text,
              QStringLiteral("Ajouter « Stock » au menu des applications du bureau ?"));
    EXPECT_FALSE(QFile::exists(entry));

    // Accepted: the entry is written, and not offered again.
    dialogs.Clear();
    dialogs.QueueInput(stock);
    dialogs.QueueAnswer(TMsgResult::Yes);
    EXPECT_EQ(ChooseApplication(QLatin1String(Runtime)), stock);
    EXPECT_TRUE(QFile::exists(entry));
    dialogs.Clear();
    dialogs.QueueInput(stock);
    // The entry already exists, so only the open dialog is recorded.
    EXPECT_EQ(ChooseApplication(QLatin1String(Runtime)), stock);
    EXPECT_EQ(dialogs.Records().size(), 1);
}

TEST_F(DesktopEntry, CommandLineWritesAndRemovesTheEntry) {
    const QString stock = MakeApplication(QStringLiteral("Stock.res"));
    const QString notApp = root.filePath(QStringLiteral("Vide.res"));
    orv::test::CreateResourceDatabase(notApp);
    const QString entry = root.filePath(QStringLiteral("data/applications/Stock.desktop"));
    const struct {
        QStringList args;
        int exitCode;
        const char* out;
        const char* err;
        bool entryAfter;
    } steps[] = {
        {{QStringLiteral("--install-desktop")}, 2, "", "Aucune base ressource", false},
        {{QStringLiteral("--install-desktop"), notApp}, 1, "", "", false},
        {{QStringLiteral("--install-desktop"), stock}, 0, "Application ajoutée", "", true},
        {{QStringLiteral("--uninstall-desktop"), stock}, 0, "Application retirée", "", false},
        {{QStringLiteral("--uninstall-desktop"), stock}, 0, "Aucune entrée", "", false},
    };
    for (const auto& step : steps) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child process gets the same data folder as the fixture and a state folder of its own
        // inside the root.
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), root.filePath(QStringLiteral("state")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORV_RUNTIME_PATH), step.args);
        ASSERT_TRUE(p.waitForFinished(20000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        const std::string what = step.args.join(u' ').toStdString();
        EXPECT_EQ(p.exitCode(), step.exitCode) << what << err.toStdString();
        EXPECT_TRUE(out.contains(QString::fromUtf8(step.out))) << what << out.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(step.err))) << what << err.toStdString();
        EXPECT_EQ(QFile::exists(entry), step.entryAfter) << what;
    }
}
