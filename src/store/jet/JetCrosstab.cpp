// Crosstab queries turned into a SELECT with one column per pivot value.

#include "JetCrosstab.h"
#include "JetTokenizer.h"
#include "JetValues.h"

#include <QVarLengthArray>
#include <sqlite3.h>

namespace jetsql {

namespace {

// One column of the crosstab: the condition that picks its rows (a Jet
// expression over the pivot) and its name.
struct TPivotColumn {
    // The Jet test that picks the rows of this column, always on the pivot in parentheses; it
    // feeds both the aggregates of the cell and the count that decides whether the cell is Null.
    QString Condition;
    // The column heading, the value written as Jet shows it.
    QString Name;
};

// Finds its way through one tokenized text. It holds references to the text and its tokens, so it
// is valid only until that text changes; ExpandCrosstabs builds a fresh one on each pass.
class TCrosstab {
public:
    TCrosstab(const QString& src, const QList<TToken>& tokens) : m_src(src), m_tok(tokens) {}

    bool IsWord(qsizetype i, QLatin1String word) const {
        return i < m_tok.size() && m_tok[i].Kind == TTokenKind::Word &&
               Text(i).compare(word, Qt::CaseInsensitive) == 0;
    }
    bool IsSymbol(qsizetype i, char16_t c) const {
        return i < m_tok.size() && m_tok[i].Symbol == c;
    }
    QStringView Text(qsizetype i) const {
        return QStringView(m_src).mid(m_tok[i].Start, m_tok[i].End - m_tok[i].Start);
    }
    // Tokens [from, to) as written, without the blanks before the first.
    QString Source(qsizetype from, qsizetype to) const {
        if (from >= to)
            return {};
        return m_src.mid(m_tok[from].Start, m_tok[to - 1].End - m_tok[from].Start);
    }
    // The token after i, a parenthesized group counting as one.
    qsizetype Skip(qsizetype i, qsizetype to) const {
        if (!IsSymbol(i, u'('))
            return i + 1;
        int depth = 0;
        for (qsizetype k = i; k < to; ++k) {
            if (IsSymbol(k, u'('))
                ++depth;
            else if (IsSymbol(k, u')') && --depth == 0)
                return k + 1;
        }
        return to;
    }
    // The first token at the top level of [from, to) that matches.
    template <typename F> qsizetype Find(qsizetype from, qsizetype to, F match) const {
        // Stepping by Skip means tokens inside parentheses, such as a subquery or a call's
        // arguments, are never matched.
        for (qsizetype k = from; k < to; k = Skip(k, to))
            if (match(k))
                return k;
        return to;
    }
    // The end of the statement or subquery that starts at i: the ")" that
    // closes its group, or the end of the text.
    qsizetype EndOf(qsizetype i) const {
        // The first ")" that takes depth below zero closes a group opened before i; for
        // "(TRANSFORM ... )" that is the outer ")".
        int depth = 0;
        for (qsizetype k = i; k < m_tok.size(); ++k) {
            if (IsSymbol(k, u'('))
                ++depth;
            else if (IsSymbol(k, u')') && --depth < 0)
                return k;
        }
        return m_tok.size();
    }

