// Jet's Format function: number, date and text formats and the named formats.

#include "JetFunctions.h"
#include "UJetSql.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

// --- Format ----------------------------------------------------------------------

namespace jetsql {

namespace {

// Splits a format on its unquoted semicolons.
QStringList FormatSections(const QString& f) {
    // Quoted text and backslash escapes are kept whole with their quote or backslash, so a
    // semicolon inside them splits nothing, and an unclosed quote runs to the end. There is always
    // at least one section: "0;(0)" gives "0" and "(0)", and an empty format gives one empty
    // section.
    QStringList sections;
    QString current;
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar ch = f[i];
        if (ch == u'"') {
            const qsizetype close = f.indexOf(u'"', i + 1);
            const qsizetype end = close < 0 ? f.size() : close + 1;
            current += QStringView(f).mid(i, end - i);
            i = end - 1;
        } else if (ch == u'\\' && i + 1 < f.size()) {
            current += QStringView(f).mid(i, 2);
            ++i;
        } else if (ch == u';') {
            sections.append(current);
            current.clear();
        } else {
            current += ch;
        }
    }
    sections.append(current);
    return sections;
}

enum class TFormatKind { Number, Date, Text };

// Any 0 or # makes a number format, even beside date letters. Otherwise a date letter or a/p makes
// a date format, and @ & < > ! make a text format. Quoted and escaped characters are ignored, and
// a format with none of these counts as a number format.
TFormatKind FormatKindOf(const QString& f) {
    bool digits = false, dates = false, texts = false;
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar ch = f[i];
        if (ch == u'"') {
            const qsizetype close = f.indexOf(u'"', i + 1);
            i = close < 0 ? f.size() : close;
        } else if (ch == u'\\') {
            ++i;
        } else if (ch == u'0' || ch == u'#') {
            digits = true;
        } else if (QStringView(u"dmyhnswqctDMYHNSWQCT").contains(ch) ||
                   QStringView(f).mid(i, 3).compare(u"a/p", Qt::CaseInsensitive) == 0) {
            dates = true;
        } else if (ch == u'@' || ch == u'&' || ch == u'<' || ch == u'>' || ch == u'!') {
            texts = true;
        }
    }
    if (digits)
        return TFormatKind::Number;
    if (dates)
        return TFormatKind::Date;
    return texts ? TFormatKind::Text : TFormatKind::Number;
}

// Puts kNbsp before each group of three digits counted from the right. For "1234567" (n = 7),
// separators go before positions 1 and 4, giving 1 234 567.
QString GroupDigits(const QString& digits) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += kNbsp;
        out += digits[i];
    }
    return out;
}

