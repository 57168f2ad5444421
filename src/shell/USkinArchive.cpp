/*
 * Reads ".asz" skin archives from memory with libzip under size and count limits. Every entry name
 * is checked, each file entry is read whole into a map, and the skin is then built from the
 * manifest, the style sheet, the images the sheet names and an optional palette. Palette lines are
 * parsed as key=value pairs and the roles left out are derived from those given. StyleSheetUrls is
 * shared with the skin manager, which rewrites the same addresses when drawing.
 */
#include "USkinArchive.h"

#include <QColor>
#include <QFile>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QSet>
#include <zip.h>

#include <memory>

namespace {

// An entry name that stays inside the archive: relative, with forward
// separators only and no "." or ".." step.
bool SafeEntryName(const QString& name) {
    // Refuses e.g. "/etc/x", "a\b", "c:x" and names holding NUL; the ':' test also covers drive
    // letters.
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(u':') ||
        name.contains(QChar(0)))
        return false;
    // "images/a.png" and the folder entry "images/" pass; "images//a.png", "./a" and "a/../b"
    // fail.
    const QStringList steps = name.split(u'/');
    for (int i = 0; i < steps.size(); ++i) {
        const QString& step = steps[i];
        if (step == u"." || step == u"..")
            return false;
        // Only a folder entry ends with a separator.
        if (step.isEmpty() && i != steps.size() - 1)
            return false;
    }
    return true;
}

// Lines are trimmed, so "\r\n" endings work; "#" lines, lines without "=" and lines with an empty
// key (eq <= 0) are skipped. The value starts after the first "=", so "a=b=c" gives "b=c"; a
// repeated key keeps the last value.
QMap<QString, QString> KeyValues(const QByteArray& bytes) {
    QMap<QString, QString> values;
    for (const QString& raw : QString::fromUtf8(bytes).split(u'\n')) {
        const QString line = raw.trimmed();
        const qsizetype eq = line.indexOf(u'=');
        if (line.isEmpty() || line.startsWith(u'#') || eq <= 0)
            continue;
        values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return values;
}

// A colour that reads on `background`: black on light colours, white on dark ones.
QColor Contrasting(const QColor& background) {
    // qGray weighs green most: yellow (255,255,0) gives 215 and black text, navy (0,0,128) gives
    // 20 and white text.
    return qGray(background.rgb()) >= 128 ? QColor(Qt::black) : QColor(Qt::white);
}

// A skin's palette stands on its own: the roles it leaves out are derived from
// those it gives instead of coming from the desktop's palette, whose dark bevels
// or light text would otherwise mix with a light skin (or the reverse) and make
// texts unreadable.
void CompletePalette(QPalette& palette, const QSet<int>& given, const QSet<int>& givenDisabled) {
    // Never overwrites a role the skin gave, and leaves the disabled colour alone when a
    // "Disabled/" line gave it.
    auto derive = [&](QPalette::ColorRole role, const QColor& colour) {
        if (given.contains(role))
            return;
        palette.setColor(QPalette::Active, role, colour);
        palette.setColor(QPalette::Inactive, role, colour);
        if (!givenDisabled.contains(role))
            palette.setColor(QPalette::Disabled, role, colour);
    };
    auto colour = [&](QPalette::ColorRole role) { return palette.color(QPalette::Active, role); };
    if (given.contains(QPalette::Window))
        derive(QPalette::Button, colour(QPalette::Window));
    if (given.contains(QPalette::Base))
        derive(QPalette::AlternateBase, colour(QPalette::Base));
    static const std::pair<QPalette::ColorRole, QPalette::ColorRole> texts[] = {
        {QPalette::Window, QPalette::WindowText},
        {QPalette::Base, QPalette::Text},
        {QPalette::Button, QPalette::ButtonText},
        {QPalette::ToolTipBase, QPalette::ToolTipText},
        {QPalette::Highlight, QPalette::HighlightedText},
    };
    // Button counts as given when Window is, because Button was just derived from Window. Example:
    // Window #202020 gives white WindowText and disabled WindowText (143,143,143), halfway between
    // 255 and 32.
    for (const auto& [background, text] : texts)
        if (given.contains(background) ||
            (background == QPalette::Button && given.contains(QPalette::Window))) {
            if (given.contains(text))
                continue;
            const QColor back = colour(background);
            const QColor front = Contrasting(back);
            derive(text, front);
            // Disabled text: halfway to its background.
            if (!givenDisabled.contains(text))
                palette.setColor(QPalette::Disabled, text,
                                 QColor((front.red() + back.red()) / 2,
                                        (front.green() + back.green()) / 2,
                                        (front.blue() + back.blue()) / 2));
        }
    // This QPalette constructor computes Light, Midlight, Mid, Dark and Shadow from the button
    // colour, so bevels match the skin's colours.
    if (given.contains(QPalette::Button) || given.contains(QPalette::Window)) {
        // The bevels as Qt derives them from a button colour.
        const QPalette bevels(colour(QPalette::Button), colour(QPalette::Window));
        for (QPalette::ColorRole role :
             {QPalette::Light, QPalette::Midlight, QPalette::Mid, QPalette::Dark, QPalette::Shadow})
            derive(role, bevels.color(QPalette::Active, role));
    }
    // Placeholder text is the text colour at half opacity.
    if (given.contains(QPalette::Text) || given.contains(QPalette::Base)) {
        QColor placeholder = colour(QPalette::Text);
        placeholder.setAlpha(128);
        derive(QPalette::PlaceholderText, placeholder);
    }
}

// Any unknown role or unreadable colour refuses the whole palette; the palette may already be
// partly set, but ReadSkinArchive then discards its whole result.
bool ReadPalette(const QByteArray& bytes, QPalette& palette, QString& error) {
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    const QMap<QString, QString> values = KeyValues(bytes);
    QSet<int> given, givenDisabled;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QString roleName = it.key();
        bool disabled = false;
        if (roleName.startsWith(QStringLiteral("Disabled/"))) {
            disabled = true;
            roleName = roleName.mid(9);
        }
        bool ok = false;
        // keyToValue is case-sensitive, so "window" is unknown. NColorRoles is itself an
        // enumerator and would be found by name, hence the range test.
        const int role = roles.keyToValue(roleName.toLatin1().constData(), &ok);
        if (!ok || role < 0 || role >= QPalette::NColorRoles) {
            error = QStringLiteral("unknown palette role ") + it.key();
            return false;
        }
        // fromString accepts forms such as "#rrggbb", "#aarrggbb" and SVG colour names.
        const QColor colour = QColor::fromString(it.value());
        if (!colour.isValid()) {
            error = QStringLiteral("unreadable colour ") + it.value();
            return false;
        }
        (disabled ? givenDisabled : given).insert(role);
        if (disabled) {
            palette.setColor(QPalette::Disabled, QPalette::ColorRole(role), colour);
        } else {
            palette.setColor(QPalette::Active, QPalette::ColorRole(role), colour);
            palette.setColor(QPalette::Inactive, QPalette::ColorRole(role), colour);
            // The map iterates in key order, so a "Disabled/X" line may come before or after "X";
            // testing the map rather than the order keeps the disabled line winning either way.
            if (!values.contains(QStringLiteral("Disabled/") + it.key()))
                palette.setColor(QPalette::Disabled, QPalette::ColorRole(role), colour);
        }
    }
    // A palette with only "Disabled/" lines gets no derived roles.
    if (!given.isEmpty())
        CompletePalette(palette, given, givenDisabled);
    return true;
}

