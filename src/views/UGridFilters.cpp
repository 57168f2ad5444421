/*
 * Turns the grid's column filters into SQL. FilterKindOf maps a column type to a filter kind, and
 * the kind fixes how many condition entries a column menu offers. FilterFragment turns the chosen
 * entry and its typed or computed value into a condition, and CheckedValuesCondition turns ticked
 * values into an OR list. InsertFilterCondition splices the combined condition into a statement's
 * top-level WHERE, using a scanner that skips quotes, brackets and parentheses. Values that cannot
 * be read are refused by throwing ERuntimeError with a message from the grid's language section.
 */
#include "UGridFilters.h"

#include "UControlField.h"
#include "UExceptions.h"
#include "ULang.h"
#include "UMessages.h"

#include <QDateTime>
#include <QRegularExpression>
#include <optional>

namespace {

const QString kSection = QStringLiteral("TDBGridEx");

// The text comes from the TDBGridEx section of the current language, with fallback passed along
// with the key.
QString GridText(const char* key, const QString& fallback) {
    return Language().SectionText(kSection, QLatin1String(key), fallback);
}

// A typed number as SQL: digits with a point; nothing when it is no number.
std::optional<QString> NumberLiteral(const QString& typed) {
    // Blanks, non-breaking and narrow no-break spaces are removed as thousands separators, and a
    // comma becomes the point. "1 234,5" gives "1234.5", "+3" gives "3", ".5" stays ".5", and
    // "12a" gives nothing.
    QString t = typed.trimmed();
    t.remove(QChar(0x00A0));
    t.remove(QChar(0x202F));
    t.remove(u' ');
    t.replace(u',', u'.');
    static const QRegularExpression number(
        QStringLiteral("^[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?$"));
    if (!number.match(t).hasMatch())
        return std::nullopt;
    if (t.startsWith(u'+'))
        t.remove(0, 1);
    return t;
}

// HasTime tells the condition builders whether to compare an exact moment or a whole day.
struct TDateValue {
    QDateTime At;
    bool HasTime = false;
};

// A typed date, day first (dd/mm/yyyy, with or without a time), or an ISO
// date as the engine stores it. A doubled colon reads as one.
std::optional<TDateValue> DateValue(const QString& typed) {
    // simplified also collapses inner runs of blanks to one, so a date and time separated by two
    // blanks still match the one-blank formats.
    QString t = typed.trimmed().simplified();
    while (t.contains(QStringLiteral("::")))
        t.replace(QStringLiteral("::"), QStringLiteral(":"));
    static const char* const dates[] = {"d/M/yyyy", "d/M/yy", "yyyy-MM-dd"};
    static const char* const times[] = {"", " H:mm", " H:mm:ss", "THH:mm:ss", "THH:mm"};
    // Each date format is tried with each time part in turn, and the first that parses wins.
    // HasTime is true only when a non-empty time part was used.
    for (const char* date : dates)
        for (const char* time : times) {
            const QString format = QLatin1String(date) + QLatin1String(time);
            QDateTime at = QDateTime::fromString(t, format);
            if (!at.isValid())
                continue;
            // With a two-digit year the parse lands in the 1900s. Years below 1950 move a century
            // on, so 24 reads as 2024 and 75 stays 1975.
            if (format.contains(QStringLiteral("yy")) && !format.contains(QStringLiteral("yyyy")))
                at = at.addYears(at.date().year() < 1950 ? 100 : 0);
            return TDateValue{at, *time != '\0'};
        }
    return std::nullopt;
}

// Literals go between # signs: a bare day as yyyy-MM-dd, and a moment with its time down to
// seconds.
QString DateLiteral(const QDate& date) {
    return u'#' + date.toString(QStringLiteral("yyyy-MM-dd")) + u'#';
}

QString DateTimeLiteral(const QDateTime& at) {
    return u'#' + at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u'#';
}

// This never returns. The message is the language text for key, with the typed value put in its
// placeholder.
[[noreturn]] void RefuseValue(const char* key, const QString& fallback, const QString& value) {
    throw ERuntimeError(FormatText(GridText(key, fallback), {value}));
}

// Scans SQL at the top level: outside parentheses, quotes and brackets.
// Calls `visit` with the position of each word start; stops when it
// returns true.
template <class F> void ScanTopLevel(const QString& sql, F visit) {
    // depth counts open parentheses, and words are reported only at depth 0, so a WHERE or ORDER
    // BY inside a subquery is not seen. A quote or bracket skips to its closing match, or to the
    // end when it is unclosed.
    int depth = 0;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype close = sql.indexOf(c, i + 1);
            i = close < 0 ? n : close;
        } else if (c == u'[') {
            const qsizetype close = sql.indexOf(u']', i + 1);
            i = close < 0 ? n : close;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (depth == 0 && c.isLetter() &&
                   (i == 0 ||
                    !(sql[i - 1].isLetterOrNumber() || sql[i - 1] == u'_' || sql[i - 1] == u'.'))) {
            // A word starts at a letter not preceded by a letter, digit, underscore or point, so
            // "T.Where" is not reported. After a visit, the rest of the word is skipped.
            if (visit(i))
                return;
            while (i + 1 < n && (sql[i + 1].isLetterOrNumber() || sql[i + 1] == u'_'))
                ++i;
        }
    }
}