    // The aggregate expression [from, to) for the rows of one column: each
    // aggregate's argument only where the condition holds.
    QString CellAggregate(qsizetype from, qsizetype to, const QString& condition) const {
        // Matched without regard to case, and only as a call, a word directly followed by "(".
        static const char* const aggregates[] = {"Count", "Sum",   "Avg",    "Min", "Max", "First",
                                                 "Last",  "StDev", "StDevP", "Var", "VarP"};
        QString out;
        for (qsizetype k = from; k < to;) {
            if (k > from)
                out += QStringView(m_src).mid(m_tok[k].Lead, m_tok[k].Start - m_tok[k].Lead);
            bool aggregate = false;
            if (m_tok[k].Kind == TTokenKind::Word && IsSymbol(k + 1, u'('))
                for (const char* a : aggregates)
                    aggregate = aggregate || IsWord(k, QLatin1String(a));
            if (!aggregate) {
                out += Text(k);
                ++k;
                continue;
            }
            // Index of the call's ")": for Sum(Qty), k is Sum, k + 1 is "(", Qty is the argument
            // and close is ")".
            const qsizetype close = Skip(k + 1, to) - 1;
            QString argument = Source(k + 2, close);
            // * cannot go inside IIf; Count(*) becomes Count(IIf(condition, 1, Null)), which
            // counts the rows where the condition holds.
            if (argument.trimmed() == u"*")
                argument = QStringLiteral("1");
            // For the condition (Region) = 'N', Sum(Qty) becomes Sum(IIf((Region) = 'N', Qty,
            // Null)).
            out += Text(k).toString() + QStringLiteral("(IIf(") + condition + QStringLiteral(", ") +
                   argument + QStringLiteral(", Null))");
            k = close + 1;
        }
        return out;
    }

private:
    const QString& m_src;
    const QList<TToken>& m_tok;
};

// A value read from the data as a column: its condition and its name.
TPivotColumn ValueColumn(const QString& pivot, sqlite3_stmt* stmt) {
    // The parentheses keep a pivot such as a + b whole before = or Is Null.
    const QString p = u'(' + pivot + u')';
    switch (sqlite3_column_type(stmt, 0)) {
    case SQLITE_NULL:
        return {p + QStringLiteral(" Is Null"), QStringLiteral("<>")};
    case SQLITE_INTEGER: {
        const QString n = QString::number(sqlite3_column_int64(stmt, 0));
        return {p + QStringLiteral(" = ") + n, n};
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(stmt, 0);
        // Seventeen significant digits make the literal equal to the stored double; the heading
        // uses Jet's number text.
        return {p + QStringLiteral(" = ") + QString::number(v, 'g', 17), NumberText(v)};
    }
    default: {
        const QString text =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                              sqlite3_column_bytes(stmt, 0));
        TJetDate d;
        // An ISO date stored as text is headed as a general date but still compared as the stored
        // text.
        const QString name = ParseIsoDate(text, d) ? GeneralDateText(d) : text;
        return {p + QStringLiteral(" = ") + QuoteString(text), name};
    }
    }
}

// The distinct values of the pivot over the rows the crosstab reads, sorted.
// False when they could not be read.
bool ReadValues(const QString& jet, const TColumnClasses* columns, const TJetSource& source,
                const QString& pivot, QList<TPivotColumn>& out) {
    const TJetStatement statement = TranslateJetSql(jet, columns, source);
    const QByteArray sql = statement.Sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(source.Db, sql.constData(), int(sql.size()), &stmt, nullptr) !=
        SQLITE_OK) {
        // Finalizing the null statement left by a failed prepare does nothing.
        sqlite3_finalize(stmt);
        return false;
    }
    for (int k = 0; k < statement.Parameters.size(); ++k) {
        const QVariant v =
            source.Parameter ? source.Parameter(statement.Parameters[k]) : QVariant();
        // Booleans bind as Jet's -1 / 0, as TStatement::Bind does.
        switch (v.typeId()) {
        case QMetaType::Bool:
            sqlite3_bind_int(stmt, k + 1, v.toBool() ? -1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            sqlite3_bind_int64(stmt, k + 1, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            sqlite3_bind_double(stmt, k + 1, v.toDouble());
            break;
        default:
            if (v.isNull() || !v.isValid()) {
                sqlite3_bind_null(stmt, k + 1);
            } else {
                const QByteArray text = v.toString().toUtf8();
                sqlite3_bind_text(stmt, k + 1, text.constData(), int(text.size()),
                                  SQLITE_TRANSIENT);
            }
        }
    }
    int rc;
    // A blob value gets no column.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        if (sqlite3_column_type(stmt, 0) != SQLITE_BLOB)
            out.append(ValueColumn(pivot, stmt));
    sqlite3_finalize(stmt);
    // Only a run to its end counts; an error during stepping gives false even after some values
    // were added.
    return rc == SQLITE_DONE;
}

// The column of one item of an IN list, written as a Jet literal.
TPivotColumn ListColumn(const QString& pivot, const QList<TToken>& tokens, const QString& src,
                        qsizetype from, qsizetype to) {
    const QString item = src.mid(tokens[from].Start, tokens[to - 1].End - tokens[from].Start);
    QString name = item;
    if (to == from + 1 && tokens[from].Kind == TTokenKind::String) {
        name = StringValue(item);
    } else if (to == from + 1 && tokens[from].Kind == TTokenKind::Date) {
        TJetDate d;
        // The date's delimiters are dropped before it is parsed, e.g. #1/2/2020# is read from
        // 1/2/2020.
        if (ParseDateText(QStringView(item).mid(1, item.size() - 2).trimmed(), true, d))
            name = GeneralDateText(d);
    } else if (to == from + 1 && tokens[from].Kind == TTokenKind::Number) {
        // The heading shows a decimal comma: 1.5 is headed 1,5.
        name.replace(u'.', u',');
    }
    return {u'(' + pivot + QStringLiteral(") = ") + item, name};
}

} // namespace

QString ExpandCrosstabs(const QString& jet, const TColumnClasses* columns, const TJetSource& source,
                        bool& readsData) {
    QString text = jet;
    // Each pass expands the first crosstab left; one that stays as written ends the work.
    for (qsizetype after = 0;;) {
        const QList<TToken> tokens = Tokenize(text);
        TCrosstab x(text, tokens);
        qsizetype at = -1;
        // TRANSFORM counts only where a statement or subquery begins: at the start, after "(" or
        // after ";".
        for (qsizetype k = after; k < tokens.size() && at < 0; ++k)
            if (x.IsWord(k, QLatin1String("TRANSFORM")) &&
                (k == 0 || x.IsSymbol(k - 1, u'(') || x.IsSymbol(k - 1, u';')))
                at = k;
        if (at < 0)
            return text;
        // Moving past this TRANSFORM lets a crosstab that cannot be expanded stay as written while
        // later ones are still found.
        after = at + 1;
        qsizetype end = x.EndOf(at);
        // Trailing semicolons stay outside the rewritten part.
        while (end > at && x.IsSymbol(end - 1, u';'))
            --end;
        const qsizetype select =
            x.Find(at + 1, end, [&](qsizetype k) { return tokens[k].Keyword == TKeyword::Select; });
        const qsizetype pivotAt =
            x.Find(select, end, [&](qsizetype k) { return x.IsWord(k, QLatin1String("PIVOT")); });
        const qsizetype from = x.Find(
            select, pivotAt, [&](qsizetype k) { return tokens[k].Keyword == TKeyword::From; });
        // Left as written when nothing stands between TRANSFORM and SELECT, when there is no
        // top-level FROM before PIVOT, or when nothing follows PIVOT.
        if (select == at + 1 || select >= end || pivotAt >= end || from >= pivotAt ||
            pivotAt + 1 >= end)
            continue;
        // FROM ... WHERE ..., then GROUP BY, HAVING, ORDER BY.
        const qsizetype tail = x.Find(from, pivotAt, [&](qsizetype k) {
            // Source(from, tail) therefore holds only FROM and WHERE, the rows whose pivot values
            // are read.
            const TKeyword w = tokens[k].Keyword;
            return w == TKeyword::Group || w == TKeyword::Having || w == TKeyword::Order;
        });
        // With no "IN (", in equals end and the pivot runs to the end of the statement.
        qsizetype in = x.Find(pivotAt + 1, end, [&](qsizetype k) {
            return tokens[k].Keyword == TKeyword::In && x.IsSymbol(k + 1, u'(');
        });
        const QString pivot = x.Source(pivotAt + 1, in);
        if (pivot.isEmpty())
            continue;
        QList<TPivotColumn> values;
        if (in < end) {
            const qsizetype open = in + 1, close = x.Skip(open, end) - 1;
            for (qsizetype k = open + 1, start = open + 1; k <= close;
                 k = k < close ? x.Skip(k, close) : k + 1) {
                // Each top-level comma, and the closing ")", ends an item; commas inside an item's
                // own parentheses are skipped by Skip.
                if (k < close && !x.IsSymbol(k, u','))
                    continue;
                // An empty item, as in (1,,2), gives no column.
                if (k > start)
                    values.append(ListColumn(pivot, tokens, text, start, k));
                start = k + 1;
            }
        } else {
            // Without a database the values cannot be read and the crosstab stays as written.
            if (!source.Db)
                continue;
            // Tells the caller that the result depends on the data read now.
            readsData = true;
            // For PIVOT Region over FROM Sales WHERE Qty > 0: SELECT DISTINCT Region FROM Sales
            // WHERE Qty > 0 ORDER BY 1.
            const QString distinct = QStringLiteral("SELECT DISTINCT ") + pivot + u' ' +
                                     x.Source(from, tail) + QStringLiteral(" ORDER BY 1");
            if (!ReadValues(distinct, columns, source, pivot, values)) {
                // The query of the values runs in its place and fails the same way.
                text = text.left(tokens[at].Start) + distinct + text.mid(tokens[end - 1].End);
                // The text has changed, so the search starts again from the first token.
                after = 0;
                continue;
            }
        }
        // The SELECT list of the crosstab gives the row headings.
        QString sql = QStringLiteral("SELECT ") + x.Source(select + 1, from);
        // Count(IIf(condition, 1, Null)) = 0 means the group has no row for this value; the cell
        // is then Null instead of an aggregate of nothing, such as a count of 0.
        for (const TPivotColumn& v : values)
            sql += QStringLiteral(", IIf(Count(IIf(") + v.Condition +
                   QStringLiteral(", 1, Null)) = 0, Null, ") +
                   x.CellAggregate(at + 1, select, v.Condition) + QStringLiteral(") AS ") +
                   QuoteString(v.Name);
        // Everything from FROM up to PIVOT: WHERE, GROUP BY, HAVING and ORDER BY keep their
        // places.
        sql += u' ' + x.Source(from, pivotAt);
        text = text.left(tokens[at].Start) + sql + text.mid(tokens[end - 1].End);
        // Token positions no longer match the text, so the next pass tokenizes again and searches
        // from the start.
        after = 0;
    }
}

} // namespace jetsql
