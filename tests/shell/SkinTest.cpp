/*
 * Tests skin archives from reading through to use. Zip writes the given entries with libzip,
 * SkinEntries supplies a minimal valid skin (manifest, style sheet, palette), and ReadSkinArchive
 * or ReadSkinFile turn the bytes into a TSkin or report an error. Further tests put a TSkinManager
 * on a widget, check that the main window honours SkinSelectable, copies the built-in skin and
 * remembers the choice in its settings file, drive the chooser dialog, and check which folder
 * SkinFolder picks. SkinWindowTest redirects configuration and dialogs and clears the application
 * style sheet after each test.
 */
#include "TestSupport.h"
#include "UDialogs.h"
#include "UMain.h"
#include "USM.h"
#include "USelectSkin.h"
#include "USkinArchive.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

using TEntries = QList<std::pair<QString, QByteArray>>;

// A zip archive holding the entries under the names given, unchecked.
QByteArray Zip(const TEntries& entries) {
    // The archive lives in a temporary folder removed on return, so its bytes are read back before
    // the function ends.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.zip"));
    int err = 0;
    zip_t* archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(archive, nullptr);
    for (const auto& [name, bytes] : entries) {
        // With freep 0 libzip does not take the buffer, and the bytes are only read at zip_close,
        // so entries must outlive that call; the caller's list does.
        zip_source_t* source =
            zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        EXPECT_GE(zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8), 0)
            << name.toStdString();
    }
    EXPECT_EQ(zip_close(archive), 0);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// palette.txt lines are Role=#rrggbb with an optional Group/ prefix; entries come as manifest,
// style.qss, palette.txt, and tests index into that order.
TEntries SkinEntries(const QString& name, const QByteArray& sheet = "QWidget { color: #123456; }") {
    return {{QStringLiteral("manifest.txt"), "name=" + name.toUtf8() + "\nformat=1\n"},
            {QStringLiteral("style.qss"), sheet},
            {QStringLiteral("palette.txt"), "Window=#102030\nDisabled/Text=#808080\n"}};
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(SkinArchiveTest, ReadsASkinWithItsPaletteAndImages) {
    TEntries entries = SkinEntries(QStringLiteral("Blue"),
                                   "QCheckBox::indicator:checked { image: url(images/c.png); }");
    // An image named by url() in the sheet is kept under its path in skin.Images.
    entries << std::pair{QStringLiteral("images/c.png"), QByteArray("PNG")};
    TSkin skin;
    QString error;
    ASSERT_TRUE(ReadSkinArchive(Zip(entries), skin, error)) << error.toStdString();
    EXPECT_EQ(skin.Name, QStringLiteral("Blue"));
    // A colour without a group lands in the Active group; the Disabled/ prefix sets only the
    // disabled one.
    EXPECT_EQ(skin.Palette.color(QPalette::Active, QPalette::Window), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(skin.Palette.color(QPalette::Disabled, QPalette::Text), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(skin.Images.value(QStringLiteral("images/c.png")), QByteArray("PNG"));
}

TEST(SkinArchiveTest, PaletteRolesTheSkinLeavesOutAreDerivedFromItsOwnColours) {
    // The desktop's palette is light here; a dark skin giving only its
    // backgrounds must not keep the desktop's black text nor its light bevels.
    const QPalette desktop = QGuiApplication::palette();
    // A light palette stands for the desktop; it is put back right after reading, before any
    // assertion can end the test.
    QPalette light(QColor(0xE0, 0xE0, 0xE0), QColor(0xF0, 0xF0, 0xF0));
    QGuiApplication::setPalette(light);
    TEntries entries = SkinEntries(QStringLiteral("Night"));
    // Only backgrounds, a highlight and a disabled text colour; every other role has to be derived
    // from these.
    entries[2].second = "Window=#2b2d30\nBase=#1e1f22\nHighlight=#2f65ca\nDisabled/Text=#6f737a\n";
    TSkin skin;
    QString error;
    const bool read = ReadSkinArchive(Zip(entries), skin, error);
    QGuiApplication::setPalette(desktop);
    ASSERT_TRUE(read) << error.toStdString();
    // A colour counts as dark when its grey level is under 100 on the 0 to 255 scale.
    auto dark = [](const QColor& c) { return qGray(c.rgb()) < 100; };
    const QPalette& p = skin.Palette;
    for (QPalette::ColorRole role :
         {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button,
          QPalette::Light, QPalette::Midlight, QPalette::Mid, QPalette::Dark, QPalette::Shadow})
        EXPECT_TRUE(dark(p.color(QPalette::Active, role))) << int(role);
    // Text roles the skin leaves out come out white against its dark backgrounds.
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        EXPECT_EQ(p.color(QPalette::Active, role), QColor(Qt::white)) << int(role);
    // What the skin gives stays as given, its disabled colours included.
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Base), QColor(0x1e, 0x1f, 0x22));
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text), QColor(0x6f, 0x73, 0x7a));
    // The disabled window text is derived too, and must not take the active white.
    EXPECT_NE(p.color(QPalette::Disabled, QPalette::WindowText), QColor(Qt::white));
}

