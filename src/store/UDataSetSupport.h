// Internal to the data set: the native statement, the kinds of columns, the value
// conversions and the table's private state its source files share.
#pragma once

#include "UDataSet.h"
#include "UDatabase.h"
#include "UJetSql.h"
#include "UMessages.h"
#include "UStatement.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>
#include <optional>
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

// A stored value typed by its column; a value its type cannot hold is kept as its text.
QVariant ReadColumn(TValueKind kind, const TStatement& stmt, int col);

// The first item of an ORDER BY list, without ASC / DESC: what Seek compares.
QString FirstSortItem(const QString& sort);
QString Unbracket(const QString& name);

} // namespace datasetdetail

using namespace datasetdetail;

// --- TADOTable --------------------------------------------------------------

struct TADOTable::TPrivate {
    TConnection* connection = nullptr; // while open
    // What the translation knows of the columns: the database's, with this
    // table's own columns and its key taking precedence.
    TColumnClasses columnClasses;
    // Text columns that a unique index of their own covers.
    QList<int> uniqueText;
    std::optional<TStatement> fetch; // the current row by key, kept prepared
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
        fetch.reset();
        connection = nullptr;
    }

    // The key statement of a Jet text with the placeholders, translated, the
    // real names put in, parameters bound as null.
    TStatement Prepare(const QString& jet, const QVariant& seekValue = {}) const {
        TJetStatement translated = TranslateJetSql(jet, &columnClasses);
        translated.Sql.replace(kTablePlaceholder, quotedTable);
        translated.Sql.replace(kKeyPlaceholder, keySql);
        TStatement stmt = Statement(translated.Sql);
        for (qsizetype i = 0; i < translated.Parameters.size(); ++i) {
            if (translated.Parameters[i].compare(kSeekParameter, Qt::CaseInsensitive) == 0)
                stmt.Bind(int(i + 1), seekValue);
            else
                stmt.BindNull(int(i + 1));
        }
        return stmt;
    }

    // A statement in the engine's SQL; its errors are shown in French.
    TStatement Statement(const QString& sql) const {
        if (!connection)
            TConnection::Fail(DatabaseMessage("msgNotOpen"));
        return TStatement(*connection, sql, TStatement::TErrors::User);
    }

    static QVector<qint64> ReadKeys(TStatement& stmt) {
        QVector<qint64> keys;
        while (stmt.Next())
            keys.append(stmt.Integer(0));
        keys.squeeze();
        return keys;
    }
};
