// A view over a table of 1,000,000 rows, shown in the view window's grid
// (offscreen): time of the first screen, time to show the last screen after a
// jump from the first, a scroll from the first row to the last in 100 steps,
// a jump back to the top, and the peak memory of the whole run (VmHWM).
//
// Usage: bench_view [rows]    (the data file is kept in /tmp/orv_bench_view)

#include "BenchSupport.h"
#include "UDatabase.h"
#include "UDialogs.h"
#include "UIView.h"
#include "UShell.h"
#include "UViewQuery.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

#include "BenchViewData.h"

using namespace orv::bench;

namespace {

// Shows a view and scrolls it; prints the figures.
void Run(TConnection& resources, TConnection& data, int viewId, const char* title) {
    QElapsedTimer timer;
    timer.start();
    QWidget host;
    host.resize(900, 700);
    auto* view = new TfrmIView(resources, data, viewId, &host);
    view->resize(900, 700);
    host.show();
    QApplication::processEvents();
    view->dbgItems->viewport()->repaint();
    const double first = Ms(timer);
    const int rows = view->qryExecView->rowCount();

    QTableView* grid = view->dbgItems;
    timer.restart();
    grid->scrollToBottom();
    grid->viewport()->repaint();
    const double last = Ms(timer);
    const QString lastId = view->qryExecView->index(rows - 1, 0).data().toString();

    timer.restart();
    grid->scrollToTop();
    grid->viewport()->repaint();
    const double back = Ms(timer);

    // From the first row to the last in 100 steps of the scroll bar.
    QScrollBar* bar = grid->verticalScrollBar();
    double worst = 0;
    timer.restart();
    for (int step = 1; step <= 100; ++step) {
        QElapsedTimer one;
        one.start();
        bar->setValue(int(qint64(bar->maximum()) * step / 100));
        grid->viewport()->repaint();
        worst = std::max(worst, Ms(one));
    }
    const double scroll = Ms(timer);

    std::printf("%s: %d rows\n", title, rows);
    std::printf("  first screen (window built, view opened, shown): %.1f ms\n", first);
    std::printf("  jump to the last screen: %.1f ms (last ID %s); back to the top: %.1f ms\n", last,
                qPrintable(lastId), back);
    std::printf("  first to last in 100 scroll-bar steps: %.1f ms (%.2f ms a step, worst %.1f)\n",
                scroll, scroll / 100, worst);
    std::printf("  rows held by the model: %d\n", view->qryExecView->RowsHeld());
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

    const long baseline = orv::bench::MemoryKb("VmHWM:");
    const QString dataPath = DataFile(rows);
    const long afterBuild = orv::bench::MemoryKb("VmHWM:");
    const QString resPath = dir.filePath(QStringLiteral("view.res"));
    Resources(resPath);
    TConnection resources;
    resources.SetReadOnly(true);
    resources.SetDataSource(resPath);
    resources.Open();
    TConnection data;
    data.SetDataSource(dataPath);
    data.Open();

    Run(resources, data, 1, "view in the table's order");
    const long afterPlain = orv::bench::MemoryKb("VmHWM:");
    Run(resources, data, 2, "view sorted by a column without an index");
    const long peak = orv::bench::MemoryKb("VmHWM:");
    std::printf("peak memory (VmHWM): %.1f MB (goal < 150 MB); %.1f MB after the first view; "
                "%.1f MB at start, %.1f MB after making the data file\n",
                peak / 1024.0, afterPlain / 1024.0, baseline / 1024.0, afterBuild / 1024.0);
    SetShell(nullptr);
    SetDialogService(nullptr);
    return 0;
}
