/*
 * Loads skins by name from a folder of ".asz" archives or from built-in archives held in memory,
 * and draws the current one as a style sheet and palette on one widget or on the whole
 * application. SkinFolder picks the folder. TSkinManager resolves names through SkinFile and Load,
 * keeps a loaded skin only while active, and on each Draw writes the skin's images to a private
 * folder and points the sheet at them. TdmSM registers the built-in skin under "default", writes a
 * temporary copy of it, chooses the folder, sets the default name and activates; its destructor
 * deletes that copy.
 */
#include "USM.h"

#include "DTools.h"
#include "ULog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStyle>
#include <QTemporaryDir>
#include <QWidget>

namespace {

// Strips a final ".asz" in any case, so "Blue.ASZ" and "Blue" give "Blue"; any other name comes
// back as it is.
QString BaseName(const QString& name) {
    return name.endsWith(QStringLiteral(".asz"), Qt::CaseInsensitive) ? name.chopped(4) : name;
}

} // namespace

// The folder beside the executable wins even when the installed one also exists. When neither is a
// folder, the beside path is still returned with *beside true, so the result may not exist.
QString SkinFolder(const QString& executablePath, const QString& runtimeFolder, bool* beside) {
    const QString own = QFileInfo(executablePath).absolutePath() + QStringLiteral("/skins/");
    *beside = true;
    if (QFileInfo(own).isDir())
        return own;
    // cleanPath folds the relative "../" steps but drops the final separator, which is added back
    // so file names can be appended directly.
    const QString installed =
        QDir::cleanPath(runtimeFolder + u'/' + QLatin1String(InstalledSkinFolder)) + u'/';
    if (QFileInfo(installed).isDir()) {
        *beside = false;
        return installed;
    }
    return own;
}

TSkinManager::TSkinManager() = default;
TSkinManager::~TSkinManager() = default;

// Nothing is inserted between folder and name, so SkinDirectory must end with "/"; both "Blue" and
// "Blue.asz" give SkinDirectory + "Blue.asz". An empty result stands for "no file" to every
// caller.
QString TSkinManager::SkinFile(const QString& name) const {
    if (SkinDirectory.isEmpty() || name.isEmpty())
        return QString();
    return SkinDirectory + BaseName(name) + QStringLiteral(".asz");
}

// completeBaseName drops only the last suffix, so "a.b.asz" lists as "a.b". A file "default.asz"
// and the built-in "default" collapse to one entry, but removeDuplicates is case-sensitive, so
// "Default" and "default" both stay.
QStringList TSkinManager::SkinNames() const {
    QStringList names;
    if (!SkinDirectory.isEmpty()) {
        const QDir folder(SkinDirectory);
        for (const QFileInfo& info :
             folder.entryInfoList({QStringLiteral("*.asz")}, QDir::Files | QDir::Readable))
            names << info.completeBaseName();
    }
    for (auto it = InternalSkins.cbegin(); it != InternalSkins.cend(); ++it)
        names << BaseName(it.key());
    names.removeDuplicates();
    names.sort(Qt::CaseInsensitive);
    return names;
}

bool TSkinManager::SkinExists(const QString& name) const {
    const QString file = SkinFile(name);
    return (!file.isEmpty() && QFileInfo(file).isFile()) || InternalSkins.contains(BaseName(name));
}

// A file beats a built-in skin of the same name, except when the folder is the temporary one. On
// any failure skin is left as it was and the reason is logged with the name as asked.
bool TSkinManager::Load(const QString& name, TSkin& skin) const {
    QString error;
    // In the shared temporary folder a file planted under a built-in name is
    // not taken for the built-in skin.
    const bool builtInFirst =
        SkinDirectory == TempFolder() && InternalSkins.contains(BaseName(name));
    const QString file = builtInFirst ? QString() : SkinFile(name);
    bool ok = false;
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        ok = ReadSkinFile(file, skin, error);
    } else if (InternalSkins.contains(BaseName(name))) {
        ok = ReadSkinArchive(InternalSkins.value(BaseName(name)), skin, error);
    } else {
        error = QStringLiteral("no such skin");
    }
    if (!ok)
        LogLine(QStringLiteral("skin"), QStringLiteral("refused %1: %2").arg(name, error));
    return ok;
}

