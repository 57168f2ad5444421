#pragma once

// Helpers shared by the benchmark programs.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdio>
#include <sqlite3.h>

namespace orv::bench {

// A line of /proc/self/status in kB ("VmHWM:", "VmRSS:"); -1 when unreadable.
inline long MemoryKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Runs SQL statements on an SQLite handle; false, with the message on
// standard error, when one fails.
inline bool ExecSql(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", error);
        sqlite3_free(error);
        return false;
    }
    return true;
}

} // namespace orv::bench
