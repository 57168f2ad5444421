// Jet's text functions: UCase, LCase, Len, Left, Right, Mid, InStr, Trim, Space,
// String, Replace, StrComp, Chr, Asc, Str, CStr, Hex, Oct, Val.

#include "JetCollation.h"
#include "JetFunctions.h"
#include "UJetSql.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jetsql {

namespace {

// Jet's compare argument: 0 binary, 1 text; -1 (and no argument) the
// database's rule, which is text.
Qt::CaseSensitivity CompareMode(const TCall& c, int i) {
    if (!c.Has(i))
        return Qt::CaseInsensitive;
    const qint64 mode = c.Whole(i);
    if (mode == 0)
        return Qt::CaseSensitive;
    // The value 2 is taken like 1 and -1 and compares without regard to case; any other value,
    // such as 5 or -2, throws kInvalidArgument.
    if (mode == 1 || mode == 2 || mode == -1)
        return Qt::CaseInsensitive;
    throw kInvalidArgument;
}

// Upper bound on a produced length: Length clamps larger counts to it, so Space(60000000) yields
// 50 million blanks, while Replace throws kOverflow once its result grows past it.
constexpr qsizetype kMaxText = 50'000'000;

// Windows-1252, the code page of Chr and Asc: the codes 128-159 differ from Latin-1.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Codes below 128 and from 160 to 255 map to the same Unicode point; 128 to 159 read the table,
// e.g. code 130 reads kCp1252High[2]. Anything outside 0-255 throws.
QChar AnsiChar(qint64 code) {
    if (code < 0 || code > 255)
        throw kInvalidArgument;
    return code >= 128 && code < 160 ? QChar(kCp1252High[code - 128]) : QChar(char16_t(code));
}

// Reverse of AnsiChar: a character found neither in the two direct ranges nor by the linear search
// of the 32 table entries gives 63, the code of '?'.
int AnsiCode(QChar c) {
    const char16_t u = c.unicode();
    if (u < 128 || (u >= 160 && u < 256))
        return u;
    for (int k = 0; k < 32; ++k)
        if (kCp1252High[k] == u)
            return 128 + k;
    return '?';
}

} // namespace

// --- Text functions ------------------------------------------------------------

void FnUCase(TCall& c) {
    c.SetText(c.Text(0).toUpper());
}

void FnLCase(TCall& c) {
    c.SetText(c.Text(0).toLower());
}

void FnLen(TCall& c) {
    // Counts UTF-16 units, so a character outside the Basic Multilingual Plane counts as 2.
    c.SetInteger(c.Text(0).size());
}

namespace {

// Reads argument i as a whole count for Left, Right, Mid, Space and String; a negative count
// throws, and a count above kMaxText is clamped to it.
qsizetype Length(const TCall& c, int i) {
    const qint64 n = c.Whole(i);
    if (n < 0)
        throw kInvalidArgument;
    return static_cast<qsizetype>(std::min<qint64>(n, kMaxText));
}

} // namespace

void FnLeft(TCall& c) {
    c.SetText(c.Text(0).left(Length(c, 1)));
}

void FnRight(TCall& c) {
    c.SetText(c.Text(0).right(Length(c, 1)));
}

// Positions are 1-based: Mid("abcdef", 3, 2) takes s.mid(2, 2), giving "cd"; a start past the end
// gives an empty text and a start below 1 throws.
void FnMid(TCall& c) {
    const QString s = c.Text(0);
    const qint64 start = c.Whole(1);
    if (start < 1)
        throw kInvalidArgument;
    if (start > s.size())
        return c.SetText(QString());
    c.SetText(c.Count() > 2 ? s.mid(start - 1, Length(c, 2)) : s.mid(start - 1));
}

// InStr([start,] text, sought[, compare]).
void FnInStr(TCall& c) {
    // Three or four arguments mean the first is the start, so InStr(2, "abcabc", "b") reads the
    // text at index 1; the compare mode is always argument 3, absent in the shorter forms.
    const bool withStart = c.Count() >= 3;
    const int textAt = withStart ? 1 : 0;
    // InStr is registered without the null rule, so nulls in text or sought are turned into null
    // here.
    if (c.IsNull(textAt) || c.IsNull(textAt + 1))
        return c.SetNull();
    const qint64 start = withStart ? c.Whole(0) : 1;
    if (start < 1)
        throw kInvalidArgument;
    const QString text = c.Text(textAt), sought = c.Text(textAt + 1);
    const Qt::CaseSensitivity cs = CompareMode(c, 3);
    // An empty text or a start past its end gives 0 even for an empty sought; otherwise an empty
    // sought is found at start itself, e.g. InStr(3, "abc", "") is 3.
    if (text.isEmpty() || start > text.size())
        return c.SetInteger(0);
    if (sought.isEmpty())
        return c.SetInteger(start);
    // indexOf answers -1 when absent, which the +1 turns into 0; InStr(2, "abcabc", "b") finds
    // index 1 and returns 2.
    c.SetInteger(text.indexOf(sought, start - 1, cs) + 1);
}

