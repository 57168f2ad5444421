#include "UJetImport.h"

#include "DTools.h"
#include "UDatabase.h"
#include "UExceptions.h"
#include "UJetFile.h"
#include "UJetSchema.h"
#include "ULog.h"
#include "UMessages.h"
#include "USimpleBase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

void OpenResourceDatabase(TConnection& connection) {
    // Opened for writing, a Jet file is refused by Open.
    if (!connection.ReadOnly() || !IsJetFile(connection.DataSource())) {
        connection.Open();
        return;
    }
    connection.OpenCopy([](TConnection& copy) { ImportJetFile(copy.DataSource(), copy); });
}

namespace {

// Makes a rename or a new file of a folder durable.
void SyncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Replaces a file by another in one step: the target is either the old file
// or the new one, whenever the program stops.
bool ReplaceFile(const QString& from, const QString& to, QString* error) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    SyncFolder(QFileInfo(to).absolutePath());
    return true;
}

bool SameBytes(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd())
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    return true;
}

// The copies of the original kept beside a migrated data database.
QFileInfoList KeptOriginals(const QFileInfo& info) {
    return QDir(info.absolutePath())
        .entryInfoList(QStringList{info.completeBaseName() + QStringLiteral(".jet-original*.mdb")},
                       QDir::Files, QDir::Name);
}

} // namespace

QString MigrateJetDatabase(const QString& path) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath() + u'/';
    const QString copy = folder + info.fileName() + QStringLiteral(".jet-reading");
    const QString target = folder + info.fileName() + QStringLiteral(".migrating");
    // A copy of the original kept by a conversion cut short is used again.
    QString backup;
    for (const QFileInfo& kept : KeptOriginals(info))
        if (SameBytes(kept.absoluteFilePath(), path))
            backup = kept.absoluteFilePath();
    const bool keptAlready = !backup.isEmpty();
    if (!keptAlready) {
        backup = folder + info.completeBaseName() + QStringLiteral(".jet-original.mdb");
        for (int n = 2; QFileInfo::exists(backup); ++n)
            backup =
                folder + info.completeBaseName() + QStringLiteral(".jet-original-%1.mdb").arg(n);
    }

    auto cleanUp = [&] {
        QFile::remove(copy);
        QFile::remove(target);
    };
    // Messages name the file the user knows, never the working copy.
    auto fail = [&](const QString& reason) {
        cleanUp();
        QString text = reason;
        text.replace(QDir::toNativeSeparators(copy), QDir::toNativeSeparators(path));
        text.replace(copy, path);
        TConnection::Fail(DatabaseMessage("msgJetMigration", {path, text}));
    };
    cleanUp();
    // The original is never changed: a copy is put in open form and read.
    QString reason;
    if (!CopyFileTo(path, copy, &reason))
        fail(reason);
    QString error;
    try {
        RestoreDatabaseFile(copy);
        TEngineOpenOptions create;
        create.Create = true;
        if (!OpenEngineConnection(target, create, &error))
            fail(error);
        TConnection migrated;
        migrated.SetDataSource(target);
        migrated.Open();
        ImportJetFile(copy, migrated);
        // The forms' tables get back their auto-numbered key ID, which the
        // copy holds as a plain integer column.
        TWriteScope transaction(migrated);
        for (const QString& table : migrated.GetTableNames())
            PromoteKeyColumn(migrated, table, QStringLiteral("ID"));
        transaction.Commit();
        migrated.Close();
    } catch (const ERuntimeError& e) {
        error = e.message();
    }
    if (!error.isEmpty())
        fail(error);
    // The original is kept beside (a complete copy, written under a temporary
    // name), then the new file takes its place in one step: whenever the
    // program stops, the data database is the Jet file or the converted one.
    if (!keptAlready && !CopyFileTo(path, backup, &reason))
        fail(reason);
    if (!ReplaceFile(target, path, &reason))
        fail(reason);
    QFile::remove(copy);
    LogLine(QStringLiteral("database"), QStringLiteral("Jet data database migrated: ") + path +
                                            QStringLiteral(", original kept as ") + backup);
    return backup;
}

bool FinishJetMigration(const QString& path) {
    const QFileInfo info(path);
    const QString target = path + QStringLiteral(".migrating");
    if (info.exists() || !QFileInfo::exists(target) || KeptOriginals(info).isEmpty())
        return false;
    // Only a whole database takes the place of the data database.
    TEngineOpenOptions options;
    options.ReadOnly = true;
    QString message;
    const auto engine = OpenEngineConnection(target, options, &message);
    const bool whole = engine && engine->QuickCheck();
    QString reason;
    if (!whole || !ReplaceFile(target, path, &reason))
        return false;
    LogLine(QStringLiteral("database"),
            QStringLiteral("Jet data database migration finished: ") + path);
    return true;
}
