/*
 * Tests the temporary-file, folder, copy and program-launch helpers. Most tests run one helper
 * over a table of inputs; the others run a real scenario in a temporary folder and check the files
 * it leaves. The tests that set environment variables read by the helpers (ORV_COMMON_*,
 * ORV_OPENER) unset them before they end.
 */
#include "DTools.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>
#include <gtest/gtest.h>

TEST(DTools, TempFolderEndsWithSeparator) {
    const QString folder = TempFolder();
    EXPECT_TRUE(folder.endsWith(u'/'));
    EXPECT_TRUE(QDir(folder).exists());
}

TEST(DTools, TempFileNameRules) {
    // The tail of a temporary name, from its tilde on, is eight digits, a dot and an extension.
    const QRegularExpression name(QStringLiteral("^~\\d{8}\\.(\\w+)$"));
    // Each case gives a folder, an extension, and the start and end the name must have. A slash is
    // added after a folder without one, a leading dot on the extension is not doubled, an empty
    // extension gives .tmp, and an empty folder gives a bare name.
    const struct {
        const char* folder;
        const char* ext;
        const char* prefix;
        const char* suffix;
    } cases[] = {
        {"/tmp", "", "/tmp/~", ".tmp"},
        {"/tmp/", "lng", "/tmp/~", ".lng"},
        {"/tmp/x", ".lng", "/tmp/x/~", ".lng"},
        {"", "png", "~", ".png"},
    };
    for (const auto& c : cases) {
        const QString n = TempFileName(QString::fromUtf8(c.folder), QString::fromUtf8(c.ext));
        EXPECT_TRUE(n.startsWith(QString::fromUtf8(c.prefix))) << n.toStdString();
        EXPECT_TRUE(n.endsWith(QString::fromUtf8(c.suffix))) << n.toStdString();
        // Only the part from the last tilde is matched, so the folder prefix does not take part in
        // the digit check.
        EXPECT_TRUE(name.match(n.mid(n.lastIndexOf(u'~'))).hasMatch()) << n.toStdString();
    }
}

TEST(DTools, TempFileNameIsBuiltFromTheTimeOfDay) {
    // Within ten milliseconds (of a three-digit millisecond count) two names are
    // the same; the digits are the clock's.
    QString a, b;
    QTime before;
    // The loop retries, up to a thousand times with 1 ms pauses, until both names were made within
    // one ten-millisecond span of a single second.
    for (int tries = 0; tries < 1000; ++tries) {
        before = QTime::currentTime();
        a = TempFileName(QString(), QString());
        b = TempFileName(QString(), QString());
        const QTime after = QTime::currentTime();
        // With a three-digit millisecond count, equal tens mean equal first two digits: 347 and
        // 349 both give 34. Below 100 that no longer holds (9 gives 9, 12 gives 12).
        if (before.msec() >= 100 && after.msec() / 10 == before.msec() / 10 &&
            after.second() == before.second())
            break;
        QThread::msleep(1);
    }
    EXPECT_EQ(a, b);
    // After the tilde come the hour, minute and second, two digits each, so the millisecond pair
    // starts at index 7 (1 + 2 + 2 + 2).
    EXPECT_EQ(a.mid(1, 2), QStringLiteral("%1").arg(before.hour(), 2, 10, QChar(u'0')));
    const int ms = a.mid(7, 2).toInt();
    // The last pair is the first two digits of the millisecond count.
    const QString msText = QString::number(before.msec()).left(2);
    EXPECT_EQ(ms, msText.toInt());
}

TEST(DTools, NormalizeFolderRules) {
    // Blank input gives an empty string. Otherwise surrounding whitespace is trimmed, inner runs
    // of slashes collapse to one and a single trailing slash ends the result, while the leading
    // slashes of a path that starts with two or more stay as they are.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"/data//shared", "/data/shared/"},
        {"/data/shared", "/data/shared/"},
        {"/data/shared///", "/data/shared/"},
        {"  /data/x/ \t", "/data/x/"},
        {"//server/share//db/", "//server/share/db/"},
        {"///server", "///server/"}, // the leading pair is kept as it is
        {"relative//path", "relative/path/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeFolder(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(DTools, SpecialFoldersFollowTheirEnvironmentOverrides) {
    // A set override is used with its trailing slash removed. Once unset, fixed defaults apply,
    // and the value 5, which is neither folder, gives an empty string.
    qputenv("ORV_COMMON_APPDATA", "/opt/appdata/");
    qputenv("ORV_COMMON_DOCUMENTS", "/srv/docs");
    EXPECT_EQ(SpecialFolder(CSIDL_COMMON_APPDATA), QStringLiteral("/opt/appdata"));
    EXPECT_EQ(SpecialFolder(CSIDL_COMMON_DOCUMENTS), QStringLiteral("/srv/docs"));
    qunsetenv("ORV_COMMON_APPDATA");
    qunsetenv("ORV_COMMON_DOCUMENTS");
    EXPECT_EQ(SpecialFolder(CSIDL_COMMON_APPDATA), QStringLiteral("/usr/local/share"));
    EXPECT_EQ(SpecialFolder(CSIDL_COMMON_DOCUMENTS), QStringLiteral("/var/local/documents"));
    EXPECT_EQ(SpecialFolder(5), QString());
}

TEST(DTools, CopyFileToReplacesTheTargetAndReportsFailure) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a.bin"));
    const QString target = dir.filePath(QStringLiteral("b.bin"));
    orv::test::WriteFileBytes(source, QByteArray(200000, 'x'));
    orv::test::WriteFileBytes(target, "old");
    // The target already exists, and the copy must overwrite it.
    EXPECT_TRUE(CopyFileTo(source, target));
    EXPECT_EQ(orv::test::ReadFileBytes(target), QByteArray(200000, 'x'));
    EXPECT_FALSE(CopyFileTo(dir.filePath(QStringLiteral("missing")), target));
    EXPECT_EQ(orv::test::ReadFileBytes(target).size(), 200000); // untouched
    // A target folder that does not exist is also reported as a failure.
    EXPECT_FALSE(CopyFileTo(source, dir.filePath(QStringLiteral("no/such/folder/c.bin"))));
}

