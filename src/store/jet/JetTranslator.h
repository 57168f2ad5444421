#pragma once

// The translator of Jet SQL into SQLite's SQL, shared by JetTranslate.cpp
// (statements and clauses) and JetExpressions.cpp (expressions).

#include "JetTokenizer.h"
#include "UJetSql.h"

#include <QString>
#include <QVarLengthArray>
#include <algorithm>

namespace jetsql {

// What the translator knows of an expression's value, statically.
enum class TKind {
    Unknown, // a parameter, NULL, a function of any type...
    Number,  // a numeric literal or a numeric function
    Text,    // a string literal or a text function
    Date,    // a date literal or a date function
    Column,  // a column name: it brings its own collation
};

TKind FunctionKind(QStringView name);

// A piece of translated SQL: a run of source tokens taken as written, or a
// text of its own once something in it was rewritten. Most of a statement
// stays as written and is copied once, at the end.
struct TPiece {
    qsizetype Begin = -1; // tokens [Begin, End), while Own is false
    qsizetype End = -1;
    QString Text;
    bool Own = false;
    bool Empty() const { return !Own && Begin < 0; }
};

struct TExpr {
    TPiece Sql;
    TKind Kind = TKind::Unknown;
    bool Literal = false;  // a string literal
    bool Truth = false;    // a comparison or logic of SQLite: 1 for true, where Jet has -1
    QString Column;        // for a column: its name without table or brackets
    bool Collated = false; // ends with a COLLATE clause
};

// Precedence levels, loosest first.
enum TLevel {
    LImp = 1,
    LEqv,
    LXor,
    LOr,
    LAnd,
    LNot,
    LCompare,
    LConcat,
    LAdd,
    LMod,
    LIntDiv,
    LMul,
    LUnary,
    LPow,
};

// Nesting deeper than this is left as written rather than parsed further.
constexpr int kMaxDepth = 200;

class TTranslator {
public:
    TTranslator(const QString& source, const QList<TToken>& tokens, const TColumnClasses* columns)
        : m_src(source), m_tok(tokens), m_columns(columns), m_match(tokens.size(), -1) {
        QVarLengthArray<qsizetype, 32> open;
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            if (IsSymbol(i, u'(')) {
                open.append(i);
            } else if (IsSymbol(i, u')') && !open.isEmpty()) {
                m_match[open.back()] = i;
                open.removeLast();
            }
        }
        for (qsizetype i : open)
            m_match[i] = tokens.size();
    }

    TJetStatement Run() {
        qsizetype from = 0, to = m_tok.size();
        auto stripTrailing = [&] {
            while (to > from && IsSymbol(to - 1, u';'))
                --to;
        };
        stripTrailing();
        // Jet's trailer for saved queries, meaningless here.
        if (to - from >= 3 && Keyword(to - 3) == TKeyword::With &&
            Keyword(to - 2) == TKeyword::OwnerAccess && Keyword(to - 1) == TKeyword::Option) {
            to -= 3;
            stripTrailing();
        }
        bool dropLead = false;
        // A PARAMETERS declaration: the parameters are bound by name here.
        if (from < to && Keyword(from) == TKeyword::Parameters) {
            qsizetype i = from;
            while (i < to && !IsSymbol(i, u';'))
                i = Skip(i);
            from = i < to ? i + 1 : to;
            dropLead = true;
        }
        TPiece sql;
        if (from < to && Keyword(from) == TKeyword::Drop && from + 1 < to &&
            Keyword(from + 1) == TKeyword::Index) {
            // SQLite names indexes per database; the table is implied.
            qsizetype on = from;
            while (on < to && Keyword(on) != TKeyword::On)
                on = Skip(on);
            sql = Range(from, on, TClause::Other);
        } else {
            sql = Sequence(from, to);
        }
        TJetStatement result;
        result.Sql = dropLead ? Stripped(sql) : TextOf(sql);
        result.Parameters = m_params;
        return result;
    }

private:
    enum class TClause { Other, SelectList, GroupBy, OrderBy, SetList, Arguments, TextArguments };