// One section of a number format: 0 and # digits, . the decimal comma, ,
// thousands (non-breaking spaces), % a percentage, E+00 an exponent, "text"
// and \c literals. Rounds half away from zero.
QString FormatNumberSection(double v, const QString& section) {
    struct TItem {
        enum { Literal, Zero, Hash, Point, Exponent } Kind;
        QString Text;   // the literal, or "E+" / "e-"...
        int Digits = 0; // exponent digits
    };
    QList<TItem> items;
    bool grouping = false, percent = false, seenPoint = false;
    qsizetype thousandsScale = 0;
    // This first pass turns the section into items and notes grouping, percent and the thousands
    // scale. Only the first point is a decimal point, and a comma after it falls through to a
    // plain literal.
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar ch = section[i];
        if (ch == u'"') {
            const qsizetype close = section.indexOf(u'"', i + 1);
            const qsizetype end = close < 0 ? section.size() : close;
            // An unclosed quote takes the rest of the section. i stops on the closing quote, which
            // the loop's increment then passes.
            items.append(TItem{TItem::Literal, section.mid(i + 1, end - i - 1)});
            i = end;
        } else if (ch == u'\\' && i + 1 < section.size()) {
            items.append(TItem{TItem::Literal, QString(section[++i])});
        } else if (ch == u'0' || ch == u'#') {
            items.append(TItem{ch == u'0' ? TItem::Zero : TItem::Hash, {}});
        } else if (ch == u'.' && !seenPoint) {
            seenPoint = true;
            items.append(TItem{TItem::Point, {}});
        } else if (ch == u',' && !seenPoint) {
            // Between digits: thousands; before the point or the end: a scale.
            const bool digitAfter =
                i + 1 < section.size() && (section[i + 1] == u'0' || section[i + 1] == u'#');
            // "#,##0" groups digits, while "0," divides by 1000 and shows 12345 as 12.
            if (digitAfter)
                grouping = true;
            else
                ++thousandsScale;
        } else if ((ch == u'E' || ch == u'e') && i + 2 < section.size() &&
                   (section[i + 1] == u'+' || section[i + 1] == u'-') &&
                   (section[i + 2] == u'0' || section[i + 2] == u'#')) {
            // The exponent's placeholders are counted in Digits, its minimum digit count; "E+00"
            // gives Text "E+" and Digits 2.
            qsizetype j = i + 2;
            while (j < section.size() && (section[j] == u'0' || section[j] == u'#'))
                ++j;
            items.append(TItem{TItem::Exponent, section.mid(i, 2), int(j - i - 2)});
            i = j - 1;
        } else if (ch == u'%') {
            percent = true;
            items.append(TItem{TItem::Literal, QStringLiteral("%")});
        } else {
            items.append(TItem{TItem::Literal, QString(ch)});
        }
    }
    if (percent)
        v *= 100;
    for (qsizetype k = 0; k < thousandsScale; ++k)
        v /= 1000;

    // Counts the placeholders before any exponent: intPlaces and intZeros (those written 0) before
    // the point, and fracPlaces after it.
    int intPlaces = 0, intZeros = 0, fracPlaces = 0;
    qsizetype exponentAt = -1;
    bool afterPoint = false;
    for (qsizetype k = 0; k < items.size(); ++k) {
        const TItem& it = items[k];
        if (it.Kind == TItem::Point)
            afterPoint = true;
        else if (it.Kind == TItem::Exponent) {
            exponentAt = k;
            break;
        } else if (it.Kind == TItem::Zero || it.Kind == TItem::Hash) {
            if (afterPoint)
                ++fracPlaces;
            else {
                ++intPlaces;
                intZeros += it.Kind == TItem::Zero;
            }
        }
    }
    const bool negative = v < 0;
    v = std::fabs(v);
    int exponent = 0;
    if (exponentAt >= 0 && v != 0) {
        // The exponent leaves intPlaces digits before the point: 12345 with "0.00E+00" gives
        // exponent 4 and mantissa 1.2345. If rounding the mantissa adds a digit, as 99999's
        // mantissa 9.9999 rounds to 10.00, the exponent grows to 5 and 0.99999 rounds to 1.00.
        exponent = static_cast<int>(std::floor(std::log10(v))) - (std::max(intPlaces, 1) - 1);
        const TDecimal m = ToDecimal(v / std::pow(10.0, exponent), fracPlaces, false);
        if (m.Whole.size() > std::max(intPlaces, 1))
            ++exponent;
        v /= std::pow(10.0, exponent);
    }
    const TDecimal d = ToDecimal(v, fracPlaces, false);
    QString whole = d.Whole;
    // Missing integer digits become leading zeros, up to the count of 0 placeholders. With
    // grouping, the whole grouped string is written at the first integer placeholder.
    if (whole.size() < intZeros)
        whole = QString(intZeros - whole.size(), u'0') + whole;
    if (grouping)
        whole = GroupDigits(whole);

    // Integer digits fill the placeholders from the right; the first one takes
    // what is left. Decimals fill from the left; trailing # drop their zeros.
    QString fraction = d.Fraction;
    {
        // Counts the # placeholders at the end of the decimals, stopping at a 0 placeholder or the
        // point, and drops that many trailing zeros. With "0.0##", 1.5 has fraction "500" and two
        // trailing #, so it shows as 1,5.
        int trailingHash = 0;
        for (qsizetype k = items.size() - 1, seen = 0; k >= 0; --k) {
            const TItem& it = items[k];
            if (exponentAt >= 0 && k >= exponentAt)
                continue;
            if ((it.Kind == TItem::Zero || it.Kind == TItem::Hash) && seen < fracPlaces) {
                bool isFraction = false;
                for (qsizetype j = 0; j < k; ++j)
                    isFraction = isFraction || items[j].Kind == TItem::Point;
                if (!isFraction)
                    break;
                ++seen;
                if (it.Kind == TItem::Zero)
                    break;
                ++trailingHash;
            }
        }
        while (trailingHash-- > 0 && fraction.endsWith(u'0'))
            fraction.chop(1);
    }
    QString out;
    int intSeen = 0;
    qsizetype fracUsed = 0;
    const qsizetype wholeDigits = whole.size();
    qsizetype wholeUsed = 0;
    afterPoint = false;
    for (qsizetype k = 0; k < items.size(); ++k) {
        const TItem& it = items[k];
        switch (it.Kind) {
        case TItem::Literal:
            out += it.Text;
            break;
        case TItem::Point:
            afterPoint = true;
            out += u',';
            break;
        case TItem::Zero:
        case TItem::Hash:
            if (afterPoint) {
                if (fracUsed < fraction.size())
                    out += fraction[fracUsed++];
            } else if (grouping) {
                if (intSeen++ == 0)
                    out += whole;
            } else {
                // This placeholder's digit counted from the right.
                const int fromRight = intPlaces - 1 - intSeen++;
                // When the number has more digits than placeholders, the first placeholder writes
                // all the extra ones: 1234 with "00" gives 123 here and 4 at the second.
                if (intSeen == 1 && wholeDigits > intPlaces) {
                    wholeUsed = wholeDigits - intPlaces + 1;
                    out += QStringView(whole).left(wholeUsed);
                } else {
                    // Placeholders beyond the counted ones (a section mixing
                    // literals and exponents) have no digit left.
                    const qsizetype at = wholeDigits - 1 - fromRight;
                    if (at >= 0 && at < wholeDigits)
                        out += whole[at];
                }
            }
            break;
        case TItem::Exponent: {
            // The exponent letter keeps its case. A minus is written for a negative exponent, a
            // plus only in the E+ form, and the digits are padded to Digits.
            out += it.Text[0];
            if (exponent < 0)
                out += u'-';
            else if (it.Text[1] == u'+')
                out += u'+';
            QString e = QString::number(std::abs(exponent));
            if (e.size() < it.Digits)
                e = QString(it.Digits - e.size(), u'0') + e;
            out += e;
            break;
        }
        }
    }
    // The minus is written only when some digit is not zero, so -0.001 with "0.00" shows 0,00.
    bool zero = d.Whole.isEmpty();
    for (QChar ch : d.Fraction)
        zero = zero && ch == u'0';
    return negative && !zero ? u'-' + out : out;
}

