/*
 * Adds, removes and checks the user's desktop entry for an application, together with its icon,
 * and offers an open command that lets the user pick a resource database and restarts the runtime
 * on it. LaunchOf turns the start options into the command, the absolute resource path and the
 * application's name. ReadApplicationLook reads the title and icon from the resource database, and
 * DesktopEntryText writes the entry's text. Before any entry is replaced or removed,
 * ReadEntryOwner checks for the marker key and the resource database it names. ApplyWindowClass
 * gives the windows the same name the entry uses as StartupWMClass.
 */
#include "UDesktopEntry.h"

#include "UApplication.h"
#include "UDatabase.h"
#include "UDialogs.h"
#include "UErrorBoundary.h"
#include "UExceptions.h"
#include "UJetImport.h"
#include "ULang.h"
#include "UQtDialogs.h"
#include "USession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>
#include <QWindow>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// The key that marks an entry written by this program, with the resource
// database it starts: an entry without it is the user's own and is never
// replaced or removed.
constexpr char ResourceKey[] = "X-Orvalis-Resource";

QString Text(const char* key, std::initializer_list<QString> args = {}) {
    // The key is looked up in the "CommandLine" section. The key itself is used as the text when
    // it is missing, and then the arguments are filled in.
    return FormatText(Language().SectionText(QStringLiteral("CommandLine"), QLatin1String(key),
                                             QLatin1String(key)),
                      args);
}

QString AbsolutePath(const QString& path) {
    // A relative path is resolved against the current directory, and "." and ".." are removed:
    // "./a/../b.res" in /home/u gives "/home/u/b.res". Resource paths are compared only in this
    // form.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// A value as the entry file holds it: backslashes, line breaks and tabs
// escaped.
QString EscapeValue(const QString& value) {
    // Example: the value "C:\x" is written as "C:\\x", and a line break becomes the two characters
    // "\n".
    QString escaped;
    escaped.reserve(value.size());
    for (QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            escaped += QLatin1String("\\\\");
            break;
        case u'\n':
            escaped += QLatin1String("\\n");
            break;
        case u'\t':
            escaped += QLatin1String("\\t");
            break;
        case u'\r':
            escaped += QLatin1String("\\r");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// This reverses EscapeValue and also reads "\s" as a space. A backslash at the very end is kept as
// it is, and an unknown escape such as "\q" gives just "q".
QString UnescapeValue(const QString& value) {
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case u'n':
            text += u'\n';
            break;
        case u't':
            text += u'\t';
            break;
        case u'r':
            text += u'\r';
            break;
        case u's':
            text += u' ';
            break;
        default:
            text += next;
        }
    }
    return text;
}

// The icon of an application's entry, beside the user's other data.
QString IconFile(const QString& applicationName) {
    // The icon file takes the same sanitised id as the entry file, so the two are always found and
    // removed together.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/orvalis/icons/") + DesktopEntryId(applicationName) +
           QStringLiteral(".png");
}

// None means there is no file. Foreign means the file exists but has no marker or cannot be read.
// Ours means the marker was found.
enum class TEntryOwner { None, Foreign, Ours };

// Who wrote the entry file, and for which resource database.
TEntryOwner ReadEntryOwner(const QString& file, QString* resource) {
    QFile entry(file);
    if (!entry.exists())
        return TEntryOwner::None;
    // A file that cannot be read counts as foreign, so it is never overwritten or removed.
    if (!entry.open(QIODevice::ReadOnly))
        return TEntryOwner::Foreign;
    const QString prefix = QLatin1String(ResourceKey) + u'=';
    while (!entry.atEnd()) {
        // The lines are trimmed, and the first line that carries the marker decides the owner.
        const QString line = QString::fromUtf8(entry.readLine()).trimmed();
        if (line.startsWith(prefix)) {
            *resource = UnescapeValue(line.mid(prefix.size()));
            return TEntryOwner::Ours;
        }
    }
    return TEntryOwner::Foreign;
}

// How an entry starts the application: the executable as the command was
// started (the runtime, or a link named after the application, whose data
// database lies beside it), with the resource database when one was named.
struct TLaunch {
    QStringList Command;
    QString Resource; // absolute; empty when none is named
    QString Name;     // the application's name
};

// The argument is made absolute before it goes into both the command and ResourceDatabasePath, so
// the entry works from any working directory. Resource stays empty for the bare runtime started
// without an argument.
TLaunch LaunchOf(TStartupOptions options) {
    if (!options.ResourceArgument.isEmpty())
        options.ResourceArgument = AbsolutePath(options.ResourceArgument);
    TLaunch launch;
    launch.Command.append(AbsolutePath(options.ExecutablePath));
    if (!options.ResourceArgument.isEmpty())
        launch.Command.append(options.ResourceArgument);
    const QString resource = ResourceDatabasePath(options);
    launch.Resource = resource.isEmpty() ? QString() : AbsolutePath(resource);
    launch.Name = ApplicationNameOf(options);
    return launch;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so an existing
    // entry is never left half-written. A failure to create the folder shows up when the file is
    // opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ERuntimeError(Text("msgCannotWrite", {path}));
}

} // namespace