TEST(SkinArchiveTest, HostileOrDamagedArchivesAreRefused) {
    // Tight limits let the cases below exceed them with small data.
    const TSkinLimits small{64 * 1024, 5, 1000, 1500};
    const QByteArray bomb(900, 'x');
    // Returns a copy of entries with more appended; base itself stays unchanged.
    const auto with = [](TEntries entries, const TEntries& more) {
        entries += more;
        return entries;
    };
    // base already holds three entries, so "too many entries" ends with six, and "total too large"
    // adds 1800 bytes in two entries of 900.
    const TEntries base = SkinEntries(QStringLiteral("Evil"));
    const struct {
        const char* label;
        QByteArray bytes;
    } cases[] = {
        {"not a zip", QByteArray("this is no archive at all")},
        {"empty", QByteArray()},
        {"path traversal", Zip(with(base, {{QStringLiteral("../../evil.qss"), "x"}}))},
        {"nested traversal", Zip(with(base, {{QStringLiteral("images/../../x"), "x"}}))},
        {"absolute path", Zip(with(base, {{QStringLiteral("/etc/evil"), "x"}}))},
        {"backslash path", Zip(with(base, {{QStringLiteral("..\\evil"), "x"}}))},
        {"oversized entry",
         Zip(with(base, {{QStringLiteral("images/big.png"), QByteArray(5000, 0)}}))},
        {"total too large",
         Zip(with(base, {{QStringLiteral("a"), bomb}, {QStringLiteral("b"), bomb}}))},
        {"too many entries", Zip(with(base, {{QStringLiteral("a"), "1"},
                                             {QStringLiteral("b"), "2"},
                                             {QStringLiteral("c"), "3"}}))},
        {"sheet names a missing image",
         Zip(SkinEntries(QStringLiteral("Evil"), "QWidget { background: url(images/none.png); }"))},
        {"sheet names a file outside",
         Zip(SkinEntries(QStringLiteral("Evil"), "QWidget { background: url(/etc/passwd); }"))},
        {"sheet names a resource",
         Zip(SkinEntries(QStringLiteral("Evil"), "QWidget { background: url(':/SKIN'); }"))},
        {"no manifest", Zip({{QStringLiteral("style.qss"), "QWidget {}"}})},
        {"unknown format", Zip({{QStringLiteral("manifest.txt"), "name=X\nformat=9\n"},
                                {QStringLiteral("style.qss"), ""}})},
        {"bad colour", Zip(with({{QStringLiteral("manifest.txt"), "name=X\nformat=1\n"},
                                 {QStringLiteral("style.qss"), ""}},
                                {{QStringLiteral("palette.txt"), "Window=nocolour\n"}}))},
    };
    // Each refusal must give an error and leave the skin untouched, which the preset name checks.
    for (const auto& c : cases) {
        TSkin skin;
        skin.Name = QStringLiteral("kept");
        QString error;
        EXPECT_FALSE(ReadSkinArchive(c.bytes, skin, error, small)) << c.label;
        EXPECT_FALSE(error.isEmpty()) << c.label;
        EXPECT_EQ(skin.Name, QStringLiteral("kept")) << c.label;
    }
    // The truncated archive: the central directory is gone.
    const QByteArray good = Zip(base);
    TSkin skin;
    QString error;
    EXPECT_TRUE(ReadSkinArchive(good, skin, error, small)) << error.toStdString();
    EXPECT_FALSE(ReadSkinArchive(good.left(good.size() - 30), skin, error, small));
}

