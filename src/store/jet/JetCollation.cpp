// Text comparison: Jet ignores letter case and sorts accented letters with
// their base letter (accents only break ties, so "e" and "é" stay different).

#include "JetCollation.h"
#include "UJetSql.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVarLengthArray>
#include <algorithm>
#include <optional>
#include <sqlite3.h>

namespace jetsql {

namespace {

using TKey = QVarLengthArray<char16_t, 64>;

// The base letters of a text, case folded: "Œuvre" -> "oeuvre", "É" -> "e".
void AppendPrimaryKey(TKey& key, QStringView s) {
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            key.append(u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u);
            continue;
        }
        switch (u) {
        case 0x0152:
        case 0x0153:
            key.append(u'o');
            key.append(u'e');
            continue; // Œ œ
        case 0x00C6:
        case 0x00E6:
            key.append(u'a');
            key.append(u'e');
            continue; // Æ æ
        case 0x00DF:
            key.append(u's');
            key.append(u's');
            continue; // ß
        default:
            break;
        }
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        for (int depth = 0; depth < 3 && c.decompositionTag() == QChar::Canonical; ++depth)
            c = c.decomposition().at(0);
        key.append(c.toCaseFolded().unicode());
    }
}

} // namespace

int CompareText(QStringView a, QStringView b) {
    TKey ka, kb;
    AppendPrimaryKey(ka, a);
    AppendPrimaryKey(kb, b);
    const qsizetype n = std::min(ka.size(), kb.size());
    for (qsizetype i = 0; i < n; ++i)
        if (ka[i] != kb[i])
            return ka[i] < kb[i] ? -1 : 1;
    if (ka.size() != kb.size())
        return ka.size() < kb.size() ? -1 : 1;
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Jet's collation: bytes while both sides are ASCII, the full rule from the
// first other character on.
int CompareNoCase(void*, int n1, const void* p1, int n2, const void* p2) {
    const auto* a = static_cast<const unsigned char*>(p1);
    const auto* b = static_cast<const unsigned char*>(p2);
    int i = 0;
    const int n = n1 < n2 ? n1 : n2;
    for (; i < n; ++i) {
        unsigned char x = a[i], y = b[i];
        if ((x | y) & 0x80)
            break;
        if (x >= 'A' && x <= 'Z')
            x += 32;
        if (y >= 'A' && y <= 'Z')
            y += 32;
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (i == n)
        return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
    const QString sa = QString::fromUtf8(reinterpret_cast<const char*>(a + i), n1 - i);
    const QString sb = QString::fromUtf8(reinterpret_cast<const char*>(b + i), n2 - i);
    return CompareText(sa, sb);
}

} // namespace jetsql

int JetCompareText(QStringView a, QStringView b) {
    return jetsql::CompareText(a, b);
}

namespace jetsql {

// --- LIKE --------------------------------------------------------------------

namespace {

// A LIKE pattern with the wildcards of Jet's OLE DB provider: % any run, _ one
// character, [abc] [a-z] [!abc] a character of (or not of) a list; [%] [_]
// stand for themselves. * ? and # are plain characters, as they are for that
// provider. Letter case is ignored.
class TLikePattern {
public:
    explicit TLikePattern(QStringView pattern) {
        const QString p = pattern.toString().toCaseFolded();
        for (qsizetype i = 0; i < p.size(); ++i) {
            const QChar c = p[i];
            TItem item;
            if (c == u'%') {
                item.Kind = TItem::Run;
            } else if (c == u'_') {
                item.Kind = TItem::One;
            } else if (c == u'[' && p.indexOf(u']', i + 1) > i) {
                const qsizetype close = p.indexOf(u']', i + 1);
                QStringView list = QStringView(p).mid(i + 1, close - i - 1);
                item.Kind = TItem::List;
                if (list.startsWith(u'!') && list.size() > 1) {
                    item.Negated = true;
                    list = list.mid(1);
                }
                for (qsizetype k = 0; k < list.size(); ++k) {
                    if (k + 2 < list.size() && list[k + 1] == u'-') {
                        item.Ranges.append({list[k].unicode(), list[k + 2].unicode()});
                        k += 2;
                    } else {
                        item.Ranges.append({list[k].unicode(), list[k].unicode()});
                    }
                }
                i = close;
            } else {
                item.Kind = TItem::Char;
                item.Code = c.unicode();
            }
            m_items.append(item);
        }
    }

    // Whether a text already case folded matches.
    bool Matches(QStringView v) const {
        // Greedy matching with a return to the last run on a mismatch.
        qsizetype p = 0, s = 0, runP = -1, runS = 0;
        while (s < v.size()) {
            if (p < m_items.size() && m_items[p].Kind != TItem::Run &&
                MatchesOne(m_items[p], v[s])) {
                ++p;
                ++s;
            } else if (p < m_items.size() && m_items[p].Kind == TItem::Run) {
                runP = ++p;
                runS = s;
            } else if (runP >= 0) {
                p = runP;
                s = ++runS;
            } else {
                return false;
            }
        }
        while (p < m_items.size() && m_items[p].Kind == TItem::Run)
            ++p;
        return p == m_items.size();
    }

private:
    struct TItem {
        enum { Char, One, Run, List } Kind = Char;
        char16_t Code = 0;
        bool Negated = false;
        QVarLengthArray<std::pair<char16_t, char16_t>, 4> Ranges;
    };

    static bool MatchesOne(const TItem& item, QChar c) {
        switch (item.Kind) {
        case TItem::Char:
            return c.unicode() == item.Code;
        case TItem::One:
            return true;
        case TItem::List: {
            bool in = false;
            for (const auto& [low, high] : item.Ranges)
                in = in || (c.unicode() >= low && c.unicode() <= high);
            return in != item.Negated;
        }
        case TItem::Run:
            break;
        }
        return false;
    }

    QList<TItem> m_items;
};

// The bounds of the NOCASE range that holds every text equal to a value under
// Jet's comparison. Such a text has, in each place, a character that folds to
// the same as the value's. UTF-8 codes are prefix-free, so every such text
// lies between the one made of each place's smallest spelling (in NOCASE's
// byte order, where ASCII capitals read as small letters) and the one made of
// each place's largest. The value is read as SQLite turns it into text for a
// text column.

// Every character, by what it folds to, where more than one folds alike.
const QHash<char32_t, QList<char32_t>>& FoldClasses() {
    static const QHash<char32_t, QList<char32_t>> classes = [] {
        QHash<char32_t, QList<char32_t>> all;
        for (char32_t u = 0; u < 0x110000; ++u) {
            if (u >= 0xD800 && u < 0xE000)
                continue;
            const char32_t f = QChar::toCaseFolded(u);
            if (f != u)
                all[f].append(u);
        }
        for (auto it = all.begin(); it != all.end();) {
            if (!it->contains(it.key()))
                it->append(it.key());
            it = it->size() > 1 ? std::next(it) : all.erase(it);
        }
        return all;
    }();
    return classes;
}

QByteArray NoCaseBytes(char32_t u) {
    if (u >= 'A' && u <= 'Z')
        u += 32;
    return QString::fromUcs4(&u, 1).toUtf8();
}

// The spellings of each character of a value, in NOCASE's bytes; nothing when
// the value is no valid UTF-8 text.
std::optional<QList<QList<QByteArray>>> Spellings(sqlite3_value* v) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    const QByteArray bytes(text ? text : "", sqlite3_value_bytes(v));
    const QString decoded = QString::fromUtf8(bytes);
    if (decoded.toUtf8() != bytes)
        return std::nullopt;
    QList<QList<QByteArray>> places;
    for (const char32_t u : decoded.toUcs4()) {
        QList<QByteArray> spellings{NoCaseBytes(u)};
        if (u >= 0x80 || u == 'k' || u == 'K' || u == 's' || u == 'S') {
            const auto it = FoldClasses().constFind(QChar::toCaseFolded(u));
            if (it != FoldClasses().constEnd())
                for (const char32_t other : *it) {
                    const QByteArray b = NoCaseBytes(other);
                    if (!spellings.contains(b))
                        spellings.append(b);
                }
        }
        places.append(spellings);
    }
    return places;
}

// Up to this many spellings are looked up one by one; beyond, the range
// between the smallest and the largest is searched.
constexpr qint64 kMaxSpellings = 256;

qint64 SpellingCount(const QList<QList<QByteArray>>& places) {
    qint64 n = 1;
    for (const auto& p : places) {
        n *= p.size();
        if (n > kMaxSpellings)
            return n;
    }
    return n;
}

} // namespace

// JETSPELLINGS(v): the spellings as a JSON array, empty when there are too
// many (JETLOW / JETHIGH then give the range).
void FnSpellings(TCall& c) {
    const auto places = Spellings(c.Value(0));
    QByteArray json = "[]";
    if (c.Type(0) != SQLITE_BLOB && places && SpellingCount(*places) <= kMaxSpellings) {
        QList<QByteArray> all{QByteArray()};
        for (const auto& p : *places) {
            QList<QByteArray> next;
            next.reserve(all.size() * p.size());
            for (const QByteArray& head : all)
                for (const QByteArray& tail : p)
                    next.append(head + tail);
            all = std::move(next);
        }
        QJsonArray array;
        for (const QByteArray& s : all)
            array.append(QString::fromUtf8(s));
        json = QJsonDocument(array).toJson(QJsonDocument::Compact);
    }
    sqlite3_result_text(c.Context(), json.constData(), int(json.size()), SQLITE_TRANSIENT);
}

namespace {

// JETLOW(v) / JETHIGH(v): null when JETSPELLINGS lists the spellings.
void RangeBound(TCall& c, bool high) {
    if (c.Type(0) == SQLITE_BLOB)
        return sqlite3_result_null(c.Context());
    const auto places = Spellings(c.Value(0));
    if (!places) { // no valid text: every text lies between '' and a blob
        if (high)
            return sqlite3_result_zeroblob(c.Context(), 0);
        return sqlite3_result_text(c.Context(), "", 0, SQLITE_STATIC);
    }
    if (SpellingCount(*places) <= kMaxSpellings)
        return sqlite3_result_null(c.Context());
    QByteArray bound;
    for (const auto& p : *places)
        bound +=
            high ? *std::max_element(p.begin(), p.end()) : *std::min_element(p.begin(), p.end());
    sqlite3_result_text(c.Context(), bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
}

} // namespace

void FnLow(TCall& c) {
    RangeBound(c, false);
}

void FnHigh(TCall& c) {
    RangeBound(c, true);
}

namespace {

// Whether a call's value matches: a text all in ASCII is folded byte by byte
// (the same as the full folding there), others are converted and folded.
bool ValueMatches(const TLikePattern& pattern, const TCall& c) {
    if (c.Type(0) == SQLITE_TEXT) {
        const auto* bytes = sqlite3_value_text(c.Value(0));
        const int n = sqlite3_value_bytes(c.Value(0));
        QVarLengthArray<char16_t, 256> folded(n);
        int i = 0;
        for (; i < n && !(bytes[i] & 0x80); ++i)
            folded[i] = bytes[i] >= 'A' && bytes[i] <= 'Z' ? char16_t(bytes[i] + 32) : bytes[i];
        if (i == n)
            return pattern.Matches(QStringView(folded.constData(), n));
    }
    return pattern.Matches(c.Text(0).toCaseFolded());
}

} // namespace

void FnLike(TCall& c) {
    // The compiled pattern is kept while the pattern argument stays the same.
    auto* pattern = static_cast<TLikePattern*>(sqlite3_get_auxdata(c.Context(), 1));
    if (!pattern) {
        auto* fresh = new TLikePattern(c.Text(1));
        sqlite3_set_auxdata(c.Context(), 1, fresh,
                            [](void* p) { delete static_cast<TLikePattern*>(p); });
        pattern = static_cast<TLikePattern*>(sqlite3_get_auxdata(c.Context(), 1));
        if (!pattern) // not kept (or out of memory): SQLite has deleted it
            return c.SetBoolean(ValueMatches(TLikePattern(c.Text(1)), c));
    }
    c.SetBoolean(ValueMatches(*pattern, c));
}

} // namespace jetsql