// An inactive manager stores the name unchecked and returns true; the name is only read when
// SetActive(true) later calls Load.
bool TSkinManager::SetSkinName(const QString& name) {
    if (m_active) {
        TSkin skin;
        if (!Load(name, skin))
            return false;
        m_skinName = name;
        m_current = std::move(skin);
        Draw();
        return true;
    }
    m_skinName = name;
    return true;
}

// m_active is set before loading, so a failed load still leaves the manager active with the
// previous (possibly empty) skin and nothing redrawn. Deactivating draws the empty skin, which
// clears the sheet and restores a default palette.
void TSkinManager::SetActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    if (!active) {
        m_current = TSkin();
        Draw();
        return;
    }
    TSkin skin;
    if (Load(m_skinName, skin)) {
        m_current = std::move(skin);
        Draw();
    }
}

// Each image is written under its archive path in a fresh temporary folder (mkpath creates
// "images/"), then every address in the sheet is replaced by that full path, e.g. "images/btn.png"
// becomes "<folder>/images/btn.png". Without a valid folder the sheet keeps its relative
// addresses.
void TSkinManager::Draw() {
    // The sheet names its images by archive path; they are written to a
    // private folder of this run and the sheet is pointed there.
    QString sheet = m_current.StyleSheet;
    std::unique_ptr<QTemporaryDir> images;
    if (!m_current.Images.isEmpty()) {
        images = std::make_unique<QTemporaryDir>();
        if (!images->isValid()) {
            LogLine(QStringLiteral("skin"), QStringLiteral("no folder for the skin's images"));
            images.reset();
        } else {
            for (auto it = m_current.Images.cbegin(); it != m_current.Images.cend(); ++it) {
                const QString path = images->filePath(it.key());
                QDir().mkpath(QFileInfo(path).absolutePath());
                QFile out(path);
                if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                    out.write(it.value());
            }
            for (const QString& url : StyleSheetUrls(sheet))
                sheet.replace(url, images->filePath(url));
        }
    }
    if (m_target) {
        // An empty Name marks the empty skin set by SetActive(false): a widget then gets a default
        // QPalette, the application its style's standard palette.
        m_target->setPalette(m_current.Name.isEmpty() ? QPalette() : m_current.Palette);
        m_target->setStyleSheet(sheet);
    } else if (qApp) {
        QApplication::setPalette(m_current.Name.isEmpty() ? QApplication::style()->standardPalette()
                                                          : m_current.Palette);
        qApp->setStyleSheet(sheet);
    }
    // The old images stay until the new sheet no longer names them.
    m_images = std::move(images);
}

TdmSM::TdmSM(bool hasArgument, bool activate) {
    DataModuleCreate(hasArgument, activate);
}

TdmSM::~TdmSM() {
    DeleteDefaultSkinFile();
}

// A missing ":/SKIN" resource still registers "default" with empty bytes, which later fails to
// load, and writes no temporary copy. DefaultSkinName "default.asz" reaches the built-in key
// through BaseName, and in the temporary folder Load reads that built-in rather than any file
// there.
void TdmSM::DataModuleCreate(bool hasArgument, bool activate) {
    QFile resource(QStringLiteral(":/SKIN"));
    const QByteArray builtIn =
        resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
    SkinManager.InternalSkins.insert(QStringLiteral("default"), builtIn);
    // A new file of our own in the temporary folder; a failure is ignored.
    DefaultSkinFile =
        builtIn.isEmpty() ? QString() : WriteTempFile(builtIn, QStringLiteral(".asz"));
    if (!hasArgument)
        SkinManager.SkinDirectory = TempFolder();
    SkinManager.SetSkinName(QLatin1String(DefaultSkinName));
    if (activate)
        SkinManager.SetActive(true);
}

// Clearing the path makes any later call, such as the destructor's after an explicit one, do
// nothing.
void TdmSM::DeleteDefaultSkinFile() {
    if (!DefaultSkinFile.isEmpty()) {
        QFile::remove(DefaultSkinFile);
        DefaultSkinFile.clear();
    }
}