TEST(SkinArchiveTest, ShippedSkinsRead) {
    // The macro names the folder of shipped skins; at least three .asz files are expected there.
    const QDir folder(QStringLiteral(ORV_SKINS_PATH));
    const QStringList files = folder.entryList({QStringLiteral("*.asz")});
    EXPECT_GE(files.size(), 3);
    for (const QString& file : files) {
        TSkin skin;
        QString error;
        EXPECT_TRUE(ReadSkinFile(folder.filePath(file), skin, error))
            << file.toStdString() << ": " << error.toStdString();
    }
    // The built-in skin compiled into the Qt resources must read as well.
    QFile builtIn(QStringLiteral(":/SKIN"));
    ASSERT_TRUE(builtIn.open(QIODevice::ReadOnly));
    TSkin skin;
    QString error;
    EXPECT_TRUE(ReadSkinArchive(builtIn.readAll(), skin, error)) << error.toStdString();
}

TEST(SkinManagerTest, ARefusedSkinLeavesTheCurrentOneInPlace) {
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("blue.asz")), Zip(SkinEntries(QStringLiteral("Blue"))));
    WriteFile(dir.filePath(QStringLiteral("evil.asz")),
              Zip(SkinEntries(QStringLiteral("Evil"), "QWidget { image: url(images/x.png); }")));
    QWidget target;
    TSkinManager manager;
    manager.SetTarget(&target);
    manager.SkinDirectory = dir.path() + u'/';
    // Names are the file names without the .asz suffix, in alphabetical order.
    EXPECT_EQ(manager.SkinNames(), (QStringList{QStringLiteral("blue"), QStringLiteral("evil")}));
    ASSERT_TRUE(manager.SetSkinName(QStringLiteral("blue")));
    manager.SetActive(true);
    // Once active, the manager applies the sheet to target.
    EXPECT_EQ(target.styleSheet(), QStringLiteral("QWidget { color: #123456; }"));
    // evil's sheet names an image its archive lacks and missing has no file, so both are refused
    // and blue keeps its name, sheet and palette.
    EXPECT_FALSE(manager.SetSkinName(QStringLiteral("evil")));
    EXPECT_FALSE(manager.SetSkinName(QStringLiteral("missing")));
    EXPECT_EQ(manager.SkinName(), QStringLiteral("blue"));
    EXPECT_EQ(target.styleSheet(), QStringLiteral("QWidget { color: #123456; }"));
    EXPECT_EQ(target.palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
}

namespace {

// A main window over an application whose resource database sets
// "SkinSelectable", with the user's configuration in a temporary folder.
class SkinWindowTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    // The application folder, holding Stock.res and, in some tests, a skins folder.
    QString apps = root.filePath(QStringLiteral("Apps"));
    TScriptedDialogService dialogs;
    IDialogService* previous = nullptr;