// The match ignores case but must end the word: "where" matches WHERE, while "WHEREAS" does not.
bool WordAt(const QString& sql, qsizetype at, QLatin1String word) {
    if (sql.mid(at, word.size()).compare(word, Qt::CaseInsensitive) != 0)
        return false;
    const qsizetype end = at + word.size();
    return end >= sql.size() || !(sql[end].isLetterOrNumber() || sql[end] == u'_');
}

// Whether a clause keyword that ends a WHERE condition starts at `at`.
bool ClauseAt(const QString& sql, qsizetype at) {
    // GROUP and ORDER count only when BY follows after any blanks, so a bare word Order is not
    // taken for a clause.
    if (WordAt(sql, at, QLatin1String("HAVING")))
        return true;
    for (const QLatin1String word : {QLatin1String("GROUP"), QLatin1String("ORDER")}) {
        if (!WordAt(sql, at, word))
            continue;
        qsizetype next = at + word.size();
        while (next < sql.size() && sql[next].isSpace())
            ++next;
        if (WordAt(sql, next, QLatin1String("BY")))
            return true;
    }
    return false;
}

// The end of the statement without its trailing blanks and semicolons.
qsizetype StatementEnd(const QString& sql) {
    // For "SELECT * FROM T;  " the end falls before ";  ", so an added WHERE goes before the
    // semicolon and sql.mid(end) puts it back.
    qsizetype end = sql.size();
    while (end > 0 && (sql[end - 1].isSpace() || sql[end - 1] == u';'))
        --end;
    return end;
}

} // namespace

// Any type not listed gives Other, which has no condition entries.
TFilterKind FilterKindOf(TColumnDataType type) {
    switch (type) {
    case TColumnDataType::OneByteText:
    case TColumnDataType::WideText:
        return TFilterKind::Text;
    case TColumnDataType::Integer32:
    case TColumnDataType::Integer16:
    case TColumnDataType::Currency:
    case TColumnDataType::Float:
    case TColumnDataType::Decimal:
        return TFilterKind::Number;
    case TColumnDataType::DateTime:
        return TFilterKind::Date;
    case TColumnDataType::Boolean:
        return TFilterKind::Boolean;
    default:
        return TFilterKind::Other;
    }
}

// Entries are numbered from 0: text 0..6, number 0..5, and date 0..12, where 6 and 10 are
// separators.
int FilterConditionCount(TFilterKind kind) {
    switch (kind) {
    case TFilterKind::Text:
        return 7;
    case TFilterKind::Number:
        return 6;
    case TFilterKind::Date:
        return 13;
    default:
        return 0;
    }
}

// Text asks a value for entries 2..6 and numbers for 2..5. Dates ask only for 2..5, since 7..9, 11
// and 12 take theirs from FilterComputedValue, and 0 and 1 need none.
bool FilterAsksValue(TFilterKind kind, int index) {
    switch (kind) {
    case TFilterKind::Text:
    case TFilterKind::Number:
        return index > 1 && index < FilterConditionCount(kind);
    case TFilterKind::Date:
        return index >= 2 && index <= 5;
    default:
        return false;
    }
}

