/*
 * Tests the translation of Jet SQL into SQLite text, and runs translated statements against real
 * SQLite files. TranslateJetSql is checked against a table of expected outputs and parameter
 * lists, and against malformed or deeply nested input. JetOrderByStart is checked for where a
 * trailing ORDER BY may be cut. The JetSqlDatabase fixture builds a database file from a script
 * and opens its TConnection on it; TQuery objects run on that connection. ReadCases parses the
 * fixture case files into TCase records, and each file runs on a fresh database built from
 * data.sql. First and Rows turn results into text, with "<null>" and "<no row>" markers, so
 * expectations compare as strings.
 */
#include "TestSupport.h"
#include "UDatabase.h"
#include "UExceptions.h"
#include "UJetSql.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Opens a data database made by a script, with the Jet functions registered.
class JetSqlDatabase : public ::testing::Test {
protected:
    // Opens a new database file; the one open before is closed and left alone.
    void Open(const QByteArray& script, const QString& name = QStringLiteral("d")) {
        // An ASSERT failure inside this void helper returns from Open only, so the calling test
        // keeps running after the failure is recorded.
        ASSERT_TRUE(m_dir.isValid());
        // Each name gets its own file in m_dir, and files from earlier calls stay there until the
        // QTemporaryDir removes the folder at the end of the test.
        const QString path = m_dir.filePath(name + QStringLiteral(".db"));
        orv::test::RunSqlScript(path, script);
        // The connection is closed before its data source changes, so the Open below works on the
        // new path and not the previous one.
        m_connection.Close();
        m_connection.SetDataSource(path);
        m_connection.Open();
    }

    // The first column of the first row, "<null>" for null.
    QString First(const QString& sql, const QVariantHash& params = {}) {
        // A fresh query on the fixture's connection for each call, so no parameters or position
        // carry over from an earlier statement.
        TQuery q(m_connection);
        q.SetSQL(sql);
        // Parameters are set by name, so the hash's arbitrary iteration order does not matter.
        for (auto it = params.begin(); it != params.end(); ++it)
            q.SetParam(it.key(), it.value());
        q.Open();
        // An empty result gives "<no row>", which differs from a first cell that is null; the case
        // files use the same marker.
        if (q.Eof())
            return QStringLiteral("<no row>");
        // Only column 0 of the first row is read; any further rows or columns are ignored.
        return q.IsNull(0) ? QStringLiteral("<null>") : q.AsString(0);
    }

    // Every row, each cell as First gives it.
    QList<QStringList> Rows(const QString& sql) {
        TQuery q(m_connection);
        q.SetSQL(sql);
        q.Open();
        QList<QStringList> rows;
        // Rows are read until Eof, with Next advancing one row at a time, so an empty result gives
        // an empty list.
        for (; !q.Eof(); q.Next()) {
            QStringList row;
            for (int i = 0; i < q.FieldCount(); ++i)
                row << (q.IsNull(i) ? QStringLiteral("<null>") : q.AsString(i));
            rows << row;
        }
        return rows;
    }

    // Declared before m_connection, so it is destroyed after it: the folder outlives the
    // connection that uses its files.
    QTemporaryDir m_dir;
    TConnection m_connection;
};

// A case of the files under tests/fixtures/jet_sql (their README.txt tells the form).
struct TCase {
    // FirstValue comes from a one-line "statement => value", WholeResult from a statement alone
    // followed by => rows, and Error from either form with an <error> expectation.
    enum TKind { FirstValue, WholeResult, Error };
    // Used only to name the case in failure messages.
    std::string Where; // file:line of the statement
    QString Sql;
    TKind Kind = WholeResult;
    QString Value;           // the first value, or the text the error must contain
    // Empty with Stated set means the statement must return no row at all.
    QList<QStringList> Rows; // the whole result
    // ReadCases reports and drops a case whose statement is followed by no => line before the next
    // statement or the end of the file.
    bool Stated = false;     // an expectation was given
};

QString Unescape(QString text) {
    static const QRegularExpression escape(QStringLiteral(R"(\\u([0-9A-Fa-f]{4}))"));
    QRegularExpressionMatch m;
    // Each pass searches again from the start of the text and replaces the six-character escape
    // with one character, until no escape is left.
    while ((m = escape.match(text)).hasMatch())
        text.replace(m.capturedStart(), m.capturedLength(),
                     QChar(char16_t(m.captured(1).toUShort(nullptr, 16))));
    return text;
}

// "<error>" or "<error: text>"; the text goes to *text.
bool IsError(const QString& expected, QString* text) {
    // The bare form expects any database error, so no text is kept for the message check.
    if (expected == u"<error>") {
        text->clear();
        return true;
    }
    // Otherwise the form must start with "<error:" and end with ">"; the seven-character prefix
    // and the closing bracket are cut off, so "<error: no such>" gives "no such".
    if (!expected.startsWith(QStringLiteral("<error:")) || !expected.endsWith(u'>'))
        return false;
    *text = Unescape(expected.mid(7, expected.size() - 8).trimmed());
    return true;
}