// InStrRev(text, sought[, start[, compare]]): the last occurrence that ends
// at or before start (-1, the default, is the end of the text).
void FnInStrRev(TCall& c) {
    const QString text = c.Text(0), sought = c.Text(1);
    const qint64 start = c.Count() > 2 ? c.Whole(2) : -1;
    if (start == 0 || start < -1)
        throw kInvalidArgument;
    const Qt::CaseSensitivity cs = CompareMode(c, 3);
    // With InStrRev("abcabc", "bc", 4) the end is 4, the search starts at index 2 and finds 1, so
    // 2; with the default end 6 it finds index 4 and returns 5.
    const qint64 end = start == -1 ? text.size() : start;
    if (end > text.size())
        return c.SetInteger(0);
    if (sought.isEmpty())
        return c.SetInteger(end);
    if (sought.size() > end)
        return c.SetInteger(0);
    c.SetInteger(text.lastIndexOf(sought, end - sought.size(), cs) + 1);
}

void FnStrReverse(TCall& c) {
    const QString s = c.Text(0);
    QString out;
    out.reserve(s.size());
    // Surrogate pairs stay in their order.
    for (qsizetype k = s.size(); k > 0;) {
        qsizetype from = k - 1;
        if (from > 0 && s[from].isLowSurrogate() && s[from - 1].isHighSurrogate())
            --from;
        out += QStringView(s).mid(from, k - from);
        k = from;
    }
    c.SetText(out);
}

// StrConv(text, conversion): 1 upper case, 2 lower case, 3 a capital at the
// start of each word. The conversions between code pages mean nothing to a
// Unicode text: 64 and 128 leave it as it is.
void FnStrConv(TCall& c) {
    const QString s = c.Text(0);
    const qint64 mode = c.Whole(1);
    // Clearing bits 64 and 128 lets 65 act as 1 and 192 as 0; any other leftover bit, such as 4 or
    // 256, reaches default and throws.
    switch (mode & ~qint64(64 | 128)) {
    case 0:
        return c.SetText(s);
    case 1:
        return c.SetText(s.toUpper());
    case 2:
        return c.SetText(s.toLower());
    case 3: {
        // Everything is lowered first, then a letter is raised only at the start or right after
        // one of the listed whitespace characters, so "new-york city" becomes "New-york City".
        QString out = s.toLower();
        bool start = true;
        for (QChar& ch : out) {
            if (start && ch.isLetter())
                ch = ch.toUpper();
            start = ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r' || ch == u'\0' ||
                    ch == u'\f' || ch == u'\v';
        }
        return c.SetText(out);
    }
    default:
        throw kInvalidArgument;
    }
}

// Only U+0020 is removed, never tabs or line breaks: "  a\t " becomes "a\t".
void FnTrim(TCall& c) {
    const QString s = c.Text(0);
    qsizetype a = 0, b = s.size();
    while (a < b && s[a] == u' ')
        ++a;
    while (b > a && s[b - 1] == u' ')
        --b;
    c.SetText(s.mid(a, b - a));
}

void FnLTrim(TCall& c) {
    const QString s = c.Text(0);
    qsizetype a = 0;
    while (a < s.size() && s[a] == u' ')
        ++a;
    c.SetText(s.mid(a));
}

void FnRTrim(TCall& c) {
    QString s = c.Text(0);
    qsizetype b = s.size();
    while (b > 0 && s[b - 1] == u' ')
        --b;
    s.truncate(b);
    c.SetText(s);
}

void FnSpace(TCall& c) {
    c.SetText(QString(Length(c, 0), u' '));
}

void FnString(TCall& c) {
    const qsizetype n = Length(c, 0);
    QChar ch;
    if (c.IsNumber(1)) {
        // A number is cut to its low byte first, so String(3, 321) repeats code 65, giving "AAA",
        // and -1 becomes 255.
        ch = AnsiChar(c.Whole(1) & 0xFF);
    } else {
        const QString s = c.Text(1);
        if (s.isEmpty())
            throw kInvalidArgument;
        ch = s[0];
    }
    c.SetText(QString(n, ch));
}