    const QString& m_src;
    const QList<TToken>& m_tok;
    const TColumnClasses* m_columns;
    QList<qsizetype> m_match; // for each '(' the index of its ')', or the end
    QStringList m_params;
    int m_depth = 0;
    bool m_distinct = false; // the select list being translated is DISTINCT

    // --- tokens -----------------------------------------------------------

    QStringView Text(qsizetype i) const {
        return QStringView(m_src).mid(m_tok[i].Start, m_tok[i].End - m_tok[i].Start);
    }
    QStringView LeadOf(qsizetype i) const {
        return QStringView(m_src).mid(m_tok[i].Lead, m_tok[i].Start - m_tok[i].Lead);
    }
    TKeyword Keyword(qsizetype i) const {
        return i < m_tok.size() && m_tok[i].Kind == TTokenKind::Word ? m_tok[i].Keyword
                                                                     : TKeyword::None;
    }
    bool IsSymbol(qsizetype i, char16_t symbol) const {
        return i < m_tok.size() && m_tok[i].Symbol == symbol;
    }
    // The token after i, a parenthesized group counting as one.
    qsizetype Skip(qsizetype i) const {
        if (IsSymbol(i, u'(')) {
            const qsizetype close = m_match[i];
            return close < m_tok.size() ? close + 1 : close;
        }
        return i + 1;
    }
    qsizetype CloseOf(qsizetype open, qsizetype to) const { return std::min(m_match[open], to); }
    bool IsName(qsizetype i) const {
        return i < m_tok.size() &&
               (m_tok[i].Kind == TTokenKind::Bracket ||
                (m_tok[i].Kind == TTokenKind::Word && !IsReserved(m_tok[i].Keyword)));
    }
    // A word followed by "(": a function call. LEFT and RIGHT are also the
    // names of Jet functions; other reserved words before "(" stay keywords.
    bool IsCall(qsizetype i, qsizetype to) const {
        if (i + 1 >= to || m_tok[i].Kind != TTokenKind::Word || !IsSymbol(i + 1, u'('))
            return false;
        const TKeyword k = m_tok[i].Keyword;
        return !IsReserved(k) || k == TKeyword::Left || k == TKeyword::Right;
    }
    // Whether SQLite would read these two characters, written one after the
    // other, as the start of one token where Jet sees two: two words run into
    // one, "-" right after "-" starts a comment, and "#", "@", "$" or ":"
    // before a name or a number makes an SQLite parameter of them, which would
    // run bound to null. Jet has neither, so a blank goes between them and the
    // text stays an error.
    static bool Glues(QChar last, QChar next) {
        const auto word = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
        if (word(last))
            return word(next); // a rewritten call right after a keyword ("WHERE-x LIKE y")
        if (last == u'-')
            return next == u'-';
        return (last == u'#' || last == u'@' || last == u'$' || last == u':') &&
               (next.unicode() >= 0x80 || next.isLetterOrNumber() || next == u'_' || next == u'$' ||
                next == u':');
    }
    // Token i written right after token i - 1 would glue to it.
    bool GluedPair(qsizetype i) const {
        return i > 0 && m_tok[i].Lead == m_tok[i].Start && m_tok[i - 1].End == m_tok[i].Start &&
               m_tok[i].Start < m_tok[i].End &&
               Glues(m_src[m_tok[i].Start - 1], m_src[m_tok[i].Start]);
    }

    // --- pieces -------------------------------------------------------------