QString FormatNumber(double v, const QString& format) {
    // A negative value with a second section is formatted as positive under it, so "0;(0)" shows
    // -5 as (5). Zero uses a third section, or the first when the third is empty. Everything else
    // uses the first section, with its own minus.
    const QStringList sections = FormatSections(format);
    auto section = [&](qsizetype i) {
        return i < sections.size() && !sections[i].isEmpty() ? sections[i] : sections[0];
    };
    if (v < 0 && sections.size() > 1 && !sections[1].isEmpty())
        return FormatNumberSection(-v, sections[1]);
    if (v == 0 && sections.size() > 2)
        return FormatNumberSection(0, section(2));
    return FormatNumberSection(v, sections[0]);
}

QString FormatDate(const TJetDate& d, const QString& format, int firstDay, int firstWeek);

// A date format: d dd ddd dddd ddddd dddddd, w ww, m mm mmm mmmm (minutes
// after h or before s), q, y yy yyyy, h hh, n nn, s ss, ttttt, c, AM/PM
// am/pm A/P a/p AMPM, / and :, "text" and \c literals.
QString FormatDate(const TJetDate& d, const QString& format, int firstDay, int firstWeek) {
    struct TItem {
        QChar Letter; // d w m q y h n s t c, 'a' for AM/PM, 0 for a literal
        int Count = 0;
        QString Text; // the literal, or the AM/PM form
    };
    QList<TItem> items;
    bool twelveHours = false;
    // This first pass splits the format into items. Quoted and escaped text become literals. The
    // AM/PM forms are matched, with am/pm tried before a/p and ampm. Runs of one date letter in
    // either case keep their length, and any other character is a literal.
    for (qsizetype i = 0; i < format.size();) {
        const QChar ch = format[i];
        const QChar lower = ch.toLower();
        if (ch == u'"') {
            const qsizetype close = format.indexOf(u'"', i + 1);
            const qsizetype end = close < 0 ? format.size() : close;
            items.append(TItem{QChar(), 0, format.mid(i + 1, end - i - 1)});
            i = end + 1;
        } else if (ch == u'\\' && i + 1 < format.size()) {
            items.append(TItem{QChar(), 0, QString(format[i + 1])});
            i += 2;
        } else if (QStringView(format).mid(i, 5).compare(u"am/pm", Qt::CaseInsensitive) == 0) {
            items.append(TItem{u'a', 5, format.mid(i, 5)});
            twelveHours = true;
            i += 5;
        } else if (QStringView(format).mid(i, 3).compare(u"a/p", Qt::CaseInsensitive) == 0) {
            items.append(TItem{u'a', 3, format.mid(i, 3)});
            twelveHours = true;
            i += 3;
        } else if (QStringView(format).mid(i, 4).compare(u"ampm", Qt::CaseInsensitive) == 0) {
            items.append(TItem{u'a', 4, QStringLiteral("AM/PM")});
            twelveHours = true;
            i += 4;
        } else if (QStringView(u"dwmqyhnstc").contains(lower)) {
            qsizetype j = i;
            while (j < format.size() && format[j].toLower() == lower)
                ++j;
            items.append(TItem{lower, int(j - i), {}});
            i = j;
        } else {
            items.append(TItem{QChar(), 0, QString(ch)});
            ++i;
        }
    }
    // m and mm are minutes right after an hour or before a second.
    for (qsizetype k = 0; k < items.size(); ++k) {
        if (items[k].Letter != u'm' || items[k].Count > 2)
            continue;
        // Literal items in between are skipped, so "hh:mm" gives minutes and "dd/mm" gives a
        // month. mmm and longer are always months.
        qsizetype p = k - 1, n = k + 1;
        while (p >= 0 && items[p].Letter.isNull())
            --p;
        while (n < items.size() && items[n].Letter.isNull())
            ++n;
        if ((p >= 0 && items[p].Letter == u'h') || (n < items.size() && items[n].Letter == u's'))
            items[k].Letter = u'n';
    }
    const QDate& date = d.Date;
    // Splits d.Seconds into hour, minute and second; 45296 gives 12, 34 and 56.
    const int hour = d.Seconds / 3600, minute = d.Seconds / 60 % 60, second = d.Seconds % 60;
    QString out;
    // A single letter writes the number as it is; two or more pad it to two digits.
    auto number = [&](int v, int count) {
        if (count >= 2)
            AppendPadded(out, v, 2);
        else
            out += QString::number(v);
    };
    for (const TItem& it : items) {
        switch (it.Letter.unicode()) {
        case 0:
            out += it.Text;
            break;
        case u'd':
            // d and dd give the day, and ddd and dddd its short and full name. ddddd gives the
            // short date and six or more the long date, both by formatting d again with a fixed
            // pattern.
            if (it.Count <= 2)
                number(date.day(), it.Count);
            else if (it.Count == 3)
                out += QString::fromUtf16(kDayShortNames[SundayWeekday(date) - 1]);
            else if (it.Count == 4)
                out += QString::fromUtf16(kDayNames[SundayWeekday(date) - 1]);
            else if (it.Count == 5)
                out += FormatDate(d, QStringLiteral("dd/mm/yyyy"), firstDay, firstWeek);
            else
                out += FormatDate(d, QStringLiteral("dddd d mmmm yyyy"), firstDay, firstWeek);
            break;
        case u'w':
            // w gives the weekday counted from firstDay. ww or longer gives the week of the year
            // under firstDay and firstWeek.
            out += QString::number(it.Count == 1 ? Weekday(date, firstDay)
                                                 : WeekOfYear(date, firstDay, firstWeek));
            break;
        case u'm':
            if (it.Count <= 2)
                number(date.month(), it.Count);
            else if (it.Count == 3)
                out += QString::fromUtf16(kMonthShortNames[date.month() - 1]);
            else
                out += QString::fromUtf16(kMonthNames[date.month() - 1]);
            break;
        case u'q':
            // Months 1 to 3 give quarter 1, and 10 to 12 give quarter 4.
            out += QString::number((date.month() - 1) / 3 + 1);
            break;
        case u'y':
            // y alone is the day of the year, yy the year's last two digits, and three or more
            // letters the four-digit year.
            if (it.Count == 1)
                out += QString::number(date.dayOfYear());
            else if (it.Count == 2)
                AppendPadded(out, date.year() % 100, 2);
            else
                AppendPadded(out, date.year(), 4);
            break;
        case u'h': {
            int h = hour;
            // Any AM/PM form anywhere in the format switches every hour to 12-hour time, where 0
            // and 12 both show as 12.
            if (twelveHours) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            number(h, it.Count);
            break;
        }
        case u'n':
            number(minute, it.Count);
            break;
        case u's':
            number(second, it.Count);
            break;
        case u't':
            // ttttt is the long time; other runs of t are written back as t's.
            if (it.Count == 5)
                out += FormatDate(d, QStringLiteral("hh:nn:ss"), firstDay, firstWeek);
            else
                out += QString(it.Count, u't');
            break;
        case u'c':
            out += GeneralDateText(d);
            break;
        case u'a': {
            const bool pm = hour >= 12;
            if (it.Count == 3) { // A/P or a/p: the case of the letter written
                out += pm ? it.Text[2] : it.Text[0];
            } else {
                // AM/PM and am/pm follow the case of their first letter. ampm was stored as AM/PM
                // and so gives upper case.
                const bool lowerCase = it.Text[0].isLower();
                const QString s = pm ? QStringLiteral("PM") : QStringLiteral("AM");
                out += lowerCase ? s.toLower() : s;
            }
            break;
        }
        default:
            break;
        }
    }
    return out;
}