// Rows one a line, cells separated by " | ", to show a result readably.
std::string ResultText(const QList<QStringList>& rows) {
    // Mirrors First's marker, so an empty result and an expected "<no row>" print alike.
    if (rows.isEmpty())
        return "<no row>";
    QStringList lines;
    for (const QStringList& row : rows)
        lines << row.join(QStringLiteral(" | "));
    // Converted to std::string for gtest's failure stream.
    return lines.join(u'\n').toStdString();
}

// Reads the cases of one file line by line. Blank lines and lines starting with "--" are skipped.
// A line starting with => adds a row or ends the open case. Any other line is a statement: with "
// =>" in it, it is a complete one-line case; without it, it opens a WholeResult case for the
// following => lines.
QList<TCase> ReadCases(const QString& path) {
    // Only the file name goes into Where, which keeps failure messages short.
    const std::string name = QFileInfo(path).fileName().toStdString();
    const QStringList lines = QString::fromUtf8(orv::test::ReadFileBytes(path)).split(u'\n');
    QList<TCase> cases;
    // A statement alone on its line takes the => lines after it; an error or
    // <no row> ends it.
    bool open = false;
    // Ends the open case; a statement that never got a => line is reported as a failure and
    // removed, so it is never run.
    const auto close = [&] {
        if (open && !cases.last().Stated) {
            ADD_FAILURE() << cases.last().Where << " has no =>";
            cases.removeLast();
        }
        open = false;
    };
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n];
        // Line numbers in messages count from 1, matching what an editor shows.
        const std::string where = name + ':' + std::to_string(n + 1);
        // Skipped lines do not close an open case, so blank or comment lines may sit between a
        // statement and its => rows. A comment line must start with "--" in its first column.
        if (line.trimmed().isEmpty() || line.startsWith(QStringLiteral("--")))
            continue;
        if (line.trimmed().startsWith(QStringLiteral("=>"))) {
            // A => line after a one-line case, or after one already ended by an error or <no row>,
            // has no case to join; it is reported and ignored.
            if (!open) {
                ADD_FAILURE() << where << " has a => row after no statement alone on its line";
                continue;
            }
            TCase& c = cases.last();
            // mid(2) drops the "=>" and the trims drop the spaces around the row text.
            const QString row = line.trimmed().mid(2).trimmed();
            // An error form or <no row> counts only as the first row and ends the case; after data
            // rows, the same text would be read as cells.
            if (c.Rows.isEmpty() && IsError(row, &c.Value)) {
                c.Kind = TCase::Error;
                c.Stated = true;
                open = false;
            } else if (c.Rows.isEmpty() && row == u"<no row>") {
                c.Stated = true;
                open = false;
            } else {
                // Unescape runs after the split, so an escaped bar inside a cell stays in that
                // cell instead of ending it.
                QStringList cells = row.split(u'|');
                for (QString& cell : cells)
                    cell = Unescape(cell.trimmed());
                c.Rows << cells;
                // A data row leaves the case open, so the following => lines add more rows.
                c.Stated = true;
            }
            continue;
        }
        // Any statement line ends the case before it, even when that case already has its
        // expectation.
        close();
        // The last " =>" with its leading space marks the expectation. In "SELECT 1 => 1" it is
        // found at index 8, giving the statement "SELECT 1" and the text " 1".
        const qsizetype arrow = line.lastIndexOf(QStringLiteral(" =>"));
        if (arrow < 0) {
            // Without an arrow the trimmed statement opens a WholeResult case that still needs its
            // => rows.
            cases.append({where, line.trimmed(), TCase::WholeResult, {}, {}, false});
            open = true;
            continue;
        }
        // Skips the three characters of " =>".
        QString expected = line.mid(arrow + 3);
        // Only the one space after the arrow is removed, so any further leading or trailing spaces
        // belong to the expected value.
        if (expected.startsWith(u' '))
            expected.remove(0, 1);
        // A one-line case is complete at once; the statement keeps its text as written up to the
        // arrow.
        TCase c{where, line.left(arrow), TCase::FirstValue, {}, {}, true};
        if (IsError(expected, &c.Value))
            c.Kind = TCase::Error;
        else
            c.Value = Unescape(expected);
        // Appended after close() ran, so it never counts as open and a following => line is
        // reported.
        cases.append(c);
    }
    // Handles a statement left open at the end of the file.
    close();
    return cases;
}

} // namespace

