#pragma once

// Exports of a view's rows to files: the Excel web archive (.xls) and CSV.
// The rows come from a TExportSource, which the grid fills with its columns
// (titles, visibility, order) and which walks the rows by number.

#include "UControlField.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

class TViewQuery;

struct TExportColumn {
    QString Title; // the field's display label, or else its name
    TColumnDataType Type = TColumnDataType::Other;
    bool Visible = true;
    int Field = 0; // the column of the source rows
};

class TExportSource {
public:
    virtual ~TExportSource() = default;

    // The columns in display order; hidden ones are left out of the file.
    QList<TExportColumn> Columns;

    virtual int RowCount() = 0;
    virtual QVariant Value(int row, int field) = 0;
    // The value as the user reads it (amounts for currency columns).
    virtual QString Text(int row, int field, TColumnDataType type);

    // Called before the rows are walked and, whatever happens, after: a grid
    // stops repainting and remembers its current record, then goes back to it.
    virtual void BeginExport() {}
    virtual void EndExport() {}
};

// The rows of an open view query, every column visible, titled by its name.
class TViewQuerySource : public TExportSource {
public:
    explicit TViewQuerySource(TViewQuery& query);
    int RowCount() override;
    QVariant Value(int row, int field) override;

private:
    TViewQuery& m_query;
};

// Told of the rows written so far; returning false cancels the export and
// nothing is written. Called about every thousand rows.
using TExportProgress = std::function<bool(int done, int total)>;

// Writes the visible columns and every row to the Excel web archive (".xls"
// appended to a name without extension); returns the name written. The file
// appears only once complete; a refusal, a cancellation (EAbort) or a write
// error leaves any earlier file untouched.
QString ExportToExcel(TExportSource& source, const QString& fileName,
                      const TExportProgress& progress = {});

// CSV for spreadsheets set to French: UTF-8 with a byte order mark,
// semicolons between fields, CR LF after each row, decimal commas, dates
// "17/03/1995"; fields holding a semicolon, a quote or a line break are
// quoted. Same file guarantees as ExportToExcel.
QString ExportToCsv(TExportSource& source, const QString& fileName,
                    const TExportProgress& progress = {});

// A real Excel workbook (.xlsx): the visible columns in order under a bold,
// frozen title row, numbers as numbers, amounts with a euro format, dates as
// dates, booleans as booleans, the rest as text, the widths fitted to the
// contents. Same file guarantees as ExportToExcel.
QString ExportToXlsx(TExportSource& source, const QString& fileName,
                     const TExportProgress& progress = {});

// The export by the file's extension: ".xlsx", ".csv", otherwise the Excel
// web archive.
QString ExportToFile(TExportSource& source, const QString& fileName,
                     const TExportProgress& progress = {});

// Asks for the name of an Excel file ("Export Excel", *.xls, confirming the
// replacement of an existing file); empty when the user cancels.
QString AskExcelFileName(const QString& suggested = QString());

class TDBGridEx;
enum class TGridExportFormat;

// The export entries of a view grid's global menu: asks for the file, then
// writes the grid's columns as it shows them (order, titles, hidden columns
// left out) and every row of its query, with a progress window that can
// cancel when the export lasts. Nothing is written when the user cancels.
void ExportGrid(TDBGridEx& grid, TGridExportFormat format);
