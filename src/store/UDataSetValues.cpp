// Value conversions for the data set: binding, parsing what a user types, formatting,
// reading stored values typed by their columns' kinds.
#include "UDataSetSupport.h"

#include "UDatabase.h"
#include "jet/JetValues.h"

#include <QRegularExpression>
#include <QSet>
#include <cmath>

using jetsql::FromDayCount;

// Null and invalid variants become SQL NULL; numbers bind as SQLite integers or reals, byte arrays
// as blobs, and every other type as UTF-8 text.
void BindValue(sqlite3_stmt* stmt, int index, const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        sqlite3_bind_int64(stmt, index, value.toBool() ? -1 : 0); // Jet's true
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        sqlite3_bind_int64(stmt, index, value.toLongLong());
        return;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Unsigned 64-bit values are read as unsigned and cast to qint64 for sqlite3_bind_int64.
        sqlite3_bind_int64(stmt, index, qint64(value.toULongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, index, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // An empty byte array binds as a zero-length blob so it stays distinct from NULL when read
        // back.
        if (bytes.isEmpty())
            sqlite3_bind_zeroblob(stmt, index, 0); // a blob of no bytes, not null
        else
            sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                SQLITE_TRANSIENT);
        return;
    }
    default:
        break;
    }
    // Texts, and dates as the data database stores them.
    const QByteArray text =
        (value.metaType().id() == QMetaType::QDateTime ? JetDateText(value.toDateTime())
                                                       : value.toString())
            .toUtf8();
    sqlite3_bind_text64(stmt, index, text.constData(), sqlite3_uint64(text.size()),
                        SQLITE_TRANSIENT, SQLITE_UTF8);
}