bool FilterIsSeparator(TFilterKind kind, int index) {
    return kind == TFilterKind::Date && (index == 6 || index == 10);
}

// Entry 7 gives the next day, 8 today, 9 the day before, and 11 and 12 today. The value is written
// dd/MM/yyyy, so DateValue reads it back as a day without a time.
QString FilterComputedValue(TFilterKind kind, int index, const QDate& today) {
    if (kind != TFilterKind::Date)
        return {};
    QDate day;
    switch (index) {
    case 7:
        day = today.addDays(1);
        break;
    case 8:
    case 11:
    case 12:
        day = today;
        break;
    case 9:
        day = today.addDays(-1);
        break;
    default:
        return {};
    }
    return day.toString(QStringLiteral("dd/MM/yyyy"));
}

// Single quotes are doubled: it's becomes 'it''s'.
QString QuotedSql(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

// Text entries are: 0 empty or null, 1 not empty, 2 equal, 3 different, 4 starts with, 5 contains
// and 6 ends with. Any index outside a kind's entries yields an empty string.
QString FilterFragment(TFilterKind kind, const QString& field, int index, const QString& value) {
    const QString f = u'[' + field + u']';
    switch (kind) {
    case TFilterKind::Text:
        switch (index) {
        case 0:
            return QStringLiteral("(%1 = '' or %1 is Null)").arg(f);
        case 1:
            return f + QStringLiteral(" <> ''");
        case 2:
            return f + QStringLiteral(" = ") + QuotedSql(value);
        case 3:
            return f + QStringLiteral(" <> ") + QuotedSql(value);
        case 4:
            return f + QStringLiteral(" like ") + QuotedSql(value + u'%');
        case 5:
            return f + QStringLiteral(" like ") + QuotedSql(u'%' + value + u'%');
        case 6:
            return f + QStringLiteral(" like ") + QuotedSql(u'%' + value);
        }
        break;
    case TFilterKind::Number: {
        if (index == 0)
            return f + QStringLiteral(" is Null");
        if (index == 1)
            return f + QStringLiteral(" is Not Null");
        static const char* const operators[] = {" = ", " <> ", " < ", " > "};
        // Entries 2..5 take =, <>, < and > through operators[index - 2]. A typed value that is no
        // number is refused.
        if (index < 2 || index > 5)
            break;
        const std::optional<QString> number = NumberLiteral(value);
        if (!number)
            RefuseValue("msgNotANumber", QStringLiteral("« %s » n'est pas un nombre"), value);
        return f + QLatin1String(operators[index - 2]) + *number;
    }
    case TFilterKind::Date: {
        if (index == 0)
            return f + QStringLiteral(" is Null");
        if (index == 1)
            return f + QStringLiteral(" is Not Null");
        if (index < 2 || index > 12 || FilterIsSeparator(kind, index))
            break;
        const std::optional<TDateValue> date = DateValue(value);
        if (!date)
            RefuseValue(
                "msgNotADate",
                QStringLiteral("« %s » n'est pas une date (jj/mm/aaaa, avec ou sans heure)"),
                value);
        // 2..5 as typed; 7..9 the whole day; 11 after today; 12 before today.
        const int op = index >= 7 && index <= 9 ? 2 : index == 11 ? 5 : index == 12 ? 4 : index;
        // With a time typed, the moment is compared exactly using the same four operators.
        if (date->HasTime) {
            static const char* const operators[] = {" = ", " <> ", " < ", " > "};
            return f + QLatin1String(operators[op - 2]) + DateTimeLiteral(date->At);
        }
        // A day holds every time of that day.
        const QString from = DateLiteral(date->At.date());
        const QString to = DateLiteral(date->At.date().addDays(1));
        // Entry 2 on a day gives a range from that day up to, but not including, the next day.
        // Entry 5 gives [f] >= the next day, so later times on the same day do not count as after
        // it.
        switch (op) {
        case 2:
            return QStringLiteral("(%1 >= %2 and %1 < %3)").arg(f, from, to);
        case 3:
            return QStringLiteral("(%1 < %2 or %1 >= %3)").arg(f, from, to);
        case 4:
            return f + QStringLiteral(" < ") + from;
        case 5:
            return f + QStringLiteral(" >= ") + to;
        }
        break;
    }
    default:
        break;
    }
    return {};
}

// Each value becomes one equality term, and the terms are joined by or inside one pair of
// parentheses; an empty list gives an empty string.
QString CheckedValuesCondition(TFilterKind kind, const QString& field, const QStringList& values) {
    QStringList terms;
    for (const QString& value : values) {
        QString literal;
        // "0" gives ([f]=0); any other value, even one that is no number, gives ([f]<>0).
        if (kind == TFilterKind::Boolean) {
            // Any non-zero value is true, whatever number stored it.
            const bool checked = NumberLiteral(value).value_or(QString()) != u"0";
            terms.append(QStringLiteral("([") + field +
                         (checked ? QStringLiteral("]<>0)") : QStringLiteral("]=0)")));
            continue;
        }
        if (kind == TFilterKind::Number) {
            // A value that is no number is compared as a text.
            literal = NumberLiteral(value).value_or(QuotedSql(value));
        } else if (kind == TFilterKind::Date) {
            // A value that cannot be read as a date is compared as quoted text.
            const std::optional<TDateValue> date = DateValue(value);
            literal = !date           ? QuotedSql(value)
                      : date->HasTime ? DateTimeLiteral(date->At)
                                      : DateLiteral(date->At.date());
        } else {
            literal = QuotedSql(value);
        }
        terms.append(QStringLiteral("([") + field + QStringLiteral("]=") + literal + u')');
    }
    return terms.isEmpty() ? QString() : u'(' + terms.join(QStringLiteral(" or ")) + u')';
}

// The scan finds the first top-level WHERE seen before any clause, and stops at the first GROUP
// BY, ORDER BY or HAVING. The condition goes before that clause, or before any trailing semicolons
// when there is none.
QString InsertFilterCondition(const QString& sql, const QString& condition) {
    qsizetype where = -1;
    qsizetype clause = -1;
    ScanTopLevel(sql, [&](qsizetype at) {
        if (where < 0 && clause < 0 && WordAt(sql, at, QLatin1String("WHERE"))) {
            where = at;
            return false;
        }
        if (ClauseAt(sql, at)) {
            clause = at;
            return true;
        }
        return false;
    });
    const qsizetype end = clause >= 0 ? clause : StatementEnd(sql);
    // With no WHERE, one is added, with a blank before it unless the text already ends in one.
    // "SELECT * FROM T ORDER BY A" becomes "SELECT * FROM T WHERE c ORDER BY A".
    if (where < 0) {
        const QString before = sql.left(end);
        const bool blank = !before.isEmpty() && before.back().isSpace();
        return before + (blank ? QStringLiteral("WHERE ") : QStringLiteral(" WHERE ")) + condition +
               (clause >= 0 ? QStringLiteral(" ") : QString()) + sql.mid(end);
    }
    // The keyword with the line break or blank that follows it.
    qsizetype start = where + 5;
    // start skips the five letters of WHERE and then one CRLF or one blank, so the filter goes
    // where the old condition began and the old spacing is kept.
    if (sql.mid(start, 2) == QStringLiteral("\r\n"))
        start += 2;
    else if (start < sql.size() && sql[start].isSpace())
        ++start;
    QString existing = sql.mid(start, end - start);
    bool hasOr = false;
    // Only an OR at the existing condition's own top level counts; one inside parentheses is
    // already grouped.
    ScanTopLevel(existing, [&](qsizetype at) {
        hasOr = WordAt(existing, at, QLatin1String("OR"));
        return hasOr;
    });
    // An OR of the existing condition must not take the filter's AND apart.
    if (hasOr) {
        qsizetype trail = existing.size();
        while (trail > 0 && existing[trail - 1].isSpace())
            --trail;
        // Trailing blanks stay outside the parentheses, which keeps the space before a following
        // clause.
        existing = u'(' + existing.left(trail) + u')' + existing.mid(trail);
    }
    // For example, "WHERE a=1 OR b=2" with the filter c becomes "WHERE (c) AND (a=1 OR b=2)".
    return sql.left(start) + u'(' + condition + QStringLiteral(") AND ") + existing + sql.mid(end);
}
