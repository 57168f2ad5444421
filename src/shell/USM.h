#pragma once

#include "USkinArchive.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class QTemporaryDir;
class QWidget;

// The skin manager: a skin folder, a current skin name and an active flag.
// Built-in skins are held in memory; skin files are ".asz" archives in the
// folder. An active manager draws its skin on its target: a widget, or the
// whole application (style sheet and palette) when it has none.
class TSkinManager {
public:
    TSkinManager();
    ~TSkinManager();
    TSkinManager(const TSkinManager&) = delete;
    TSkinManager& operator=(const TSkinManager&) = delete;

    QString SkinDirectory;
    // Built-in skins, by name (the built-in default is "default").
    QMap<QString, QByteArray> InternalSkins;

    const QString& SkinName() const { return m_skinName; }
    // Makes a skin current; an active manager draws it at once. A skin that
    // cannot be read is refused with a log line: the current one stays.
    // Returns whether the skin is now the current one.
    bool SetSkinName(const QString& name);
    bool Active() const { return m_active; }
    void SetActive(bool active);
    // Draws on this widget instead of the application.
    void SetTarget(QWidget* target) { m_target = target; }

    // The file of a skin name in the skin folder: the name with ".asz" added
    // unless it ends with it.
    QString SkinFile(const QString& name) const;
    // The skins found: the ".asz" files of the skin folder and the built-in
    // skins, by name without extension, sorted, each once.
    QStringList SkinNames() const;
    // Whether a skin name reads from a file or a built-in skin.
    bool SkinExists(const QString& name) const;
    // The skin drawn now (an empty name when none).
    const TSkin& Current() const { return m_current; }

private:
    bool Load(const QString& name, TSkin& skin) const;
    void Draw();

    QString m_skinName;
    bool m_active = false;
    QPointer<QWidget> m_target;
    TSkin m_current;
    // Where the images of the drawn skin are written for the style sheet.
    std::unique_ptr<QTemporaryDir> m_images;
};

// The skin module: the skin manager with the built-in default skin, and the
// temporary copy of that skin (DefaultSkinFile) that the skins folder receives.
class TdmSM {
public:
    // Writes the built-in skin to a new temporary file; without a resource
    // argument on the command line the skin folder is the temporary folder.
    // The built-in skin is current in every case, and the manager is active.
    explicit TdmSM(bool hasArgument, bool activate = true);
    ~TdmSM();

    TSkinManager SkinManager;
    QString DefaultSkinFile;

    // Deletes the temporary copy of the built-in skin (once).
    void DeleteDefaultSkinFile();

private:
    void DataModuleCreate(bool hasArgument, bool activate);
};

// The name of the built-in default skin and of its copy in the skins folder.
inline constexpr const char* DefaultSkinName = "default.asz";

// The folder where the installed runtime keeps its shipped skins, relative to
// the folder of its executable.
inline constexpr const char* InstalledSkinFolder = "../share/orvalis-runtime/skins";

// The skins folder of an application (with a final "/"): the folder "skins"
// beside the executable as started; when there is none, the shipped skins of
// the installed runtime (`runtimeFolder`/../share/orvalis-runtime/skins), when
// they are there. `*beside` tells whether the folder is the one beside the
// executable, the only one that receives the copy of the built-in skin.
QString SkinFolder(const QString& executablePath, const QString& runtimeFolder, bool* beside);