    QStringView SourceOf(const TPiece& p) const {
        return QStringView(m_src).mid(m_tok[p.Begin].Lead,
                                      m_tok[p.End - 1].End - m_tok[p.Begin].Lead);
    }
    QString TextOf(const TPiece& p) const {
        return p.Own ? p.Text : (p.Begin < 0 ? QString() : SourceOf(p).toString());
    }
    static void AppendText(QString& out, QStringView text) {
        if (!out.isEmpty() && !text.isEmpty() && Glues(out.back(), text.front()))
            out += u' ';
        out += text;
    }
    void MakeOwn(TPiece& p) const {
        if (p.Own)
            return;
        if (p.Begin >= 0) {
            p.Text.reserve(SourceOf(p).size() + 32);
            p.Text = SourceOf(p).toString();
        }
        p.Own = true;
    }
    // Appends tokens [from, to) as written.
    void AddTokens(TPiece& p, qsizetype from, qsizetype to) const {
        if (from >= to)
            return;
        bool plain = true;
        for (qsizetype k = from + 1; k < to && plain; ++k)
            plain = !GluedPair(k);
        if (plain && !p.Own && (p.Begin < 0 || (p.End == from && !GluedPair(from)))) {
            if (p.Begin < 0)
                p.Begin = from;
            p.End = to;
            return;
        }
        MakeOwn(p);
        for (qsizetype k = from; k < to; ++k) {
            AppendText(p.Text, LeadOf(k));
            AppendText(p.Text, Text(k));
        }
    }
    void Add(TPiece& p, const TPiece& q) const {
        if (q.Empty())
            return;
        if (!q.Own)
            return AddTokens(p, q.Begin, q.End);
        MakeOwn(p);
        AppendText(p.Text, q.Text);
    }
    void AddText(TPiece& p, QStringView text) const {
        MakeOwn(p);
        AppendText(p.Text, text);
    }
    QString Lead(const TPiece& p) const {
        if (p.Empty())
            return {};
        if (!p.Own)
            return LeadOf(p.Begin).toString();
        qsizetype n = 0;
        while (n < p.Text.size() && p.Text[n].isSpace())
            ++n;
        return p.Text.left(n);
    }
    QString Stripped(const TPiece& p) const {
        if (p.Empty())
            return {};
        if (!p.Own)
            return QStringView(m_src)
                .mid(m_tok[p.Begin].Start, m_tok[p.End - 1].End - m_tok[p.Begin].Start)
                .toString();
        qsizetype n = 0;
        while (n < p.Text.size() && p.Text[n].isSpace())
            ++n;
        return p.Text.mid(n);
    }
    static TPiece OwnText(QString text) {
        TPiece p;
        p.Text = std::move(text);
        p.Own = true;
        return p;
    }
    // NAME(a, b, ...) with the blanks that preceded the first operand.
    TPiece Call(const QString& lead, QLatin1String name,
                std::initializer_list<const TPiece*> args) const {
        QString out = lead + name + u'(';
        bool first = true;
        for (const TPiece* a : args) {
            if (!first)
                out += QStringLiteral(", ");
            out += Stripped(*a);
            first = false;
        }
        return OwnText(out + u')');
    }
    // A collation written in the statement stays.
    void Collate(TExpr& e) const {
        if (e.Collated)
            return;
        AddText(e.Sql, QStringLiteral(" COLLATE ") + QLatin1String(kJetCollation));
        e.Collated = true;
    }
    TColumnClass ClassOf(const TExpr& e) const {
        if (e.Kind != TKind::Column || e.Column.isEmpty() || !m_columns)
            return TColumnClass::Mixed;
        return m_columns->value(e.Column.toLower(), TColumnClass::Mixed);
    }
    bool IsNumericColumn(const TExpr& e) const { return ClassOf(e) == TColumnClass::Numeric; }
    // A value compared with a column that the range may repeat: a string
    // literal or one parameter.
    bool IsSimpleValue(const TExpr& e) const {
        return e.Literal || (e.Kind != TKind::Column && Stripped(e.Sql) == u"?");
    }
    // column = value on a text column: Jet's comparison, narrowed to the
    // value's spellings (or their NOCASE range when they are too many) so that
    // an index on the column finds the candidates.
    TPiece TextEquality(const TExpr& column, const TExpr& value, const QStringList& params) {
        const QString v = Stripped(value.Sql);
        // The spellings and the range are NOCASE's, whatever the column's own
        // collation (a table made elsewhere may have none).
        QString c = Stripped(column.Sql);
        const QString exact = c + QStringLiteral(" = ") + v + QStringLiteral(" COLLATE ") +
                              QLatin1String(kJetCollation);
        c += QStringLiteral(" COLLATE NOCASE");
        for (int copy = 0; copy < 3; ++copy)
            m_params += params;
        return OwnText(Lead(column.Sql) + u'(' + exact + QStringLiteral(" AND (") + c +
                       QStringLiteral(" IN (SELECT value FROM json_each(JETSPELLINGS(") + v +
                       QStringLiteral("))) OR ") + c + QStringLiteral(" >= JETLOW(") + v +
                       QStringLiteral(") AND ") + c + QStringLiteral(" <= JETHIGH(") + v +
                       QStringLiteral(")))"));
    }

