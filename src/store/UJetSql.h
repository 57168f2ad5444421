#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

// The Jet dialect layer: every SQL text of the runtime and of the applications
// is Jet SQL; this unit turns it into what SQLite runs and gives SQLite the Jet
// functions and text comparison rules.

// A statement ready for SQLite: the translated text with "?" in place of each
// named parameter, and the parameter names in order of appearance.
struct TJetStatement {
    QString Sql;
    QStringList Parameters;
    // The text depends on the data (a crosstab's columns): translate again
    // before each run.
    bool ReadsData = false;
};

// Translates one Jet statement. Tokenizes, parses the expressions with Jet's
// operator precedence, and never rewrites inside string literals or bracketed
// names:
//  - true / false become -1 / 0 (Jet booleans); a double-quoted text is a
//    string literal; :NAME parameters become positional and are listed;
//  - #date# literals become ISO 8601 texts: month first when that is a valid
//    date, else day first; times with or without AM/PM; two-digit years
//    0-29 are 2000-2029, 30-99 are 1930-1999; a literal that is no date is
//    left as written, for SQLite to reject;
//  - operators whose meaning differs become calls of functions registered by
//    RegisterJetFunctions: a & b & c -> JETCONCAT(a, b, c) (null is empty
//    text; & binds looser than + and -), + and - -> JETADD / JETSUB unless
//    both sides are known numbers (text + text concatenates, date + number
//    adds days, date - date counts days), / -> JETDIV (never an integer
//    division), \ -> JETIDIV, Mod -> JETMOD, ^ -> JETPOW, Xor / Eqv / Imp,
//    x [NOT] LIKE p -> [NOT] JETLIKE(x, p) with the wildcards of Jet's OLE DB
//    provider: % any run, _ one character, [a-c] [!a-c] lists (* ? # are
//    plain characters);
//  - Left( / Right( / IsNull( / Date() / Time() become JETLEFT( / JETRIGHT( /
//    JETISNULL( / JETDATE() / JETTIME() (names SQLite parses differently), and
//    a trailing $ of a function name (Left$) is dropped;
//  - a comparison, IN or BETWEEN unless a side is a column known to hold
//    numbers or both sides are numbers or dates, GROUP BY and ORDER BY items
//    that are not numbers, aliased text select items and the items of a
//    SELECT DISTINCT or of the members of a UNION get COLLATE JETNOCASE
//    (kJetCollation): Jet's text comparison ignores case, so texts that
//    differ only in letter case are one row (an unaliased item keeps its
//    name). Text columns carry SQLite's own NOCASE, which
//    folds ASCII letters only, so their indexes stay readable by any SQLite
//    program; an equality between a text column and a literal or a parameter
//    is also narrowed to the value's spellings in letter case (JETSPELLINGS,
//    or the NOCASE range JETLOW / JETHIGH when they are many), which lets
//    SQLite look the value up in an index on the column;
//  - a comparison or logic whose value is used as a number (a select item, an
//    operand, a function argument other than a condition of IIf / Switch)
//    is negated: SQLite's true is 1, Jet's is -1;
//  - SELECT [DISTINCT] TOP n [PERCENT] becomes a LIMIT at the end of that
//    SELECT (a member of a UNION is wrapped so that the limit stays its own);
//    with an ORDER BY, the limit counts the rows ranked n or better, so that
//    the rows tying with the last one come too, as in Jet;
//  - where Jet turns a date into text (&, CStr and the text functions), a
//    value known to be a date (a date function or literal, a column of
//    numbers and dates) becomes JETDATETEXT(x): the French short date,
//    "17/03/1995" or "17/03/1995 10:30:00";
//    DISTINCTROW becomes DISTINCT;
//  - DELETE * FROM t / DELETE t.* FROM t become DELETE FROM t; qualified
//    targets of UPDATE ... SET t.f = v lose their qualifier;
//  - DROP INDEX i ON t becomes DROP INDEX i;
//  - trailing semicolons, a leading PARAMETERS ...; declaration and a trailing
//    WITH OWNERACCESS OPTION are dropped.
//
// What a comparison needs depends on the columns of the database: columns
// gives, by column name lower-cased, whether every column of that name is text
// (TEXT affinity) or holds numbers and dates (INTEGER, REAL or NUMERIC
// affinity). A name missing, or text in one table and numeric in another, is
// compared as text without the index range.
enum class TColumnClass { Mixed, Text, Numeric };
using TColumnClasses = QHash<QString, TColumnClass>;
TJetStatement TranslateJetSql(const QString& jet, const TColumnClasses* columns = nullptr);

// What a translation may read: a crosstab (TRANSFORM aggregate SELECT ...
// GROUP BY ... PIVOT expression [IN (v1, v2, ...)]) becomes a SELECT with one
// column per value of the pivot expression, named after the value (a date as
// its French short date, null as "<>"), null where a group has no row for it.
// With an IN list the columns are its values in its order; without one they
// are the distinct values of the rows the crosstab reads, sorted, read first
// through Db with the parameter values Parameter gives by name. Without Db
// such a crosstab stays as written and the engine refuses it.
class TEngineConnection;
struct TJetSource {
    TEngineConnection* Db = nullptr;
    std::function<QVariant(const QString& name)> Parameter;
};
TJetStatement TranslateJetSql(const QString& jet, const TColumnClasses* columns,
                              const TJetSource& source);

// Where the top-level ORDER BY of a Jet statement starts (the blanks before it
// included), or -1 when it has none or when the order chooses the rows (a TOP
// at the top level). Cutting the statement there keeps the same rows, in no
// particular order: what counting them or listing their distinct values needs.
qsizetype JetOrderByStart(const QString& jet);

// Compares two texts as the collation kJetCollation does: negative, 0 or
// positive.
int JetCompareText(QStringView a, QStringView b);

// The collation of Jet's text comparison, registered by RegisterJetFunctions:
// letter case ignored beyond ASCII, accented letters sorted with their base
// letter. It is never named in a schema: a database keeps only collations
// every SQLite program has.
inline constexpr char kJetCollation[] = "JETNOCASE";

// Formats a date-time the way the data database stores it: ISO 8601 text,
// "yyyy-MM-dd" when there is no time of day, else "yyyy-MM-dd HH:mm:ss".
class QDateTime;
QString JetDateText(const QDateTime& value);