TEST(JetSql, TranslationTable) {
    // params lists the parameter names in the order of the ? marks they became, so a name used
    // twice, or a WHERE copied into subqueries, appears more than once.
    const struct {
        const char* jet;
        const char* sqlite;
        QStringList params;
    } cases[] = {
        // Literals and names are never rewritten inside quotes or brackets.
        {"SELECT * FROM T_VIEW WHERE FVISIBLE=true", "SELECT * FROM T_VIEW WHERE FVISIBLE=-1", {}},
        {"WHERE A=False AND B<>0", "WHERE A=0 AND B<>0", {}},
        {"SELECT 'it''s true', [true] FROM X", "SELECT 'it''s true', [true] FROM X", {}},
        {"SELECT \"say \"\"hi\"\" it's\"", "SELECT 'say \"hi\" it''s'", {}},
        {"SELECT TrueValue, truely FROM T", "SELECT TrueValue, truely FROM T", {}},
        {"SELECT 'a & b', [a & b] & \"it's\"", "SELECT 'a & b', JETCONCAT([a & b], 'it''s')", {}},
        {"SELECT 'x LIKE y', [Left(] FROM T", "SELECT 'x LIKE y', [Left(] FROM T", {}},
        {"SELECT A + 1 AS `A + 1: #1/2/2024# & [x]` FROM T",
         "SELECT JETADD(A, 1) AS `A + 1: #1/2/2024# & [x]` FROM T",
         {}},
        // Date literals.
        {"WHERE D=#12/25/2024#", "WHERE D='2024-12-25'", {}},
        {"WHERE D=#25/12/2024#", "WHERE D='2024-12-25'", {}},
        {"WHERE D=#2/3/2024#", "WHERE D='2024-02-03'", {}},
        {"WHERE D=#2024-01-31 13:45:10#", "WHERE D='2024-01-31 13:45:10'", {}},
        {"WHERE D=#1/2/2024 1:05 PM#", "WHERE D='2024-01-02 13:05:00'", {}},
        {"WHERE D=#1/2/29# OR D=#1/2/30#", "WHERE D='2029-01-02' OR D='1930-01-02'", {}},
        // & over its operands: it binds looser than + and -, tighter than
        // comparisons, and stops at commas, parentheses and keywords.
        {"SELECT A & ' ' & B", "SELECT JETCONCAT(A, ' ', B)", {}},
        {"SELECT \"a\" & 1+2", "SELECT JETCONCAT('a', 1+2)", {}},
        {"SELECT A & B + C FROM T", "SELECT JETCONCAT(A, JETADD(B, C)) FROM T", {}},
        {"WHERE A & B = C & D AND E",
         "WHERE JETCONCAT(A, B) COLLATE JETNOCASE = JETCONCAT(C, D) AND E",
         {}},
        {"SELECT (A & B) & C", "SELECT JETCONCAT((JETCONCAT(A, B)), C)", {}},
        {"SELECT F(A & B, C) & D FROM T", "SELECT JETCONCAT(F(JETCONCAT(A, B), C), D) FROM T", {}},
        {"SELECT IIf(A, 'x' & B, C)", "SELECT IIf(A, JETCONCAT('x', B), C)", {}},
        {"SELECT A & B AS X, C FROM T ORDER BY X",
         "SELECT JETCONCAT(A, B) COLLATE JETNOCASE AS X, C FROM T ORDER BY X COLLATE JETNOCASE",
         {}},
        {"WHERE X BETWEEN 'a' & B AND C",
         "WHERE X COLLATE JETNOCASE BETWEEN JETCONCAT('a', B) AND C",
         {}},
        {"SELECT CASE WHEN A = 'x' THEN 'a' & B ELSE C END FROM T",
         "SELECT CASE WHEN A = 'x' COLLATE JETNOCASE THEN JETCONCAT('a', B) ELSE C END FROM T",
         {}},
        {"INSERT INTO T (A, B) VALUES ('x' & :P, #1/2/2024#)",
         "INSERT INTO T (A, B) VALUES (JETCONCAT('x', ?), '2024-01-02')",
         {"P"}},
        // Arithmetic with Jet's meaning and precedence.
        {"SELECT A Mod 3, A \\ 2, 2 ^ 3 ^ 2, -2 ^ 2, 7 / 2",
         "SELECT JETMOD(A, 3), JETIDIV(A, 2), JETPOW(JETPOW(2, 3), 2), -JETPOW(2, 2), JETDIV(7, "
         "2)",
         {}},
        {"SELECT 10 Mod 3 * 2", "SELECT JETMOD(10, 3 * 2)", {}},
        {"SELECT A - B, A + 1, 1 + 2", "SELECT JETSUB(A, B), JETADD(A, 1), 1 + 2", {}},
        {"SELECT 5--3", "SELECT 5- -3", {}},
        {"WHERE D > Date() - 30", "WHERE D > JETSUB(JETDATE(), 30)", {}},
        {"WHERE A Xor B Or C", "WHERE JETXOR(A, -(B Or C))", {}},
        {"WHERE A = Not B", "WHERE A = -((Not B))", {}},
        // Truth values become Jet's -1 where they are used as values.
        {"SELECT A > 0 AS F, Not B FROM T", "SELECT -(A > 0) AS F, -(Not B) FROM T", {}},
        {"WHERE (A > 0) = True AND B", "WHERE -((A > 0)) = -1 AND B", {}},
        {"SELECT N LIKE 'a%' AS L, IIf(A > 0, 1, 2), Sum(A > 0) FROM T",
         "SELECT JETLIKE(N, 'a%') AS L, IIf(A > 0, 1, 2), Sum(-(A > 0)) FROM T",
         {}},
        // LIKE and IS NULL.
        {"WHERE N LIKE 'a%'", "WHERE JETLIKE(N, 'a%')", {}},
        {"WHERE N NOT LIKE \"b_\" & X OR Y", "WHERE NOT JETLIKE(N, JETCONCAT('b_', X)) OR Y", {}},
        {"WHERE X Between 1 And 2 And Y Is Not Null",
         "WHERE X Between 1 And 2 And Y Is Not Null",
         {}},
        // Function names SQLite reads differently.
        {"SELECT Left(N, 2), Right$(N, 1), Mid$(N, 2) FROM T",
         "SELECT JETLEFT(N, 2), JETRIGHT(N, 1), Mid(N, 2) FROM T",
         {}},
        {"SELECT Date(), Time(), Now(), date('now')",
         "SELECT JETDATE(), JETTIME(), Now(), date('now')",
         {}},
        {"SELECT * FROM T WHERE IsNull(A) OR Not B",
         "SELECT * FROM T WHERE JETISNULL(A) OR Not B",
         {}},
        // Text comparisons of expressions that are not columns ignore case.
        {"WHERE UCase(N) = 'ABC'", "WHERE UCase(N) COLLATE JETNOCASE = 'ABC'", {}},
        {"WHERE N = 'ABC' AND :P = 1", "WHERE N = 'ABC' COLLATE JETNOCASE AND ? = 1", {"P"}},
        {"WHERE Left(N, 1) IN ('a', 'b')",
         "WHERE JETLEFT(N, 1) COLLATE JETNOCASE IN ('a', 'b')",
         {}},
        {"SELECT N FROM T ORDER BY Left(N, 1) DESC, 2",
         "SELECT N FROM T ORDER BY JETLEFT(N, 1) COLLATE JETNOCASE DESC, 2",
         {}},
        {"SELECT COUNT(*) FROM T GROUP BY Left(N,1) HAVING COUNT(*) > 1",
         "SELECT COUNT(*) FROM T GROUP BY JETLEFT(N,1) COLLATE JETNOCASE HAVING COUNT(*) > 1",
         {}},
        // TOP and DISTINCTROW.
        // With an ORDER BY, the rows that tie with the last one come too.
        {"SELECT TOP 5 * FROM T ORDER BY N",
         "SELECT * FROM T ORDER BY N COLLATE JETNOCASE LIMIT (SELECT COUNT(*) FROM (SELECT RANK() "
         "OVER (ORDER BY N COLLATE JETNOCASE) AS r_ FROM T) WHERE r_ <= 5)",
         {}},
        {"SELECT TOP 5 * FROM T;", "SELECT * FROM T LIMIT 5", {}},
        {"SELECT DISTINCTROW TOP 2 N FROM T",
         "SELECT DISTINCT N COLLATE JETNOCASE AS [N] FROM T LIMIT 2",
         {}},
        {"SELECT N FROM T WHERE ID IN (SELECT TOP 3 ID FROM U ORDER BY D DESC)",
         "SELECT N FROM T WHERE ID COLLATE JETNOCASE IN (SELECT ID FROM U ORDER BY D COLLATE "
         "JETNOCASE DESC LIMIT (SELECT COUNT(*) FROM (SELECT RANK() OVER (ORDER BY D COLLATE "
         "JETNOCASE DESC) AS r_ FROM U) WHERE r_ <= 3))",
         {}},
        {"SELECT A FROM T UNION SELECT TOP 1 B FROM U ORDER BY 1",
         "SELECT A COLLATE JETNOCASE AS [A] FROM T UNION SELECT * FROM (SELECT B COLLATE "
         "JETNOCASE AS [B] FROM U LIMIT 1) ORDER BY 1",
         {}},
        {"SELECT TOP 10 PERCENT N FROM T WHERE X=:P ORDER BY N",
         "SELECT N FROM T WHERE X=? COLLATE JETNOCASE ORDER BY N COLLATE JETNOCASE LIMIT (SELECT "
         "COUNT(*) FROM (SELECT RANK() OVER (ORDER BY N COLLATE JETNOCASE) AS r_ FROM T WHERE X=? "
         "COLLATE JETNOCASE) WHERE r_ <= (SELECT CAST(n_ AS INTEGER) + (n_ > CAST(n_ AS INTEGER)) "
         "FROM (SELECT COUNT(*) * 10 / 100.0 AS n_ FROM (SELECT N FROM T WHERE X=? COLLATE "
         "JETNOCASE))))",
         {"P", "P", "P"}},
        {"SELECT DISTINCT Left([N], 1), \"x\" & N FROM T",
         "SELECT DISTINCT JETLEFT([N], 1) COLLATE JETNOCASE AS \"JETLEFT([N], 1)\", JETCONCAT('x', "
         "N) COLLATE JETNOCASE AS \"JETCONCAT('x', N)\" FROM T",
         {}},
        {"SELECT DISTINCT TOP 1 A, B AS X FROM T ORDER BY 2",
         "SELECT DISTINCT A COLLATE JETNOCASE AS [A], B COLLATE JETNOCASE AS X FROM T ORDER BY 2 "
         "LIMIT (SELECT COUNT(*) FROM (SELECT RANK() OVER (ORDER BY B COLLATE JETNOCASE) AS r_ "
         "FROM "
         "T GROUP BY A "
         "COLLATE JETNOCASE, B COLLATE JETNOCASE) WHERE r_ <= 1)",
         {}},
        {"SELECT Top FROM T", "SELECT Top FROM T", {}},
        // Statements.
        {"DROP INDEX T_F ON T", "DROP INDEX T_F", {}},
        {"drop index [T_F] on [T]", "drop index [T_F]", {}},
        {"DELETE * FROM T WHERE X=1", "DELETE FROM T WHERE X=1", {}},
        {"DELETE T.* FROM T", "DELETE FROM T", {}},
        {"UPDATE T SET T.A = 1, [T].[B] = 'x' WHERE T.C = 2",
         "UPDATE T SET A = 1, [B] = 'x' WHERE T.C = 2",
         {}},
        {"PARAMETERS [X] Long; SELECT * FROM T WITH OWNERACCESS OPTION;", "SELECT * FROM T", {}},
        {"SELECT * FROM (A LEFT JOIN B ON A.x = B.x) INNER JOIN C ON B.y=C.y",
         "SELECT * FROM (A LEFT JOIN B ON A.x = B.x COLLATE JETNOCASE) INNER JOIN C ON B.y=C.y "
         "COLLATE JETNOCASE",
         {}},
        {"SELECT 1 AS X, 'a' AS Y UNION SELECT 2, 'b' ORDER BY 1,2 ASC",
         "SELECT 1 AS X, 'a' COLLATE JETNOCASE AS Y UNION SELECT 2, 'b' COLLATE JETNOCASE AS "
         "\"'b'\" ORDER BY 1,2 ASC",
         {}},
        // Parameters.
        {"SELECT * FROM T_APPLICATION WHERE PAPPLICATION=:PAPPLICATION AND PNAME=:PNAME",
         "SELECT * FROM T_APPLICATION WHERE PAPPLICATION=? COLLATE JETNOCASE AND PNAME=? COLLATE "
         "JETNOCASE",
         {"PAPPLICATION", "PNAME"}},
        {"SELECT ':NOT' , [:NOT] WHERE A=:a1 OR B=:a1",
         "SELECT ':NOT' , [:NOT] WHERE A=? COLLATE JETNOCASE OR B=? COLLATE JETNOCASE",
         {"a1", "a1"}},
        // Text SQLite must reject is passed on, not repaired.
        {"SELECT 'unterminated", "SELECT 'unterminated", {}},
        {"SELECT ((1)", "SELECT ((1)", {}},
    };
    for (const auto& c : cases) {
        // Only the translation is checked here; nothing is run against SQLite.
        const TJetStatement s = TranslateJetSql(QString::fromUtf8(c.jet));
        // The actual translation is printed under the input so a mismatch shows both texts.
        EXPECT_EQ(s.Sql, QString::fromUtf8(c.sqlite)) << c.jet << "\n=> " << s.Sql.toStdString();
        // Compared as a list, so both the order and the repeats of the names matter.
        EXPECT_EQ(s.Parameters, c.params) << c.jet;
    }
}

