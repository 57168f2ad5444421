#pragma once

#include <QByteArray>
#include <QString>

// One HTTP GET as scripts make it: a browser's user agent, the connection kept
// alive between requests, nothing written to the cache, and 10 seconds at most
// for connecting, sending and receiving. Events other than user input are
// processed while waiting. The body; nothing (and `ok` false) on any failure:
// a bad address, no answer in time, or an answer other than success.
QByteArray HttpGet(const QString& url, bool* ok = nullptr);

// The user agent sent with every request.
extern const char* const kHttpUserAgent;
// The time-out of each stage of a request, in milliseconds.
inline constexpr int kHttpTimeout = 10000;
