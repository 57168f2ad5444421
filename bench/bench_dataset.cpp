// Times the editable table (TADOTable) on a data database holding a table of
// 1,000,000 rows shaped like a form's table (the key ID and nine columns:
// texts, an integer, a currency, a date, a flag and a memo):
//  - opening it until the first row's values are read (best and median);
//  - moving to the last row, and a few other moves;
//  - posting 10,000 records one by one (Insert, values set as text, Post),
//    and again without the engine's flush to disk at each commit;
//  - the peak memory (VmHWM) of a process that opens the table, and its
//    growth over that process's baseline.
// The database is built once in the temporary folder (or $ORV_BENCH_DIR) and
// reused by later runs; the rows posted by a run are deleted at its end.
//
// Usage: bench_dataset [runs]      (7 open runs by default)

#include "UDataSet.h"
#include "UDatabase.h"
#include "ULang.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int kRows = 1000000;
constexpr int kPosts = 10000;
const char* const kTable = "MEMBERS";

void Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", error);
        std::exit(1);
    }
}

// The data database, built under a temporary name and renamed when complete.
void BuildDatabase(const QString& path) {
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);
    sqlite3* db = nullptr;
    if (sqlite3_open(partial.toUtf8().constData(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(partial));
        std::exit(1);
    }
    Exec(db, "PRAGMA journal_mode=OFF");
    Exec(db, "PRAGMA synchronous=OFF");
    Exec(db, "CREATE TABLE MEMBERS (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
             " NAME varchar(255) COLLATE NOCASE, FIRSTNAME varchar(255) COLLATE NOCASE,"
             " CITY varchar(255) COLLATE NOCASE, EMAIL varchar(255) COLLATE NOCASE,"
             " AGE integer, FEE Currency, SINCE DateTime, ACTIVE Bit,"
             " NOTES MEMO TEXT COLLATE NOCASE)");
    Exec(db, "BEGIN");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO MEMBERS (NAME, FIRSTNAME, CITY, EMAIL, AGE, FEE, SINCE, "
                       "ACTIVE, NOTES) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &stmt, nullptr);
    const char* names[] = {"Dupont",  "Martin", "Bernard", "Thomas", "Petit",   "Robert",
                           "Richard", "Durand", "Dubois",  "Moreau", "Laurent", "Simon"};
    const char* firstNames[] = {"Marie", "Jean", "Pierre", "Sophie", "Luc", "Claire",
                                "Paul",  "Anne", "Louis",  "Julie",  "Marc"};
    const char* cities[] = {"Paris",      "Lyon",  "Marseille", "Toulouse", "Nantes",
                            "Strasbourg", "Lille", "Rennes",    "Bordeaux"};
    const QByteArray note("Adhérent depuis plusieurs années, a participé à l'assemblée générale et "
                          "souhaite recevoir la lettre d'information par courrier électronique. "
                          "Cotisation réglée par chèque.");
    for (int i = 0; i < kRows; ++i) {
        const QByteArray name = QByteArray(names[i % 12]) + QByteArray::number(i % 977);
        const QByteArray email =
            QByteArray(firstNames[i % 11]).toLower() + '.' + name.toLower() + "@example.org";
        const QByteArray since =
            QDate(1990, 1, 1).addDays(i % 12000).toString(Qt::ISODate).toLatin1();
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, firstNames[i % 11], -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 3, cities[i % 9], -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 4, email.constData(), int(email.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(stmt, 5, 18 + i % 70);
        sqlite3_bind_double(stmt, 6, (i % 5000) / 4.0);
        sqlite3_bind_text(stmt, 7, since.constData(), int(since.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(stmt, 8, i % 3 ? -1 : 0);
        if (i % 4 == 0)
            sqlite3_bind_null(stmt, 9);
        else
            sqlite3_bind_text(stmt, 9, note.constData(), int(i % note.size()), SQLITE_STATIC);
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    Exec(db, "COMMIT");
    sqlite3_close(db);
    if (!QFile::rename(partial, path)) {
        std::fprintf(stderr, "cannot rename %s\n", qPrintable(partial));
        std::exit(1);
    }
}

// A line of /proc/self/status in kB ("VmHWM", "VmRSS").
long StatusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    return -1;
}

void ReadRow(const TADOTable& table) {
    for (int i = 0; i < table.FieldCount(); ++i)
        (void)table.Value(i);
}

double Ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Run in a process of its own, so that nothing else has raised its peak: the
// baseline, then the table opened with its first row read.
int MemoryProbe(const QString& path) {
    const long baseline = StatusKb("VmHWM");
    TConnection connection;
    connection.SetDataSource(path);
    connection.Open();
    const long connected = StatusKb("VmHWM");
    TADOTable table(&connection);
    table.SetTableName(QLatin1String(kTable));
    table.Open();
    ReadRow(table);
    table.Last();
    ReadRow(table);
    const long opened = StatusKb("VmHWM");
    const long rss = StatusKb("VmRSS");
    std::printf("%ld %ld %ld %ld %d\n", baseline, connected, opened, rss, table.RecordCount());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Language().LoadFromFile(QStringLiteral(":/LANG"));
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--memory-probe"))
        return MemoryProbe(args[2]);
    const int runs = args.size() > 1 ? std::max(1, args[1].toInt()) : 7;

    QString folder = qEnvironmentVariable("ORV_BENCH_DIR");
    if (folder.isEmpty())
        folder = QDir::temp().filePath(QStringLiteral("orv_bench_dataset"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("members_1m.db"));
    if (!QFile::exists(path)) {
        std::printf("building %s (%d rows)...\n", qPrintable(path), kRows);
        std::fflush(stdout);
        QElapsedTimer build;
        build.start();
        BuildDatabase(path);
        std::printf("  built in %.1f s\n", Ms(build) / 1000.0);
    }
    std::printf("database: %s (%.1f MB)\n", qPrintable(path),
                double(QFile(path).size()) / (1024.0 * 1024.0));

    // Opening: a fresh connection each run; the table opened and the first
    // row's values read.
    std::vector<double> opens, connects;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        TConnection connection;
        connection.SetDataSource(path);
        connection.Open();
        connects.push_back(Ms(clock));
        clock.restart();
        TADOTable table(&connection);
        table.SetTableName(QLatin1String(kTable));
        table.Open();
        ReadRow(table);
        opens.push_back(Ms(clock));
        if (table.RecordCount() < kRows) {
            std::fprintf(stderr, "unexpected row count %d\n", table.RecordCount());
            return 1;
        }
    }
    std::vector<double> sorted = opens;
    std::sort(sorted.begin(), sorted.end());
    std::printf("open %d rows to first row read: best %.1f ms, median %.1f ms (goal < 300 ms)\n",
                kRows, sorted.front(), sorted[sorted.size() / 2]);
    std::printf("  runs:");
    for (double t : opens)
        std::printf(" %.1f", t);
    std::printf(" ms; connection open median %.1f ms\n", [&] {
        std::sort(connects.begin(), connects.end());
        return connects[connects.size() / 2];
    }());

    TConnection connection;
    connection.SetDataSource(path);
    connection.Open();
    TADOTable table(&connection);
    table.SetTableName(QLatin1String(kTable));
    table.Open();

    // Moves.
    QElapsedTimer clock;
    clock.start();
    table.Last();
    ReadRow(table);
    std::printf("Last (row %d read): %.3f ms\n", table.RecNo(), Ms(clock));
    clock.restart();
    table.First();
    ReadRow(table);
    std::printf("First: %.3f ms\n", Ms(clock));
    clock.restart();
    for (int i = 0; i < 1000; ++i)
        table.Next();
    std::printf("1,000 x Next: %.1f ms (%.1f us each)\n", Ms(clock), Ms(clock));
    {
        // The same with what a form of 50 controls connects: one receiver of
        // the data events per control, each reading its column as text, and
        // the form's own receivers of the scroll events.
        QObject form;
        qint64 shown = 0;
        for (int i = 0; i < 50; ++i)
            QObject::connect(&table, &TADOTable::DataEvent, &form,
                             [&table, &shown, field = i % table.FieldCount()] {
                                 shown += table.AsString(field).size();
                             });
        QObject::connect(&table, &TADOTable::BeforeScroll, &form, [&shown] { ++shown; });
        QObject::connect(&table, &TADOTable::AfterScroll, &form, [&shown] { ++shown; });
        table.First();
        clock.restart();
        for (int i = 0; i < 1000; ++i)
            table.Next();
        const double withReceivers = Ms(clock);
        std::printf("1,000 x Next with 50 data-event receivers reading their column: %.1f ms "
                    "(%.1f us each)\n",
                    withReceivers, withReceivers);
        clock.restart();
        for (int i = 0; i < 1000; ++i)
            emit table.DataEvent(TDataEvent::DataSetScroll, -1);
        std::printf("  1,000 data events alone (no move; the 50 receivers still read): %.1f ms\n",
                    Ms(clock));
        if (shown < 0)
            std::printf("?\n");
    }
    clock.restart();
    table.MoveBy(kRows / 2);
    std::printf("MoveBy(%d): %.3f ms\n", kRows / 2, Ms(clock));
    clock.restart();
    const bool found = table.Locate(kRows - 10);
    std::printf("Locate(ID %d, near the end): %.3f ms (%s)\n", kRows - 10, Ms(clock),
                found ? "found" : "not found");
    clock.restart();
    table.SetSort(QStringLiteral("NAME DESC"));
    std::printf("SetSort(\"NAME DESC\") over %d rows: %.1f ms\n", table.RecordCount(), Ms(clock));
    clock.restart();
    table.SetFilter(QStringLiteral("CITY='lyon' AND AGE>=60"));
    table.SetFiltered(true);
    std::printf("filter CITY='lyon' AND AGE>=60 (%d rows): %.1f ms\n", table.RecordCount(),
                Ms(clock));
    table.SetFiltered(false);
    table.SetSort(QString());

    // Posting records one by one, each in its own transaction.
    table.Last();
    const qint64 lastKey = table.Key();
    auto postRecords = [&] {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kPosts; ++i) {
            table.Insert();
            table.SetAsString(QStringLiteral("NAME"), QStringLiteral("Nouveau%1").arg(i));
            table.SetAsString(QStringLiteral("FIRSTNAME"), QStringLiteral("Camille"));
            table.SetAsString(QStringLiteral("CITY"), QStringLiteral("Angers"));
            table.SetAsString(QStringLiteral("AGE"), QString::number(20 + i % 50));
            table.SetAsString(QStringLiteral("FEE"), QStringLiteral("25,50"));
            table.SetAsString(QStringLiteral("SINCE"), QStringLiteral("15/09/2024"));
            table.SetAsString(QStringLiteral("ACTIVE"), QStringLiteral("Oui"));
            table.SetAsString(QStringLiteral("NOTES"), QStringLiteral("Inscrit au forum."));
            table.Post();
        }
        return Ms(timer);
    };
    const double posting = postRecords();
    std::printf("post %d records one by one (Insert, 8 values, Post): %.0f ms "
                "(%.3f ms per record, %.0f records/s)\n",
                kPosts, posting, posting / kPosts, kPosts / (posting / 1000.0));
    // The same without waiting for the disk at each commit: what the table
    // itself costs, the rest being the engine's synchronous writes.
    TStatement(connection, QStringLiteral("PRAGMA synchronous=OFF")).Execute();
    const double unsynced = postRecords();
    TStatement(connection, QStringLiteral("PRAGMA synchronous=FULL")).Execute();
    std::printf("  the same with PRAGMA synchronous=OFF (no disk flush per commit): %.0f ms "
                "(%.3f ms per record)\n",
                unsynced, unsynced / kPosts);
    std::printf("  rows now: %d\n", table.RecordCount());

    // Back to the cached state.
    table.Close();
    connection.Execute(QStringLiteral("DELETE FROM MEMBERS WHERE ID > :LAST"),
                       {{QStringLiteral("LAST"), lastKey}});
    connection.Close();

    // Memory, in a process of its own.
    QProcess probe;
    probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory-probe"), path});
    if (!probe.waitForFinished(120000) || probe.exitCode() != 0) {
        std::fprintf(stderr, "memory probe failed: %s\n", probe.readAllStandardError().constData());
        return 1;
    }
    const QList<QByteArray> figures = probe.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() == 5) {
        const double baseline = figures[0].toDouble() / 1024.0;
        const double connected = figures[1].toDouble() / 1024.0;
        const double opened = figures[2].toDouble() / 1024.0;
        const double rss = figures[3].toDouble() / 1024.0;
        std::printf("peak memory (VmHWM) with the %s-row table open: %.1f MB (goal < 150 MB)\n",
                    figures[4].constData(), opened);
        std::printf("  baseline %.1f MB, after the connection %.1f MB, growth for the table "
                    "%.1f MB (total growth %.1f MB); VmRSS then %.1f MB\n",
                    baseline, connected, opened - connected, opened - baseline, rss);
    }
    return 0;
}
