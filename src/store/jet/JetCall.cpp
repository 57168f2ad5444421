// A value from SQLite read as Jet text, for the calls of Jet functions.

#include "JetCall.h"
#include "UJetSql.h"

#include <sqlite3.h>

namespace jetsql {

QString TextOf(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QString::number(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return NumberText(sqlite3_value_double(v));
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return text ? QString::fromUtf8(text, sqlite3_value_bytes(v)) : QString();
    }
    }
}

} // namespace jetsql
