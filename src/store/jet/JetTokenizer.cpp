// Tokenizer of Jet SQL: words and keywords, symbols, string literals, bracketed
// names, parameters and #date# literals.

#include "JetTokenizer.h"
#include "JetValues.h"
#include "UJetSql.h"

#include <algorithm>
#include <string_view>

namespace jetsql {

namespace {

struct TKeywordName {
    std::string_view Name;
    TKeyword Keyword;
};

// Sorted by name, for a binary search.
constexpr TKeywordName kKeywords[] = {
    {"ALL", TKeyword::All},
    {"AND", TKeyword::And},
    {"AS", TKeyword::As},
    {"ASC", TKeyword::Asc},
    {"BETWEEN", TKeyword::Between},
    {"BY", TKeyword::By},
    {"CASE", TKeyword::Case},
    {"COLLATE", TKeyword::Collate},
    {"CROSS", TKeyword::Cross},
    {"DELETE", TKeyword::Delete},
    {"DESC", TKeyword::Desc},
    {"DISTINCT", TKeyword::Distinct},
    {"DISTINCTROW", TKeyword::DistinctRow},
    {"DROP", TKeyword::Drop},
    {"ELSE", TKeyword::Else},
    {"END", TKeyword::End},
    {"EQV", TKeyword::Eqv},
    {"EXISTS", TKeyword::Exists},
    {"FALSE", TKeyword::False},
    {"FROM", TKeyword::From},
    {"FULL", TKeyword::Full},
    {"GROUP", TKeyword::Group},
    {"HAVING", TKeyword::Having},
    {"IMP", TKeyword::Imp},
    {"IN", TKeyword::In},
    {"INDEX", TKeyword::Index},
    {"INNER", TKeyword::Inner},
    {"INSERT", TKeyword::Insert},
    {"INTO", TKeyword::Into},
    {"IS", TKeyword::Is},
    {"JOIN", TKeyword::Join},
    {"LEFT", TKeyword::Left},
    {"LIKE", TKeyword::Like},
    {"MOD", TKeyword::Mod},
    {"NOT", TKeyword::Not},
    {"NULL", TKeyword::Null},
    {"ON", TKeyword::On},
    {"OPTION", TKeyword::Option},
    {"OR", TKeyword::Or},
    {"ORDER", TKeyword::Order},
    {"OUTER", TKeyword::Outer},
    {"OWNERACCESS", TKeyword::OwnerAccess},
    {"PARAMETERS", TKeyword::Parameters},
    {"PERCENT", TKeyword::Percent},
    {"RIGHT", TKeyword::Right},
    {"SELECT", TKeyword::Select},
    {"SET", TKeyword::Set},
    {"THEN", TKeyword::Then},
    {"TOP", TKeyword::Top},
    {"TRUE", TKeyword::True},
    {"UNION", TKeyword::Union},
    {"UPDATE", TKeyword::Update},
    {"VALUES", TKeyword::Values},
    {"WHEN", TKeyword::When},
    {"WHERE", TKeyword::Where},
    {"WITH", TKeyword::With},
    {"XOR", TKeyword::Xor},
};

// Builds an ASCII upper-case copy and binary-searches kKeywords, whose byte order must stay sorted
// for lower_bound to find entries; "select" and "Select" both give Select.
TKeyword KeywordOf(QStringView word) {
    char upper[16];
    // Sixteen units or more cannot be a keyword, the longest having 11, and would not fit the
    // buffer.
    if (word.size() >= qsizetype(sizeof upper))
        return TKeyword::None;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = word[i].unicode();
        // A non-ASCII character means a plain word, as every keyword is ASCII.
        if (c >= 0x80)
            return TKeyword::None;
        upper[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    const std::string_view key(upper, static_cast<size_t>(word.size()));
    const auto* it =
        std::lower_bound(std::begin(kKeywords), std::end(kKeywords), key,
                         [](const TKeywordName& k, std::string_view v) { return k.Name < v; });
    return it != std::end(kKeywords) && it->Name == key ? it->Keyword : TKeyword::None;
}

} // namespace

// Words that end an expression: they never name a column in a Jet query.
bool IsReserved(TKeyword k) {
    // Keywords not listed, such as Not, Null, True, False, Case, Exists and Top, return false, as
    // does None, so they can still stand inside an expression.
    switch (k) {
    case TKeyword::All:
    case TKeyword::And:
    case TKeyword::As:
    case TKeyword::Asc:
    case TKeyword::Between:
    case TKeyword::By:
    case TKeyword::Collate:
    case TKeyword::Cross:
    case TKeyword::Delete:
    case TKeyword::Desc:
    case TKeyword::Distinct:
    case TKeyword::DistinctRow:
    case TKeyword::Else:
    case TKeyword::End:
    case TKeyword::Eqv:
    case TKeyword::From:
    case TKeyword::Full:
    case TKeyword::Group:
    case TKeyword::Having:
    case TKeyword::Imp:
    case TKeyword::In:
    case TKeyword::Inner:
    case TKeyword::Insert:
    case TKeyword::Into:
    case TKeyword::Is:
    case TKeyword::Join:
    case TKeyword::Left:
    case TKeyword::Like:
    case TKeyword::Mod:
    case TKeyword::On:
    case TKeyword::Or:
    case TKeyword::Order:
    case TKeyword::Outer:
    case TKeyword::Right:
    case TKeyword::Select:
    case TKeyword::Set:
    case TKeyword::Then:
    case TKeyword::Union:
    case TKeyword::Update:
    case TKeyword::Values:
    case TKeyword::When:
    case TKeyword::Where:
    case TKeyword::Xor:
        return true;
    default:
        return false;
    }
}

namespace {

bool IsWordStart(QChar c) {
    return c.isLetter() || c == u'_';
}

// $ may continue a word but not begin it, so "Left$" is one word.
bool IsWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// What a #date# literal may contain; anything else makes the # a symbol.
bool IsDateLiteralChar(QChar c) {
    return c.isLetterOrNumber() || c == u' ' || c == u'/' || c == u'-' || c == u':' || c == u'.' ||
           c == u',';
}

} // namespace

// Each token records where its preceding whitespace began (Lead), its own start and its end, so
// the source can be rebuilt or cut at any token; trailing whitespace yields no token.
QList<TToken> Tokenize(const QString& s) {
    QList<TToken> tokens;
    tokens.reserve(s.size() / 4 + 4);
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lead = i;
        while (i < n && s[i].isSpace())
            ++i;
        if (i >= n)
            break;
        const QChar c = s[i];
        const qsizetype start = i;
        TTokenKind kind = TTokenKind::Symbol;
        char16_t symbol = 0;
        bool closed = true;
        if (c == u'\'' || c == u'"') {
            // A quoted text; a doubled quote stands for one quote character.
            kind = TTokenKind::String;
            // closed turns true only at an unpaired closing quote, so a text running to the end of
            // input is kept with closed false; 'it''s' is one token.
            closed = false;
            ++i;
            while (i < n) {
                if (s[i] == c) {
                    if (i + 1 < n && s[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                ++i;
            }
        } else if (c == u'[' || c == u'`') {
            // A name in brackets, or between backquotes as ODBC writes it (and
            // as SQLite reads it): nothing inside is rewritten.
            kind = TTokenKind::Bracket;
            // No escape exists inside brackets: the first closing mark ends the name.
            const QChar end = c == u'[' ? u']' : u'`';
            ++i;
            while (i < n && s[i] != end)
                ++i;
            // An unclosed bracket takes the rest of the input and is marked not closed.
            closed = i < n;
            if (i < n)
                ++i;
        } else if (c == u'#') {
            qsizetype close = i + 1;
            // The scan stops at the first disallowed character or after 47 characters; "#a+b#"
            // stops at '+', so the # becomes a lone symbol and the rest is tokenized normally.
            while (close < n && close - i < 48 && IsDateLiteralChar(s[close]))
                ++close;
            // An empty pair "##" also stays two symbols, since close must lie past i + 1.
            if (close < n && s[close] == u'#' && close > i + 1) {
                kind = TTokenKind::Date;
                i = close + 1;
            } else {
                ++i;
            }
        } else if (c == u':' && i + 1 < n && IsWordStart(s[i + 1])) {
            // A colon starts a parameter such as :name only when a word start follows it directly;
            // otherwise it is a symbol.
            kind = TTokenKind::Parameter;
            ++i;
            while (i < n && IsWordChar(s[i]))
                ++i;
        } else if (IsWordStart(c)) {
            kind = TTokenKind::Word;
            while (i < n && IsWordChar(s[i]))
                ++i;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            kind = TTokenKind::Number;
            while (i < n) {
                // Letters, digits and points all extend a number, so "1.2.3" and "12abc" are
                // single tokens; a sign is taken only in an exponent followed by a digit, so
                // "1e+5" is one token while "1e+" splits into "1e" and '+'.
                if ((s[i] == u'e' || s[i] == u'E') && i + 2 < n &&
                    (s[i + 1] == u'+' || s[i + 1] == u'-') && s[i + 2].isDigit())
                    i += 2;
                else if (s[i].isLetterOrNumber() || s[i] == u'.')
                    ++i;
                else
                    break;
            }
        } else {
            // Two-character operators stay together.
            const QChar d = i + 1 < n ? s[i + 1] : QChar();
            symbol = c.unicode();
            // The two-character constants must differ from the first character's code, because the
            // step below is chosen by comparing them.
            if (c == u'<' && d == u'>')
                symbol = kNotEqual;
            else if (c == u'<' && d == u'=')
                symbol = kLessEqual;
            else if (c == u'>' && d == u'=')
                symbol = kGreaterEqual;
            else if (c == u'|' && d == u'|')
                symbol = kPipes;
            else if (c == u'!' && d == u'=')
                symbol = kBangEqual;
            i += symbol == c.unicode() ? 1 : 2;
        }
        TKeyword keyword = TKeyword::None;
        if (kind == TTokenKind::Word)
            keyword = KeywordOf(QStringView(s).mid(start, i - start));
        // Catches a # that did not open a date literal, which leaves the date branch with no
        // symbol set.
        if (kind == TTokenKind::Symbol && !symbol)
            symbol = c.unicode();
        tokens.append({kind, keyword, symbol, closed, lead, start, i});
    }
    return tokens;
}

// Doubles each single quote: it's becomes 'it''s'; double quotes are left as they are.
QString QuoteString(QStringView value) {
    QString out;
    out.reserve(value.size() + 2);
    out += u'\'';
    for (QChar c : value) {
        if (c == u'\'')
            out += u'\'';
        out += c;
    }
    out += u'\'';
    return out;
}

// The text of a quoted token, its doubled quotes undone.
QString StringValue(QStringView quoted) {
    if (quoted.isEmpty())
        return {};
    // The quote character is read from the token, so texts in single or double quotes both undo
    // their own doubling; a missing closing quote, as in an unclosed token, is tolerated.
    const QChar q = quoted[0];
    QStringView body = quoted.mid(1);
    if (body.size() && body.back() == q)
        body.chop(1);
    QString out;
    out.reserve(body.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        // The second of a doubled pair is skipped: 'it''s' yields it's.
        out += body[i];
        if (body[i] == q && i + 1 < body.size() && body[i + 1] == q)
            ++i;
    }
    return out;
}

// Jet reads a date literal month first when that makes a valid date, then
// day first. False for a literal that is no date.
bool DateLiteral(QStringView text, QString& sql) {
    TJetDate d;
    // sql is left untouched when parsing fails.
    if (!ParseDateText(text.trimmed(), true, d))
        return false;
    sql = QuoteString(DateText(d));
    return true;
}

} // namespace jetsql

// Returns where the top-level ORDER BY begins, at the start of the whitespace before ORDER, so
// jet.left(result) is the query without it; -1 when there is none or when it cannot simply be cut
// off.
qsizetype JetOrderByStart(const QString& jet) {
    using namespace jetsql;
    const QList<TToken> tokens = Tokenize(jet);
    int depth = 0;
    qsizetype order = -1;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const TToken& t = tokens[i];
        if (t.Kind == TTokenKind::Symbol) {
            // Depth counts only parenthesis symbols; parentheses inside strings or bracketed names
            // belong to those tokens and do not count.
            depth += t.Symbol == u'(' ? 1 : (t.Symbol == u')' ? -1 : 0);
            continue;
        }
        // Words inside parentheses are skipped, so the ORDER BY or TOP of a subquery has no
        // effect.
        if (depth != 0 || t.Kind != TTokenKind::Word)
            continue;
        // A TOP anywhere at top level, before or after the ORDER BY, yields -1.
        if (t.Keyword == TKeyword::Top)
            return -1;
        if (order >= 0) {
            // Only the order's own items may follow it.
            if (t.Keyword == TKeyword::Select || t.Keyword == TKeyword::Union ||
                t.Keyword == TKeyword::From || t.Keyword == TKeyword::Where)
                return -1;
        } else if (t.Keyword == TKeyword::Order && i + 1 < tokens.size() &&
                   tokens[i + 1].Keyword == TKeyword::By) {
            // For "SELECT a FROM t ORDER BY a" this is the position right after t.
            order = t.Lead;
        }
    }
    return order;
}