namespace datasetdetail {

// --- Names and native statements -----------------------------------------

// A name as SQLite reads it whatever it holds: double quotes, doubled inside.
QString QuoteName(const QString& name) {
    // Example: a"b becomes "a""b", which SQLite reads back as the name a"b.
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// Takes the engine's last error text and throws through FailForUser, which turns known engine
// texts into user messages.
[[noreturn]] void FailEngine(sqlite3* db) {
    TConnection::FailForUser(QString::fromUtf8(sqlite3_errmsg(db)));
}

// --- Text conversions ------------------------------------------------------

bool IsIntegerType(int id) {
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool IsFloatType(int id) {
    return id == QMetaType::Double || id == QMetaType::Float;
}

// An optional sign and ASCII digits.
std::optional<qint64> ParseInteger(const QString& text) {
    // The character check runs first because it fixes the accepted form; toLongLong then refuses
    // values out of the 64-bit range. "+12" gives 12, while "-", "1 000" and "12.0" give nothing.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= u'0' && c <= u'9')
            continue;
        // A sign alone is refused by the size check: "-" has no digits.
        if (i == 0 && (c == u'+' || c == u'-') && t.size() > 1)
            continue;
        return std::nullopt;
    }
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

// A decimal number with a comma or a point, digits optionally grouped by
// spaces ("1 234,50"), optionally followed by the euro sign.
std::optional<double> ParseDecimal(const QString& text) {
    return jetsql::ParseTypedNumber(text);
}

double RoundCurrency(double v) {
    return jetsql::RoundCurrency(v);
}

std::optional<bool> ParseBoolean(const QString& text) {
    return jetsql::ParseBooleanText(text);
}

namespace {

// Out-of-range parts such as 31 February or hour 25 give nothing instead of an invalid QDateTime.
std::optional<QDateTime> MakeDateTime(int year, int month, int day, int hour, int minute,
                                      int second, int msec) {
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

// An optional group that did not match reads as 0, so a date without a time is midnight.
int Group(const QRegularExpressionMatch& m, int n) {
    return m.captured(n).isEmpty() ? 0 : m.captured(n).toInt();
}

} // namespace

// The ISO forms the data database stores ("yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss",
// also with a T, without seconds or with milliseconds).
std::optional<QDateTime> ParseIsoDate(const QString& text) {
    // Groups 1 to 3 are year, month and day, 4 and 5 hour and minute, 6 seconds and 7 the fraction
    // of a second.
    static const QRegularExpression iso(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ "
                       "T](\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?)?$"));
    const QRegularExpressionMatch m = iso.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int msec = 0;
    if (!m.captured(7).isEmpty())
        msec = m.captured(7).leftJustified(3, u'0').toInt();
    return MakeDateTime(Group(m, 1), Group(m, 2), Group(m, 3), Group(m, 4), Group(m, 5),
                        Group(m, 6), msec);
}

// What a user types: day first (dd/mm/yyyy, d/m/yy, with "/", "." or "-"),
// optionally with a time, or an ISO form.
std::optional<QDateTime> ParseUserDate(const QString& text) {
    const QString t = text.trimmed();
    // ISO forms are tried first, so "2021-03-04" is 4 March whatever the day-first rule would make
    // of it.
    if (auto iso = ParseIsoDate(t))
        return iso;
    // The back-reference \2 makes both separators the same: "1/2/2021" and "1.2.2021" match,
    // "1/2.2021" does not.
    static const QRegularExpression dayFirst(QStringLiteral(
        "^(\\d{1,2})([/"
        ".-])(\\d{1,2})\\2(\\d{4}|\\d{2})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QRegularExpressionMatch m = dayFirst.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    int year = Group(m, 4);
    // Two-digit years go through jetsql::WindowYear; four-digit years are used as typed.
    if (m.captured(4).size() == 2)
        year = jetsql::WindowYear(year, 2);
    // Day comes from group 1 and month from group 3, so "03/04/2021" is 3 April.
    return MakeDateTime(year, Group(m, 3), Group(m, 1), Group(m, 5), Group(m, 6), Group(m, 7), 0);
}

QString FormatDate(const QDateTime& value) {
    // A value at exactly midnight shows without its time, so a time of 00:00:00 is not displayed.
    if (value.time() == QTime(0, 0))
        return value.date().toString(QStringLiteral("dd/MM/yyyy"));
    return value.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString FormatNumber(double value, bool currency) {
    QString text;
    if (currency) {
        // Worked example: 12.5 gives "12.5000", then "12.5" and finally "12,5"; 3 gives "3.0000",
        // then "3." and finally "3".
        text = QString::number(RoundCurrency(value), 'f', 4);
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
        // A small negative amount that rounds to zero would otherwise show as "-0".
        if (text == u"-0")
            text = QStringLiteral("0");
    } else {
        // Non-currency numbers keep up to 15 significant digits, with no trailing zeros.
        text = QString::number(value, 'g', 15);
    }
    // The decimal point becomes a comma; grouping of thousands is not added.
    return text.replace(u'.', u',');
}

// --- Reading stored values -------------------------------------------------

QString ColumnText(sqlite3_stmt* stmt, int col) {
    // The text is fetched before its byte count, the order SQLite asks for so the count measures
    // the UTF-8 form; the count also sets the length instead of a terminating zero.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, col));
}

QByteArray ColumnBytes(sqlite3_stmt* stmt, int col) {
    const void* data = sqlite3_column_blob(stmt, col);
    const int size = sqlite3_column_bytes(stmt, col);
    // SQLite gives no pointer for a zero-length blob, so both cases return an empty but non-null
    // array, distinct from a NULL column.
    if (!data || size == 0)
        return QByteArray(""); // empty, not null
    return QByteArray(static_cast<const char*>(data), size);
}

// A stored value typed by its column. A value the column's type cannot hold
// (SQLite stores what it is given) is kept as its text, so that it shows.
QVariant ReadColumn(TValueKind kind, sqlite3_stmt* stmt, int col) {
    // NULL is checked first, so every kind reads a stored NULL as an invalid QVariant.
    const int type = sqlite3_column_type(stmt, col);
    if (type == SQLITE_NULL)
        return {};
    switch (kind) {
    case TValueKind::Text:
        return ColumnText(stmt, col);
    case TValueKind::Integer:
        if (type == SQLITE_INTEGER)
            return qlonglong(sqlite3_column_int64(stmt, col));
        // A real in an integer column rounds to the nearest whole number, halves away from zero:
        // 2.5 gives 3 and -2.5 gives -3.
        if (type == SQLITE_FLOAT)
            return qlonglong(std::llround(sqlite3_column_double(stmt, col)));
        if (type == SQLITE_TEXT) {
            const QString text = ColumnText(stmt, col);
            if (auto n = ParseInteger(text))
                return qlonglong(*n);
            // Text that is not an integer is returned unchanged so the user can see and correct
            // it.
            return text;
        }
        return ColumnBytes(stmt, col);
    case TValueKind::Currency:
    case TValueKind::Float:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return sqlite3_column_double(stmt, col);
        if (type == SQLITE_TEXT) {
            const QString text = ColumnText(stmt, col);
            if (auto d = ParseDecimal(text))
                return *d;
            return text;
        }
        return ColumnBytes(stmt, col);
    case TValueKind::Boolean:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return sqlite3_column_double(stmt, col) != 0.0;
        if (type == SQLITE_TEXT) {
            const QString text = ColumnText(stmt, col);
            if (auto b = ParseBoolean(text))
                return *b;
            return text;
        }
        return ColumnBytes(stmt, col);
    case TValueKind::Date:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return FromDayCount(sqlite3_column_double(stmt, col));
        if (type == SQLITE_TEXT) {
            const QString text = ColumnText(stmt, col);
            // Text dates try the ISO forms first, then a number held as text, read as a day count;
            // anything else stays text.
            if (auto dt = ParseIsoDate(text.trimmed()))
                return *dt;
            bool numeric = false;
            const double days = text.trimmed().toDouble(&numeric);
            if (numeric && std::isfinite(days))
                return FromDayCount(days);
            return text;
        }
        return ColumnBytes(stmt, col);
    case TValueKind::Blob:
        return ColumnBytes(stmt, col);
    case TValueKind::Other:
        break;
    }
    // A column of kind Other is typed by what SQLite stored.
    switch (type) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, col);
    case SQLITE_TEXT:
        return ColumnText(stmt, col);
    default:
        return ColumnBytes(stmt, col);
    }
}

// The first item of an ORDER BY list, without ASC / DESC: what Seek compares.
QString FirstSortItem(const QString& sort) {
    // Finds the first comma outside quotes, brackets and parentheses: "[Last, First] DESC, ID"
    // gives "[Last, First]", and "Round(a, 2) ASC, b" gives "Round(a, 2)".
    int depth = 0;
    QChar quote;
    qsizetype end = sort.size();
    for (qsizetype i = 0; i < sort.size(); ++i) {
        const QChar c = sort[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"')
            quote = c;
        else if (c == u'[')
            quote = u']';
        else if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (c == u',' && depth == 0) {
            end = i;
            break;
        }
    }
    QString item = sort.left(end).trimmed();
    // The direction is removed only at the end and only after whitespace, so a name ending in
    // "desc" with no space before it is kept whole.
    static const QRegularExpression direction(QStringLiteral("\\s+(ASC|DESC)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    item.remove(direction);
    return item.trimmed();
}

QString Unbracket(const QString& name) {
    // Example: "[Name]" gives "Name"; "[" alone, shorter than two characters, is returned
    // unchanged.
    if (name.size() >= 2 && name.startsWith(u'[') && name.endsWith(u']'))
        return name.mid(1, name.size() - 2);
    return name;
}
} // namespace datasetdetail
