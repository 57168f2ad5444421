#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Ends the requests made with it at once, as failures: their owner is going
// away and nobody waits for the answer any more. Once aborted it stays so, and
// later requests made with it fail at once.
class THttpAbort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    void Abort();
    bool IsAborted() const { return m_aborted; }

signals:
    void Aborted();

private:
    bool m_aborted = false;
};

// One HTTP GET as scripts make it: a browser's user agent, the connection kept
// alive between requests, nothing written to the cache, and 10 seconds at most
// for connecting, sending and receiving. Events other than user input are
// processed while waiting. The body; nothing (and `ok` false) on any failure:
// a bad address, no answer in time, or an answer other than success, or an
// abort through `abort`.
QByteArray HttpGet(const QString& url, bool* ok = nullptr, THttpAbort* abort = nullptr);

// The user agent sent with every request.
extern const char* const kHttpUserAgent;
// The time-out of each stage of a request, in milliseconds.
inline constexpr int kHttpTimeout = 10000;
