// The extended grid over a view of 1,000,000 rows (offscreen): the first
// screen, a title-click sort on a text column without an index (and the
// reverse click), the distinct-value list of a column, a filter applied and
// cleared, a scroll from the first row to the last, and the peak memory of the
// whole run (VmHWM). Goals: first screen < 100 ms, sort < 1.5 s, value list
// < 300 ms, filter < 500 ms, peak memory < 150 MB.
//
// Usage: bench_grid [rows]    (the data file is shared with bench_view in
// /tmp/orv_bench_view)

#include "BenchSupport.h"
#include "UDBGridEx.h"
#include "UDatabase.h"
#include "UDialogs.h"
#include "UIView.h"
#include "UShell.h"
#include "UViewQuery.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

#include "BenchViewData.h"

using namespace orv::bench;

namespace {

void Run(TConnection& resources, TConnection& data, TScriptedDialogService& dialogs) {
    QElapsedTimer timer;
    timer.start();
    QWidget host;
    host.resize(900, 700);
    auto* view = new TfrmIView(resources, data, 1, &host);
    view->resize(900, 700);
    host.show();
    QApplication::processEvents();
    TDBGridEx* grid = view->dbgItems;
    grid->viewport()->repaint();
    const double first = Ms(timer);
    const int rows = view->qryExecView->rowCount();

    timer.restart();
    grid->ToggleSort(1); // NAME, no index
    grid->viewport()->repaint();
    const double sort = Ms(timer);
    const QString firstName = view->qryExecView->index(0, 1).data().toString();
    timer.restart();
    grid->ToggleSort(1);
    grid->viewport()->repaint();
    const double reverse = Ms(timer);

    timer.restart();
    grid->BuildColumnMenu(2); // CITY: six values
    const double list = Ms(timer);
    const int entries = int(grid->ColumnMenu->actions().size());
    timer.restart();
    grid->BuildColumnMenu(1); // NAME: 1,000,000 values, none listed
    const double bigList = Ms(timer);

    timer.restart();
    grid->SetMenuColumn(2);
    grid->ToggleFilterValue(QStringLiteral("Lyon"));
    grid->viewport()->repaint();
    const double filter = Ms(timer);
    const int filtered = view->qryExecView->rowCount();
    timer.restart();
    grid->SetMenuColumn(1);
    dialogs.QueueInput(QStringLiteral("99"));
    grid->ChooseFilterCondition(5); // Contient... on the sorted column
    grid->viewport()->repaint();
    const double contains = Ms(timer);
    const int both = view->qryExecView->rowCount();
    timer.restart();
    grid->SetFiltered(false);
    grid->viewport()->repaint();
    const double off = Ms(timer);

    QScrollBar* bar = grid->verticalScrollBar();
    timer.restart();
    for (int step = 1; step <= 100; ++step) {
        bar->setValue(int(qint64(bar->maximum()) * step / 100));
        grid->viewport()->repaint();
    }
    const double scroll = Ms(timer);

    std::printf("grid over %d rows\n", rows);
    std::printf("  first screen: %.1f ms (goal < 100)\n", first);
    std::printf("  title-click sort on NAME: %.1f ms, reversed: %.1f ms (goal < 1500; first %s)\n",
                sort, reverse, qPrintable(firstName));
    std::printf("  value list of CITY: %.1f ms (%d menu entries; goal < 300); of NAME (none "
                "listed): %.1f ms\n",
                list, entries, bigList);
    std::printf("  filter CITY = Lyon: %.1f ms (%d rows; goal < 500); and NAME contains 99: %.1f "
                "ms (%d rows); filtering off: %.1f ms\n",
                filter, filtered, contains, both, off);
    std::printf("  sorted first to last in 100 scroll-bar steps: %.1f ms\n", scroll);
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
    Run(resources, data, dialogs);
    std::printf("peak memory (VmHWM): %.1f MB (goal < 150 MB)\n",
                orv::bench::MemoryKb("VmHWM:") / 1024.0);
    SetShell(nullptr);
    SetDialogService(nullptr);
    return 0;
}
