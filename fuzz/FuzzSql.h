#pragma once
// An SQLite database in memory with the Jet functions registered and the
// rows of the SQL fixtures, on which the SQL targets prepare and run what the
// translator gives. Limits keep a hostile statement from running for ever
// or from growing values without end.

#include "UJetSql.h"

#include <QString>
#include <sqlite3.h>

namespace fuzz {

class TSqlBench {
public:
    TSqlBench();
    ~TSqlBench();
    sqlite3* Db() const { return m_db; }
    const TColumnClasses& Classes() const { return m_classes; }

    struct TPrepared {
        bool Ok = false;
        QString Error;
        QString Tail; // what follows the first statement, blanks and comments included
        int ParameterCount = 0;
        bool ReadOnly = false;
    };
    // Prepares the first statement of sql; when run is set and it only reads,
    // also steps through a bounded number of its rows.
    TPrepared Prepare(const QString& sql, bool run);
    // Whether a text holds nothing SQLite would run: blanks, comments and
    // semicolons only.
    bool OnlyBlanksAndComments(const QString& text);

private:
    sqlite3* m_db = nullptr;
    TColumnClasses m_classes;
};

} // namespace fuzz
