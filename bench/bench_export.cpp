// Exports of a view over a table of 100,000 rows x 10 columns (texts, whole
// numbers, floating-point numbers, amounts, dates and booleans) read through
// the view query, to each format: time, throughput and the peak memory after
// each (VmHWM, which only grows; the formats run in the order .csv, .xls,
// .xlsx).
//
// Usage: bench_export [rows [formats]]   formats: a comma list of csv, xls,
//        xlsx (all by default); the data file is kept in /tmp/orv_bench_export

#include "BenchSupport.h"
#include "UDatabase.h"
#include "UExport.h"
#include "UViewQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace {

// Same build-once scheme as for the other data files: SALES for a row count under
// /tmp/orv_bench_export, written to .partial and renamed when done; an existing file is returned
// as it is.
QString DataFile(int rows) {
    const QString folder = QStringLiteral("/tmp/orv_bench_export");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/sales_%1.db").arg(rows);
    if (QFile::exists(path))
        return path;
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);
    sqlite3* db = nullptr;
    sqlite3_open(partial.toUtf8().constData(), &db);
    // BEGIN is left open so every insert falls in one transaction, closed by the COMMIT below.
    orv::bench::ExecSql(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                            "CREATE TABLE SALES (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
                            " CLIENT varchar(255), CITY varchar(100), QTY integer,"
                            " RATE double, PRICE Currency, SOLD DateTime, PAID Bit,"
                            " NOTE varchar(255), CODE varchar(20)); BEGIN;");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO SALES (CLIENT, CITY, QTY, RATE, PRICE, SOLD, PAID, NOTE, "
                       "CODE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &stmt, nullptr);
    static const char* const cities[] = {"Lyon", "Paris", "Nantes", "Orléans", "Brest"};
    for (int i = 0; i < rows; ++i) {
        // 64-bit multiply avoids int overflow; e.g. rows 100000, i 13: 102947 % 100000 = 2947,
        // giving "Client n° 2947".
        const QByteArray client = "Client n° " + QByteArray::number((i * 7919LL) % rows);
        // Dates cycle through 9000 days from 2000-01-01, stored as ISO text.
        const QByteArray date = QDate(2000, 1, 1).addDays(i % 9000).toString(Qt::ISODate).toUtf8();
        const QByteArray note = "Livraison le mardi, porte " + QByteArray::number(i % 40);
        // Unique codes, e.g. i 5 gives C100005.
        const QByteArray code = "C" + QByteArray::number(100000 + i);
        sqlite3_bind_text(stmt, 1, client.constData(), int(client.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, cities[i % 5], -1, SQLITE_STATIC);
        sqlite3_bind_int(stmt, 3, i % 500);
        // RATE gives fractions with many digits, e.g. i 10 gives 1.428…; PRICE has two decimals,
        // e.g. i 12345 gives 123.45.
        sqlite3_bind_double(stmt, 4, (i % 1000) / 7.0);
        sqlite3_bind_double(stmt, 5, (i % 100000) / 100.0);
        sqlite3_bind_text(stmt, 6, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        // PAID is -1 on odd rows and 0 on even rows.
        sqlite3_bind_int(stmt, 7, i % 2 ? -1 : 0);
        sqlite3_bind_text(stmt, 8, note.constData(), int(note.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 9, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    orv::bench::ExecSql(db, "COMMIT;");
    sqlite3_close(db);
    QFile::rename(partial, path);
    return path;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // atoi turns a non-numeric argument into 0, which builds and exports an empty table.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QString data = DataFile(rows);
    TConnection connection;
    connection.SetDataSource(data);
    connection.Open();
    // Outputs go here, and the folder and its files are removed when dir is destroyed at the end
    // of main.
    QTemporaryDir dir;
    std::printf("%d rows x 10 columns\n", rows);
    // Empty entries are skipped, e.g. "csv,,xlsx" runs csv then xlsx. Each name becomes the output
    // file's extension.
    const QStringList formats =
        QString::fromLatin1(argc > 2 ? argv[2] : "csv,xls,xlsx").split(u',', Qt::SkipEmptyParts);
    for (const QString& format : formats) {
        const QString name = QStringLiteral("out.") + format;
        // A fresh query and source for each format, so every export reads the whole table from its
        // first row.
        TViewQuery query(connection);
        query.SetSQL(QStringLiteral("SELECT * FROM SALES ORDER BY ID"));
        query.Open();
        TViewQuerySource source(query);
        // In the column order of SELECT * on SALES: ID, CLIENT, CITY, QTY, RATE, PRICE, SOLD,
        // PAID, NOTE, CODE. The loop stops at the shorter of the two lists.
        const QList<TColumnDataType> types = {
            TColumnDataType::Integer32, TColumnDataType::WideText, TColumnDataType::WideText,
            TColumnDataType::Integer32, TColumnDataType::Float,    TColumnDataType::Currency,
            TColumnDataType::DateTime,  TColumnDataType::Boolean,  TColumnDataType::WideText,
            TColumnDataType::WideText};
        for (int i = 0; i < source.Columns.size() && i < types.size(); ++i)
            source.Columns[i].Type = types[i];
        const QString file = dir.filePath(name);
        QElapsedTimer timer;
        timer.start();
        ExportToFile(source, file);
        // Nanoseconds to seconds; throughput is then rows divided by these seconds.
        const double seconds = timer.nsecsElapsed() / 1e9;
        // VmHWM only grows, so each line shows the highest peak so far, not the peak of that
        // format alone. The kB figure is divided by 1024 in integers, so an unreadable -1 prints
        // as 0.
        std::printf("%-9s %7.3f s  %9.0f rows/s  %8.1f MB  peak %ld MB\n", qPrintable(name),
                    seconds, rows / seconds, QFileInfo(file).size() / 1e6,
                    orv::bench::MemoryKb("VmHWM:") / 1024);
    }
    return 0;
}
