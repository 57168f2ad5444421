/*
 * Rewrites script text for JScript conditional compilation in one pass from left to right.
 * ApplyConditionalCompilation quickly returns text without trigger words. Otherwise
 * TConditionalCompiler::Run calls Step once per token (comments, string, template and regex
 * literals, words, numbers, single marks), tracking the last token kind to tell a regex from a
 * division. Once a marker has turned the feature on, each "@" goes to Directive, which keeps a
 * stack of @if frames and a table of variables. A small precedence-climbing parser evaluates the
 * expressions of @if, @elif and @set. Dropped code and the directives themselves become spaces
 * with their line breaks kept; only variable substitution changes the text's length.
 */
#include "UJScriptCompat.h"

#include <QHash>
#include <QLocale>
#include <QStringView>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A conditional-compilation value: a number, or a boolean.
struct TCcValue {
    // An unknown variable, or an expression that cannot be parsed, therefore yields NaN, which is
    // false in a condition.
    double Number = std::numeric_limits<double>::quiet_NaN();
    // Booleans store 1 or 0 in Number; the flag changes only their printed text and the results of
    // === and !==.
    bool IsBoolean = false;

    static TCcValue Bool(bool b) { return {b ? 1.0 : 0.0, true}; }
    static TCcValue Num(double n) { return {n, false}; }
    // Zero and NaN are false; every other number, infinities included, is true.
    bool Truthy() const { return Number != 0 && !std::isnan(Number); }
    QString SourceText() const {
        if (IsBoolean)
            return Number != 0 ? QStringLiteral("true") : QStringLiteral("false");
        if (std::isnan(Number))
            return QStringLiteral("NaN");
        const QString text = QString::number(Number, 'g', QLocale::FloatingPointShortest);
        // A negative is put in parentheses so that substitution cannot form "--": with @x set to
        // -2, "1-@x" becomes "1-(-2)".
        return Number < 0 ? u'(' + text + u')' : text;
    }
};

// Letters are tested by Unicode category, and digits are allowed only after the first character.
bool IsIdentStart(QChar c) {
    return c.isLetter() || c == u'_' || c == u'$';
}
bool IsIdentPart(QChar c) {
    return IsIdentStart(c) || c.isDigit();
}
bool IsLineBreak(QChar c) {
    // These are the script line terminators, and Blank copies them unchanged so that line numbers
    // stay put.
    return c == u'\n' || c == u'\r' || c == u'\x2028' || c == u'\x2029';
}

class TConditionalCompiler {
public:
    // s is held by reference, so the text must outlive the compiler; ApplyConditionalCompilation
    // creates and runs it in one expression.
    explicit TConditionalCompiler(const QString& text) : s(text) {
        m_vars.insert(QStringLiteral("_jscript"), TCcValue::Bool(true));
        m_vars.insert(QStringLiteral("_jscript_version"),
                      TCcValue::Num(kJScriptMajorVersion + kJScriptMinorVersion / 10.0));
        m_vars.insert(QStringLiteral("_jscript_build"), TCcValue::Num(kJScriptBuildVersion));
        m_vars.insert(QStringLiteral("_win32"), TCcValue::Bool(true));
        m_vars.insert(QStringLiteral("_x86"), TCcValue::Bool(true));
        m_vars.insert(QStringLiteral("_microsoft"), TCcValue::Bool(true));
    }

    QString Run() {
        out.reserve(s.size());
        while (i < s.size())
            Step();
        return out;
    }

private:
    // The kind of the last token decides whether a following "/" begins a regular expression (see
    // RegexAllowed).
    enum class TLast { None, Word, Keyword, Number, Close, Punct, Literal };

    const QString& s;
    qsizetype i = 0;
    QString out;
    bool m_active = false;
    TLast m_last = TLast::None;
    struct TFrame {
        bool Taking; // this branch is kept
        bool Taken;  // some branch of this @if was kept
        // Whether the surrounding code was kept when this @if began; if it wasn't, no branch
        // inside is kept.
        bool ParentKeeps;
    };
    std::vector<TFrame> m_frames;
    QHash<QString, TCcValue> m_vars;

