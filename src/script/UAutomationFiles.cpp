// Scripting.FileSystemObject: files, folders and text streams.
//
// Paths may be written with backslashes, as scripts made on Windows write
// them; each backslash is taken as a path separator. Text read in ASCII or
// default mode is UTF-8 when its bytes are valid UTF-8 and Windows-1252
// otherwise (what Host.ReadText does); text written in those modes is
// Windows-1252, characters outside it becoming "?", and WriteLine ends lines
// with CR LF, as on Windows. Unicode mode is UTF-16LE, a new file starting
// with its byte-order mark.

#include "DTools.h"
#include "UAutomation.h"
#include "ULang.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// The I/O mode numbers as scripts pass them; OpenTextStream rejects any other number.
enum TIOMode { ForReading = 1, ForWriting = 2, ForAppending = 8 };
// TristateTrue selects UTF-16LE. When appending, TristateUseDefault checks the file's mark just as
// TristateTrue does, and only TristateFalse skips that check.
enum TTristate { TristateUseDefault = -2, TristateTrue = -1, TristateFalse = 0 };

// Only backslashes change: "C:\a\b" becomes "C:/a/b", with the drive letter kept as text.
QString LocalPath(const QString& path) {
    QString local = path;
    local.replace(u'\\', u'/');
    return local;
}

// A path as the objects give it: absolute, cleaned, without a trailing separator.
QString FullPath(const QString& path) {
    // Relative paths are resolved against the current directory, and cleanPath removes "." and
    // ".." parts and a trailing separator: "a\..\b\" in /home/u gives "/home/u/b".
    return QDir::cleanPath(QFileInfo(LocalPath(path)).absoluteFilePath());
}

bool HasWildcards(const QString& name) {
    return name.contains(u'*') || name.contains(u'?');
}

// The files (or folders) named by a path whose last part may hold wildcards.
QStringList Matches(const QString& path, bool folders) {
    // Without wildcards, the path matches only if it exists and is of the requested kind. With
    // wildcards, the last part is a name filter over its folder, hidden and system entries
    // included. An empty result means no match, and callers fail on it.
    const QString local = LocalPath(path);
    const QFileInfo info(local);
    if (!HasWildcards(info.fileName())) {
        const bool found = folders ? info.isDir() : info.isFile();
        return found ? QStringList{FullPath(local)} : QStringList{};
    }
    QDir dir(info.absolutePath());
    const QStringList names =
        dir.entryList({info.fileName()}, (folders ? QDir::Dirs : QDir::Files) | QDir::Hidden |
                                             QDir::NoDotAndDotDot | QDir::System);
    QStringList out;
    for (const QString& name : names)
        out.append(dir.absoluteFilePath(name));
    return out;
}

// mkpath also succeeds when the target already exists, so copying into an existing folder merges
// into it. The copy stops at the first failure and leaves what was already copied. An existing
// file with overwrite false fails through Fail rather than returning false.
bool CopyTree(const QString& source, const QString& target, bool overwrite) {
    if (!QDir().mkpath(target))
        return false;
    QDir dir(source);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString to = target + u'/' + entry.fileName();
        // A symbolic link to a folder is copied as a file entry, not descended into.
        if (entry.isDir() && !entry.isSymLink()) {
            if (!CopyTree(entry.absoluteFilePath(), to, overwrite))
                return false;
        } else {
            if (QFileInfo::exists(to) && !overwrite)
                TAutomationObject::Fail("msgFileExists", {to});
            if (!CopyFileTo(entry.absoluteFilePath(), to))
                return false;
        }
    }
    return true;
}

// Sums the sizes of all files under the folder, hidden and system ones included; folders
// themselves add nothing.
qint64 TreeSize(const QString& folder) {
    qint64 size = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        size += it.fileInfo().size();
    }
    return size;
}

// ---- text streams ----