    void SetUp() override {
        QDir().mkpath(apps);
        qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toUtf8());
        previous = SetDialogService(&dialogs);
    }
    void TearDown() override {
        SetDialogService(previous);
        qunsetenv("XDG_CONFIG_HOME");
        // The main window applies skins to the whole application, so the sheet is cleared for the
        // next test.
        qApp->setStyleSheet(QString());
    }
    // A null value writes no SkinSelectable row; any other value is stored as text.
    void MakeApplication(const char* skinSelectable) {
        QByteArray script = "INSERT INTO T_APPLICATION VALUES (2, 'RUNTIME', '1', NULL);\n";
        if (skinSelectable)
            script += QByteArray("INSERT INTO T_APPLICATION VALUES (2, 'SkinSelectable', '") +
                      skinSelectable + "', NULL);\n";
        orv::test::CreateResourceDatabase(apps + QStringLiteral("/Stock.res"), script);
    }
    TStartupOptions Options() {
        TStartupOptions o;
        o.ExecutablePath = apps + QStringLiteral("/Stock");
        o.InitInterval = 0;
        return o;
    }
    void Remember(TfrmMain& w, const QString& skin) {
        // SettingsPath names the INI file the window reads and writes; this key holds the skin
        // name.
        QSettings settings(w.SettingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Software/Stock/Settings/SkinName"), skin);
    }
    QString Remembered(TfrmMain& w) {
        QSettings settings(w.SettingsPath(), QSettings::IniFormat);
        return settings.value(QStringLiteral("Software/Stock/Settings/SkinName")).toString();
    }
};

} // namespace

TEST_F(SkinWindowTest, SkinActionOnlyWhenSkinsAreSelectable) {
    // Absent, "0", "2" and "yes" all leave the action hidden; the next test shows that "1" shows
    // it.
    for (const char* value : {static_cast<const char*>(nullptr), "0", "2", "yes"}) {
        MakeApplication(value);
        TfrmMain w(Options());
        w.FormShow();
        EXPECT_FALSE(w.actChangeSkin->isVisible()) << (value ? value : "absent");
        // The folder stays the temporary one the skin module chose.
        EXPECT_EQ(w.dmSM().SkinManager.SkinDirectory, QDir::tempPath() + u'/');
        EXPECT_EQ(w.dmSM().SkinManager.SkinName(), QStringLiteral("default.asz"));
        w.close();
        // Removing the database lets the next round create it afresh.
        QFile::remove(apps + QStringLiteral("/Stock.res"));
    }
}

TEST_F(SkinWindowTest, WithoutSkinsFolderTheCopyFailsSilentlyAndTheChooserListsTheBuiltIn) {
    MakeApplication("1");
    TfrmMain w(Options());
    w.FormShow();
    EXPECT_TRUE(w.actChangeSkin->isVisible());
    // No skins folder exists beside the executable and none is created, and no message is shown.
    EXPECT_FALSE(QDir(apps + QStringLiteral("/skins")).exists());
    EXPECT_TRUE(dialogs.Records().isEmpty());
    // The built-in skin is still written to a temporary file, which the chooser lists as default.
    const QString temporary = w.dmSM().DefaultSkinFile;
    EXPECT_TRUE(QFile::exists(temporary));

    TfrmSelectSkin chooser(w.dmSM().SkinManager, nullptr);
    chooser.FormShow();
    ASSERT_EQ(chooser.lbxSkins->count(), 1);
    EXPECT_EQ(chooser.lbxSkins->item(0)->text(), QStringLiteral("default"));
    EXPECT_TRUE(chooser.btnOk->isEnabled());

    w.close();
    // The temporary copy of the built-in skin goes with the main window.
    EXPECT_FALSE(QFile::exists(temporary));
}

