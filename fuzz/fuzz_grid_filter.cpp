// The SQL of the grid's column filters: a typed value, a column kind and a
// condition entry in, a Jet condition out. Put in a statement, the condition
// must give one statement that SQLite prepares, with no parameter: a typed
// value never changes the statement's structure. A view statement that
// prepares keeps preparing once a condition is inserted into it.

#include "FuzzSql.h"
#include "FuzzSupport.h"
#include "UExceptions.h"
#include "UGridFilters.h"
#include "UJetSql.h"

#include <QDate>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

// A column of the fixture for each kind.
const char* const kFields[] = {"NOM", "SOLDE", "NE", "ACTIF", "NOTE"};

const char* const kViews[] = {
    "SELECT * FROM CLIENT",
    "SELECT NOM, VILLE FROM CLIENT WHERE ACTIF <> 0 OR SOLDE > 0 ORDER BY NOM",
    "SELECT VILLE, Count(*) AS N FROM CLIENT GROUP BY VILLE HAVING Count(*) > 0",
    "SELECT * FROM (SELECT * FROM CLIENT WHERE NOM LIKE 'D%') ORDER BY NOM;",
};

// Prepares a Jet statement; fails the run unless SQLite reads exactly one
// statement without parameters. When the names are not known to be those of
// the statement's table, a missing column is no fault of the condition.
void CheckStatement(fuzz::TSqlBench& bench, const QString& jet, const QString& input,
                    bool knownNames = true) {
    const TJetStatement statement = TranslateJetSql(jet, &bench.Classes());
    const auto prepared = bench.Prepare(statement.Sql, true);
    const QString detail = input + QStringLiteral("\n=>\n") + jet + QStringLiteral("\n=>\n") +
                           statement.Sql + u'\n' + prepared.Error;
    if (!knownNames && !prepared.Ok && prepared.Error.startsWith(QStringLiteral("no such column")))
        return;
    FUZZ_CHECK(prepared.Ok, detail);
    FUZZ_CHECK(bench.OnlyBlanksAndComments(prepared.Tail), detail);
    FUZZ_CHECK(prepared.ParameterCount == 0 && statement.Parameters.isEmpty(), detail);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::TSqlBench bench;
    FuzzedDataProvider provider(data, size);
    const auto kind = TFilterKind(provider.ConsumeIntegralInRange(0, 4));
    const int index = provider.ConsumeIntegralInRange(0, 15);
    const int view = provider.ConsumeIntegralInRange(0, 4);
    const std::string rest = provider.ConsumeRemainingBytesAsString();
    // SQLite ends a statement at a NUL character, wherever it stands; no typed
    // value holds one.
    const QString input = QString::fromUtf8(rest.data(), qsizetype(rest.size())).remove(QChar(0));
    const QString field = QString::fromLatin1(kFields[int(kind)]);

    QString condition;
    try {
        condition = FilterFragment(kind, field, index, input);
    } catch (const ERuntimeError&) {
        // A value refused before any SQL is made.
    }
    if (!condition.isEmpty())
        CheckStatement(bench, QStringLiteral("SELECT * FROM CLIENT WHERE ") + condition, input);
    FilterComputedValue(kind, index, QDate(9999, 12, 31));

    const QString ticked = CheckedValuesCondition(kind, field, input.split(u'\n'));
    CheckStatement(bench, QStringLiteral("SELECT * FROM CLIENT WHERE ") + ticked, input);

    // The condition inserted into a view's statement: a fixed one, or the
    // first line of the input when that prepares on its own.
    QString sql;
    if (view < 4) {
        sql = QString::fromLatin1(kViews[view]);
    } else {
        sql = input.section(u'\n', 0, 0);
        const TJetStatement own = TranslateJetSql(sql, &bench.Classes());
        const auto prepared = bench.Prepare(own.Sql, false);
        if (!prepared.Ok || !bench.OnlyBlanksAndComments(prepared.Tail) ||
            prepared.ParameterCount != 0 || !prepared.ReadOnly)
            return 0;
    }
    CheckStatement(bench, InsertFilterCondition(sql, ticked), input, view < 4);
    return 0;
}
