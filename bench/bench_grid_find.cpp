// The grid's find bar over a view of 1,000,000 rows (offscreen): a text found
// only in the last row, a text found in no row (both read every row once),
// a text found a few rows further on, and the same searches on the view
// sorted by a title click. The rows are read through a statement of their
// own, one at a time; the peak memory (VmHWM) shows that none are kept.
//
// Usage: bench_grid_find [rows]    (the data file is shared with bench_view
// in /tmp/orv_bench_view)

#include "BenchSupport.h"
#include "UDBGridEx.h"
#include "UDatabase.h"
#include "UDialogs.h"
#include "UIView.h"
#include "UShell.h"
#include "UViewQuery.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "BenchViewData.h"

using namespace orv::bench;

namespace {

struct TSearch {
    double ms;
    bool found;
    int row;
};

TSearch Find(TDBGridEx* grid, const QString& text) {
    grid->selectRow(0);
    grid->viewport()->repaint(); // the rows of the top read before the timing
    QElapsedTimer timer;
    timer.start();
    const bool found = grid->FindNext(text);
    grid->viewport()->repaint();
    return {Ms(timer), found, grid->currentIndex().row()};
}

void Run(TConnection& resources, TConnection& data, int rows) {
    QWidget host;
    host.resize(900, 700);
    auto* view = new TfrmIView(resources, data, 1, &host);
    view->resize(900, 700);
    host.show();
    QApplication::processEvents();
    TDBGridEx* grid = view->dbgItems;
    const QString last =
        QStringLiteral("personne %1").arg((qint64(rows - 1) * 7919) % rows); // the last row's
    for (const bool sorted : {false, true}) {
        if (sorted)
            grid->ToggleSort(1); // NAME, no index
        const TSearch end = Find(grid, last);
        const TSearch none = Find(grid, QStringLiteral("Bordeaux"));
        const TSearch near = Find(grid, QStringLiteral("NANTES"));
        std::printf("%s view of %d rows\n", sorted ? "sorted" : "unsorted", rows);
        std::printf("  \"%s\": %.1f ms (found %d, row %d)\n", qPrintable(last), end.ms,
                    int(end.found), end.row);
        std::printf("  no match: %.1f ms (found %d)\n", none.ms, int(none.found));
        std::printf("  a few rows on: %.1f ms (row %d)\n", near.ms, near.row);
    }
    host.close();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 1000000;
    TScriptedDialogService dialogs;
    SetDialogService(&dialogs);
    TBenchShell shell;
    SetShell(&shell);
    QTemporaryDir dir;
    TConnection resources, data;
    OpenViewFiles(resources, data, dir.filePath(QStringLiteral("grid.res")), rows);
    Run(resources, data, rows);
    std::printf("peak memory (VmHWM): %.1f MB\n", orv::bench::MemoryKb("VmHWM:") / 1024.0);
    SetShell(nullptr);
    SetDialogService(nullptr);
    return 0;
}