    // Code outside every @if is kept.
    bool Keeping() const { return m_frames.empty() || m_frames.back().Taking; }
    // Past the end this gives a null QChar, so lookahead needs no separate bounds checks.
    QChar At(qsizetype k) const { return k < s.size() ? s[k] : QChar(); }
    bool StartsAt(qsizetype k, QStringView what) const {
        return QStringView(s).mid(k).startsWith(what);
    }

    // Copies s[from, to) when code is kept; otherwise keeps only its line breaks.
    void Emit(qsizetype from, qsizetype to) {
        if (Keeping()) {
            out += QStringView(s).mid(from, to - from);
            return;
        }
        Blank(from, to);
    }
    // Replaces s[from, to) by blanks, keeping its line breaks.
    void Blank(qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k)
            out += IsLineBreak(s[k]) ? s[k] : QChar(u' ');
    }

    // The directive word right after "@" at k (skipping blanks after a marker).
    QString WordAt(qsizetype k) const {
        // Empty when k is at a character that cannot be part of an identifier.
        qsizetype e = k;
        while (e < s.size() && IsIdentPart(s[e]))
            ++e;
        return s.mid(k, e - k);
    }
    bool ActivatorAt(qsizetype k) const {
        // Only spaces and tabs may come between the marker and its "@".
        while (k < s.size() && (s[k] == u' ' || s[k] == u'\t'))
            ++k;
        if (At(k) != u'@')
            return false;
        const QString word = WordAt(k + 1);
        return word == u"cc_on" || word == u"if" || word == u"set";
    }

    bool RegexAllowed() const {
        // At the start, after a keyword such as return, or after a mark, "/" begins a regex; after
        // a word, number, literal or closing bracket it divides. So "a / b" is a division and
        // "return /x/" a regex.
        return m_last == TLast::None || m_last == TLast::Punct || m_last == TLast::Keyword;
    }

    void Step() {
        const QChar c = s[i];
        const QChar n = At(i + 1);
        if (c == u'/' && n == u'/') {
            if (At(i + 2) == u'@' && (m_active || ActivatorAt(i + 2))) {
                // The "@" that follows is a directive's or stands alone.
                m_active = true;
                // Only the two slashes are blanked; the "@" is left for the next Step, which runs
                // it as a directive.
                Blank(i, i + 2);
                i += 2;
                return;
            }
            // An ordinary line comment is copied up to its line break, which the next Step copies.
            qsizetype e = i;
            while (e < s.size() && !IsLineBreak(s[e]))
                ++e;
            Emit(i, e);
            i = e;
            return;
        }
        if (c == u'/' && n == u'*') {
            if (At(i + 2) == u'@' && (m_active || ActivatorAt(i + 2))) {
                // The "@" that follows is a directive's or stands alone.
                m_active = true;
                Blank(i, i + 2);
                i += 2;
                return;
            }
            qsizetype e = s.indexOf(QStringLiteral("*/"), i + 2);
            e = e < 0 ? s.size() : e + 2;
            Emit(i, e);
            i = e;
            return;
        }
        if (c == u'@' && m_active) {
            Directive();
            return;
        }
        if (c == u'\'' || c == u'"') {
            qsizetype e = i + 1;
            // A backslash skips the next character so that an escaped quote doesn't end the
            // string; an unterminated string stops before its line break.
            while (e < s.size() && s[e] != c && !IsLineBreak(s[e]))
                e += s[e] == u'\\' ? 2 : 1;
            // Takes in the closing quote, clamped when the text ended first.
            e = std::min(e + 1, s.size());
            Emit(i, e);
            i = e;
            m_last = TLast::Literal;
            return;
        }
        if (c == u'`') {
            qsizetype e = i + 1;
            // Counts ${ nesting so that a backtick inside a substitution does not end the
            // template.
            int depth = 0;
            while (e < s.size()) {
                if (s[e] == u'\\') {
                    e += 2;
                    continue;
                }
                if (depth == 0 && s[e] == u'`')
                    break;
                if (s[e] == u'$' && At(e + 1) == u'{') {
                    ++depth;
                    ++e;
                } else if (depth > 0 && s[e] == u'}') {
                    --depth;
                }
                ++e;
            }
            e = std::min(e + 1, s.size());
            Emit(i, e);
            i = e;
            m_last = TLast::Literal;
            return;
        }
        if (c == u'/' && RegexAllowed()) {
            qsizetype e = i + 1;
            bool inClass = false;
            // A "/" inside [...] doesn't end the literal, and the flag letters after the closing
            // slash belong to it, so /[/]/g is copied as one token.
            while (e < s.size() && !IsLineBreak(s[e])) {
                if (s[e] == u'\\') {
                    e += 2;
                    continue;
                }
                if (s[e] == u'[')
                    inClass = true;
                else if (s[e] == u']')
                    inClass = false;
                else if (s[e] == u'/' && !inClass)
                    break;
                ++e;
            }
            e = std::min(e + 1, s.size());
            while (e < s.size() && IsIdentPart(s[e]))
                ++e;
            Emit(i, e);
            i = e;
            m_last = TLast::Literal;
            return;
        }
        // A backslash may begin an identifier written with a Unicode escape.
        if (IsIdentStart(c) || c == u'\\') {
            qsizetype e = i + 1;
            while (e < s.size() && IsIdentPart(s[e]))
                ++e;
            static const QStringList keywords = {"return", "typeof", "instanceof", "in",    "of",
                                                 "new",    "delete", "void",       "throw", "case",
                                                 "do",     "else",   "yield",      "await"};
            // After these keywords an expression begins, so a "/" that follows them starts a
            // regex.
            m_last = keywords.contains(s.mid(i, e - i)) ? TLast::Keyword : TLast::Word;
            Emit(i, e);
            i = e;
            return;
        }
        if (c.isDigit() || (c == u'.' && n.isDigit())) {
            qsizetype e = i + 1;
            // Letters and dots are swallowed as well, so 0x1F, 1e5 and 1.5 are single tokens.
            while (e < s.size() && (IsIdentPart(s[e]) || s[e] == u'.'))
                ++e;
            Emit(i, e);
            i = e;
            m_last = TLast::Number;
            return;
        }
        // After ")" or "]" a "/" divides; after any other mark (a block's "}"
        // included) it starts a regular expression.
        if (!c.isSpace())
            m_last = (c == u')' || c == u']') ? TLast::Close : TLast::Punct;
        // Whitespace leaves m_last as it was, so in "x /y" the slash still divides.
        Emit(i, i + 1);
        ++i;
    }

    void Directive() {
        if (StartsAt(i, u"@*/")) {
            Blank(i, i + 3);
            i += 3;
            return;
        }
        const qsizetype start = i;
        const QString word = WordAt(i + 1);
        i += 1 + word.size();
        // A lone "@", or "@cc_on", needs nothing but blanking.
        if (word.isEmpty() || word == u"cc_on") {
            Blank(start, i);
        } else if (word == u"if" || word == u"elif") {
            const TCcValue condition = Parenthesised();
            if (word == u"if") {
                const bool parent = Keeping();
                // Taking needs both a kept parent and a true condition. Taken records the
                // condition alone, so after one branch matches, later @elif and @else stay
                // dropped.
                m_frames.push_back({parent && condition.Truthy(), condition.Truthy(), parent});
            } else if (!m_frames.empty()) {
                TFrame& f = m_frames.back();
                // Example: with "@if (false) … @elif (true)", Taken is still false, so this branch
                // is kept when its parent is.
                f.Taking = f.ParentKeeps && !f.Taken && condition.Truthy();
                f.Taken = f.Taken || condition.Truthy();
            }
            Blank(start, i);
        } else if (word == u"else") {
            if (!m_frames.empty()) {
                TFrame& f = m_frames.back();
                f.Taking = f.ParentKeeps && !f.Taken;
                f.Taken = true;
            }
            Blank(start, i);
        } else if (word == u"end") {
            // An unmatched @end is ignored.
            if (!m_frames.empty())
                m_frames.pop_back();
            Blank(start, i);
        } else if (word == u"set") {
            SkipBlanks();
            QString name;
            // The variable name must be written with its "@"; without it the value is still parsed
            // but not stored.
            if (At(i) == u'@') {
                name = WordAt(i + 1);
                i += 1 + name.size();
            }
            SkipBlanks();
            if (At(i) == u'=') {
                ++i;
                const TCcValue value = Expression();
                // In dropped code the expression is still parsed, to move past it, but the
                // variable keeps its old value.
                if (Keeping() && !name.isEmpty())
                    m_vars.insert(name, value);
            }
            Blank(start, i);
        } else {
            // A variable: its value in kept code.
            if (Keeping()) {
                // Unknown names print as NaN. Setting m_last to Number makes a following "/"
                // divide.
                out += m_vars.value(word).SourceText();
                m_last = TLast::Number;
            } else {
                Blank(start, i);
            }
        }
    }

    // ---- expressions of @if, @elif and @set ----

    void SkipBlanks() {
        while (i < s.size() && s[i].isSpace())
            ++i;
    }
    // Without "(" this returns NaN and consumes nothing; a missing ")" is tolerated.
    TCcValue Parenthesised() {
        SkipBlanks();
        if (At(i) != u'(')
            return {};
        ++i;
        const TCcValue v = Expression();
        SkipBlanks();
        if (At(i) == u')')
            ++i;
        return v;
    }
    TCcValue Expression() { return Binary(0); }

    // Binary operators by increasing precedence.
    static int Precedence(QStringView op) {
        static const QHash<QString, int> table = {
            {"||", 1},  {"&&", 2},  {"|", 3}, {"^", 4}, {"&", 5},  {"==", 6}, {"!=", 6},
            {"===", 6}, {"!==", 6}, {"<", 7}, {">", 7}, {"<=", 7}, {">=", 7}, {"<<", 8},
            {">>", 8},  {">>>", 8}, {"+", 9}, {"-", 9}, {"*", 10}, {"/", 10}, {"%", 10}};
        // Zero means "not an operator", and that ends an expression.
        return table.value(op.toString(), 0);
    }
    QString PeekOperator() {
        SkipBlanks();
        // "@*/" ends an expression; so does anything that is no operator.
        if (StartsAt(i, u"@*/"))
            return {};
        // Longest match first, so ">>>" wins over ">>" and ">", and "===" over "==". Nothing is
        // consumed here.
        for (int len = 3; len >= 1; --len) {
            const QStringView op = QStringView(s).mid(i, len);
            if (op.size() == len && Precedence(op) > 0)
                return op.toString();
        }
        return {};
    }
    TCcValue Binary(int minPrecedence) {
        TCcValue left = Unary();
        for (;;) {
            const QString op = PeekOperator();
            const int p = op.isEmpty() ? 0 : Precedence(op);
            // Stopping at equal precedence makes operators associate to the left: 8-2-1 gives
            // (8-2)-1 = 5.
            if (p == 0 || p <= minPrecedence)
                return left;
            i += op.size();
            const TCcValue right = Binary(p);
            left = Apply(op, left, right);
        }
    }
    // || and && return one of their operands, not a boolean. == compares numbers only, so true ==
    // 1 is true, while true === 1 is false because IsBoolean differs.
    static TCcValue Apply(const QString& op, TCcValue a, TCcValue b) {
        const double x = a.Number, y = b.Number;
        // Truncates toward zero and keeps the low 32 bits; non-finite values give 0.
        auto i32 = [](double d) { return std::isfinite(d) ? qint32(qint64(d)) : 0; };
        if (op == u"||")
            return a.Truthy() ? a : b;
        if (op == u"&&")
            return a.Truthy() ? b : a;
        if (op == u"==")
            return TCcValue::Bool(x == y);
        if (op == u"!=")
            return TCcValue::Bool(x != y);
        if (op == u"===")
            return TCcValue::Bool(a.IsBoolean == b.IsBoolean && x == y);
        if (op == u"!==")
            return TCcValue::Bool(!(a.IsBoolean == b.IsBoolean && x == y));
        if (op == u"<")
            return TCcValue::Bool(x < y);
        if (op == u">")
            return TCcValue::Bool(x > y);
        if (op == u"<=")
            return TCcValue::Bool(x <= y);
        if (op == u">=")
            return TCcValue::Bool(x >= y);
        if (op == u"+")
            return TCcValue::Num(x + y);
        if (op == u"-")
            return TCcValue::Num(x - y);
        if (op == u"*")
            return TCcValue::Num(x * y);
        if (op == u"/")
            return TCcValue::Num(x / y);
        if (op == u"%")
            return TCcValue::Num(std::fmod(x, y));
        if (op == u"|")
            return TCcValue::Num(i32(x) | i32(y));
        if (op == u"^")
            return TCcValue::Num(i32(x) ^ i32(y));
        if (op == u"&")
            return TCcValue::Num(i32(x) & i32(y));
        if (op == u"<<")
            return TCcValue::Num(qint32(quint32(i32(x)) << (i32(y) & 31)));
        if (op == u">>")
            return TCcValue::Num(i32(x) >> (i32(y) & 31));
        // Every operator not matched above ends here; the result is unsigned, so -1 >>> 0 gives
        // 4294967295.
        return TCcValue::Num(quint32(i32(x)) >> (i32(y) & 31)); // >>>
    }
    TCcValue Unary() {
        SkipBlanks();
        const QChar c = At(i);
        // A "!" before "=" is not a negation; Primary then yields NaN.
        if (c == u'!' && At(i + 1) != u'=') {
            ++i;
            return TCcValue::Bool(!Unary().Truthy());
        }
        if (c == u'-') {
            ++i;
            return TCcValue::Num(-Unary().Number);
        }
        if (c == u'+') {
            ++i;
            return TCcValue::Num(Unary().Number);
        }
        if (c == u'~') {
            ++i;
            const double d = Unary().Number;
            return TCcValue::Num(~(std::isfinite(d) ? qint32(qint64(d)) : 0));
        }
        return Primary();
    }
    TCcValue Primary() {
        SkipBlanks();
        const QChar c = At(i);
        if (c == u'(')
            return Parenthesised();
        if (c == u'@' && !StartsAt(i, u"@*/")) {
            const QString name = WordAt(i + 1);
            i += 1 + name.size();
            return m_vars.value(name);
        }
        if (c.isDigit() || c == u'.') {
            qsizetype e = i;
            while (e < s.size() && (s[e].isLetterOrNumber() || s[e] == u'.'))
                ++e;
            const QString text = s.mid(i, e - i);
            i = e;
            bool ok = false;
            // Text after "0x" is read as a 64-bit hexadecimal integer. Text that Qt cannot parse,
            // such as "1.2.3", gives NaN.
            const double d = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                                 ? double(text.mid(2).toLongLong(&ok, 16))
                                 : text.toDouble(&ok);
            return TCcValue::Num(ok ? d : std::numeric_limits<double>::quiet_NaN());
        }
        const QString word = WordAt(i);
        if (word == u"true" || word == u"false") {
            i += word.size();
            return TCcValue::Bool(word == u"true");
        }
        // Anything else consumes nothing and yields NaN.
        return {};
    }
};

} // namespace

QString ApplyConditionalCompilation(const QString& text) {
    if (!text.contains(QLatin1String("@cc_on")) && !text.contains(QLatin1String("@if")) &&
        !text.contains(QLatin1String("@set")))
        return text;
    return TConditionalCompiler(text).Run();
}