// Every character other than an ASCII letter, a digit, "-", "_" or "." becomes "_". So "Mon appli"
// gives "Mon_appli", "é" gives "_", ".x" gives "application.x" and "" gives "application".
QString DesktopEntryId(const QString& applicationName) {
    QString id = applicationName;
    for (QChar& c : id) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                           (u >= u'0' && u <= u'9') || u == u'-' || u == u'_' || u == u'.';
        if (!plain)
            c = u'_';
    }
    // A name that would be hidden or empty as a file name.
    if (id.isEmpty() || id.startsWith(u'.'))
        id.prepend(QStringLiteral("application"));
    return id;
}

QString UserApplicationsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/applications");
}

QString DesktopEntryFile(const QString& applicationName) {
    return UserApplicationsFolder() + u'/' + DesktopEntryId(applicationName) +
           QStringLiteral(".desktop");
}

QString DesktopExecArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = argument.isEmpty();
    QString text;
    for (QChar c : argument) {
        if (reserved.contains(c))
            quote = true;
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            text += u'\\';
        // A percent sign would start a field code.
        if (c == u'%')
            text += u'%';
        text += c;
    }
    return quote ? u'"' + text + u'"' : QString(argument).replace(u'%', QStringLiteral("%%"));
}

// The joined command goes through EscapeValue as well, so each backslash added for the quoting is
// doubled in the file. The marker line comes last.
QString DesktopEntryText(const TDesktopEntry& entry) {
    QStringList command;
    for (const QString& argument : entry.Command)
        command.append(DesktopExecArgument(argument));
    QString text;
    QTextStream out(&text);
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Version=1.4\n"
        << "Name=" << EscapeValue(entry.Name) << '\n'
        << "Exec=" << EscapeValue(command.join(u' ')) << '\n'
        << "Icon=" << EscapeValue(entry.IconFile) << '\n'
        << "Terminal=false\n"
        << "Categories=Office;Database;\n"
        << "StartupWMClass=" << EscapeValue(entry.WMClass) << '\n'
        << ResourceKey << '=' << EscapeValue(entry.ResourcePath) << '\n';
    return text;
}

// Opens its own read-only connection, separate from any session. ValidateResourceDatabase throws
// ERuntimeError for a file that is no application, before anything is read.
TApplicationLook ReadApplicationLook(const QString& resourcePath) {
    TConnection resources;
    resources.SetReadOnly(true);
    resources.SetDataSource(resourcePath);
    OpenResourceDatabase(resources);
    TdmApplication parameters(resources);
    ValidateResourceDatabase(resources, parameters);
    TApplicationLook look;
    look.Title = parameters.GetParam(psCommon, QStringLiteral("Title"), QString()).trimmed();
    TQuery icons(resources);
    icons.SetSQL(QStringLiteral("SELECT ICON, ICON_TYPE FROM T_FORM WHERE ICON IS NOT NULL "
                                "ORDER BY NORDER, PK_FORM"));
    // Forms are tried in NORDER, then PK_FORM order, and the loop stops at the first picture that
    // loads. The stored type, without a leading dot and in lower case, is used as a format hint.
    // If that fails, the picture is loaded again without a hint.
    for (icons.Open(); !icons.Eof() && look.Icon.isNull(); icons.Next()) {
        const QByteArray bytes = icons.Value(0).toByteArray();
        QString type = icons.AsString(1);
        if (type.startsWith(u'.'))
            type.remove(0, 1);
        const QByteArray format = type.toLower().toLatin1();
        if (!look.Icon.loadFromData(bytes, format.isEmpty() ? nullptr : format.constData()))
            look.Icon.loadFromData(bytes);
    }
    icons.Close();
    resources.Close();
    return look;
}

