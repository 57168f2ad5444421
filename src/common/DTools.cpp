#include "DTools.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThread>
#include <QTime>
#include <QUrl>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The number's decimal text cut to two characters, with a "0" in front of a
// single digit.
QString TwoDigits(int value) {
    QString text = QString::number(value).left(2);
    if (text.size() == 1)
        text.prepend(u'0');
    return text;
}

QString EnvOr(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

// True when `target` reads as a web address typed without its scheme: a host
// name (dotted labels ending in letters, or an IPv4 address), optionally
// followed by a port and a path, as in "www.example.com" or
// "intranet.example.org:8080/app". A bare "name.ext" with a usual document
// extension reads as a file name instead.
bool LooksLikeHostAddress(const QString& target) {
    static const QRegularExpression address(
        QStringLiteral("^((?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.)+[A-Za-z0-9-]+)(:\\d{"
                       "1,5})?([/?#].*)?$"));
    static const QRegularExpression ipv4(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    static const QRegularExpression topLabel(QStringLiteral("\\.([A-Za-z]{2,63})$"));
    static const QStringList documentExtensions = {
        "pdf", "doc", "docx", "xls", "xlsx", "ppt",  "pptx", "odt", "ods", "odp", "rtf",  "txt",
        "csv", "htm", "html", "xml", "jpg",  "jpeg", "png",  "gif", "bmp", "tif", "tiff", "zip",
        "exe", "bat", "lnk",  "db",  "res",  "mp3",  "mp4",  "avi", "wav", "eml"};
    const QRegularExpressionMatch match = address.match(target);
    if (!match.hasMatch())
        return false;
    const QString host = match.captured(1);
    if (ipv4.match(host).hasMatch())
        return true;
    const QRegularExpressionMatch top = topLabel.match(host);
    if (!top.hasMatch())
        return false;
    if (host.startsWith(QLatin1String("www."), Qt::CaseInsensitive) ||
        !match.captured(2).isEmpty() || !match.captured(3).isEmpty())
        return true;
    return !documentExtensions.contains(top.captured(1).toLower());
}

QString WithoutTrailingSeparator(QString path) {
    while (path.size() > 1 && path.endsWith(PathDelim))
        path.chop(1);
    return path.left(260);
}

} // namespace

QString TempFolder() {
    QString folder = QDir::tempPath();
    if (!folder.endsWith(PathDelim))
        folder += PathDelim;
    return folder;
}

QString TempFileName(const QString& folder, const QString& extension) {
    QString name = folder;
    if (!name.isEmpty() && !name.endsWith(PathDelim))
        name += PathDelim;
    QString ext = extension;
    if (ext.isEmpty())
        ext = QStringLiteral(".tmp");
    else if (!ext.startsWith(u'.'))
        ext.prepend(u'.');
    const QTime now = QTime::currentTime();
    name += u'~' + TwoDigits(now.hour()) + TwoDigits(now.minute()) + TwoDigits(now.second()) +
            TwoDigits(now.msec()) + ext;
    return name;
}

QString CreateTempFile(QFile& file, const QString& folder, const QString& extension) {
    // The clock's name first; names taken in the same hundredth of a second
    // (or planted ahead by someone else) are waited out for a short while,
    // then random digits make the name new.
    constexpr int kClockTries = 20;
    constexpr int kRandomTries = 100;
    for (int attempt = 0; attempt < kClockTries + kRandomTries; ++attempt) {
        QString path = TempFileName(folder, extension);
        if (attempt >= kClockTries) {
            const qsizetype dot = path.lastIndexOf(u'.');
            path.insert(dot, u'-' + QString::number(QRandomGenerator::system()->generate(), 16));
        }
        const QByteArray native = QFile::encodeName(path);
        const int fd =
            ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
                return path;
            ::close(fd);
            ::unlink(native.constData());
            return {};
        }
        if (errno != EEXIST)
            return {};
        if (attempt < kClockTries)
            QThread::msleep(2);
    }
    return {};
}

QString WriteTempFile(const QByteArray& bytes, const QString& extension) {
    QFile file;
    const QString path = CreateTempFile(file, TempFolder(), extension);
    if (path.isEmpty())
        return {};
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written) {
        QFile::remove(path);
        return {};
    }
    return path;
}

QString SpecialFolder(int csidl) {
    switch (csidl) {
    case CSIDL_COMMON_APPDATA:
        return WithoutTrailingSeparator(
            EnvOr("ORV_COMMON_APPDATA", QStringLiteral("/usr/local/share")));
    case CSIDL_COMMON_DOCUMENTS:
        return WithoutTrailingSeparator(
            EnvOr("ORV_COMMON_DOCUMENTS", QStringLiteral("/var/local/documents")));
    default:
        return {};
    }
}

QString NormalizeFolder(const QString& path) {
    QString result = path;
    // Blanks and control characters at both ends.
    qsizetype begin = 0, end = result.size();
    while (begin < end && result[begin].unicode() <= 32)
        ++begin;
    while (end > begin && result[end - 1].unicode() <= 32)
        --end;
    result = result.mid(begin, end - begin);
    if (result.isEmpty())
        return result;
    if (!result.endsWith(PathDelim))
        result += PathDelim;

    const QString pair = QString(PathDelim) + PathDelim;
    const bool network = result.startsWith(pair);
    QString rest = network ? result.mid(2) : result;
    while (rest.contains(pair))
        rest.replace(pair, QString(PathDelim));
    return network ? pair + rest : rest;
}

bool CopyFileTo(const QString& source, const QString& target, QString* error) {
    auto fail = [error](const QFileDevice& file) {
        if (error)
            *error = file.errorString();
        return false;
    };
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(in);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out);
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) {
            out.cancelWriting();
            return fail(in);
        }
        if (n == 0)
            break;
        if (out.write(buffer, n) != n) {
            out.cancelWriting();
            return fail(out);
        }
    }
    return out.commit() || fail(out);
}

void RunProgram(const QString& target, int showMode) {
    Q_UNUSED(showMode);
    if (target.isEmpty())
        return;
    const QString opener = EnvOr("ORV_OPENER", QStringLiteral("xdg-open"));
    // A bare path goes to the opener as an absolute path, so that a name with a
    // leading dash is never read as an option.
    QString argument;
    if (!QFile::exists(target) && LooksLikeHostAddress(target.trimmed())) {
        // "www.example.com" is a web site, as in a browser's address bar.
        argument = QUrl::fromUserInput(target.trimmed()).toString(QUrl::FullyEncoded);
    } else {
        const QUrl url = QUrl::fromUserInput(target, QDir::currentPath(), QUrl::AssumeLocalFile);
        argument = url.isLocalFile() ? url.toLocalFile() : url.toString();
    }
    QProcess::startDetached(opener, {argument});
}
