#pragma once

// An application's entry in the desktop's menu: the desktop entry file
// ($XDG_DATA_HOME/applications/<application>.desktop) that starts the runtime
// on its resource database, with the application's title and icon; the
// command-line options that write and remove it (--install-desktop,
// --uninstall-desktop), and --open, which lets the user choose a resource
// database, offers to add its entry and runs it.

#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

class QTextStream;
struct TStartupOptions;

// The desktop entry's file name without ".desktop", also the Wayland app id of
// the application's windows: the application's name with every character
// other than ASCII letters, digits, "-", "_" and "." replaced by "_".
QString DesktopEntryId(const QString& applicationName);
// The folder of the user's desktop entries ($XDG_DATA_HOME/applications).
QString UserApplicationsFolder();
// The file of an application's desktop entry.
QString DesktopEntryFile(const QString& applicationName);

// One argument of an Exec line, quoted when it holds a reserved character.
QString DesktopExecArgument(const QString& argument);

struct TDesktopEntry {
    QString Name;         // the menu's text
    QStringList Command;  // the program and its arguments
    QString ResourcePath; // the resource database, absolute, marks the entry as ours
    QString IconFile;     // a picture file
    QString WMClass;      // the main window's class: the application's name
};
// The text of the entry file.
QString DesktopEntryText(const TDesktopEntry& entry);

// What the entry shows of an application, read from its resource database:
// the parameter "Title" of section 0 (empty when not set) and the first form
// icon in menu order that can be decoded (null when none). Throws
// ERuntimeError for a file that is no application.
struct TApplicationLook {
    QString Title;
    QImage Icon;
};
TApplicationLook ReadApplicationLook(const QString& resourcePath);

// The entry of the application that the runtime started as `options` opens:
// it starts the same executable (the runtime, or a link named after the
// application, so that the data database stays where it is), with the
// resource database when one was named, and is named after the application.

// Writes the entry and its icon; returns the entry's file. Refuses
// (ERuntimeError) a file that is no application, and an existing entry of that
// name that this program did not write.
QString InstallDesktopEntry(const TStartupOptions& options);
// Removes the entry and its icon; false when there was none. Refuses
// (ERuntimeError) an entry of that name that this program did not write or
// that opens another resource database.
bool UninstallDesktopEntry(const TStartupOptions& options);
// Whether the entry is there.
bool DesktopEntryInstalled(const TStartupOptions& options);

// --install-desktop and --uninstall-desktop: the exit code (0 done, 1
// refused, 2 no resource database named); the entry's file or the refusal
// is written to `out` or `err`.
int RunDesktopEntryCommand(bool install, const TStartupOptions& options, QTextStream& out,
                           QTextStream& err);

// The choice of --open, through the dialog service: a resource database
// chosen in a file dialog and checked, then, when it has no entry yet, the
// offer to add one. The chosen path, or nothing when the user cancelled or
// the file is no application (the error box told why).
std::optional<QString> ChooseApplication(const QString& runtime);
// --open in the running program: shows the choice, then replaces this process
// by this runtime started on the chosen resource database, so that the
// application's windows, settings and log carry its own name. Returns the
// exit code when nothing was chosen or the runtime could not be started.
int RunOpenCommand(int& argc, char** argv, bool verbose);

// Names the windows after the application once the windowing application
// exists: the X11 class and instance name (WM_CLASS) and the Wayland app id,
// so that the desktop groups them under the application's own entry.
void ApplyWindowClass(const QString& applicationName);