TEST_F(SkinWindowTest, RememberedSkinIsAppliedOnlyWhenItsFileExists) {
    MakeApplication("1");
    QDir().mkpath(apps + QStringLiteral("/skins"));
    WriteFile(apps + QStringLiteral("/skins/blue.asz"), Zip(SkinEntries(QStringLiteral("Blue"))));
    {
        TfrmMain w(Options());
        // No file named gone exists, so the window keeps default.asz.
        Remember(w, QStringLiteral("gone"));
        w.FormShow();
        EXPECT_EQ(w.dmSM().SkinManager.SkinName(), QStringLiteral("default.asz"));
        // The built-in skin was copied into the skins folder.
        EXPECT_TRUE(QFile::exists(apps + QStringLiteral("/skins/default.asz")));
        w.close();
    }
    {
        TfrmMain w(Options());
        Remember(w, QStringLiteral("blue"));
        w.FormShow();
        EXPECT_EQ(w.dmSM().SkinManager.SkinName(), QStringLiteral("blue"));
        // The remembered skin styles the whole application.
        EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QWidget { color: #123456; }"));
        // The skin chosen during the run is the one remembered.
        ASSERT_TRUE(w.dmSM().SkinManager.SetSkinName(QStringLiteral("default")));
        w.close();
        // Closing saves the current skin name, so it is read only after close.
        EXPECT_EQ(Remembered(w), QStringLiteral("default"));
    }
}

TEST_F(SkinWindowTest, ChooserPreviewFollowsTheSelection) {
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("blue.asz")), Zip(SkinEntries(QStringLiteral("Blue"))));
    TdmSM module(true, false);
    // The folder holds blue, and the built-in default is listed too: two rows, blue first.
    module.SkinManager.SkinDirectory = dir.path() + u'/';
    TfrmSelectSkin chooser(module.SkinManager, nullptr);
    chooser.show();
    ASSERT_EQ(chooser.lbxSkins->count(), 2);
    EXPECT_EQ(chooser.lbxSkins->currentItem()->text(), QStringLiteral("default"));
    EXPECT_TRUE(chooser.btnOk->isEnabled());
    EXPECT_TRUE(chooser.Preview()->isVisible());

    // Row 0 is blue; selecting it loads blue into the preview widget.
    chooser.lbxSkins->setCurrentRow(0);
    EXPECT_EQ(chooser.PreviewSkin(), QStringLiteral("blue"));
    EXPECT_EQ(chooser.Preview()->styleSheet(), QStringLiteral("QWidget { color: #123456; }"));

    // With nothing selected, OK is disabled and the preview is hidden.
    chooser.lbxSkins->clearSelection();
    EXPECT_FALSE(chooser.btnOk->isEnabled());
    EXPECT_FALSE(chooser.Preview()->isVisible());

    chooser.lbxSkins->setCurrentRow(0);
    // A double click on a selected row accepts the dialog.
    chooser.lbxSkinsDblClick();
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
}

TEST(SkinFolderTest, BesideTheExecutableElseTheInstalledRuntimesSkins) {
    QTemporaryDir root;
    const QString prefix = root.filePath(QStringLiteral("usr"));
    const QString installed = prefix + QStringLiteral("/share/orvalis-runtime/skins/");
    QDir().mkpath(installed);
    QDir().mkpath(root.filePath(QStringLiteral("apps/own/skins")));
    QDir().mkpath(root.filePath(QStringLiteral("apps/bare")));
    const struct {
        const char* executable;
        const char* runtimeFolder;
        QString folder;
        bool beside;
    } cases[] = {
        // An application folder with its own skins keeps them.
        {"apps/own/Stock", "usr/bin", root.filePath(QStringLiteral("apps/own/skins/")), true},
        // Without, the installed runtime's shipped skins are listed.
        {"apps/bare/Stock", "usr/bin", installed, false},
        // Neither: the folder beside the executable, which does not exist.
        {"apps/bare/Stock", "elsewhere/bin", root.filePath(QStringLiteral("apps/bare/skins/")),
         true},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected answer, so the check proves that SkinFolder wrote
        // it.
        bool beside = !c.beside;
        // The second argument is a runtime bin folder, and the installed skins sit in its sibling
        // share folder: "usr/bin" leads to usr/share/.../skins/ once the executable's own skins
        // folder is missing.
        EXPECT_EQ(SkinFolder(root.filePath(QLatin1String(c.executable)),
                             root.filePath(QLatin1String(c.runtimeFolder)), &beside),
                  c.folder)
            << c.executable << ' ' << c.runtimeFolder;
        EXPECT_EQ(beside, c.beside) << c.executable << ' ' << c.runtimeFolder;
    }
}
