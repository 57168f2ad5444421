/*
 * Writes an export source's visible columns and rows to an Excel web archive or a CSV file. Each
 * export holds a TExportScope, so the source's BeginExport and EndExport bracket the row walk.
 * Rows are read by index and reported to the progress callback, which can cancel by making Report
 * throw EAbort. CSV text is built fully in memory and then written through QSaveFile.
 */
#include "UExport.h"

#include "UDialogs.h"
#include "UDisplayText.h"
#include "UExceptions.h"
#include "ULang.h"
#include "UViewQuery.h"
#include "UXLS.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

// With a total of 2500 rows, progress is reported at 1000, 2000 and 2500.
constexpr int kProgressStep = 1000;

// Ends the source's export on every way out.
class TExportScope {
public:
    // The destructor calls EndExport, so it also runs when EAbort or a write error escapes.
    explicit TExportScope(TExportSource& source) : m_source(source) { m_source.BeginExport(); }
    ~TExportScope() { m_source.EndExport(); }
    TExportScope(const TExportScope&) = delete;
    TExportScope& operator=(const TExportScope&) = delete;

private:
    TExportSource& m_source;
};

QList<TExportColumn> VisibleColumns(const TExportSource& source) {
    QList<TExportColumn> columns;
    for (const TExportColumn& column : source.Columns)
        if (column.Visible)
            columns.append(column);
    return columns;
}

// A null callback is never called; a false answer aborts the export.
void Report(const TExportProgress& progress, int done, int total) {
    if (progress && (done % kProgressStep == 0 || done == total) && !progress(done, total))
        throw EAbort();
}

// Whole numbers and floating-point numbers are right-aligned in the general
// format; everything else, amounts and dates included, is written as text so
// that Excel shows it as the grid does.
bool IsNumberColumn(TColumnDataType type) {
    switch (type) {
    case TColumnDataType::Integer16:
    case TColumnDataType::Integer32:
    case TColumnDataType::Float:
        return true;
    default:
        return false;
    }
}

// QSaveFile replaces the target only on commit. Any failure throws EFileError with the
// language-table message, filled with the file name and Qt's error text.
void WriteFile(const QString& file, const QByteArray& bytes) {
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw EFileError(FormatText(
            Language().SectionText(QStringLiteral("TXLS"), QStringLiteral("msgCannotWrite")),
            {file, out.errorString()}));
}

// Quotes only when needed and doubles inner quotes: a"b becomes "a""b".
QString CsvField(const QString& text) {
    if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

// Currency columns use the currency display; every other type uses automatic formatting.
QString TExportSource::Text(int row, int field, TColumnDataType type) {
    return DisplayText(Value(row, field), type == TColumnDataType::Currency ? TDisplayKind::Currency
                                                                            : TDisplayKind::Auto);
}

// Adds one visible column per query field, titled by the field name, with Field set to the field's
// index.
TViewQuerySource::TViewQuerySource(TViewQuery& query) : m_query(query) {
    for (int i = 0; i < query.FieldCount(); ++i) {
        Columns.append({query.FieldName(i), query.ColumnDataType(i), true, i});
    }
}

int TViewQuerySource::RowCount() {
    return m_query.rowCount();
}

QVariant TViewQuerySource::Value(int row, int field) {
    return m_query.Value(row, field);
}

QString ExportToExcel(TExportSource& source, const QString& fileName,
                      const TExportProgress& progress) {
    // The sheet holds the title row and one row with the looks of the data
    // rows; the rows themselves are read as the file is written.
    TXLS xls;
    TExportScope scope(source);
    TSheet& sheet = xls.Sheet(0);
    sheet.Name = fileName;
    sheet.Options.FreezeFirstRow = true;
    const QList<TExportColumn> columns = VisibleColumns(source);
    for (int c = 0; c < columns.size(); ++c) {
        TCell& cell = sheet.Cells(c, 0);
        cell.BackColor = QColor(192, 192, 192);
        cell.HAlign = 2;
        cell.FontStyle = fsBold;
        cell.BorderWidth = 2;
        cell.Borders = kAllBorders;
        cell.Value = columns[c].Title.trimmed();
    }
    // With no rows or no visible columns, only the title row is saved.
    const int total = source.RowCount();
    if (total == 0 || columns.isEmpty())
        return xls.SaveToFile(fileName);
    for (int c = 0; c < columns.size(); ++c) {
        TCell& cell = sheet.Cells(c, 1);
        const bool number = IsNumberColumn(columns[c].Type);
        // Number columns get a different alignment and format code than text columns, as
        // IsNumberColumn decides.
        cell.HAlign = number ? 3 : 1;
        cell.Format = number ? 2 : 1;
        cell.Borders = bdLeft | bdRight | bdBottom;
    }
    // For each row r, the lambda gathers the display text of the visible columns and reports r + 1
    // rows done. A cancellation therefore throws out of SaveStreamed.
    return xls.SaveStreamed(fileName, total, [&](int r) {
        QStringList values;
        values.reserve(columns.size());
        for (const TExportColumn& column : columns)
            values.append(source.Text(r, column.Field, column.Type));
        Report(progress, r + 1, total);
        return values;
    });
}

QString ExportToCsv(TExportSource& source, const QString& fileName,
                    const TExportProgress& progress) {
    QString text;
    {
        // The inner block ends the export before the file is written.
        TExportScope scope(source);
        const QList<TExportColumn> columns = VisibleColumns(source);
        QStringList fields;
        for (const TExportColumn& column : columns)
            fields.append(CsvField(column.Title.trimmed()));
        text += fields.join(u';') + QStringLiteral("\r\n");
        const int total = source.RowCount();
        for (int r = 0; r < total; ++r) {
            fields.clear();
            for (const TExportColumn& column : columns) {
                const QVariant value = source.Value(r, column.Field);
                // Amounts are written as plain numbers so that the spreadsheet
                // reads them as numbers; booleans as the grid's check state.
                QString cell;
                // Other values, nulls included, go through DisplayText.
                if (column.Type == TColumnDataType::Currency && !value.isNull())
                    cell = DisplayText(value.toDouble());
                else if (column.Type == TColumnDataType::Boolean && !value.isNull())
                    cell = value.toBool() ? QStringLiteral("VRAI") : QStringLiteral("FAUX");
                else
                    cell = DisplayText(value);
                fields.append(CsvField(cell));
            }
            text += fields.join(u';') + QStringLiteral("\r\n");
            Report(progress, r + 1, total);
        }
    }
    // The file is written only after every row is gathered, so a cancellation throws before
    // anything reaches the disk.
    WriteFile(fileName, QByteArray("\xEF\xBB\xBF") + text.toUtf8());
    return fileName;
}

QString AskExcelFileName(const QString& suggested) {
    const std::optional<QString> file = Dialogs().SaveFileName(
        Language().SectionText(QStringLiteral("TDBGridEx"), QStringLiteral("sExcelExport")),
        QStringLiteral("*.xls"), suggested);
    // A cancelled dialog and an empty name both give an empty result.
    if (!file || file->isEmpty())
        return QString();
    return XlsFileName(*file);
}