// A text format: > upper case, < lower case, @ a character or a blank, & a
// character or nothing; placeholders fill from the right unless ! is given.
QString FormatText(const QString& value, const QString& format) {
    // > takes precedence over < when both appear.
    QString text = value;
    if (format.contains(u'>'))
        text = text.toUpper();
    else if (format.contains(u'<'))
        text = text.toLower();
    qsizetype placeholders = 0;
    for (QChar ch : format)
        placeholders += ch == u'@' || ch == u'&';
    // Without @ or &, the format's other characters are not written at all; only the case change
    // applies.
    if (!placeholders)
        return text;
    // With !, placeholders take characters from the left and leftover characters follow. Otherwise
    // they take them from the right and leftovers go in front. An empty @ writes a space and an
    // empty & nothing, so "(@@@)" turns "ab" into ( ab) and "abcd" into a(bcd).
    const bool leftToRight = format.contains(u'!');
    QString out;
    if (leftToRight) {
        qsizetype used = 0;
        for (QChar ch : format) {
            if (ch == u'@' || ch == u'&')
                out += used < text.size() ? QString(text[used++])
                                          : (ch == u'@' ? QStringLiteral(" ") : QString());
            else if (ch != u'<' && ch != u'>' && ch != u'!')
                out += ch;
        }
        return out + text.mid(used);
    }
    qsizetype left = text.size();
    for (qsizetype k = format.size() - 1; k >= 0; --k) {
        const QChar ch = format[k];
        if (ch == u'@' || ch == u'&')
            out.prepend(left > 0 ? QString(text[--left])
                                 : (ch == u'@' ? QStringLiteral(" ") : QString()));
        else if (ch != u'<' && ch != u'>' && ch != u'!')
            out.prepend(ch);
    }
    return text.left(left) + out;
}

