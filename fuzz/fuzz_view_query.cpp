// The preparation of a view's stored SQL (aliases taken out as captions,
// select-list columns bracketed) and the word splitter it relies on.

#include "FuzzSupport.h"
#include "UExceptions.h"
#include "UIView.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

void CheckWords(const QString& text, const QString& separators) {
    TWord words;
    words.SetSeparators(TWord::SeparatorSet(separators));
    words.SetText(text);
    const TWord::TSeparators& set = words.Separators();
    // A character whose code lies past the set's size counts as no separator.
    auto separates = [&](QChar c) { return c.unicode() < set.size() && set.test(c.unicode()); };
    // Every character that does not separate lands in exactly one word, in order.
    qsizetype kept = 0;
    for (QChar c : text)
        kept += separates(c) ? 0 : 1;
    qsizetype inWords = 0;
    int previous = 0;
    // Words are numbered from 1 to Count(); indexes 0 and Count() + 1 must give empty words.
    for (int i = 1; i <= words.Count(); ++i) {
        const QString word = words.Words(i);
        for (QChar c : word)
            FUZZ_CHECK(!separates(c), text);
        inWords += word.size();
        const int at = words.SeparatorPosition(i);
        // A zero position means no separator follows the word, which only a nonempty last word may
        // have.
        if (at == 0) {
            FUZZ_CHECK(i == words.Count() && !word.isEmpty(), text);
        } else {
            // The position is 1-based and points at the separator after the word: for "ab,c" split
            // on ",", word "ab" has position 3, text[2] is ',' and text.mid(0, 2) is "ab".
            FUZZ_CHECK(at > previous && at <= text.size() && separates(text[at - 1]), text);
            FUZZ_CHECK(text.mid(at - 1 - word.size(), word.size()) == word, text);
            previous = at;
        }
    }
    FUZZ_CHECK(inWords == kept, text);
    FUZZ_CHECK(words.Words(0).isEmpty() && words.Words(words.Count() + 1).isEmpty(), text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    // Up to four leading bytes, read as Latin-1, are the separators; the remaining bytes are the
    // text, read as UTF-8.
    const std::string separators =
        provider.ConsumeBytesAsString(provider.ConsumeIntegralInRange(0, 4));
    const std::string rest = provider.ConsumeRemainingBytesAsString();
    const QString text = QString::fromUtf8(rest.data(), qsizetype(rest.size()));
    CheckWords(text, QString::fromLatin1(separators.data(), qsizetype(separators.size())));

    const QString plain = PrepareViewQuery(text);
    FUZZ_CHECK(plain.isEmpty() || plain.endsWith(QStringLiteral("\r\n")), text);
    QList<TFieldInfo> infos;
    try {
        // With a field list the text must match the plain call's, unless this call throws.
        const QString prepared = PrepareViewQuery(text, &infos);
        FUZZ_CHECK(prepared == plain, text);
    } catch (const ERuntimeError&) {
        // More qualified columns than captions.
    }
    // Even after a throw, the infos already filled may not outnumber the "as [" occurrences in the
    // text.
    FUZZ_CHECK(infos.size() <= text.count(QStringLiteral("as [")), text);
    return 0;
}