TEST(JetSql, DeepOrMalformedTextTranslatesWithoutCrashing) {
    // 5000 opening parentheses around one digit, 10001 characters in all, which tests that deep
    // nesting is handled without a crash.
    const QString deep = QString(5000, u'(') + u'1' + QString(5000, u')');
    EXPECT_TRUE(TranslateJetSql(QStringLiteral("SELECT ") + deep).Sql.endsWith(u')'));
    QString chain = QStringLiteral("SELECT 'a'");
    for (int i = 0; i < 2000; ++i)
        chain += QStringLiteral(" & 'a'");
    // 2001 joined literals must come out as one JETCONCAT call whose first two arguments are the
    // first two operands.
    EXPECT_TRUE(TranslateJetSql(chain).Sql.startsWith(QStringLiteral("SELECT JETCONCAT('a', 'a'")));
    // Truncated statements of each kind; the test passes as long as each call returns, whatever
    // text it gives.
    for (const char* text : {"",
                             ";",
                             ")",
                             "(",
                             "SELECT",
                             "SELECT TOP",
                             "SELECT TOP 5",
                             "& &",
                             "a LIKE",
                             "x BETWEEN 1",
                             "#1/1",
                             "NOT",
                             "- -",
                             "CASE WHEN",
                             "UPDATE T SET",
                             "DELETE",
                             "PARAMETERS x;",
                             "SELECT a IN",
                             "SELECT 1 UNION",
                             "Left(",
                             "a Is"})
        TranslateJetSql(QString::fromUtf8(text)); // must simply return
}