class TTextStream : public TAutomationObject {
public:
    // A reading stream holds the whole decoded text in memory, so later changes to the file are
    // not seen.
    TTextStream(QString text, TAutomationContext context)
        : TAutomationObject(Names(), PropertyNames(), std::move(context)), m_text(std::move(text)),
          m_mode(ForReading) {}
    // A writing or appending stream owns the open file and writes through it as each call comes.
    TTextStream(std::unique_ptr<QFile> file, bool unicode, TIOMode mode, TAutomationContext context)
        : TAutomationObject(Names(), PropertyNames(), std::move(context)), m_file(std::move(file)),
          m_unicode(unicode), m_mode(mode) {}
    ~TTextStream() override {
        if (m_file)
            m_file->close();
    }

protected:
    static QStringList Names() {
        return {"Read",  "ReadLine",  "ReadAll",         "Skip", "SkipLine",
                "Write", "WriteLine", "WriteBlankLines", "Close"};
    }
    static QStringList PropertyNames() {
        return {"AtEndOfStream", "AtEndOfLine", "Line", "Column"};
    }

    // Once closed, every call fails, a second Close included. Reading methods work only in
    // ForReading mode, and writing methods only in the other two modes.
    void Call(const QString& name, const TScriptArgs& args, TScriptValue& result) override {
        if (m_closed)
            Fail("msgBadFileMode");
        if (name == u"Close") {
            m_closed = true;
            if (m_file)
                m_file->close();
            return;
        }
        // Read, ReadLine, ReadAll, Skip and SkipLine are the reading methods, told apart by their
        // prefix.
        const bool reading = name.startsWith(u"Read") || name.startsWith(u"Skip");
        if (reading != (m_mode == ForReading))
            Fail("msgBadFileMode");
        if (name == u"Read") {
            // A negative count reads nothing, but even a count of 0 fails at the end of the text.
            // With text "abc" at position 1, Read(5) takes min(5, 2) = 2 characters and gives
            // "bc".
            const int count = std::max(0, Int(args, 0, 0));
            CheckMore();
            result = TScriptValue::FromText(Take(std::min<qsizetype>(count, m_text.size() - m_at)));
        } else if (name == u"ReadLine") {
            CheckMore();
            result = TScriptValue::FromText(TakeLine());
        } else if (name == u"ReadAll") {
            CheckMore();
            result = TScriptValue::FromText(Take(m_text.size() - m_at));
        } else if (name == u"Skip") {
            // Unlike the other reading methods, Skip never fails at the end; it simply takes
            // nothing.
            Take(std::min<qsizetype>(std::max(0, Int(args, 0, 0)), m_text.size() - m_at));
        } else if (name == u"SkipLine") {
            CheckMore();
            TakeLine();
        } else if (name == u"Write") {
            Append(Text(args, 0));
        } else if (name == u"WriteLine") {
            Append(Text(args, 0) + QStringLiteral("\r\n"));
        } else if (name == u"WriteBlankLines") {
            // WriteBlankLines(3) writes "\r\n\r\n\r\n"; a negative count writes nothing.
            Append(QStringLiteral("\r\n").repeated(std::max(0, Int(args, 0, 0))));
        }
    }

    // The end tests work only on an open reading stream. AtEndOfLine is also true before a CR or
    // LF, and the || keeps m_text[m_at] from being read at the end. Line and Column can be read in
    // any mode.
    void Get(const QString& name, TScriptValue& result) override {
        if (name == u"ATENDOFSTREAM" || name == u"ATENDOFLINE") {
            if (m_mode != ForReading || m_closed)
                Fail("msgBadFileMode");
            const bool end = m_at >= m_text.size();
            result = TScriptValue::FromBool(
                name == u"ATENDOFSTREAM" ? end
                                         : end || m_text[m_at] == u'\r' || m_text[m_at] == u'\n');
        } else if (name == u"LINE") {
            result = TScriptValue::FromNumber(m_line);
        } else if (name == u"COLUMN") {
            result = TScriptValue::FromNumber(m_column);
        }
    }

private:
    void CheckMore() const {
        if (m_at >= m_text.size())
            Fail("msgInputPastEnd");
    }
    QString Take(qsizetype count) {
        const QString part = m_text.mid(m_at, count);
        m_at += part.size();
        for (QChar c : part) {
            if (c == u'\n') {
                ++m_line;
                m_column = 1;
            } else {
                ++m_column;
            }
        }
        return part;
    }
    // A line ends at CR LF, LF or CR; the end is not part of it.
    QString TakeLine() {
        // Takes up to the first CR or LF, then skips one CR and one LF if present. "x\r\ny" gives
        // "x" and stops before "y", while "\n\r" ends at the LF and leaves the CR to end an empty
        // next line. A last line with no terminator still counts one line.
        qsizetype end = m_at;
        while (end < m_text.size() && m_text[end] != u'\n' && m_text[end] != u'\r')
            ++end;
        const QString line = m_text.mid(m_at, end - m_at);
        if (end < m_text.size() && m_text[end] == u'\r')
            ++end;
        if (end < m_text.size() && m_text[end] == u'\n')
            ++end;
        m_at = end;
        ++m_line;
        m_column = 1;
        return line;
    }
    // Only writing streams get past Call's mode check, so m_file is always set here. Each piece is
    // written and flushed at once; a short write or a failed flush fails with msgPermissionDenied.
    void Append(const QString& text) {
        QByteArray bytes;
        if (m_unicode) {
            // Unicode mode writes the string's UTF-16 code units as stored, two bytes each.
            bytes = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        } else {
            QStringEncoder ansi("windows-1252");
            bytes = ansi.encode(text);
        }
        if (m_file->write(bytes) != bytes.size() || !m_file->flush())
            Fail("msgPermissionDenied", {m_file->fileName()});
        for (QChar c : text) {
            if (c == u'\n') {
                ++m_line;
                m_column = 1;
            } else {
                ++m_column;
            }
        }
    }