// zip_discard closes the read-only archive without writing anything back.
struct TZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct TZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

} // namespace

// Only one of the three groups matches, so concatenating them gives the address: url(
// "images/a.png" ) and url(images/a.png) both give "images/a.png". The bare form is lazy so
// trailing spaces stay out.
QStringList StyleSheetUrls(const QString& sheet) {
    static const QRegularExpression url(
        QStringLiteral(R"re(url\(\s*(?:"([^"]*)"|'([^']*)'|([^)'"]*?))\s*\))re"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList urls;
    for (auto it = url.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        urls << m.captured(1) + m.captured(2) + m.captured(3);
    }
    return urls;
}

bool ReadSkinArchive(const QByteArray& bytes, TSkin& skin, QString& error,
                     const TSkinLimits& limits) {
    if (bytes.size() > limits.MaxArchiveBytes) {
        error = QStringLiteral("archive too large");
        return false;
    }
    zip_error_t zipError;
    zip_error_init(&zipError);
    // Freeing is off (0), so libzip never frees the bytes; they belong to the caller and outlive
    // the archive within this call.
    zip_source_t* source =
        zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &zipError);
    if (!source) {
        zip_error_fini(&zipError);
        error = QStringLiteral("not a zip archive");
        return false;
    }
    std::unique_ptr<zip_t, TZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &zipError));
    if (!archive) {
        // A source that failed to open is still the caller's to free; once opened, the archive
        // owns it.
        zip_source_free(source);
        error = QStringLiteral("not a zip archive: ") +
                QString::fromUtf8(zip_error_strerror(&zipError));
        zip_error_fini(&zipError);
        return false;
    }
    zip_error_fini(&zipError);

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // A negative count is libzip's error result.
    if (count < 0 || count > limits.MaxEntries) {
        error = QStringLiteral("too many entries");
        return false;
    }
    QMap<QString, QByteArray> entries;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) {
            error = QStringLiteral("unreadable entry");
            return false;
        }
        const QString name = QString::fromUtf8(st.name);
        if (!SafeEntryName(name)) {
            error = QStringLiteral("entry outside the archive: ") + name;
            return false;
        }
        // Folder entries are skipped before being stored, so only repeated file names are caught
        // here.
        if (entries.contains(name)) {
            error = QStringLiteral("duplicate entry: ") + name;
            return false;
        }
        if (name.endsWith(u'/'))
            continue; // a folder
        // Sizes are checked as declared, before any byte is read; total sums those declared sizes.
        if (st.size > zip_uint64_t(limits.MaxEntryBytes)) {
            error = QStringLiteral("entry too large: ") + name;
            return false;
        }
        total += qint64(st.size);
        if (total > limits.MaxTotalBytes) {
            error = QStringLiteral("archive content too large");
            return false;
        }
        std::unique_ptr<zip_file_t, TZipFileCloser> file(
            zip_fopen_index(archive.get(), zip_uint64_t(i), 0));
        if (!file) {
            error = QStringLiteral("unreadable entry: ") + name;
            return false;
        }
        // One byte more than declared is asked for: a size that lies shows.
        QByteArray data(qsizetype(st.size) + 1, Qt::Uninitialized);
        qint64 got = 0;
        while (got < data.size()) {
            const zip_int64_t n =
                zip_fread(file.get(), data.data() + got, zip_uint64_t(data.size() - got));
            if (n < 0) {
                error = QStringLiteral("damaged entry: ") + name;
                return false;
            }
            if (n == 0)
                break;
            got += n;
        }
        if (got != qint64(st.size)) {
            error = QStringLiteral("entry size mismatch: ") + name;
            return false;
        }
        // Drops the spare byte asked for above.
        data.truncate(qsizetype(got));
        entries.insert(name, data);
    }

    // Both must sit at the archive root; "skin/style.qss" is not found.
    const auto manifest = entries.constFind(QStringLiteral("manifest.txt"));
    const auto sheet = entries.constFind(QStringLiteral("style.qss"));
    if (manifest == entries.cend() || sheet == entries.cend()) {
        error = QStringLiteral("manifest or style sheet missing");
        return false;
    }
    const QMap<QString, QString> info = KeyValues(*manifest);
    TSkin result;
    result.Name = info.value(QStringLiteral("name"));
    // A missing format reads as 0 and a missing name as empty; both are refused.
    result.Format = info.value(QStringLiteral("format")).toInt();
    if (result.Name.isEmpty() || result.Format != SkinFormatVersion) {
        error = QStringLiteral("unknown skin format");
        return false;
    }
    result.StyleSheet = QString::fromUtf8(*sheet);
    // Only images the sheet names are kept; other entries in "images/" are dropped. Each address
    // must be a file under "images/", so "images/../x" and "images/" are refused.
    for (const QString& url : StyleSheetUrls(result.StyleSheet)) {
        if (!url.startsWith(QStringLiteral("images/")) || !SafeEntryName(url) ||
            url.endsWith(u'/')) {
            error = QStringLiteral("image outside the archive: ") + url;
            return false;
        }
        if (!entries.contains(url)) {
            error = QStringLiteral("missing image: ") + url;
            return false;
        }
        result.Images.insert(url, entries.value(url));
    }
    const auto palette = entries.constFind(QStringLiteral("palette.txt"));
    // The palette is optional, but a bad one fails the whole skin; skin is assigned only after
    // every check.
    if (palette != entries.cend() && !ReadPalette(*palette, result.Palette, error))
        return false;
    skin = std::move(result);
    return true;
}

// The size test avoids reading an oversized file; reading one byte past the limit lets
// ReadSkinArchive catch a file that grew after the test.
bool ReadSkinFile(const QString& path, TSkin& skin, QString& error, const TSkinLimits& limits) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot open ") + path;
        return false;
    }
    if (file.size() > limits.MaxArchiveBytes) {
        error = QStringLiteral("archive too large");
        return false;
    }
    return ReadSkinArchive(file.read(limits.MaxArchiveBytes + 1), skin, error, limits);
}