struct TNamedFormat {
    const char16_t* Name;
    TFormatKind Kind;
    const char16_t* Pattern; // null for the special cases
};

// Matched against the trimmed, lower-cased format; a null Pattern means the general form. The
// yes/no kinds leave the first section empty. Jet's True is -1, so the second (negative) section
// gives the first word, and zero's third section gives the second.
const TNamedFormat kNamedFormats[] = {
    {u"general date", TFormatKind::Date, nullptr},
    {u"long date", TFormatKind::Date, u"dddd d mmmm yyyy"},
    {u"medium date", TFormatKind::Date, u"dd-mmm-yy"},
    {u"short date", TFormatKind::Date, u"dd/mm/yyyy"},
    {u"long time", TFormatKind::Date, u"hh:nn:ss"},
    {u"medium time", TFormatKind::Date, u"hh:nn AM/PM"},
    {u"short time", TFormatKind::Date, u"hh:nn"},
    {u"general number", TFormatKind::Number, nullptr},
    {u"currency", TFormatKind::Number, u"#,##0.00\u00A0€"},
    {u"euro", TFormatKind::Number, u"#,##0.00\u00A0€"},
    {u"fixed", TFormatKind::Number, u"0.00"},
    {u"standard", TFormatKind::Number, u"#,##0.00"},
    {u"percent", TFormatKind::Number, u"0.00%"},
    {u"scientific", TFormatKind::Number, u"0.00E+00"},
    {u"yes/no", TFormatKind::Number, u";\"Oui\";\"Non\""},
    {u"true/false", TFormatKind::Number, u";\"Vrai\";\"Faux\""},
    {u"on/off", TFormatKind::Number, u";\"Actif\";\"Inactif\""},
};

} // namespace