QString InstallDesktopEntry(const TStartupOptions& options) {
    const TLaunch launch = LaunchOf(options);
    // The look is read first, so an invalid resource database throws before any file is written.
    const TApplicationLook look = ReadApplicationLook(launch.Resource);
    const QString file = DesktopEntryFile(launch.Name);
    QString existing;
    // An entry of ours is replaced even when it names another resource database. Only a foreign
    // entry is refused.
    if (ReadEntryOwner(file, &existing) == TEntryOwner::Foreign)
        throw ERuntimeError(Text("msgDesktopNotOurs", {file}));

    // The application's first form icon, else the runtime's own.
    QImage icon = look.Icon.isNull() ? QImage(QStringLiteral(":/RUNTIME_PNG")) : look.Icon;
    // The image is shrunk to fit 256 on each side, keeping its proportions: 512×300 becomes
    // 256×150. Smaller images are kept as they are.
    if (icon.width() > 256 || icon.height() > 256)
        icon = icon.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QString iconFile = IconFile(launch.Name);
    QDir().mkpath(QFileInfo(iconFile).absolutePath());
    QSaveFile iconOut(iconFile);
    // The icon is written before the entry, so the entry never names an icon file that has not
    // been written.
    if (!iconOut.open(QIODevice::WriteOnly) || !icon.save(&iconOut, "PNG") || !iconOut.commit())
        throw ERuntimeError(Text("msgCannotWrite", {iconFile}));

    TDesktopEntry entry;
    entry.Name = look.Title.isEmpty() ? launch.Name : look.Title;
    entry.Command = launch.Command;
    entry.ResourcePath = launch.Resource;
    entry.IconFile = iconFile;
    entry.WMClass = launch.Name;
    WriteFile(file, DesktopEntryText(entry).toUtf8());
    return file;
}

// Returns false when there is no entry. A foreign entry, or one of ours that names another
// resource database, throws. Whether the icon could be removed is not checked.
bool UninstallDesktopEntry(const TStartupOptions& options) {
    const TLaunch launch = LaunchOf(options);
    const QString file = DesktopEntryFile(launch.Name);
    QString existing;
    switch (ReadEntryOwner(file, &existing)) {
    case TEntryOwner::None:
        return false;
    case TEntryOwner::Foreign:
        throw ERuntimeError(Text("msgDesktopNotOurs", {file}));
    case TEntryOwner::Ours:
        break;
    }
    if (AbsolutePath(existing) != launch.Resource)
        throw ERuntimeError(Text("msgDesktopOther", {file, existing}));
    if (!QFile::remove(file))
        throw ERuntimeError(Text("msgCannotRemove", {file}));
    QFile::remove(IconFile(launch.Name));
    return true;
}

// True only for our entry that names this same absolute resource path.
bool DesktopEntryInstalled(const TStartupOptions& options) {
    const TLaunch launch = LaunchOf(options);
    QString existing;
    return ReadEntryOwner(DesktopEntryFile(launch.Name), &existing) == TEntryOwner::Ours &&
           AbsolutePath(existing) == launch.Resource;
}