// Replace(text, find, by[, start[, count[, compare]]]): the result begins at start.
void FnReplace(TCall& c) {
    const QString text = c.Text(0), find = c.Text(1), by = c.Text(2);
    const qint64 start = c.Count() > 3 ? c.Whole(3) : 1;
    const qint64 count = c.Count() > 4 ? c.Whole(4) : -1;
    if (start < 1 || count < -1)
        throw kInvalidArgument;
    const Qt::CaseSensitivity cs = CompareMode(c, 5);
    if (start > text.size())
        return c.SetText(QString());
    // The text before start is dropped, not kept: Replace("abcabc", "b", "X", 3) works on "cabc"
    // and returns "caXc".
    const QString rest = text.mid(start - 1);
    if (find.isEmpty() || count == 0)
        return c.SetText(rest);
    QString out;
    qsizetype from = 0, done = 0;
    for (;;) {
        // Once done reaches count no further search is made, so the loop ends and the untouched
        // tail is appended; a count of -1 replaces every occurrence.
        const qsizetype at = (count < 0 || done < count) ? rest.indexOf(find, from, cs) : -1;
        if (at < 0)
            break;
        out += QStringView(rest).mid(from, at - from);
        out += by;
        from = at + find.size();
        ++done;
        if (out.size() > kMaxText)
            throw kOverflow;
    }
    out += QStringView(rest).mid(from);
    c.SetText(out);
}

void FnStrComp(TCall& c) {
    const QString a = c.Text(0), b = c.Text(1);
    int r;
    // The binary order compares UTF-16 code units, the text order goes to CompareText; either sign
    // is then reduced to -1, 0 or 1.
    if (CompareMode(c, 2) == Qt::CaseSensitive)
        r = QString::compare(a, b, Qt::CaseSensitive);
    else
        r = CompareText(a, b);
    c.SetInteger(r < 0 ? -1 : (r > 0 ? 1 : 0));
}

void FnChr(TCall& c) {
    c.SetText(QString(AnsiChar(c.Whole(0))));
}

void FnChrW(TCall& c) {
    qint64 code = c.Whole(0);
    // Negative codes from -32768 to -1 wrap to their 16-bit form, so ChrW(-1) gives U+FFFF; a
    // single surrogate code is accepted as one unit.
    if (code < 0 && code >= -32768)
        code += 65536;
    if (code < 0 || code > 0xFFFF)
        throw kInvalidArgument;
    c.SetText(QString(QChar(char16_t(code))));
}

void FnAsc(TCall& c) {
    const QString s = c.Text(0);
    if (s.isEmpty())
        throw kInvalidArgument;
    c.SetInteger(AnsiCode(s[0]));
}

void FnAscW(TCall& c) {
    const QString s = c.Text(0);
    if (s.isEmpty())
        throw kInvalidArgument;
    c.SetInteger(s[0].unicode());
}

// Str: the number with a point as decimal separator and a leading blank
// for the sign of a positive number.
void FnStr(TCall& c) {
    const double v = c.Number(0);
    QString s;
    // Whole values below 1e15 print without a point: Str(42) is " 42", Str(-3) is "-3", 2.5
    // becomes " 2.5" through 15 significant digits, and 1e20 becomes " 1E+20".
    if (v == std::trunc(v) && std::fabs(v) < 1e15)
        s = QString::number(static_cast<qint64>(v));
    else
        s = QString::number(v, 'g', 15).replace(u'e', u'E');
    c.SetText(v >= 0 ? u' ' + s : s);
}

void FnCStr(TCall& c) {
    c.SetText(c.Text(0));
}

void FnHex(TCall& c) {
    const qint64 v = c.Whole(0);
    // Negatives within the int range show as their 32-bit pattern, Hex(-1) giving "FFFFFFFF";
    // smaller ones show all 64 bits, -2147483649 giving "FFFFFFFF7FFFFFFF". Oct follows the same
    // rule.
    const quint64 bits = v < 0 && v >= std::numeric_limits<int>::min()
                             ? static_cast<quint32>(static_cast<qint32>(v))
                             : static_cast<quint64>(v);
    c.SetText(QString::number(bits, 16).toUpper());
}

void FnOct(TCall& c) {
    const qint64 v = c.Whole(0);
    const quint64 bits = v < 0 && v >= std::numeric_limits<int>::min()
                             ? static_cast<quint32>(static_cast<qint32>(v))
                             : static_cast<quint64>(v);
    c.SetText(QString::number(bits, 8));
}

} // namespace jetsql
