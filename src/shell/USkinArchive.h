#pragma once

#include <QByteArray>
#include <QMap>
#include <QPalette>
#include <QString>

// A packed skin (".asz"): a zip archive holding
//   manifest.txt  "name=<skin name>" and "format=1", one "key=value" a line;
//   style.qss     a Qt style sheet; images are named "url(images/<file>)";
//   palette.txt   "<Role>=<colour>" lines (QPalette role names, colours as
//                 Qt reads them), "Disabled/<Role>=<colour>" for disabled widgets;
//   images/...    the pictures the sheet names.
// Anything else in the archive is ignored.
struct TSkin {
    QString Name;
    int Format = 0;
    QString StyleSheet;
    QPalette Palette;
    QMap<QString, QByteArray> Images; // archive path ("images/x.png") to bytes
};

// Limits that keep a hostile archive from exhausting memory.
struct TSkinLimits {
    qint64 MaxArchiveBytes = 16 * 1024 * 1024;
    int MaxEntries = 256;
    qint64 MaxEntryBytes = 4 * 1024 * 1024;
    qint64 MaxTotalBytes = 16 * 1024 * 1024;
};

inline constexpr int SkinFormatVersion = 1;

// Reads a packed skin from its bytes. On success fills skin and returns true;
// otherwise returns false with the reason in error and leaves skin untouched.
// Refused: no zip archive, entry names leaving the archive (absolute, "..",
// backslashes, drive letters), too many entries, an entry or a total larger
// than the limits or whose bytes differ from its declared size, a missing
// manifest or sheet, an unknown format version, a sheet naming an image the
// archive does not hold or an address outside the archive, unreadable colours.
bool ReadSkinArchive(const QByteArray& bytes, TSkin& skin, QString& error,
                     const TSkinLimits& limits = {});

// Reads a packed skin file, refusing one larger than the limit before reading it.
bool ReadSkinFile(const QString& path, TSkin& skin, QString& error, const TSkinLimits& limits = {});

// The image addresses named by "url(...)" in a style sheet, as written.
QStringList StyleSheetUrls(const QString& sheet);
