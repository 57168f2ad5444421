/*
 * Writes the visible columns of an export source to an .xlsx workbook with libxlsxwriter in
 * constant-memory mode, one row at a time. The first row holds the trimmed titles in bold. Each
 * value is written by its column's value kind as a boolean, number, amount, date or text, while
 * each column's width is estimated from the length of the shown text, capped at 60. The workbook
 * goes to a temporary file beside the target and is renamed over it once closed, so an error or a
 * cancellation from the progress callback leaves the target as it was. ExportToFile picks this
 * writer, the CSV one or the web-archive one by extension.
 */
#include "UDisplayText.h"
#include "UExceptions.h"
#include "UExport.h"
#include "ULang.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <xlsxwriter.h>

namespace {

// Progress is reported every 1000 rows and after the last one.
constexpr int kProgressStep = 1000;
// The largest width, in characters, that the estimate may give a column.
constexpr double kMaxWidth = 60;

QString Text(const char* key) {
    return Language().SectionText(QStringLiteral("TXLS"), QString::fromLatin1(key));
}

// Throws with libxlsxwriter's text for the error.
[[noreturn]] void Fail(const QString& file, lxw_error error) {
    throw EFileError(
        FormatText(Text("msgCannotWrite"), {file, QString::fromUtf8(lxw_strerror(error))}));
}

// The length of a number's text as lists show it (15 significant digits, a
// decimal comma), without making the text.
qsizetype ShownNumberLength(double v) {
    char buffer[40];
    // The general form with precision 15 gives the digits plus any separator, sign and exponent:
    // 1234.5 gives 6 characters and -0.1 gives 4. A decimal comma has the same length as the
    // point. The result is 0 if the text does not fit.
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 15);
    return written.ec == std::errc() ? written.ptr - buffer : 0;
}

// A day and a time of day.
struct TDayTime {
    QDate Day;
    QTime Time;
};

// A date or date and time read from the value: the engine gives dates as
// ISO texts as often as date values. Read as written, never converted
// between time zones.
std::optional<TDayTime> DateOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QDate)
        return TDayTime{value.toDate(), QTime(0, 0)};
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime at = value.toDateTime();
        return TDayTime{at.date(), at.time()};
    }
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        // The stored form, "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss", read
        // without the general parser.
        const auto digits = [&](qsizetype from, qsizetype count) {
            int n = 0;
            for (qsizetype i = from; i < from + count; ++i) {
                // isDigit also accepts digits of other scripts, so the > '9' test keeps only ASCII
                // ones. A bad digit yields -1, which makes the date or time invalid and hands the
                // text to the parsers below.
                if (!text[i].isDigit() || text[i].unicode() > '9')
                    return -1;
                n = n * 10 + (text[i].unicode() - '0');
            }
            return n;
        };
        // Length 10 is a date alone; length 19 is a date, a space and a time, with the separators
        // checked at fixed places.
        if ((text.size() == 10 ||
             (text.size() == 19 && text[10] == u' ' && text[13] == u':' && text[16] == u':')) &&
            text[4] == u'-' && text[7] == u'-') {
            const QDate day(digits(0, 4), digits(5, 2), digits(8, 2));
            const QTime time = text.size() == 10
                                   ? QTime(0, 0)
                                   : QTime(digits(11, 2), digits(14, 2), digits(17, 2));
            if (day.isValid() && time.isValid())
                return TDayTime{day, time};
        }
        // Other ISO forms, with 'T', a fraction of a second or a zone, go through the general
        // parser.
        const QDateTime at = QDateTime::fromString(text, Qt::ISODate);
        if (at.isValid())
            return TDayTime{at.date(), at.time()};
        // As a last resort, a text that begins with an ISO date counts as that day at midnight.
        const QDate day = QDate::fromString(text.left(10), Qt::ISODate);
        if (day.isValid())
            return TDayTime{day, QTime(0, 0)};
    }
    return std::nullopt;
}

// The digits of a number's whole part as lists show it (an amount rounded to
// the cent); 0 for a number too large to count them this way.
int WholeDigits(double magnitude, bool amount) {
    // Also true for NaN, which fails every comparison.
    if (!(magnitude < 1e15))
        return 0;
    // Amounts are rounded to the cent first, as they are shown: 9.999 gives 10.00 and counts 2
    // digits, not 1.
    qint64 whole = amount ? std::llround(magnitude * 100) / 100 : qint64(magnitude);
    int digits = 1;
    for (; whole >= 10; whole /= 10)
        ++digits;
    return digits;
}