// The top-level ORDER BY that can be cut off while the rows stay the same.
TEST(JetSql, OrderByStartIsFoundOnlyWhereCuttingKeepsTheRows) {
    // cut is the text expected before the ORDER BY; the \r\n and double-space cases show that the
    // returned index is where the whitespace before ORDER BY begins.
    const struct {
        const char* jet;
        const char* cut; // nullptr: nothing to cut
    } cases[] = {
        {"SELECT A FROM T\r\nORDER BY A DESC", "SELECT A FROM T"},
        {"SELECT A FROM T order  by A;", "SELECT A FROM T"},
        {"SELECT A FROM T WHERE A = 'ORDER BY' ORDER BY [ORDER BY]",
         "SELECT A FROM T WHERE A = 'ORDER BY'"},
        {"SELECT A FROM T UNION SELECT B FROM U ORDER BY 1",
         "SELECT A FROM T UNION SELECT B FROM U"},
        {"SELECT A FROM (SELECT TOP 5 A FROM T ORDER BY A) ORDER BY A",
         "SELECT A FROM (SELECT TOP 5 A FROM T ORDER BY A)"},
        {"SELECT A FROM T", nullptr},
        {"SELECT TOP 5 A FROM T ORDER BY A", nullptr},
        {"SELECT DISTINCT TOP 10 PERCENT A FROM T ORDER BY A", nullptr},
        {"SELECT A FROM (SELECT A FROM T ORDER BY A)", nullptr},
        {"SELECT [ORDER] FROM T WHERE B = 'ORDER BY'", nullptr},
        {"SELECT A FROM T ORDER BY A UNION SELECT B FROM U", nullptr},
    };
    // No cut is expected with TOP, where the ordering decides which rows are kept, inside
    // parentheses or quotes, or before a UNION.
    for (const auto& c : cases) {
        const QString jet = QString::fromUtf8(c.jet);
        // -1 means no top-level ORDER BY can be removed.
        const qsizetype at = JetOrderByStart(jet);
        if (!c.cut)
            EXPECT_EQ(at, -1) << c.jet;
        else
            EXPECT_EQ(jet.left(at), QString::fromUtf8(c.cut)) << c.jet;
    }
}

