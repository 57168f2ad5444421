// Times the copy of a Jet file into an in-memory SQLite database, and, for
// comparison, mdb-export dumping every table of the same file as CSV (one process
// per table, listed by mdb-tables).
//
// Usage: bench_jet_import [file.mdb] [runs]

#include "UDatabase.h"
#include "UExceptions.h"
#include "UJetFile.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Best and median of one measurement, in milliseconds.
struct TFigures {
    double Best = 0;
    double Median = 0;
};

// Calls run once per round and sorts the times. The median is the element at size/2, so with 20
// runs it is the eleventh fastest, the upper of the middle pair, not their mean. main always
// passes at least one run.
TFigures Time(int runs, const std::function<void()>& run) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = TClock::now();
        run();
        // A double-valued millisecond duration keeps the fraction of a millisecond.
        ms.push_back(std::chrono::duration<double, std::milli>(TClock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

// Runs a program to its end and gives its output; exits on failure.
QByteArray Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // A run counts as failed if it cannot be waited for, crashes, or exits with a nonzero code.
    // waitForFinished(-1) waits with no time limit.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     qPrintable(process.errorString()));
        std::exit(1);
    }
    // Only standard output is returned; standard error stays on its own channel.
    return process.readAllStandardOutput();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QStringLiteral("/work/shared/fixtures/jet/nwind-jet3.mdb");
    // At least one run, and 20 by default. A non-numeric argument reads as 0 and becomes 1.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;

    // Overwritten by every run; the figures of the last run are printed.
    TJetImportStats stats;
    const TFigures ours = Time(runs, [&] {
        // A new connection in each round, so every import starts from an empty in-memory database.
        // Its teardown at the end of the lambda is inside the timing.
        TConnection db;
        db.SetDataSource(path);
        try {
            db.OpenInMemory();
            stats = ImportJetFile(path, db);
        } catch (const ERuntimeError& e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            std::exit(1);
        }
    });

    // The table names are listed once, outside the timing, one per line; empty lines are dropped.
    QStringList tables =
        QString::fromUtf8(Run(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), path}))
            .split(u'\n', Qt::SkipEmptyParts);
    qint64 csvBytes = 0;
    const TFigures exported = Time(runs, [&] {
        // Reset each round, so the printed size is that of one full export.
        csvBytes = 0;
        for (const QString& table : tables)
            csvBytes += Run(QStringLiteral("mdb-export"), {path, table}).size();
    });

    std::printf("%s: %d tables, %lld rows, %d runs\n", qPrintable(path), stats.Tables,
                static_cast<long long>(stats.Rows), runs);
    std::printf("ImportJetFile into :memory:   best %8.2f ms   median %8.2f ms\n", ours.Best,
                ours.Median);
    std::printf("mdb-export, %2lld tables as CSV  best %8.2f ms   median %8.2f ms   (%lld bytes)\n",
                static_cast<long long>(tables.size()), exported.Best, exported.Median,
                static_cast<long long>(csvBytes));
    return 0;
}