// The workbook, closed (and freed) on every way out.
struct TWorkbook {
    lxw_workbook* Book = nullptr;
    // workbook_close writes and frees the workbook. Book is cleared after the explicit close
    // below, so the close never runs twice.
    ~TWorkbook() {
        if (Book)
            workbook_close(Book);
    }
};

} // namespace

QString ExportToXlsx(TExportSource& source, const QString& fileName,
                     const TExportProgress& progress) {
    const QFileInfo target(fileName);
    // Written beside the target under another name, then renamed over it.
    QTemporaryFile temp(target.absoluteDir().filePath(
        QStringLiteral(".%1.XXXXXX.xlsx").arg(target.completeBaseName())));
    if (!temp.open())
        throw EFileError(FormatText(Text("msgCannotWrite"), {fileName, temp.errorString()}));
    // Closed at once because libxlsxwriter opens the file itself by name; the QTemporaryFile
    // object still removes the file if anything throws.
    temp.close();
    const QByteArray tempName = QFile::encodeName(temp.fileName());

    TWorkbook book;
    lxw_workbook_options options = {};
    // In constant-memory mode a row is flushed once a later row is started, so cells must be
    // written row by row, as the loops below do.
    options.constant_memory = LXW_TRUE;
    book.Book = workbook_new_opt(tempName.constData(), &options);
    // The constructor gives no error code when it fails, so the failure is reported as an
    // allocation failure.
    if (!book.Book)
        Fail(fileName, LXW_ERROR_MEMORY_MALLOC_FAILED);
    lxw_worksheet* sheet = workbook_add_worksheet(book.Book, nullptr);
    lxw_format* bold = workbook_add_format(book.Book);
    format_set_bold(bold);
    lxw_format* currency = workbook_add_format(book.Book);
    format_set_num_format(currency, "#,##0.00\\ \"\xE2\x82\xAC\"");
    lxw_format* date = workbook_add_format(book.Book);
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format* dateTime = workbook_add_format(book.Book);
    format_set_num_format(dateTime, "dd/mm/yyyy hh:mm");

    // Only visible columns are written. c counts the written columns, while Field indexes the
    // source.
    QList<TExportColumn> columns;
    for (const TExportColumn& column : source.Columns)
        if (column.Visible)
            columns.append(column);
    QList<double> widths;
    // Per column, the most digits measured in the whole part of positive and
    // of negative numbers.
    QList<std::array<int, 2>> widest(columns.size(), {0, 0});
    {
        // BeginExport and EndExport stay paired even when a write fails or the user cancels.
        struct TScope {
            TExportSource& S;
            explicit TScope(TExportSource& s) : S(s) { S.BeginExport(); }
            ~TScope() { S.EndExport(); }
        } scope(source);

        for (int c = 0; c < columns.size(); ++c) {
            const QString title = columns[c].Title.trimmed();
            // A column is at least as wide as its title plus 2.
            widths.append(title.size() + 2);
            const lxw_error e =
                worksheet_write_string(sheet, 0, lxw_col_t(c), title.toUtf8().constData(), bold);
            if (e != LXW_NO_ERROR)
                Fail(fileName, e);
        }
        const int total = source.RowCount();
        for (int r = 0; r < total; ++r) {
            // Data rows start below the title row.
            const auto row = lxw_row_t(r + 1);
            for (int c = 0; c < columns.size(); ++c) {
                const TExportColumn& column = columns[c];
                const QVariant value = source.Value(r, column.Field);
                const auto col = lxw_col_t(c);
                lxw_error e = LXW_NO_ERROR;
                qsizetype shown = 0;
                const TValueKind kind = ValueKindOf(column.Type);
                bool ok = false;
                // Only numeric kinds whose value is not a string become numbers; string values
                // fall through to the date or text branches.
                const double number = (kind == TValueKind::Integer || kind == TValueKind::Float ||
                                       kind == TValueKind::Currency) &&
                                              value.typeId() != QMetaType::QString
                                          ? value.toDouble(&ok)
                                          : 0;
                // Null values leave the cell blank and do not widen the column.
                if (value.isNull()) {
                    continue;
                } else if (kind == TValueKind::Boolean) {
                    e = worksheet_write_boolean(sheet, row, col, value.toBool(), nullptr);
                    // Five characters, the length of FALSE.
                    shown = 5;
                } else if (ok) {
                    const bool amount = kind == TValueKind::Currency;
                    e = worksheet_write_number(sheet, row, col, number,
                                               amount ? currency : nullptr);
                    // The text of an amount (always two decimals) or of a
                    // whole number grows only with the digits of its whole
                    // part: it is made only for more digits than before, of
                    // the same sign. Other numbers are measured without
                    // making their text.
                    if (!amount && value.typeId() == QMetaType::Double) {
                        shown = ShownNumberLength(number);
                    } else {
                        int& most = widest[c][number < 0 ? 1 : 0];
                        const int digits = WholeDigits(std::abs(number), amount);
                        // With integers 7, 42 and 13 in a column, 7 (1 digit) and 42 (2 digits)
                        // are measured, but 13 is not, since 2 is not more than 2: shown stays 0
                        // and the width is kept. Numbers too large to count (digits 0) are always
                        // measured.
                        if (digits == 0 || digits > most) {
                            most = std::max(most, digits);
                            shown = DisplayText(value, amount ? TDisplayKind::Currency
                                                              : TDisplayKind::Auto)
                                        .size();
                        }
                    }
                } else if (const auto dt =
                               kind == TValueKind::Date ? DateOf(value) : std::nullopt) {
                    lxw_datetime when = {
                        dt->Day.year(),    dt->Day.month(),
                        dt->Day.day(),     dt->Time.hour(),
                        dt->Time.minute(), dt->Time.second() + dt->Time.msec() / 1000.0};
                    // A value at midnight is taken as a date alone and gets the date format.
                    const bool withTime = dt->Time != QTime(0, 0);
                    e = worksheet_write_datetime(sheet, row, col, &when,
                                                 withTime ? dateTime : date);
                    // The lengths of the two formats' texts: 10 for dd/mm/yyyy, 16 with hh:mm.
                    shown = withTime ? 16 : 10;
                } else {
                    // Everything else is written as the source's display text, and empty text
                    // leaves the cell blank.
                    const QString text = source.Text(r, column.Field, column.Type);
                    if (text.isEmpty())
                        continue;
                    e = worksheet_write_string(sheet, row, col, text.toUtf8().constData(), nullptr);
                    shown = text.size();
                }
                if (e != LXW_NO_ERROR)
                    Fail(fileName, e);
                // A value can only widen its column, up to kMaxWidth: a 100-character text gives
                // 60 and a 5-character one gives 7.
                widths[c] = std::max(widths[c], std::min(kMaxWidth, double(shown) + 2));
            }
            // With 2500 rows, progress is reported at 1000, 2000 and 2500. A false answer throws
            // EAbort, which runs EndExport and removes the temporary file.
            if (progress && ((r + 1) % kProgressStep == 0 || r + 1 == total) &&
                !progress(r + 1, total))
                throw EAbort();
        }
    }
    // The widths measured over all rows are applied at the end.
    for (int c = 0; c < columns.size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
    // The title row stays in view while scrolling.
    worksheet_freeze_panes(sheet, 1, 0);

    // Closing writes the file. Book is cleared before any error is thrown, so the destructor does
    // not close it again.
    const lxw_error closed = workbook_close(book.Book);
    book.Book = nullptr;
    if (closed != LXW_NO_ERROR)
        Fail(fileName, closed);
    // The file gets the rights of the one it replaces, or those of a new file.
    QFile::setPermissions(temp.fileName(), target.exists()
                                               ? QFile::permissions(fileName)
                                               : QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ReadGroup | QFile::ReadOther);
    // rename replaces an existing target. If it fails, QTemporaryFile still removes the temporary
    // file.
    if (std::rename(tempName.constData(), QFile::encodeName(fileName).constData()) != 0)
        throw EFileError(FormatText(Text("msgCannotWrite"),
                                    {fileName, QString::fromLocal8Bit(std::strerror(errno))}));
    // The file now lives under the target name, so auto-removal is switched off.
    temp.setAutoRemove(false);
    return fileName;
}

QString ExportToFile(TExportSource& source, const QString& fileName,
                     const TExportProgress& progress) {
    // The extension is compared case-insensitively: "Report.XLSX" goes to the xlsx writer, and any
    // other extension, or none, goes to the web archive.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"xlsx")
        return ExportToXlsx(source, fileName, progress);
    if (suffix == u"csv")
        return ExportToCsv(source, fileName, progress);
    return ExportToExcel(source, fileName, progress);
}