// Format(value[, format[, firstdayofweek[, firstweekofyear]]]).
void FnFormat(TCall& c) {
    // Without a format argument, format is empty and the value is shown in a general form.
    const QString format = c.Has(1) ? c.Text(1) : QString();
    const int firstDay = FirstDayOfWeek(c, 2), firstWeek = FirstWeekOfYear(c, 3);
    if (c.IsNull(0)) {
        // A number format's fourth section is for null.
        const QStringList sections = FormatSections(format);
        // A null value gives text only for a number format of four or more sections, that section
        // formatted as for zero; otherwise the result is null.
        if (sections.size() >= 4 && FormatKindOf(format) == TFormatKind::Number)
            return c.SetText(FormatNumberSection(0, sections[3]));
        return c.SetNull();
    }
    TFormatKind kind = TFormatKind::Number;
    QString pattern = format;
    bool general = false;
    const QString key = format.trimmed().toLower();
    const TNamedFormat* named = nullptr;
    for (const TNamedFormat& f : kNamedFormats)
        if (key == QStringView(f.Name))
            named = &f;
    if (named) {
        kind = named->Kind;
        general = !named->Pattern;
        pattern = general ? QString() : QString::fromUtf16(named->Pattern);
    } else if (format.isEmpty()) {
        // With an empty format, a text value that parses as an ISO date is shown in the general
        // date form. Anything else comes back as its text unchanged.
        general = true;
        TJetDate d;
        kind = c.Type(0) == SQLITE_TEXT && ParseIsoDate(c.Text(0), d) ? TFormatKind::Date
                                                                      : TFormatKind::Text;
    } else {
        kind = FormatKindOf(format);
    }
    switch (kind) {
    case TFormatKind::Date: {
        const auto d = c.TryDate(0);
        // A value that cannot be read as the format's kind is returned as its text.
        if (!d)
            return c.SetText(c.Text(0));
        return c.SetText(general ? GeneralDateText(*d)
                                 : FormatDate(*d, pattern, firstDay, firstWeek));
    }
    case TFormatKind::Number: {
        const auto v = c.TryNumber(0);
        if (!v)
            return c.SetText(c.Text(0));
        return c.SetText(general ? NumberText(*v) : FormatNumber(*v, pattern));
    }
    case TFormatKind::Text:
        return c.SetText(general ? c.Text(0) : FormatText(c.Text(0), pattern));
    }
}

