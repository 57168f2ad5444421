// Translation of a Jet statement into SQLite's SQL: the statements and clauses
// of the translator, the kinds of function results, and the public entry
// points declared in UJetSql.h.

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
        {"ABS", TKind::Number},      {"ASC", TKind::Number},       {"ASCW", TKind::Number},
        {"AVG", TKind::Number},      {"CBOOL", TKind::Number},     {"CCUR", TKind::Number},
        {"CDATE", TKind::Date},      {"CDBL", TKind::Number},      {"CHR", TKind::Text},
        {"CHRW", TKind::Text},       {"CINT", TKind::Number},      {"CLNG", TKind::Number},
        {"COUNT", TKind::Number},    {"CSNG", TKind::Number},      {"CSTR", TKind::Text},
        {"DATEADD", TKind::Date},    {"DATEDIFF", TKind::Number},  {"DATEPART", TKind::Number},
        {"DATESERIAL", TKind::Date}, {"DATEVALUE", TKind::Date},   {"DAY", TKind::Number},
        {"EXP", TKind::Number},      {"FIX", TKind::Number},       {"FORMAT", TKind::Text},
        {"HEX", TKind::Text},        {"HOUR", TKind::Number},      {"INSTR", TKind::Number},
        {"INT", TKind::Number},      {"ISDATE", TKind::Number},    {"ISNUMERIC", TKind::Number},
        {"JETCONCAT", TKind::Text},  {"JETDATE", TKind::Date},     {"JETISNULL", TKind::Number},
        {"JETLEFT", TKind::Text},    {"JETRIGHT", TKind::Text},    {"JETTIME", TKind::Date},
        {"LCASE", TKind::Text},      {"LEN", TKind::Number},       {"LOG", TKind::Number},
        {"LTRIM", TKind::Text},      {"MID", TKind::Text},         {"MINUTE", TKind::Number},
        {"MONTH", TKind::Number},    {"MONTHNAME", TKind::Text},   {"NOW", TKind::Date},
        {"OCT", TKind::Text},        {"REPLACE", TKind::Text},     {"ROUND", TKind::Number},
        {"RTRIM", TKind::Text},      {"SECOND", TKind::Number},    {"SGN", TKind::Number},
        {"SPACE", TKind::Text},      {"SQR", TKind::Number},       {"STDEV", TKind::Number},
        {"STDEVP", TKind::Number},   {"STR", TKind::Text},         {"STRCOMP", TKind::Number},
        {"STRING", TKind::Text},     {"SUM", TKind::Number},       {"TIMESERIAL", TKind::Date},
        {"TIMEVALUE", TKind::Date},  {"TRIM", TKind::Text},        {"UCASE", TKind::Text},
        {"VAL", TKind::Number},      {"VAR", TKind::Number},       {"VARP", TKind::Number},
        {"WEEKDAY", TKind::Number},  {"WEEKDAYNAME", TKind::Text}, {"YEAR", TKind::Number},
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
    // An engine setting is no Jet SQL: its "name = value" is no comparison.
    if (Text(from).compare(u"PRAGMA", Qt::CaseInsensitive) == 0) {
        TPiece out;
        AddTokens(out, from, to);
        return out;
    }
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
    for (qsizetype m = 0; m < members.size(); ++m) {
        if (m > 0)
            AddTokens(out, unions[m - 1].first, unions[m - 1].second);
        const auto [a, b] = members[m];
        Add(out,
            Keyword(a) == TKeyword::Select ? Select(a, b, compound) : Range(a, b, TClause::Other));
    }
    if (end < to)
        Add(out, Range(end, to, TClause::Other));
    return out;
}

// One SELECT: DISTINCTROW, TOP n [PERCENT] as a LIMIT after its ORDER BY.
TPiece TTranslator::Select(qsizetype from, qsizetype to, bool compound) {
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
    m_distinct = !distinct.isEmpty() && Keyword(from + 1) != TKeyword::All;
    const TPiece body = Range(i, order, TClause::SelectList);
    m_distinct = outerDistinct;
    const QStringList bodyParams = m_params.mid(firstParam);
    Add(out, body);
    Add(out, Range(order, to, TClause::Other));
    if (!top.isEmpty()) {
        if (percent) {
            // The number of rows is a share of the rows the SELECT gives.
            AddText(out, QStringLiteral(" LIMIT (SELECT CAST(n_ AS INTEGER) + (n_ > CAST(n_ "
                                        "AS INTEGER)) FROM (SELECT COUNT(*) * ") +
                             top + QStringLiteral(" / 100.0 AS n_ FROM (SELECT") + distinct +
                             TextOf(body) + QStringLiteral(")))"));
            m_params += bodyParams;
        } else {
            AddText(out, QStringLiteral(" LIMIT ") + top);
        }
    }
    if (compound && (!top.isEmpty() || order < to)) {
        // In a union, a member's own limit and order need a subquery.
        return OwnText(Lead(out) + QStringLiteral("SELECT * FROM (") + Stripped(out) + u')');
    }
    return out;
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
        const bool item = itemStart;
        itemStart = false;
        if (item && (clause == TClause::SelectList || clause == TClause::Arguments))
            JetTruth(e);
        const bool textColumn =
            e.Kind == TKind::Column && !e.Column.isEmpty() && !IsNumericColumn(e);
        if (item && (clause == TClause::GroupBy || clause == TClause::OrderBy) &&
            (e.Kind == TKind::Text || e.Kind == TKind::Unknown || textColumn))
            Collate(e);
        else if (item && clause == TClause::SelectList && e.Kind == TKind::Text && !e.Literal &&
                 Keyword(i) == TKeyword::As)
            Collate(e);
        else if (item && clause == TClause::SelectList && m_distinct && textColumn &&
                 !(before > from && Keyword(before - 1) == TKeyword::As) &&
                 (i >= to || IsSymbol(i, u',') || Keyword(i) == TKeyword::From)) {
            // Rows that differ only in letter case are one row; the
            // column keeps its name.
            Collate(e);
            AddText(e.Sql, QStringLiteral(" AS [") + e.Column + u']');
        }
        Add(out, e.Sql);
    }
    if (single) {
        const bool one = expressions == 1 && others == 0;
        single->Kind = one ? kind : TKind::Unknown;
        single->Truth = one && truth;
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
    const QList<TToken> tokens = Tokenize(jet);
    return TTranslator(jet, tokens, columns).Run();
}