    // m_at is the index of the next unread character in m_text.
    QString m_text; // what is read
    qsizetype m_at = 0;
    std::unique_ptr<QFile> m_file; // what is written
    bool m_unicode = false;
    TIOMode m_mode;
    bool m_closed = false;
    // Line and column are 1-based and follow what was read or written, not the file's earlier
    // content.
    int m_line = 1;
    int m_column = 1;
};

// Unicode mode reads UTF-16LE; a byte-order mark decides in any mode.
QString DecodeText(const QByteArray& bytes, int format) {
    // A big-endian mark wins in every mode. A little-endian mark, or TristateTrue, selects
    // UTF-16LE, and the mark is stripped, so FF FE 41 00 gives "A". All other bytes go to
    // TLanguage::DecodeFileBytes.
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(QByteArrayView(bytes).sliced(2));
    const bool bom16 = bytes.startsWith("\xFF\xFE");
    if (format == TristateTrue || bom16)
        return QStringDecoder(QStringDecoder::Utf16LE)
            .decode(bom16 ? QByteArrayView(bytes).sliced(2) : QByteArrayView(bytes));
    return TLanguage::DecodeFileBytes(bytes);
}

// Fails on a bad mode number, a folder, or a missing file without create. Reading a missing file
// with create makes an empty file and gives an empty stream. An existing file is read and decoded
// in full here, and the QFile closes when this scope ends. ForAppending on a missing file opens
// like ForWriting.
std::shared_ptr<IScriptDispatch> OpenTextStream(const QString& path, int mode, bool create,
                                                int format, const TAutomationContext& context) {
    const QString local = LocalPath(path);
    if (mode != ForReading && mode != ForWriting && mode != ForAppending)
        TAutomationObject::Fail("msgInvalidArgument");
    if (QFileInfo(local).isDir())
        TAutomationObject::Fail("msgPermissionDenied", {path});
    const bool exists = QFileInfo::exists(local);
    if (!exists && !create)
        TAutomationObject::Fail("msgFileNotFound", {path});
    if (mode == ForReading) {
        QFile file(local);
        if (!exists) {
            if (!file.open(QIODevice::WriteOnly))
                TAutomationObject::Fail("msgPathNotFound", {path});
            return std::make_shared<TTextStream>(QString(), context);
        }
        if (!file.open(QIODevice::ReadOnly))
            TAutomationObject::Fail("msgPermissionDenied", {path});
        return std::make_shared<TTextStream>(DecodeText(file.readAll(), format), context);
    }
    auto file = std::make_unique<QFile>(local);
    const bool append = mode == ForAppending && exists;
    bool unicode = format == TristateTrue;
    // Only the FF FE mark switches an append to UTF-16LE; a file without it is appended to in
    // Windows-1252.
    if (append && format != TristateFalse) {
        // Appending follows the file's own encoding when it has a mark.
        QFile probe(local);
        if (probe.open(QIODevice::ReadOnly))
            unicode = unicode || probe.read(2) == QByteArray("\xFF\xFE");
    }
    // If the parent folder exists, the open failed for lack of permission; otherwise the path does
    // not exist.
    if (!file->open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate))
        TAutomationObject::Fail(QFileInfo(QFileInfo(local).absolutePath()).isDir()
                                    ? "msgPermissionDenied"
                                    : "msgPathNotFound",
                                {path});
    // The mark goes only into an empty file, whether new, truncated or empty when appending; it
    // does not count toward Line or Column.
    if (unicode && file->size() == 0)
        file->write("\xFF\xFE");
    return std::make_shared<TTextStream>(std::move(file), unicode, TIOMode(mode), context);
}

