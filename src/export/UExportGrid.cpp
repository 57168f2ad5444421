#include "UDBGridEx.h"
#include "UDialogs.h"
#include "UExceptions.h"
#include "UExport.h"
#include "ULang.h"
#include "UToolkit.h"
#include "UViewQuery.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QProgressDialog>

namespace {

QString GridText(const char* key) {
    return Language().SectionText(QStringLiteral("TDBGridEx"), QLatin1String(key));
}

// A file name for a workbook or a CSV file; the extension is added when the
// name has none. Empty when the user cancels.
QString AskFileName(const char* titleKey, const QString& extension) {
    const std::optional<QString> file =
        Dialogs().SaveFileName(GridText(titleKey), QStringLiteral("*.") + extension, QString());
    if (!file || file->isEmpty())
        return QString();
    return QFileInfo(*file).suffix().isEmpty() ? *file + u'.' + extension : *file;
}

} // namespace

void ExportGrid(TDBGridEx& grid, TGridExportFormat format) {
    TViewQuery* query = grid.Query();
    if (!query || !query->Active())
        return;
    TViewQuerySource source(*query);
    // The columns as the grid shows them: in their shown order, with their
    // titles and the types the grid shows them by.
    QList<TExportColumn> columns;
    const QHeaderView* header = grid.horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || logical >= query->FieldCount())
            continue;
        columns.append({query->headerData(logical, Qt::Horizontal).toString(),
                        query->DisplayType(logical), !grid.isColumnHidden(logical), logical});
    }
    source.Columns = columns;

    QString file;
    switch (format) {
    case TGridExportFormat::ExcelWebArchive:
        file = AskExcelFileName();
        break;
    case TGridExportFormat::Xlsx:
        file = AskFileName("sExcelExportXlsx", QStringLiteral("xlsx"));
        break;
    case TGridExportFormat::Csv:
        file = AskFileName("sCsvExport", QStringLiteral("csv"));
        break;
    }
    if (file.isEmpty())
        return;

    QProgressDialog progress(
        GridText("sExporting"),
        Language().SectionText(QStringLiteral("Dialogs"), QStringLiteral("btnCancel")), 0,
        query->rowCount(), &grid);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(1000); // shown only when the export lasts
    const auto report = [&progress](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
        return !progress.wasCanceled();
    };
    const TBusyCursor busy;
    try {
        switch (format) {
        case TGridExportFormat::ExcelWebArchive:
            ExportToExcel(source, file, report);
            break;
        case TGridExportFormat::Xlsx:
            ExportToXlsx(source, file, report);
            break;
        case TGridExportFormat::Csv:
            ExportToCsv(source, file, report);
            break;
        }
    } catch (const EAbort&) {
        // Cancelled by the user: nothing was written.
    }
}
