// Equality lookups on an indexed text column of 1,000,000 rows, through the
// runtime's own queries (Jet's comparison, letter case ignored beyond ASCII),
// and the cost of the one-time rebuild of the text indexes of a data database
// written by an earlier version, and of an open without it.
//
// Usage: bench_text_lookup [rows]

#include "BenchSupport.h"
#include "UDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Three spellings in turn; every name is unique.
QString NameOf(qint64 n) {
    switch (n % 3) {
    case 0:
        return QStringLiteral("zoé %1").arg(n);
    case 1:
        return QStringLiteral("Émile %1").arg(n);
    default:
        return QStringLiteral("Andre %1").arg(n);
    }
}

bool MakeFile(const QString& path, qint64 rows, bool marked) {
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return false;
    const QByteArray fill =
        QByteArrayLiteral(
            "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
            "CREATE TABLE CLIENTS (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
            "NAME varchar(255) COLLATE NOCASE, CITY varchar(255) COLLATE NOCASE);"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ") +
        QByteArray::number(rows - 1) +
        ") INSERT INTO CLIENTS (NAME, CITY) SELECT CASE i % 3 WHEN 0 THEN 'zoé ' WHEN 1 THEN "
        "'Émile ' ELSE 'Andre ' END || i, 'Évian' FROM n;"
        "CREATE UNIQUE INDEX CLIENTS_NAME ON CLIENTS (NAME);" +
        (marked ? "PRAGMA application_id=" + QByteArray::number(kDataDatabaseId) + ";"
                : QByteArray());
    const bool ok = orv::bench::ExecSql(db, fill.constData());
    sqlite3_close(db);
    return ok;
}

double OpenMs(const QString& path) {
    QElapsedTimer t;
    t.start();
    TConnection c;
    c.SetDataSource(path);
    c.Open();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    c.Close();
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lookup.db"));
    if (!MakeFile(path, rows, true))
        return 1;

    TConnection c;
    c.SetDataSource(path);
    c.Open();
    TQuery q(c);
    q.SetSQL(QStringLiteral("SELECT ID FROM CLIENTS WHERE NAME = :NAME"));
    QList<double> times;
    int found = 0;
    const int lookups = 2000;
    for (int k = 0; k < lookups; ++k) {
        const qint64 n = QRandomGenerator::global()->bounded(rows);
        // Typed in capitals: ZOÉ, ÉMILE, ANDRE.
        q.SetParam(QStringLiteral("NAME"), NameOf(n).toUpper());
        QElapsedTimer t;
        t.start();
        q.Open();
        found += (!q.Eof() && q.AsInteger(0) == n + 1) ? 1 : 0;
        q.Close();
        times << double(t.nsecsElapsed()) / 1e6;
    }
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times)
        sum += t;
    std::printf("rows: %lld, lookups: %d, found: %d\n", rows, lookups, found);
    std::printf("lookup by NAME (Jet comparison, indexed): mean %.3f ms, median %.3f ms, "
                "p99 %.3f ms, max %.3f ms\n",
                sum / times.size(), times[times.size() / 2], times[times.size() * 99 / 100],
                times.back());
    // For comparison: the same value on a text column without an index.
    q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM CLIENTS WHERE CITY = 'ÉVIAN'"));
    QElapsedTimer t;
    t.start();
    q.Open();
    std::printf("full scan of CITY (no index, %lld matches): %.1f ms\n", q.AsInteger(0),
                double(t.nsecsElapsed()) / 1e6);
    q.Close();
    c.Close();

    // The one-time repair of a file of an earlier version, then later opens.
    const QString old = dir.filePath(QStringLiteral("old.db"));
    if (!MakeFile(old, rows, false))
        return 1;
    std::printf("open with the one-time index rebuild: %.1f ms\n", OpenMs(old));
    double later = 0;
    for (int k = 0; k < 5; ++k)
        later += OpenMs(old);
    std::printf("later opens (marked, no rebuild): %.2f ms each\n", later / 5);
    return found == lookups ? 0 : 2;
}