// ---- files, folders and their collections ----

std::shared_ptr<IScriptDispatch> MakeFile(const QString& path, const TAutomationContext& context);
// Declared ahead because collections make items and folder items make collections.
std::shared_ptr<IScriptDispatch> MakeFolder(const QString& path, const TAutomationContext& context);

// Works on the text only, without touching the disk. A trailing separator is skipped: "/a/b/"
// gives "/a", "/a" gives "/", and "a" gives an empty string. Relative paths stay relative.
QString ParentFolderName(const QString& path) {
    const QString local = LocalPath(path);
    const qsizetype slash = local.lastIndexOf(u'/', local.endsWith(u'/') ? -2 : -1);
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : local.left(slash);
}

// Every failure is reported as msgPermissionDenied, a missing file included.
void DeleteFileAt(const QString& path) {
    QFile file(path);
    if (!file.remove())
        TAutomationObject::Fail("msgPermissionDenied", {path});
}

// Refuses the root and the home folder; any other folder is removed with everything under it.
void DeleteFolderAt(const QString& path) {
    const QString full = FullPath(path);
    if (full == u"/" || full == QDir::homePath())
        TAutomationObject::Fail("msgPermissionDenied", {path});
    if (!QDir(full).removeRecursively())
        TAutomationObject::Fail("msgPermissionDenied", {path});
}

// A target ending in a separator, or naming an existing folder, receives the file under its own
// name, so copying "a.txt" to "out/" writes "out/a.txt". Errors name the target as the script
// wrote it.
void CopyFileAt(const QString& source, const QString& target, bool overwrite) {
    QString to = LocalPath(target);
    if (to.endsWith(u'/') || QFileInfo(to).isDir())
        to = QDir(to).filePath(QFileInfo(source).fileName());
    if (QFileInfo::exists(to)) {
        if (!overwrite)
            TAutomationObject::Fail("msgFileExists", {target});
        if (QFileInfo(to).isDir())
            TAutomationObject::Fail("msgPermissionDenied", {target});
    }
    if (!CopyFileTo(source, to))
        TAutomationObject::Fail("msgPermissionDenied", {target});
}

// Never overwrites. A target ending in a separator receives the source under its own name. An
// existing folder named without a trailing separator counts as existing and fails. When rename
// fails, the code copies and then removes the source, without checking the removal.
void MoveAt(const QString& source, const QString& target, bool folder) {
    QString to = LocalPath(target);
    if (to.endsWith(u'/'))
        to = QDir(to).filePath(QFileInfo(source).fileName());
    if (QFileInfo::exists(to))
        TAutomationObject::Fail("msgFileExists", {target});
    if (!QDir().rename(source, to)) {
        // Another file system: copy, then remove.
        if (folder ? !CopyTree(source, to, false) : !CopyFileTo(source, to))
            TAutomationObject::Fail("msgPermissionDenied", {target});
        if (folder)
            QDir(source).removeRecursively();
        else
            QFile::remove(source);
    }
}

// The listing is read from disk on every call, so Count, Item and enumeration always reflect the
// folder as it is now. Add exists only on the subfolder collection.
class TFileCollection : public TAutomationObject {
public:
    TFileCollection(QString folder, bool folders, TAutomationContext context)
        : TAutomationObject(folders ? QStringList{"Item", "Add"} : QStringList{"Item"}, {"Count"},
                            std::move(context)),
          m_folder(std::move(folder)), m_folders(folders) {}