TEST_F(JetSqlDatabase, CaseFilesGiveTheirResults) {
    // ORV_TEST_FIXTURES is a path supplied to the build; the case files and data.sql live in its
    // jet_sql folder.
    const QDir folder(QStringLiteral(ORV_TEST_FIXTURES "/jet_sql"));
    const QByteArray data = orv::test::ReadFileBytes(folder.filePath(QStringLiteral("data.sql")));
    ASSERT_FALSE(data.isEmpty());
    // Sorted by name, so the files always run in the same order.
    const QStringList files =
        folder.entryList({QStringLiteral("*.cases")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        // ReadCases reports malformed lines itself; an empty list here also means the file held no
        // valid case.
        const QList<TCase> cases = ReadCases(folder.filePath(file));
        EXPECT_FALSE(cases.isEmpty()) << file.toStdString();
        // Each file gets a fresh database, so a case changing data stays in its file.
        Open(data, QFileInfo(file).completeBaseName());
        for (const TCase& c : cases) {
            // The SQLite text is translated again here only for the failure message, so a wrong
            // result shows what actually ran.
            const std::string where = c.Where + ": " + c.Sql.toStdString() +
                                      "\n  as SQLite: " + TranslateJetSql(c.Sql).Sql.toStdString();
            // Database errors are expected only for Error cases; for any other kind the catch
            // blocks below turn them into failures.
            try {
                switch (c.Kind) {
                case TCase::FirstValue:
                    // Compared as std::string so gtest prints both values on a mismatch.
                    EXPECT_EQ(First(c.Sql).toStdString(), c.Value.toStdString()) << where;
                    break;
                case TCase::WholeResult: {
                    const QList<QStringList> rows = Rows(c.Sql);
                    // QList equality compares rows and cells in order, so an expected result fixes
                    // the row order too.
                    EXPECT_TRUE(rows == c.Rows) << where << "\n  gives:\n"
                                                << ResultText(rows) << "\n  expected:\n"
                                                << ResultText(c.Rows);
                    break;
                }
                case TCase::Error:
                    // Reaching the line after Rows means the statement ran without throwing, which
                    // an Error case counts as a failure.
                    Rows(c.Sql);
                    ADD_FAILURE() << where << "\n  did not fail";
                    break;
                }
            } catch (const EDatabaseError& e) {
                if (c.Kind != TCase::Error)
                    ADD_FAILURE() << where << "\n  failed: " << e.what();
                else
                    EXPECT_TRUE(e.message().contains(c.Value))
                        << where << "\n  failed without \"" << c.Value.toStdString()
                        << "\": " << e.what();
            } catch (const std::exception& e) {
                // Any other exception fails the case, whatever its kind, and the loop goes on with
                // the next case.
                ADD_FAILURE() << where << "\n  failed: " << e.what();
            }
        }
    }
}

// A number format whose digit placeholders outnumber the ones counted for
// the whole part (here after an exponent) writes no digit for them, and reads
// nothing beyond the number's digits.
TEST_F(JetSqlDatabase, FormatPlaceholdersBeyondTheDigitsWriteNothing) {
    // The table only gives the script something to create; the query itself reads no table.
    Open("CREATE TABLE T (X INTEGER);");
    // The format text is passed exactly as written; only the start of the output and one fragment
    // of it are checked.
    const QString text = First(
        QStringLiteral("SELECT Format(#1/31/4448#, 'lSTiila-((\x1Aila-((\x1A, 0)rila ,(TE-00), "
                       ")zilSTiila-((\x1Aila-((\x1A, 0)rila-(0, 0)a-((\x1Aila-((\x1A, 0)rila-(0, "
                       "0),\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD7m:dDAYd')"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("lSTiila-(("))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("rila (TE-19)"))) << text.toStdString();
}