    // Where a truth value is used as a number, it becomes Jet's -1 for true.
    void JetTruth(TExpr& e) const {
        if (!e.Truth)
            return;
        e.Sql = OwnText(Lead(e.Sql) + QStringLiteral("-(") + Stripped(e.Sql) + u')');
        e.Truth = false;
    }

    // Where Jet turns a value into text (&, CStr, the text functions), a date
    // becomes its French short form, not the stored ISO text. Only what is
    // known to be a date is converted (a date function, a date literal, a
    // column that holds numbers and dates): a text column keeps its text.
    void DateAsText(TExpr& e) const {
        if (e.Kind != TKind::Date && !IsNumericColumn(e))
            return;
        e.Sql = OwnText(Lead(e.Sql) + QStringLiteral("JETDATETEXT(") + Stripped(e.Sql) + u')');
        e.Kind = TKind::Unknown;
        e.Column.clear();
        e.Collated = false;
    }

    static bool IsNumberOrDate(TKind k) { return k == TKind::Number || k == TKind::Date; }
    // Whether a comparison of these operands must be told to ignore case:
    // none when a side is a number, a date or a column that holds numbers.
    bool NeedsCollation(const TExpr& a, const TExpr& b) const {
        return !IsNumericColumn(a) && !IsNumericColumn(b) && !IsNumberOrDate(a.Kind) &&
               !IsNumberOrDate(b.Kind);
    }

    // --- statements and clauses (JetTranslate.cpp) ---------------------

    TPiece Sequence(qsizetype from, qsizetype to);
    TPiece Select(qsizetype from, qsizetype to, bool compound, bool unionDistinct = false);
    QString TiesCount(qsizetype list, qsizetype order, qsizetype to, bool distinct);
    TPiece Delete(qsizetype from, qsizetype to);
    TPiece Range(qsizetype from, qsizetype to, TClause clause, TExpr* single = nullptr);

    // --- expressions (JetExpressions.cpp) -------------------------------

    bool CanStart(qsizetype i, qsizetype to) const;

    struct TOperator {
        int Level = 0;
        enum {
            None,
            Compare,
            Is,
            Like,
            Between,
            In,
            Concat,
            Pipe,
            Add,
            Sub,
            Mod,
            IntDiv,
            Mul,
            Div,
            Percent,
            Pow,
            And,
            Or,
            Xor,
            Eqv,
            Imp
        } Op = None;
        bool Negated = false; // NOT LIKE / NOT BETWEEN / NOT IN
        qsizetype Tokens = 1;
    };
    TOperator OperatorAt(qsizetype i, qsizetype to) const;
    TExpr Expression(qsizetype& i, qsizetype to, int minLevel);
    TExpr Unary(qsizetype& i, qsizetype to, int minLevel);
    TExpr Primary(qsizetype& i, qsizetype to);
    TExpr Name(qsizetype& i, qsizetype to);
    TExpr Group(qsizetype& i, qsizetype to, TClause clause = TClause::Other,
                TExpr* single = nullptr);
    TExpr Function(qsizetype& i, qsizetype to);
    TExpr CaseExpression(qsizetype& i, qsizetype to);
};

} // namespace jetsql