    bool HasDefaultMember() const override { return true; }
    TDispResult InvokeDefault(unsigned, const TScriptArgs& args, TScriptValue* result,
                              QString* failure) override {
        // coll(key) is Item(key); a call with no argument fails.
        return Guard(failure, [&] {
            if (args.isEmpty())
                Fail("msgInvalidArgument");
            TScriptValue value;
            Call(QStringLiteral("Item"), args, value);
            if (result)
                *result = value;
        });
    }
    // Enumeration takes a snapshot of the names at that moment, each item holding its full path.
    bool Enumerate(TScriptArgs& items) override {
        for (const QString& name : Names())
            items.append(TScriptValue::FromObject(Make(m_folder + u'/' + name)));
        return true;
    }

protected:
    void Call(const QString& name, const TScriptArgs& args, TScriptValue& result) override {
        // The key is taken relative to the collection's folder. Item finds it only if its last
        // part names an entry of the right kind.
        const QString path = m_folder + u'/' + LocalPath(Text(args, 0));
        if (name == u"Item") {
            if (!Names().contains(QFileInfo(path).fileName()))
                Fail(m_folders ? "msgPathNotFound" : "msgFileNotFound", {Text(args, 0)});
            result = TScriptValue::FromObject(Make(path));
        } else if (name == u"Add") {
            // Add fails on any existing entry. mkdir does not create missing parents, so a nested
            // name under a missing folder gives msgPathNotFound.
            if (QFileInfo::exists(path))
                Fail("msgFileExists", {Text(args, 0)});
            if (!QDir().mkdir(path))
                Fail("msgPathNotFound", {Text(args, 0)});
            result = TScriptValue::FromObject(Make(path));
        }
    }
    // Count is the only property listed, and it lists the folder afresh each time.
    void Get(const QString&, TScriptValue& result) override {
        result = TScriptValue::FromNumber(double(Names().size()));
    }

private:
    // Sorted by name; hidden and system entries are included, "." and ".." are not.
    QStringList Names() const {
        return QDir(m_folder).entryList((m_folders ? QDir::Dirs : QDir::Files) | QDir::Hidden |
                                            QDir::System | QDir::NoDotAndDotDot,
                                        QDir::Name);
    }
    std::shared_ptr<IScriptDispatch> Make(const QString& path) const {
        return m_folders ? MakeFolder(path, Context()) : MakeFile(path, Context());
    }

    QString m_folder;
    bool m_folders;
};

// A file or a folder on disk; its default member is its path.
class TFileItem : public TAutomationObject {
public:
    TFileItem(QString path, bool folder, TAutomationContext context)
        : TAutomationObject(folder ? QStringList{"Copy", "Move", "Delete", "CreateTextFile"}
                                   : QStringList{"Copy", "Move", "Delete", "OpenAsTextStream"},
                            {"Name", "Path", "Size", "DateLastModified", "DateCreated",
                             "DateLastAccessed", "ParentFolder", "Type", "Attributes", "ShortName",
                             "ShortPath", "Drive", "Files", "SubFolders", "IsRootFolder"},
                            std::move(context)),
          m_path(std::move(path)), m_folder(folder) {}