// FormatDateTime(date[, named]): 0 general date, 1 long date, 2 short date,
// 3 long time, 4 short time.
void FnFormatDateTime(TCall& c) {
    const TJetDate d = c.Date(0);
    const qint64 named = c.Has(1) ? c.Whole(1) : 0;
    static const char16_t* const patterns[] = {nullptr, u"dddd d mmmm yyyy", u"dd/mm/yyyy",
                                               u"hh:nn:ss", u"hh:nn"};
    // A named value outside 0 to 4 throws kInvalidArgument. The others use fixed patterns, with
    // first day and first week both 1.
    if (named < 0 || named > 4)
        throw kInvalidArgument;
    if (named == 0)
        return c.SetText(GeneralDateText(d));
    c.SetText(FormatDate(d, QString::fromUtf16(patterns[named]), 1, 1));
}

namespace {

// FormatNumber, FormatCurrency and FormatPercent: (value[, decimals[,
// leading zero[, parentheses[, grouping]]]]), the last three -2 (the
// regional default), -1 (yes) or 0 (no). French defaults: two decimals, a
// leading zero, a minus sign, digits grouped by non-breaking spaces.
void FormatWithSettings(TCall& c, double scale, const QString& suffix) {
    const double v = c.Number(0) * scale;
    // decimals -1, the default, means two places; anything below -1 or above 99 throws
    // kInvalidArgument.
    const qint64 decimals = c.Has(1) ? c.Whole(1) : -1;
    if (decimals < -1 || decimals > 99)
        throw kInvalidArgument;
    // For each tristate argument, absent or -2 gives the default, -1 means yes and 0 means no; any
    // other value throws.
    auto tristate = [&](int i, bool fallback) {
        if (!c.Has(i))
            return fallback;
        const qint64 t = c.Whole(i);
        if (t < -2 || t > 0)
            throw kInvalidArgument;
        return t == -2 ? fallback : t == -1;
    };
    const bool leadingZero = tristate(2, true), parentheses = tristate(3, false),
               grouping = tristate(4, true);
    const int places = decimals < 0 ? 2 : int(decimals);
    // Builds a number format. The defaults give "#,##0.00", which shows 1234.5 as 1 234,50 with a
    // non-breaking space.
    QString pattern = grouping ? QStringLiteral("#,##") : QStringLiteral("#");
    pattern += leadingZero ? u'0' : u'#';
    if (places)
        pattern += u'.' + QString(places, u'0');
    // The absolute value is formatted and the sign added afterwards, so parentheses can replace
    // the minus. Without a leading zero or decimals, a value that rounds to nothing formats as
    // empty and is shown as 0.
    QString text = FormatNumberSection(std::fabs(v), pattern);
    if (text.isEmpty())
        text = QStringLiteral("0");
    text += suffix;
    // The sign is kept only when a nonzero digit shows, and it goes outside the suffix, so -5 as
    // currency with parentheses gives (5,00 €).
    const bool negative = v < 0 && text.contains(QRegularExpression(QStringLiteral("[1-9]")));
    if (negative)
        text = parentheses ? u'(' + text + u')' : u'-' + text;
    c.SetText(text);
}

} // namespace

void FnFormatNumber(TCall& c) {
    FormatWithSettings(c, 1, QString());
}

void FnFormatCurrency(TCall& c) {
    FormatWithSettings(c, 1, QString(kNbsp) + QStringLiteral("€"));
}

void FnFormatPercent(TCall& c) {
    FormatWithSettings(c, 100, QStringLiteral("%"));
}

} // namespace jetsql
