// Internal to the data set: the native statement, the kinds of columns, the value
// conversions and the table's private state its source files share.
#pragma once

#include "UDataSet.h"
#include "UDatabase.h"
#include "UJetSql.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <utility>

namespace datasetdetail {

// --- Names and native statements -----------------------------------------

// A name as SQLite reads it whatever it holds: double quotes, doubled inside.
QString QuoteName(const QString& name);

// Stand-ins for the table and key names in the Jet text of generated
// statements: a bracketed name reaches SQLite as written, and real names
// (which may hold any character) are put in their place, quoted, once the text
// is translated.
inline const QString kTablePlaceholder = QStringLiteral("[orv_dataset_table_7f3a]");
inline const QString kKeyPlaceholder = QStringLiteral("[orv_dataset_key_7f3a]");
inline const QString kSeekParameter = QStringLiteral("ORV_DATASET_SEEK_7F3A");

[[noreturn]] void FailEngine(sqlite3* db);

// A prepared statement finalized when it goes out of scope.
class TStatement {
public:
    TStatement() = default;
    TStatement(sqlite3* db, const QString& sql) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr) !=
            SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            TConnection::FailForUser(message);
        }
    }
    ~TStatement() { sqlite3_finalize(m_stmt); }
    TStatement(TStatement&& other) noexcept : m_stmt(std::exchange(other.m_stmt, nullptr)) {}
    TStatement& operator=(TStatement&& other) noexcept {
        std::swap(m_stmt, other.m_stmt);
        return *this;
    }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }
    sqlite3_stmt* release() { return std::exchange(m_stmt, nullptr); }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// --- Text conversions ------------------------------------------------------

bool IsIntegerType(int id);
bool IsFloatType(int id);
// An optional sign and ASCII digits.
std::optional<qint64> ParseInteger(const QString& text);
// A decimal number with a comma or a point, digits optionally grouped by
// spaces ("1 234,50"), optionally followed by the euro sign.
std::optional<double> ParseDecimal(const QString& text);
double RoundCurrency(double v);
std::optional<bool> ParseBoolean(const QString& text);
// The ISO forms the data database stores.
std::optional<QDateTime> ParseIsoDate(const QString& text);
// What a user types: day first, optionally with a time, or an ISO form.
std::optional<QDateTime> ParseUserDate(const QString& text);
QString FormatDate(const QDateTime& value);
QString FormatNumber(double value, bool currency);

// --- Reading stored values -------------------------------------------------

QString ColumnText(sqlite3_stmt* stmt, int col);
QByteArray ColumnBytes(sqlite3_stmt* stmt, int col);
// A stored value typed by its column; a value its type cannot hold is kept as its text.
QVariant ReadColumn(TValueKind kind, sqlite3_stmt* stmt, int col);

// The first item of an ORDER BY list, without ASC / DESC: what Seek compares.
QString FirstSortItem(const QString& sort);
QString Unbracket(const QString& name);

} // namespace datasetdetail

using namespace datasetdetail;

// --- TADOTable --------------------------------------------------------------

struct TADOTable::TPrivate {
    sqlite3* db = nullptr;
    // What the translation knows of the columns: the database's, with this
    // table's own columns and its key taking precedence.
    TColumnClasses columnClasses;
    // Text columns that a unique index of their own covers.
    QList<int> uniqueText;
    sqlite3_stmt* fetch = nullptr; // the current row by key, kept prepared
    QString quotedTable;
    QString keySql;      // the key column as SQLite reads it ("ID" quoted, or rowid)
    int keyField = -1;   // the column that is the key (ID), -1 for rowid
    int idField = -1;    // a column named ID that is not the key, -1 when none
    int aliasField = -1; // another column that is SQLite's rowid, -1 when none
    QVector<TValueKind> kinds;
    QVector<bool> changed; // columns set since edit or insert mode began
    int closeListener = 0;
    // What Cancel of an insert returns to.
    int beforeInsert = -1;
    bool bofBefore = true;
    bool eofBefore = true;
    TDataSetState stateWhenDisabled = TDataSetState::Inactive;
    bool controlsAsked = false; // CheckBrowseMode asked the controls already

    void Finalize() {
        sqlite3_finalize(fetch);
        fetch = nullptr;
        db = nullptr;
    }

    // The key statement of a Jet text with the placeholders, translated, the
    // real names put in, parameters bound as null.
    TStatement Prepare(const QString& jet, const QVariant& seekValue = {}) const {
        TJetStatement translated = TranslateJetSql(jet, &columnClasses);
        translated.Sql.replace(kTablePlaceholder, quotedTable);
        translated.Sql.replace(kKeyPlaceholder, keySql);
        TStatement stmt(db, translated.Sql);
        for (qsizetype i = 0; i < translated.Parameters.size(); ++i) {
            if (translated.Parameters[i].compare(kSeekParameter, Qt::CaseInsensitive) == 0)
                BindValue(stmt.get(), int(i + 1), seekValue);
            else
                sqlite3_bind_null(stmt.get(), int(i + 1));
        }
        return stmt;
    }

    QVector<qint64> ReadKeys(sqlite3_stmt* stmt) const {
        QVector<qint64> keys;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            keys.append(sqlite3_column_int64(stmt, 0));
        if (rc != SQLITE_DONE)
            FailEngine(db);
        keys.squeeze();
        return keys;
    }
};