    bool HasDefaultMember() const override { return true; }
    // Only a property get with no arguments gives the path; anything else reports the member as
    // missing.
    TDispResult InvokeDefault(unsigned kind, const TScriptArgs& args, TScriptValue* result,
                              QString*) override {
        if (!args.isEmpty() || !(kind & dkPropertyGet))
            return TDispResult::MemberNotFound;
        if (result)
            *result = TScriptValue::FromText(m_path);
        return TDispResult::Ok;
    }

protected:
    void Call(const QString& name, const TScriptArgs& args, TScriptValue& result) override {
        // Every method first checks that the path still exists as a file or folder, as this object
        // is one.
        Exists();
        if (name == u"Copy") {
            if (m_folder) {
                // The folder's contents are copied into the target path as given; overwrite
                // defaults to true.
                if (!CopyTree(m_path, LocalPath(Text(args, 0)), Bool(args, 1, true)))
                    Fail("msgPermissionDenied", {Text(args, 0)});
            } else {
                CopyFileAt(m_path, Text(args, 0), Bool(args, 1, true));
            }
        } else if (name == u"Move") {
            // m_path follows the item with the same rule MoveAt uses. For "/tmp/a.txt" moved to
            // "dest/", m_path becomes FullPath("dest/a.txt").
            MoveAt(m_path, Text(args, 0), m_folder);
            QString to = LocalPath(Text(args, 0));
            if (to.endsWith(u'/'))
                to += QFileInfo(m_path).fileName();
            m_path = FullPath(to);
        } else if (name == u"Delete") {
            if (m_folder)
                DeleteFolderAt(m_path);
            else
                DeleteFileAt(m_path);
        } else if (name == u"CreateTextFile") {
            // The name is relative to this folder, and QDir::filePath keeps an absolute name as it
            // is. Overwrite defaults to true, and a true third argument writes UTF-16LE.
            const QString path = QDir(m_path).filePath(LocalPath(Text(args, 0)));
            if (QFileInfo::exists(path) && !Bool(args, 1, true))
                Fail("msgFileExists", {Text(args, 0)});
            result = TScriptValue::FromObject(
                OpenTextStream(path, ForWriting, true,
                               Bool(args, 2, false) ? TristateTrue : TristateFalse, Context()));
        } else if (name == u"OpenAsTextStream") {
            // Mode defaults to ForReading and format to TristateFalse; this never creates the
            // file.
            result = TScriptValue::FromObject(OpenTextStream(
                m_path, Int(args, 0, ForReading), false, Int(args, 1, TristateFalse), Context()));
        }
    }

    void Get(const QString& name, TScriptValue& result) override {
        Exists();
        const QFileInfo info(m_path);
        // The root folder has an empty name.
        if (name == u"NAME" || name == u"SHORTNAME")
            result = TScriptValue::FromText(m_path == u"/" ? QString() : info.fileName());
        else if (name == u"PATH" || name == u"SHORTPATH")
            result = TScriptValue::FromText(m_path);
        else if (name == u"SIZE")
            result = TScriptValue::FromNumber(double(m_folder ? TreeSize(m_path) : info.size()));
        else if (name == u"DATELASTMODIFIED")
            result = TScriptValue::FromDateTime(info.lastModified());
        else if (name == u"DATECREATED") {
            // Not every file system records a birth time, so the metadata change time stands in
            // when it is invalid.
            const QDateTime born = info.birthTime();
            result = TScriptValue::FromDateTime(born.isValid() ? born : info.metadataChangeTime());
        } else if (name == u"DATELASTACCESSED")
            result = TScriptValue::FromDateTime(info.lastRead());
        else if (name == u"PARENTFOLDER") {
            // The root has no parent folder and gives Null.
            if (m_path != u"/")
                result = TScriptValue::FromObject(MakeFolder(info.absolutePath(), Context()));
            else
                result = TScriptValue::Null();
        } else if (name == u"TYPE")
            result = TScriptValue::FromText(m_folder ? QStringLiteral("Folder")
                                                     : info.suffix().toUpper() +
                                                           QStringLiteral(" File"));
        else if (name == u"ATTRIBUTES") {
            // Read-only adds 1 and hidden adds 2, so a read-only hidden file gives 32 | 1 | 2 =
            // 35.
            int attributes = m_folder ? 16 : 32; // Directory / Archive
            if (!info.isWritable())
                attributes |= 1;
            if (info.isHidden())
                attributes |= 2;
            result = TScriptValue::FromNumber(attributes);
        } else if (name == u"DRIVE")
            result = TScriptValue::FromText(QString());
        else if (name == u"FILES" || name == u"SUBFOLDERS") {
            // Only folders have these collections; each read makes a new collection over the
            // current contents.
            if (!m_folder)
                Fail("msgInvalidArgument");
            result = TScriptValue::FromObject(
                std::make_shared<TFileCollection>(m_path, name == u"SUBFOLDERS", Context()));
        } else if (name == u"ISROOTFOLDER")
            result = TScriptValue::FromBool(m_path == u"/");
    }

private:
    void Exists() const {
        const QFileInfo info(m_path);
        if (m_folder ? !info.isDir() : !info.isFile())
            Fail(m_folder ? "msgPathNotFound" : "msgFileNotFound", {m_path});
    }

    QString m_path;
    bool m_folder;
};

