/*
 * Sets up an in-memory SQLite database with the Jet functions and the fixture rows, then prepares
 * and partly runs statements on it. The constructor caps value and SQL lengths and installs a
 * progress handler that counts into g_calls, which Prepare resets to zero for each statement. The
 * constructor also records each column name's class for Classes(). Prepare reports the outcome of
 * the first statement and the text after it, while OnlyBlanksAndComments checks whether a text
 * holds any statement at all.
 */
#include "FuzzSql.h"

#include "FuzzSupport.h"
#include "JetRegistry.h"
#include "UDatabase.h"

#include <QFile>

namespace fuzz {

namespace {

// SQLite's virtual machine instructions between two calls of the handler,
// and the calls after which a statement is stopped.
constexpr int kProgressStep = 1000;
constexpr int kProgressCalls = 2000;
constexpr int kMaxRows = 50;

// A nonzero return makes SQLite interrupt the statement, so a statement stops after about 2000 ×
// 1000 = 2,000,000 instructions.
int StopLongRuns(void* calls) {
    return ++*static_cast<int*>(calls) > kProgressCalls;
}

int g_calls = 0;

} // namespace

TSqlBench::TSqlBench() {
    FixClock();
    if (sqlite3_open(":memory:", &m_db) != SQLITE_OK || !RegisterJetFunctions(m_db))
        Fail("cannot open the database");
    QFile data(QStringLiteral(ORV_FUZZ_FIXTURES "/jet_sql/data.sql"));
    if (!data.open(QIODevice::ReadOnly))
        Fail("cannot read the fixture", data.fileName());
    if (sqlite3_exec(m_db, data.readAll().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail("the fixture does not run", QString::fromUtf8(sqlite3_errmsg(m_db)));
    // 1 << 20 caps both values and SQL text at 1,048,576 bytes.
    sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, 1 << 20);
    sqlite3_limit(m_db, SQLITE_LIMIT_SQL_LENGTH, 1 << 20);
    sqlite3_progress_handler(m_db, kProgressStep, StopLongRuns, &g_calls);
    // The column classes as a connection computes them.
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(
        m_db,
        "SELECT p.name, p.type FROM sqlite_schema AS m, pragma_table_info(m.name) AS p "
        "WHERE m.type = 'table'",
        -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        const QString name =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))).toLower();
        const TColumnClass c = ColumnClassOfType(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))));
        // Names are lowercased, so a name with different classes in two tables, or in two
        // spellings, is recorded as Mixed.
        const auto it = m_classes.constFind(name);
        m_classes.insert(name, it == m_classes.constEnd() || *it == c ? c : TColumnClass::Mixed);
    }
    sqlite3_finalize(s);
}

TSqlBench::~TSqlBench() {
    sqlite3_close(m_db);
}

TSqlBench::TPrepared TSqlBench::Prepare(const QString& sql, bool run) {
    TPrepared result;
    sqlite3_stmt* s = nullptr;
    const void* tail = nullptr;
    g_calls = 0;
    // The length is given in bytes, two for each UTF-16 unit.
    const int rc = sqlite3_prepare16_v2(m_db, sql.utf16(), int(sql.size() * 2), &s, &tail);
    if (rc != SQLITE_OK) {
        result.Error = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(s);
        return result;
    }
    result.Ok = true;
    if (tail) {
        const auto* end = static_cast<const char16_t*>(tail);
        // The pointer difference counts UTF-16 units, which is the QString index where the tail
        // starts.
        result.Tail = sql.mid(end - reinterpret_cast<const char16_t*>(sql.utf16()));
    }
    if (!s)
        return result; // blanks and comments only
    result.ParameterCount = sqlite3_bind_parameter_count(s);
    result.ReadOnly = sqlite3_stmt_readonly(s) != 0;
    // Only statements that read and are not EXPLAIN are stepped, so running them leaves the
    // fixture data unchanged.
    if (run && result.ReadOnly && !sqlite3_stmt_isexplain(s)) {
        for (int row = 0; row < kMaxRows && sqlite3_step(s) == SQLITE_ROW; ++row) {
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                sqlite3_column_text16(s, c);
        }
    }
    sqlite3_finalize(s);
    return result;
}

bool TSqlBench::OnlyBlanksAndComments(const QString& text) {
    // SQLite gives no statement for blanks, comments and lone semicolons.
    const QByteArray utf8 = text.toUtf8();
    const char* at = utf8.constData();
    const char* end = at + utf8.size();
    while (at < end) {
        sqlite3_stmt* s = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, at, int(end - at), &s, &tail);
        // A failed prepare counts as a statement, so a text that does not parse yields false.
        const bool statement = rc != SQLITE_OK || s;
        sqlite3_finalize(s);
        // If tail does not advance before the end, the text is taken as not blank, which also ends
        // the loop.
        if (statement || !tail || tail == at)
            return !statement && (!tail || tail == at) && at == end;
        at = tail;
    }
    return true;
}

} // namespace fuzz