TEST_F(JetSqlDatabase, TodayAndNowAreLocalTime) {
    Open("CREATE TABLE T (X INTEGER);");
    // The window is widened by two seconds on each side, so the three calls below fall inside it
    // even across a second boundary.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    const QString today = First(QStringLiteral("SELECT Date()"));
    const QString now = First(QStringLiteral("SELECT Now()"));
    const QString time = First(QStringLiteral("SELECT Time()"));
    const QDateTime after = QDateTime::currentDateTime().addSecs(2);
    // Either day is accepted, in case the calls run across midnight.
    EXPECT_TRUE(today == before.date().toString(Qt::ISODate) ||
                today == after.date().toString(Qt::ISODate))
        << today.toStdString();
    // At midnight exactly the stored form has no time of day.
    QDateTime value = QDateTime::fromString(now, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The fallback reads a date with no time part and sets the time to midnight.
    if (!value.isValid())
        value = QDateTime(QDate::fromString(now, Qt::ISODate), QTime(0, 0));
    EXPECT_TRUE(value.isValid() && value >= before && value <= after) << now.toStdString();
    // Time() returns only a time of day, stored on day zero, 1899-12-30.
    EXPECT_TRUE(time.startsWith(QStringLiteral("1899-12-30"))) << time.toStdString();
    // SQLite's own date(x) keeps its meaning when given arguments.
    EXPECT_EQ(First(QStringLiteral("SELECT date('2024-01-31', '+1 day')")), u"2024-02-01");
    // Checks that Date() works inside DateAdd and DateDiff: adding 3 days to today and measuring
    // in days gives 3.
    EXPECT_EQ(First(QStringLiteral("SELECT DateDiff('d', Date(), DateAdd('d', 3, Date()))")), u"3");
}

TEST_F(JetSqlDatabase, ChangesRunWithJetStatementForms) {
    // Bit and DateTime are declared types; the checks below show how the Jet forms read and write
    // them.
    Open("CREATE TABLE T (ID INTEGER PRIMARY KEY, N varchar(20) COLLATE NOCASE, D DateTime, "
         "B Bit);"
         "INSERT INTO T VALUES (1, 'a', '2024-01-01', 0), (2, 'b', '2024-01-02', 0);");
    TQuery q(m_connection);
    // Jet forms throughout: table-qualified SET targets, & concatenation with a parameter, the
    // True literal and a trailing semicolon.
    q.SetSQL(QStringLiteral("UPDATE T SET T.N = T.N & '-' & :S, [T].[B] = True WHERE T.ID = :ID;"));
    q.SetParam(QStringLiteral("S"), QStringLiteral("x"));
    q.SetParam(QStringLiteral("ID"), 1);
    // ExecSQL returns the number of rows changed; only ID 1 matches.
    EXPECT_EQ(q.ExecSQL(), 1);
    // N became "a-x", and B holds True as -1, which & turns into the text "-1".
    EXPECT_EQ(First(QStringLiteral("SELECT N & '/' & B FROM T WHERE ID = 1")), u"a-x/-1");
    q.SetSQL(QStringLiteral(
        "INSERT INTO T (ID, N, D, B) VALUES (3, \"c\" & 1+1, #2/1/2024# + 1, False)"));
    // The new statement has no parameters, so the S and ID values set before are cleared.
    q.ClearParams();
    EXPECT_EQ(q.ExecSQL(), 1);
    // + binds tighter than &, so "c" & 1+1 gives "c2". #2/1/2024# + 1 is 2024-02-02, and & writes
    // it as the short date "02/02/2024".
    EXPECT_EQ(First(QStringLiteral("SELECT N & ' ' & D FROM T WHERE ID = 3")), u"c2 02/02/2024");
    // Only row 2, N = 'b', matches, so one row is deleted.
    q.SetSQL(QStringLiteral("DELETE T.* FROM T WHERE N LIKE 'b%'"));
    EXPECT_EQ(q.ExecSQL(), 1);
    // DateAdd gives 2024-01-02, so only ID 1, dated 2024-01-01, is deleted; ID 3, dated
    // 2024-02-02, stays.
    q.SetSQL(QStringLiteral("DELETE * FROM T WHERE D < DateAdd('d', 1, #1/1/2024#);"));
    EXPECT_EQ(q.ExecSQL(), 1);
    // Only ID 3 is left.
    EXPECT_EQ(First(QStringLiteral("SELECT COUNT(*) FROM T")), u"1");
}

TEST_F(JetSqlDatabase, ParametersBindInEveryCopyOfAStatement) {
    Open("CREATE TABLE T (ID INTEGER PRIMARY KEY, G INTEGER);"
         "INSERT INTO T VALUES (1, 1), (2, 1), (3, 1), (4, 2), (5, 1);");
    // TOP n PERCENT counts the rows of the same SELECT, parameters included.
    TQuery q(m_connection);
    // Going by the table test, TOP n PERCENT repeats the WHERE in the subqueries that count and
    // rank the rows, so each copy of :G and :MIN must be bound for the result to be right.
    q.SetSQL(QStringLiteral(
        "SELECT TOP 50 PERCENT ID FROM T WHERE G = :G AND ID > :MIN ORDER BY ID DESC;"));
    q.SetParam(QStringLiteral("G"), 1);
    q.SetParam(QStringLiteral("MIN"), 1);
    q.Open();
    QStringList ids;
    for (; !q.Eof(); q.Next())
        ids << q.AsString(0);
    EXPECT_EQ(ids, (QStringList{"5", "3"})); // 3 rows (2, 3, 5) -> 50 % rounded up is 2
    // RecordCount reports the rows after TOP is applied, not the three that matched.
    EXPECT_EQ(q.RecordCount(), 2);
}

TEST_F(JetSqlDatabase, TextOrderIgnoresCaseAndSortsAccentsWithTheirLetter) {
    // The column is declared NOCASE; the order checked below still follows the collation the
    // connection registers.
    Open("CREATE TABLE P (N varchar(20) COLLATE NOCASE);"
         "INSERT INTO P VALUES ('zoé'), ('Émile'), ('andré'), ('Eve'), ('émilie'), ('Œuvre'), "
         "('oeuf'), ('Zoe'), ('ÉMILE'), ('f');");
    // Built through the connection, the index follows the registered collation.
    m_connection.Execute(QStringLiteral("CREATE INDEX P_N ON P (N)"));
    TQuery q(m_connection);
    // The second key, COLLATE BINARY, decides between spellings the first key finds equal, which
    // gives a fixed order such as "ÉMILE" before "Émile".
    q.SetSQL(QStringLiteral("SELECT N FROM P ORDER BY N, N COLLATE BINARY"));
    q.Open();
    QStringList order;
    for (; !q.Eof(); q.Next())
        order << q.AsString(0);
    const QStringList expected{"andré", "ÉMILE", "Émile", "émilie", "Eve",
                               "f",     "oeuf",  "Œuvre", "Zoe",    "zoé"};
    EXPECT_EQ(order, expected);
    // The index agrees with the comparison: lookups through it find every spelling.
    EXPECT_EQ(First(QStringLiteral("SELECT COUNT(*) FROM P WHERE N = 'émile'")), u"2");
    // Only "zoé" matches; "Zoe" does not, so accents still count when comparing for equality.
    EXPECT_EQ(First(QStringLiteral("SELECT COUNT(*) FROM P WHERE N = 'ZOÉ'")), u"1");
    // The range from E to F holds "ÉMILE", "Émile", "émilie" and "Eve", which is 4 rows; accented
    // capitals sort with E.
    EXPECT_EQ(First(QStringLiteral("SELECT COUNT(*) FROM P WHERE N >= 'E' AND N < 'F'")), u"4");
    // Checks that the index built through the connection is consistent with the collation used to
    // search it.
    EXPECT_EQ(First(QStringLiteral("PRAGMA integrity_check")), u"ok");
}

TEST_F(JetSqlDatabase, CrosstabColumnsAreNamedAfterTheValuesTheDataHoldsNow) {
    Open("CREATE TABLE V (ID INTEGER PRIMARY KEY, C varchar(20) COLLATE NOCASE, D DateTime, "
         "N integer);"
         "INSERT INTO V VALUES (1, 'a', '1995-03-17', 1), (2, 'a', '1995-03-17 10:30:00', 2), "
         "(3, 'b', NULL, 1), (4, 'b', '1996-01-02', 2.5);");
    // Collects the column names of the query as it is currently opened.
    auto names = [](TQuery& q) {
        QStringList out;
        for (int i = 0; i < q.FieldCount(); ++i)
            out << q.FieldName(i);
        return out;
    };
    TQuery q(m_connection);
    // A crosstab: one row per C, one column per distinct D among the rows the WHERE keeps.
    q.SetSQL(
        QStringLiteral("TRANSFORM Count(*) SELECT C FROM V WHERE N >= :MIN GROUP BY C PIVOT D"));
    q.SetParam(QStringLiteral("MIN"), 1);
    q.Open();
    // After C, one column per distinct D, with null named "<>" and dates written as short dates,
    // with a time only where there is one.
    EXPECT_EQ(names(q),
              (QStringList{"C", "<>", "17/03/1995", "17/03/1995 10:30:00", "02/01/1996"}));
    // The parameter filters the rows whose values make the columns.
    q.SetParam(QStringLiteral("MIN"), 2);
    // With MIN 2 only IDs 2 and 4 remain, so their two dates are the only pivot columns.
    q.Open();
    EXPECT_EQ(names(q), (QStringList{"C", "17/03/1995 10:30:00", "02/01/1996"}));
    // A value added since is a column at the next open.
    m_connection.Execute(QStringLiteral("INSERT INTO V VALUES (5, 'c', '2001-07-14', 3)"));
    // Reopening reads the pivot values again, so the new date becomes the last column.
    q.Open();
    EXPECT_EQ(names(q).last(), u"14/07/2001");
    // Three rows, one for each group: a, b and c.
    EXPECT_EQ(q.RecordCount(), 3);
    // Numbers are named as Jet writes them; an IN list names its columns as written.
    q.SetSQL(QStringLiteral("TRANSFORM Sum(ID) SELECT C FROM V GROUP BY C PIVOT N"));
    // N holds 1, 2, 2.5 and 3; 2.5 is named "2,5" with a decimal comma.
    q.Open();
    EXPECT_EQ(names(q), (QStringList{"C", "1", "2", "2,5", "3"}));
    q.SetSQL(QStringLiteral("TRANSFORM Sum(ID) SELECT C FROM V GROUP BY C "
                            "PIVOT Format(D, 'yyyy') IN ('1996', \"1995\", 'x]y')"));
    // An IN list fixes the columns to the listed texts in the listed order, including a bracket
    // inside a name and a year that matches no row.
    q.Open();
    EXPECT_EQ(names(q), (QStringList{"C", "1996", "1995", "x]y"}));
    // Column 2 is "1995"; for group a, IDs 1 and 2 both fall in 1995, so Sum(ID) gives 3.
    EXPECT_EQ(q.AsString(2), u"3");
}