// Stores the absolute, cleaned path without checking that it exists; that check runs when a member
// is used.
std::shared_ptr<IScriptDispatch> MakeFile(const QString& path, const TAutomationContext& context) {
    return std::make_shared<TFileItem>(FullPath(path), false, context);
}

std::shared_ptr<IScriptDispatch> MakeFolder(const QString& path,
                                            const TAutomationContext& context) {
    return std::make_shared<TFileItem>(FullPath(path), true, context);
}

// ---- the file system object ----

class TFileSystemObject : public TAutomationObject {
public:
    // No properties; every member is a method taking the path as its first argument.
    explicit TFileSystemObject(TAutomationContext context)
        : TAutomationObject({"FileExists",
                             "FolderExists",
                             "DriveExists",
                             "CreateFolder",
                             "CreateTextFile",
                             "OpenTextFile",
                             "CopyFile",
                             "MoveFile",
                             "DeleteFile",
                             "CopyFolder",
                             "MoveFolder",
                             "DeleteFolder",
                             "GetFile",
                             "GetFolder",
                             "GetSpecialFolder",
                             "GetTempName",
                             "BuildPath",
                             "GetFileName",
                             "GetBaseName",
                             "GetExtensionName",
                             "GetParentFolderName",
                             "GetAbsolutePathName",
                             "GetDriveName"},
                            {}, std::move(context)) {}

protected:
    void Call(const QString& name, const TScriptArgs& args, TScriptValue& result) override {
        // The first argument is read for every method, and its slash form and file info are
        // computed once, relative to the current directory.
        const QString a = Text(args, 0);
        const QString local = LocalPath(a);
        const QFileInfo info(local);
        if (name == u"FileExists") {
            // An empty path is tested explicitly and always gives false.
            result = TScriptValue::FromBool(!a.isEmpty() && info.isFile());
        } else if (name == u"FolderExists") {
            result = TScriptValue::FromBool(!a.isEmpty() && info.isDir());
        } else if (name == u"DriveExists") {
            // One drive on this platform: the root.
            result = TScriptValue::FromBool(local == u"/");
        } else if (name == u"CreateFolder") {
            // Any existing entry fails, a file included. mkdir makes only the last part, so a
            // missing parent gives msgPathNotFound.
            if (info.exists())
                Fail("msgFileExists", {a});
            if (a.isEmpty() || !QDir().mkdir(local))
                Fail("msgPathNotFound", {a});
            result = TScriptValue::FromObject(MakeFolder(local, Context()));
        } else if (name == u"CreateTextFile") {
            // Overwrite defaults to true, and a true third argument writes UTF-16LE;
            // OpenTextStream makes the further folder and mode checks.
            if (info.exists() && !Bool(args, 1, true))
                Fail("msgFileExists", {a});
            result = TScriptValue::FromObject(
                OpenTextStream(a, ForWriting, true,
                               Bool(args, 2, false) ? TristateTrue : TristateFalse, Context()));
        } else if (name == u"OpenTextFile") {
            // Arguments: mode (default ForReading), create (default false), format (default
            // TristateFalse).
            result = TScriptValue::FromObject(
                OpenTextStream(a, Int(args, 1, ForReading), Bool(args, 2, false),
                               Int(args, 3, TristateFalse), Context()));
        } else if (name == u"CopyFile" || name == u"MoveFile" || name == u"DeleteFile") {
            // Each match is handled in turn, so a failure partway through leaves the earlier files
            // done.
            const QStringList files = Matches(a, false);
            if (files.isEmpty())
                Fail("msgFileNotFound", {a});
            for (const QString& file : files) {
                if (name == u"CopyFile")
                    CopyFileAt(file, Text(args, 1), Bool(args, 2, true));
                else if (name == u"MoveFile")
                    MoveAt(file, Text(args, 1), false);
                else
                    DeleteFileAt(file);
            }
        } else if (name == u"CopyFolder" || name == u"MoveFolder" || name == u"DeleteFolder") {
            const QStringList folders = Matches(a, true);
            if (folders.isEmpty())
                Fail("msgPathNotFound", {a});
            for (const QString& folder : folders) {
                if (name == u"DeleteFolder") {
                    DeleteFolderAt(folder);
                    continue;
                }
                // With a wildcard source, each matched folder goes into the destination under its
                // own name: CopyFolder "src\*", "dst" gives dst/a, dst/b. Without a wildcard or a
                // trailing separator, the destination itself becomes the copy.
                QString to = LocalPath(Text(args, 1));
                if (to.endsWith(u'/') || (HasWildcards(info.fileName())))
                    to = QDir(to).filePath(QFileInfo(folder).fileName());
                if (name == u"MoveFolder")
                    MoveAt(folder, to, true);
                else if (!CopyTree(folder, to, Bool(args, 2, true)))
                    Fail("msgPermissionDenied", {Text(args, 1)});
            }
        } else if (name == u"GetFile") {
            if (!info.isFile())
                Fail("msgFileNotFound", {a});
            result = TScriptValue::FromObject(MakeFile(local, Context()));
        } else if (name == u"GetFolder") {
            if (!info.isDir())
                Fail("msgPathNotFound", {a});
            result = TScriptValue::FromObject(MakeFolder(local, Context()));
        } else if (name == u"GetSpecialFolder") {
            // With no argument the default -1 reaches SpecialFolderPath and fails.
            result = TScriptValue::FromObject(
                MakeFolder(SpecialFolderPath(Int(args, 0, -1)), Context()));
        } else if (name == u"GetTempName") {
            // A random number below 0x100000 as five upper-case hex digits: n = 0xAB gives
            // "rad000AB.tmp". No check is made that the name is unused.
            const quint32 n = QRandomGenerator::global()->bounded(0x100000u);
            result = TScriptValue::FromText(
                QStringLiteral("rad") +
                QStringLiteral("%1").arg(n, 5, 16, QLatin1Char('0')).toUpper() +
                QStringLiteral(".tmp"));
        } else if (name == u"BuildPath") {
            // A "/" is added only when neither side supplies a separator: ("a", "b") gives "a/b",
            // while ("a\", "b") gives "a\b" with the backslash kept.
            const QString b = Text(args, 1);
            const bool joined = a.isEmpty() || a.endsWith(u'/') || a.endsWith(u'\\') ||
                                b.startsWith(u'/') || b.startsWith(u'\\');
            result = TScriptValue::FromText(joined ? a + b : a + u'/' + b);
        } else if (name == u"GetFileName") {
            result = TScriptValue::FromText(LastPart(local));
        } else if (name == u"GetBaseName" || name == u"GetExtensionName") {
            // The last dot splits the name: "a.tar.gz" gives base "a.tar" and extension "gz",
            // while ".profile" gives an empty base and "profile".
            const QString last = LastPart(local);
            const qsizetype dot = last.lastIndexOf(u'.');
            if (name == u"GetBaseName")
                result = TScriptValue::FromText(dot < 0 ? last : last.left(dot));
            else
                result = TScriptValue::FromText(dot < 0 ? QString() : last.mid(dot + 1));
        } else if (name == u"GetParentFolderName") {
            result = TScriptValue::FromText(ParentFolderName(a));
        } else if (name == u"GetAbsolutePathName") {
            // An empty argument gives the current directory.
            result = TScriptValue::FromText(FullPath(a.isEmpty() ? QStringLiteral(".") : a));
        } else if (name == u"GetDriveName") {
            result = TScriptValue::FromText(QString());
        }
    }

    // No properties; any read gives an empty value.
    void Get(const QString&, TScriptValue& result) override { result = TScriptValue(); }

private:
    // Trailing separators are dropped first, so "/a/b//" gives "b" and "/" gives an empty string.
    static QString LastPart(const QString& local) {
        QString path = local;
        while (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        return path == u"/" ? QString() : path.mid(path.lastIndexOf(u'/') + 1);
    }
    // 0 (Windows folder), 1 (system folder) and 2 (temporary folder), as Linux has them.
    static QString SpecialFolderPath(int which) {
        // Any number other than 0, 1 or 2 fails with msgInvalidArgument.
        switch (which) {
        case 0:
            return QStringLiteral("/usr");
        case 1:
            return QStringLiteral("/usr/bin");
        case 2:
            return TempFolder();
        default:
            Fail("msgInvalidArgument");
        }
    }
};

} // namespace

std::shared_ptr<IScriptDispatch> CreateFileSystemObject(const TAutomationContext& context) {
    return std::make_shared<TFileSystemObject>(context);
}
