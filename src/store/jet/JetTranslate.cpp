// Translation of a Jet statement into SQLite's SQL: the statements and clauses
// of the translator, the kinds of function results, and the public entry
// points declared in UJetSql.h.

#include "JetCrosstab.h"
#include "JetTranslator.h"
#include "UJetSql.h"

#include <QDateTime>
#include <QTime>
#include <QVarLengthArray>
#include <algorithm>
#include <string_view>

using namespace jetsql;

namespace jetsql {

// The kind of value a function gives, by its name.
TKind FunctionKind(QStringView name) {
    struct TEntry {
        std::string_view Name;
        TKind Kind;
    };
    // Sorted by name, for a binary search.
    static constexpr TEntry kinds[] = {
        {"ABS", TKind::Number},
        {"ASC", TKind::Number},
        {"ASCW", TKind::Number},
        {"ATN", TKind::Number},
        {"AVG", TKind::Number},
        {"CBOOL", TKind::Number},
        {"CBYTE", TKind::Number},
        {"CCUR", TKind::Number},
        {"CDATE", TKind::Date},
        {"CDBL", TKind::Number},
        {"CHR", TKind::Text},
        {"CHRW", TKind::Text},
        {"CINT", TKind::Number},
        {"CLNG", TKind::Number},
        {"COS", TKind::Number},
        {"COUNT", TKind::Number},
        {"CSNG", TKind::Number},
        {"CSTR", TKind::Text},
        {"CVDATE", TKind::Date},
        {"DATEADD", TKind::Date},
        {"DATEDIFF", TKind::Number},
        {"DATEPART", TKind::Number},
        {"DATESERIAL", TKind::Date},
        {"DATEVALUE", TKind::Date},
        {"DAY", TKind::Number},
        {"EXP", TKind::Number},
        {"FIX", TKind::Number},
        {"FORMAT", TKind::Text},
        {"FORMATCURRENCY", TKind::Text},
        {"FORMATDATETIME", TKind::Text},
        {"FORMATNUMBER", TKind::Text},
        {"FORMATPERCENT", TKind::Text},
        {"HEX", TKind::Text},
        {"HOUR", TKind::Number},
        {"INSTR", TKind::Number},
        {"INSTRREV", TKind::Number},
        {"INT", TKind::Number},
        {"ISDATE", TKind::Number},
        {"ISNUMERIC", TKind::Number},
        {"JETCONCAT", TKind::Text},
        {"JETDATE", TKind::Date},
        {"JETISNULL", TKind::Number},
        {"JETLEFT", TKind::Text},
        {"JETRIGHT", TKind::Text},
        {"JETTIME", TKind::Date},
        {"LCASE", TKind::Text},
        {"LEN", TKind::Number},
        {"LOG", TKind::Number},
        {"LTRIM", TKind::Text},
        {"MID", TKind::Text},
        {"MINUTE", TKind::Number},
        {"MONTH", TKind::Number},
        {"MONTHNAME", TKind::Text},
        {"NOW", TKind::Date},
        {"OCT", TKind::Text},
        {"PARTITION", TKind::Text},
        {"REPLACE", TKind::Text},
        {"RND", TKind::Number},
        {"ROUND", TKind::Number},
        {"RTRIM", TKind::Text},
        {"SECOND", TKind::Number},
        {"SGN", TKind::Number},
        {"SIN", TKind::Number},
        {"SPACE", TKind::Text},
        {"SQR", TKind::Number},
        {"STDEV", TKind::Number},
        {"STDEVP", TKind::Number},
        {"STR", TKind::Text},
        {"STRCOMP", TKind::Number},
        {"STRCONV", TKind::Text},
        {"STRING", TKind::Text},
        {"STRREVERSE", TKind::Text},
        {"SUM", TKind::Number},
        {"TAN", TKind::Number},
        {"TIMESERIAL", TKind::Date},
        {"TIMEVALUE", TKind::Date},
        {"TRIM", TKind::Text},
        {"UCASE", TKind::Text},
        {"VAL", TKind::Number},
        {"VAR", TKind::Number},
        {"VARP", TKind::Number},
        {"WEEKDAY", TKind::Number},
        {"WEEKDAYNAME", TKind::Text},
        {"YEAR", TKind::Number},
    };
    char upper[16];
    if (name.size() >= qsizetype(sizeof upper))
        return TKind::Unknown;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c >= 0x80)
            return TKind::Unknown;
        upper[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    const std::string_view key(upper, static_cast<size_t>(name.size()));
    const auto* it =
        std::lower_bound(std::begin(kinds), std::end(kinds), key,
                         [](const TEntry& e, std::string_view v) { return e.Name < v; });
    return it != std::end(kinds) && it->Name == key ? it->Kind : TKind::Unknown;
}

// --- statements -------------------------------------------------------

// A statement or a subquery: what precedes its first SELECT (INSERT INTO
// t (...)), then the SELECT members of a UNION and the ORDER BY of the union.
TPiece TTranslator::Sequence(qsizetype from, qsizetype to) {
    if (from >= to)
        return {};
    if (Keyword(from) == TKeyword::Delete)
        return Delete(from, to);
    qsizetype select = from;
    while (select < to && Keyword(select) != TKeyword::Select)
        select = Skip(select);
    if (select >= to)
        return Range(from, to, TClause::Other);
    TPiece out = Range(from, select, TClause::Other);

    QVarLengthArray<std::pair<qsizetype, qsizetype>, 4> members;
    QVarLengthArray<std::pair<qsizetype, qsizetype>, 4> unions; // UNION [ALL] between members
    qsizetype start = select;
    for (qsizetype i = select; i < to; i = Skip(i)) {
        if (Keyword(i) == TKeyword::Union) {
            members.append({start, i});
            qsizetype next = i + 1;
            if (Keyword(next) == TKeyword::All)
                ++next;
            unions.append({i, next});
            start = next;
            i = next - 1;
        }
    }
    qsizetype end = to;
    if (!members.isEmpty()) {
        // The ORDER BY after the last member sorts the whole union.
        for (qsizetype i = start; i < to; i = Skip(i))
            if (Keyword(i) == TKeyword::Order && Keyword(i + 1) == TKeyword::By) {
                end = i;
                break;
            }
    }
    members.append({start, end});
    const bool compound = members.size() > 1;
    // A UNION without ALL gives distinct rows, letter case ignored.
    bool unionDistinct = false;
    for (const auto& [u, next] : unions)
        unionDistinct = unionDistinct || Keyword(u + 1) != TKeyword::All;
    for (qsizetype m = 0; m < members.size(); ++m) {
        if (m > 0)
            AddTokens(out, unions[m - 1].first, unions[m - 1].second);
        const auto [a, b] = members[m];
        Add(out, Keyword(a) == TKeyword::Select ? Select(a, b, compound, unionDistinct)
                                                : Range(a, b, TClause::Other));
    }
    if (end < to)
        Add(out, Range(end, to, TClause::Other));
    return out;
}

// One SELECT: DISTINCTROW, TOP n [PERCENT] as a LIMIT after its ORDER BY.
TPiece TTranslator::Select(qsizetype from, qsizetype to, bool compound, bool unionDistinct) {
    TPiece out;
    AddTokens(out, from, from + 1);
    qsizetype i = from + 1;
    QString distinct;
    if (Keyword(i) == TKeyword::DistinctRow) {
        distinct = LeadOf(i).toString() + QStringLiteral("DISTINCT");
        AddText(out, distinct);
        ++i;
    } else if (Keyword(i) == TKeyword::Distinct || Keyword(i) == TKeyword::All) {
        distinct = LeadOf(i).toString() + Text(i).toString();
        AddTokens(out, i, i + 1);
        ++i;
    }
    QString top;
    bool percent = false;
    if (Keyword(i) == TKeyword::Top && i + 1 < to && m_tok[i + 1].Kind == TTokenKind::Number) {
        top = Text(i + 1).toString();
        i += 2;
        if (Keyword(i) == TKeyword::Percent) {
            percent = true;
            ++i;
        }
    }
    qsizetype order = to;
    for (qsizetype k = i; k < to; k = Skip(k))
        if (Keyword(k) == TKeyword::Order && Keyword(k + 1) == TKeyword::By) {
            order = k;
            break;
        }
    const qsizetype firstParam = m_params.size();
    const bool outerDistinct = m_distinct;
    m_distinct = unionDistinct || (!distinct.isEmpty() && Keyword(from + 1) != TKeyword::All);
    const TPiece body = Range(i, order, TClause::SelectList);
    m_distinct = outerDistinct;
    const QStringList bodyParams = m_params.mid(firstParam);
    Add(out, body);
    Add(out, Range(order, to, TClause::Other));
    if (!top.isEmpty()) {
        // With an ORDER BY, the rows that tie with the last one come too.
        const QString ties =
            order < to
                ? TiesCount(i, order, to, !distinct.isEmpty() && Keyword(from + 1) != TKeyword::All)
                : QString();
        QString limit = top;
        if (percent) {
            // The number of rows is a share of the rows the SELECT gives.
            limit = QStringLiteral("(SELECT CAST(n_ AS INTEGER) + (n_ > CAST(n_ "
                                   "AS INTEGER)) FROM (SELECT COUNT(*) * ") +
                    top + QStringLiteral(" / 100.0 AS n_ FROM (SELECT") + distinct + TextOf(body) +
                    QStringLiteral(")))");
            m_params += bodyParams;
        }
        if (!ties.isEmpty())
            limit = ties + limit + u')';
        AddText(out, QStringLiteral(" LIMIT ") + limit);
    }
    if (compound && (!top.isEmpty() || order < to)) {
        // In a union, a member's own limit and order need a subquery.
        return OwnText(Lead(out) + QStringLiteral("SELECT * FROM (") + Stripped(out) + u')');
    }
    return out;
}

// TOP n with an ORDER BY: the number of rows ranked n or better, ties
// included, as the start of "(SELECT COUNT(*) ... <= " that the caller ends
// with n and ")". The select list runs over [list, order) and the ORDER BY
// over [order, to). Empty when the ranking cannot be written (no FROM, a
// DISTINCT over * or over a grouping); the plain limit then stays.
QString TTranslator::TiesCount(qsizetype list, qsizetype order, qsizetype to, bool distinct) {
    qsizetype fromAt = list;
    bool grouped = false;
    while (fromAt < order && Keyword(fromAt) != TKeyword::From)
        fromAt = Skip(fromAt);
    for (qsizetype k = fromAt; k < order; k = Skip(k))
        grouped = grouped || Keyword(k) == TKeyword::Group;
    if (fromAt >= order || (distinct && grouped))
        return {};
    // The select items, without their aliases.
    QVarLengthArray<std::pair<qsizetype, qsizetype>, 8> items;
    for (qsizetype k = list, start = list; k <= fromAt; k = k < fromAt ? Skip(k) : k + 1) {
        if (k == fromAt || IsSymbol(k, u',')) {
            qsizetype end = start;
            while (end < k && Keyword(end) != TKeyword::As)
                end = Skip(end);
            // * and t.* name no one expression.
            if (end == start || (end == start + 1 && IsSymbol(start, u'*')) ||
                (end == start + 3 && IsSymbol(start + 2, u'*'))) {
                if (distinct)
                    return {};
                end = -1;
            }
            items.append({start, end});
            start = k + 1;
        }
    }
    const bool outerDistinct = m_distinct;
    m_distinct = false;
    auto item = [&](qsizetype n) {
        return Stripped(Range(items[n].first, items[n].second, TClause::Arguments));
    };
    QString keys;
    for (qsizetype k = order + 2, start = order + 2; k <= to; k = k < to ? Skip(k) : k + 1) {
        if (k < to && !IsSymbol(k, u','))
            continue;
        if (!keys.isEmpty())
            keys += QStringLiteral(", ");
        // ORDER BY 2: the second select item.
        const bool position = start < k && m_tok[start].Kind == TTokenKind::Number &&
                              (start + 1 == k || Keyword(start + 1) == TKeyword::Asc ||
                               Keyword(start + 1) == TKeyword::Desc);
        const qsizetype n = position ? Text(start).toLongLong() - 1 : -1;
        if (position && (n < 0 || n >= items.size() || items[n].second < 0)) {
            m_distinct = outerDistinct;
            return {};
        }
        if (position) {
            // The column brings Jet's text order; numbers keep theirs.
            keys += item(n) + QStringLiteral(" COLLATE ") + QLatin1String(kJetCollation);
            if (start + 1 < k)
                keys += u' ' + Text(start + 1).toString();
        } else {
            keys += Stripped(Range(start, k, TClause::OrderBy));
        }
        start = k + 1;
    }
    QString ranked = QStringLiteral("(SELECT COUNT(*) FROM (SELECT RANK() OVER (ORDER BY ") + keys +
                     QStringLiteral(") AS r_ ") + Stripped(Range(fromAt, order, TClause::Other));
    if (distinct) {
        // The distinct rows are the groups of every select item.
        ranked += QStringLiteral(" GROUP BY ");
        for (qsizetype n = 0; n < items.size(); ++n)
            ranked += (n ? QStringLiteral(", ") : QString()) + item(n) +
                      QStringLiteral(" COLLATE ") + QLatin1String(kJetCollation);
    }
    m_distinct = outerDistinct;
    return ranked + QStringLiteral(") WHERE r_ <= ");
}

// DELETE * FROM t and DELETE t.* FROM t: SQLite names no columns.
TPiece TTranslator::Delete(qsizetype from, qsizetype to) {
    qsizetype f = from + 1;
    while (f < to && Keyword(f) != TKeyword::From)
        f = Skip(f);
    if (f >= to)
        return Range(from, to, TClause::Other);
    TPiece out;
    AddTokens(out, from, from + 1);
    Add(out, Range(f, to, TClause::Other));
    return out;
}

// --- clauses ----------------------------------------------------------

// A run of tokens: keywords and commas as written, each expression
// translated. singleKind receives the kind when the run is exactly one
// expression.
TPiece TTranslator::Range(qsizetype from, qsizetype to, TClause clause, TExpr* single) {
    TPiece out;
    int expressions = 0, others = 0;
    TKind kind = TKind::Unknown;
    bool truth = false;
    QString column; // of the last expression, when it is a column
    bool itemStart = true;
    qsizetype i = from;
    while (i < to) {
        const TKeyword k = Keyword(i);
        if (k != TKeyword::None && IsReserved(k) && !IsCall(i, to)) {
            switch (k) {
            case TKeyword::Select:
                clause = TClause::SelectList;
                break;
            case TKeyword::By:
                if (i > from && Keyword(i - 1) == TKeyword::Group)
                    clause = TClause::GroupBy;
                else if (i > from && Keyword(i - 1) == TKeyword::Order)
                    clause = TClause::OrderBy;
                break;
            case TKeyword::Set:
                clause = TClause::SetList;
                break;
            case TKeyword::As:
            case TKeyword::Asc:
            case TKeyword::Desc:
            case TKeyword::Distinct:
            case TKeyword::All:
            case TKeyword::Group:
            case TKeyword::Order:
                break;
            default:
                clause = TClause::Other;
                break;
            }
            AddTokens(out, i, i + 1);
            ++i;
            itemStart = true;
            ++others;
            continue;
        }
        if (IsSymbol(i, u',') || IsSymbol(i, u';') || IsSymbol(i, u')')) {
            AddTokens(out, i, i + 1);
            ++i;
            itemStart = true;
            ++others;
            continue;
        }
        if (clause == TClause::SetList && itemStart && i + 3 < to && IsName(i) &&
            IsSymbol(i + 1, u'.') && IsName(i + 2) && IsSymbol(i + 3, u'=')) {
            // UPDATE t SET t.f = v: SQLite takes the column name alone.
            AddText(out, LeadOf(i).toString() + Text(i + 2).toString());
            i += 3;
        } else if (clause == TClause::SetList && itemStart && IsName(i) && IsSymbol(i + 1, u'=')) {
            // SET f = v assigns: the "=" is no comparison.
            AddTokens(out, i, i + 1);
            ++i;
        }
        const qsizetype before = i;
        TExpr e = Expression(i, to, LImp);
        if (i == before) {
            AddTokens(out, i, i + 1);
            ++i;
            ++others;
            itemStart = false;
            continue;
        }
        ++expressions;
        kind = e.Kind;
        truth = e.Truth;
        column = e.Kind == TKind::Column ? e.Column : QString();
        const bool item = itemStart;
        itemStart = false;
        if (item && (clause == TClause::SelectList || clause == TClause::Arguments ||
                     clause == TClause::TextArguments))
            JetTruth(e);
        if (item && clause == TClause::TextArguments)
            DateAsText(e);
        const bool textColumn =
            e.Kind == TKind::Column && !e.Column.isEmpty() && !IsNumericColumn(e);
        if (item && (clause == TClause::GroupBy || clause == TClause::OrderBy) &&
            (e.Kind == TKind::Text || e.Kind == TKind::Unknown || textColumn))
            Collate(e);
        else if (item && clause == TClause::SelectList && e.Kind == TKind::Text && !e.Literal &&
                 Keyword(i) == TKeyword::As)
            Collate(e);
        else if (item && clause == TClause::SelectList && m_distinct && !e.Collated &&
                 !IsNumberOrDate(e.Kind) && !IsNumericColumn(e) && !e.Truth &&
                 !(before > from && Keyword(before - 1) == TKeyword::As)) {
            // Rows that differ only in letter case are one row (DISTINCT,
            // UNION); the column keeps the name it had.
            const bool aliased = Keyword(i) == TKeyword::As;
            const bool ends = i >= to || IsSymbol(i, u',') || Keyword(i) == TKeyword::From;
            if (aliased || ends) {
                QString name = e.Kind == TKind::Column ? e.Column : Stripped(e.Sql);
                Collate(e);
                // A bracketed name cannot hold "]": an expression's name is
                // quoted instead.
                if (!aliased && e.Kind == TKind::Column)
                    AddText(e.Sql, QStringLiteral(" AS [") + name + u']');
                else if (!aliased)
                    AddText(e.Sql, QStringLiteral(" AS \"") +
                                       name.replace(u'"', QStringLiteral("\"\"")) + u'"');
            }
        }
        Add(out, e.Sql);
    }
    if (single) {
        const bool one = expressions == 1 && others == 0;
        single->Kind = one ? kind : TKind::Unknown;
        single->Truth = one && truth;
        TExpr last;
        last.Kind = TKind::Column;
        last.Column = column;
        single->Column = one && IsNumericColumn(last) ? column : QString();
    }
    return out;
}

} // namespace jetsql

QString JetDateText(const QDateTime& value) {
    if (value.time() == QTime(0, 0))
        return value.date().toString(Qt::ISODate);
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

TJetStatement TranslateJetSql(const QString& jet, const TColumnClasses* columns) {
    return TranslateJetSql(jet, columns, TJetSource());
}

TJetStatement TranslateJetSql(const QString& jet, const TColumnClasses* columns,
                              const TJetSource& source) {
    bool readsData = false;
    // Only a text that names TRANSFORM can hold a crosstab.
    const QString text = jet.contains(QLatin1String("transform"), Qt::CaseInsensitive)
                             ? ExpandCrosstabs(jet, columns, source, readsData)
                             : jet;
    const QList<TToken> tokens = Tokenize(text);
    TJetStatement statement = TTranslator(text, tokens, columns).Run();
    statement.ReadsData = readsData;
    return statement;
}
