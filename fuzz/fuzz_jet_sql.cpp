// The Jet SQL translator: a statement in, SQLite's statement or the
// translator's error out. What SQLite reads as one statement stays one
// statement, SQLite reads its translation too, and the translation names as
// many parameters as SQLite finds in it. Read-only statements are also run for
// a few rows, which exercises the Jet functions on what the statement gives them.

#include "FuzzSql.h"
#include "FuzzSupport.h"
#include "UExceptions.h"
#include "UJetSql.h"

#include <QRegularExpression>
#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::TSqlBench bench;
    // SQLite reads a text up to its first NUL character, the translator reads
    // all of it: only what both read is compared.
    const QString jet = fuzz::Text(data, size).section(QChar(0), 0, 0);
    TJetStatement statement;
    try {
        statement = TranslateJetSql(jet, &bench.Classes());
    } catch (const ERuntimeError&) {
        return 0;
    }
    const auto original = bench.Prepare(jet, false);
    const auto translated = bench.Prepare(statement.Sql, true);
    const QString both = jet + QStringLiteral("\n=>\n") + statement.Sql;
    // A text that SQLite reads as one statement without parameters reads the
    // same in Jet; with parameters ("#x", "@x", ":1"...) it is no Jet text.
    // Jet has no comments: SQLite reads a text holding "--" or "/*" otherwise.
    const bool comments = jet.contains(QStringLiteral("--")) || jet.contains(QStringLiteral("/*"));
    // SQLite reads any character beyond ASCII as part of a name; Jet names
    // hold letters and digits only, so a text with other such characters
    // (symbols, the replacement character of broken bytes) is no Jet text.
    const bool foreignNameCharacters = std::any_of(jet.cbegin(), jet.cend(), [](QChar c) {
        return c.unicode() > 0x7F && !c.isLetterOrNumber();
    });
    // SQLite reads x'..' as a blob literal; in Jet it is a name before a
    // text, which is no expression.
    static const QRegularExpression blob(QStringLiteral("(^|[^\\w$])[xX]'"));
    const bool blobLiteral = jet.contains(blob);
    if (original.Ok && original.ParameterCount == 0 && !comments && !foreignNameCharacters &&
        !blobLiteral && bench.OnlyBlanksAndComments(original.Tail)) {
        FUZZ_CHECK(translated.Ok, both + QStringLiteral("\n") + translated.Error);
        FUZZ_CHECK(bench.OnlyBlanksAndComments(translated.Tail), both);
    }
    // Jet's own positional parameter "?" is not listed by name; the runtime
    // refuses a text holding more than one statement.
    if (translated.Ok && !jet.contains(u'?') && bench.OnlyBlanksAndComments(translated.Tail))
        FUZZ_CHECK(translated.ParameterCount == statement.Parameters.size(), both);
    return 0;
}
