#pragma once

#include <QString>

// Runtime file and shell helpers. None of them keeps state or shows a message.

// The path separator of this platform, used by the folder rules below.
inline constexpr QChar PathDelim = u'/';

// The user's temporary folder, ending in a path separator.
QString TempFolder();

// A file name in a folder built from the current time: "~" followed by hour,
// minute, second and the first two digits of the milliseconds, then the extension
// (".tmp" when empty). The name is not checked and no file is created.
QString TempFileName(const QString& folder, const QString& extension);

// Creates a new temporary file named by TempFileName's rule in a folder and
// opens it for writing in file. The file is created exclusively: an existing
// name, a symbolic link planted under that name included, is never opened;
// on such a clash the name is taken again from the clock, and after a while
// "-" and random digits are added before the extension. Only its owner may
// read or write it. Returns the path, or the empty text when no file could be
// created.
class QFile;
QString CreateTempFile(QFile& file, const QString& folder, const QString& extension);

// Writes bytes to a new temporary file made by CreateTempFile in TempFolder()
// and closes it; the caller deletes it. Returns the path, or the empty text
// when the file could not be written (nothing is left behind then).
QString WriteTempFile(const QByteArray& bytes, const QString& extension);

// Windows shell folder numbers that the runtime uses.
inline constexpr int CSIDL_COMMON_APPDATA = 35;
inline constexpr int CSIDL_COMMON_DOCUMENTS = 46;

// The machine-wide folder for a shell folder number, without trailing separator:
// 35 (common application data) is $ORV_COMMON_APPDATA, else /usr/local/share;
// 46 (common documents) is $ORV_COMMON_DOCUMENTS, else /var/local/documents.
// Any other number gives the empty text.
QString SpecialFolder(int csidl);

// Trims the path, ends it with one separator and collapses runs of separators,
// keeping a leading pair (a network path). An empty path stays empty.
QString NormalizeFolder(const QString& path);

// Copies a file, replacing an existing target; true when the copy succeeded.
// The target is written to a temporary file and renamed, so a failed copy never
// leaves a half-written target behind.
// On failure, *error (when given) receives the system's reason.
bool CopyFileTo(const QString& source, const QString& target, QString* error = nullptr);

// Opens a document or web address with the desktop's default opener
// ($ORV_OPENER, else xdg-open). A target that is no existing file and reads as
// a host name ("www.example.com", "example.org/page") opens as a web address.
// The show mode is accepted for the callers' sake; a failure is silent.
void RunProgram(const QString& target, int showMode = 1);