// Exit codes: 2 when no resource database is named, 1 on an ERuntimeError, 0 otherwise, which
// includes uninstalling when there is nothing to remove.
int RunDesktopEntryCommand(bool install, const TStartupOptions& options, QTextStream& out,
                           QTextStream& err) {
    const TLaunch launch = LaunchOf(options);
    if (launch.Resource.isEmpty()) {
        err << Text("msgNoResource") << Qt::endl;
        return 2;
    }
    try {
        if (install)
            out << Text("msgDesktopInstalled", {InstallDesktopEntry(options)}) << Qt::endl;
        else if (UninstallDesktopEntry(options))
            out << Text("msgDesktopRemoved", {DesktopEntryFile(launch.Name)}) << Qt::endl;
        else
            out << Text("msgDesktopNone", {launch.Resource}) << Qt::endl;
        return 0;
    } catch (const ERuntimeError& e) {
        err << e.message() << Qt::endl;
        return 1;
    }
}

// Cancelling, or choosing an empty name, returns nothing. A file that fails to load shows its
// error and the dialog opens again. An entry is offered only when none of ours exists for this
// file, and the chosen path is returned even if installing the entry fails.
std::optional<QString> ChooseApplication(const QString& runtime) {
    for (;;) {
        const std::optional<QString> chosen =
            Dialogs().OpenFileName(Text("titleOpenApplication"), Text("filterResource"));
        if (!chosen || chosen->isEmpty())
            return std::nullopt;
        const QString resource = AbsolutePath(*chosen);
        TApplicationLook look;
        try {
            look = ReadApplicationLook(resource);
        } catch (const ERuntimeError& e) {
            // Another file may be chosen.
            ShowError(e.message());
            continue;
        }
        TStartupOptions options;
        options.ExecutablePath = runtime;
        options.ResourceArgument = resource;
        if (!DesktopEntryInstalled(options)) {
            const QString name = look.Title.isEmpty() ? ApplicationNameOf(options) : look.Title;
            if (Confirm(Text("msgAddDesktopEntry", {name}))) {
                try {
                    InstallDesktopEntry(options);
                } catch (const ERuntimeError& e) {
                    // The application still runs without its entry.
                    ShowError(e.message());
                }
            }
        }
        return resource;
    }
}

int RunOpenCommand(int& argc, char** argv, bool verbose) {
    std::optional<QString> chosen;
    QString runtime;
    {
        TRuntimeApplication app(argc, argv);
        runtime = QCoreApplication::applicationFilePath();
        ApplyWindowClass(QLatin1String(RuntimeFileName));
        TQtDialogService dialogs;
        IDialogService* previous = SetDialogService(&dialogs);
        chosen = ChooseApplication(runtime);
        SetDialogService(previous);
    }
    if (!chosen)
        return 0;
    const QByteArray program = QFile::encodeName(runtime);
    const QByteArray resource = QFile::encodeName(*chosen);
    // The argument list is the program, then "--verbose" when asked for, then the resource path,
    // then the null terminator. All these byte arrays stay alive through the execv call.
    std::vector<char*> args{const_cast<char*>(program.constData())};
    QByteArray verboseOption("--verbose");
    if (verbose)
        args.push_back(verboseOption.data());
    args.push_back(const_cast<char*>(resource.constData()));
    args.push_back(nullptr);
    ::execv(program.constData(), args.data());
    // execv returns only when it fails, and errno then holds the reason.
    QTextStream err(stderr);
    err << Text("msgCannotStart", {runtime, QString::fromLocal8Bit(std::strerror(errno))})
        << Qt::endl;
    return 1;
}

void ApplyWindowClass(const QString& applicationName) {
    QCoreApplication::setApplicationName(applicationName);
    // The desktop file name uses the same sanitised id as the entry file, so the two match.
    QGuiApplication::setDesktopFileName(DesktopEntryId(applicationName));
    // The X11 instance name is read from the environment when the first
    // window is made, and kept. A probe window fixes it now, and the variable
    // is removed again so that the programs started from the application
    // keep their own names. One set by the user is left alone.
    if (!qEnvironmentVariableIsEmpty("RESOURCE_NAME"))
        return;
    qputenv("RESOURCE_NAME", applicationName.toLocal8Bit());
    {
        QWindow probe;
        probe.create();
    }
    qunsetenv("RESOURCE_NAME");
}