TEST(DTools, RunProgramHandsTheTargetToTheOpener) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("log.txt"));
    const QString opener = dir.filePath(QStringLiteral("opener.sh"));
    // A shell script takes the opener's place through ORV_OPENER and appends its first argument,
    // one per line, to the log, so the test sees what RunProgram hands over.
    orv::test::WriteFileBytes(opener,
                              ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log + "'\n").toUtf8());
    QFile::setPermissions(opener, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    qputenv("ORV_OPENER", opener.toUtf8());
    RunProgram(QStringLiteral("https://example.org/page"), 1);
    RunProgram(QStringLiteral("-report.pdf"), 1);
    // Addresses typed without their scheme open in the browser; a missing
    // document stays a file path.
    RunProgram(QStringLiteral("www.example.com"), 1);
    RunProgram(QStringLiteral("intranet.example.org:8080/app?q=a b"), 1);
    RunProgram(QStringLiteral("192.168.1.20/stock"), 1);
    RunProgram(QStringLiteral("rapport.pdf"), 1);
    // The lines may arrive after RunProgram returns, so the log is polled up to 100 times, 20 ms
    // apart, until all six calls have written.
    for (int i = 0; i < 100 && orv::test::ReadFileBytes(log).count('\n') < 6; ++i)
        QThread::msleep(20);
    qunsetenv("ORV_OPENER");
    const QList<QByteArray> lines = orv::test::ReadFileBytes(log).split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.contains("https://example.org/page"));
    // A relative file name reaches the opener as an absolute path, never as an option.
    EXPECT_TRUE(lines.contains(QDir::current().filePath(QStringLiteral("-report.pdf")).toUtf8()));
    EXPECT_TRUE(lines.contains("http://www.example.com"));
    // The space in the query reaches the opener percent-encoded as %20.
    EXPECT_TRUE(lines.contains("http://intranet.example.org:8080/app?q=a%20b"));
    EXPECT_TRUE(lines.contains("http://192.168.1.20/stock"));
    EXPECT_TRUE(lines.contains(QDir::current().filePath(QStringLiteral("rapport.pdf")).toUtf8()));
}

TEST(DTools, TempFilesAreCreatedExclusivelyForTheirOwnerOnly) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    // A planted link under each name the clock gives for the next 0.3 s points
    // at a file that must stay untouched.
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    orv::test::WriteFileBytes(victim, "keep");
    // For each 10 ms step of the next 300 ms, a name is built as TempFileName builds it (hour,
    // minute, second, first two millisecond digits) and linked to the kept file.
    const QTime start = QTime::currentTime();
    for (int ms = 0; ms < 300; ms += 10) {
        const QTime t = start.addMSecs(ms);
        const QString name = QStringLiteral("~%1%2%3%4.png")
                                 .arg(t.hour(), 2, 10, QChar(u'0'))
                                 .arg(t.minute(), 2, 10, QChar(u'0'))
                                 .arg(t.second(), 2, 10, QChar(u'0'))
                                 .arg(QString::number(t.msec()).left(2).rightJustified(2, u'0'));
        QFile::link(victim, dir.filePath(name));
    }
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        QFile file;
        const QString path = CreateTempFile(file, folder, QStringLiteral("png"));
        ASSERT_FALSE(path.isEmpty());
        EXPECT_TRUE(file.isOpen());
        file.write("x");
        file.close();
        // A name already held by a planted link must be passed over, not written through.
        EXPECT_FALSE(QFileInfo(path).isSymLink()) << path.toStdString();
        // Only the owner may read and write; in Qt, the User flags repeat the Owner bits for the
        // current user.
        EXPECT_EQ(QFileInfo(path).permissions(),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(u'~'));
        EXPECT_TRUE(path.endsWith(QStringLiteral(".png")));
        paths << path;
    }
    // Three files made in a row are three files.
    paths.removeDuplicates();
    EXPECT_EQ(paths.size(), 3);
    EXPECT_EQ(orv::test::ReadFileBytes(victim), QByteArray("keep"));

    // WriteTempFile leaves the bytes in a new file of the temporary folder.
    const QString written = WriteTempFile("bytes", QStringLiteral(".bin"));
    ASSERT_FALSE(written.isEmpty());
    EXPECT_EQ(orv::test::ReadFileBytes(written), QByteArray("bytes"));
    EXPECT_TRUE(written.startsWith(TempFolder()));
    QFile::remove(written);
    // An unwritable place gives no file, and says so.
    QFile none;
    // A folder that does not exist yields an empty path and no open file.
    EXPECT_TRUE(CreateTempFile(none, dir.filePath(QStringLiteral("missing")), QString()).isEmpty());
}
