#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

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
// processed while waiting. Only web addresses (http and https) are fetched.
// The body; nothing (and `ok` false) on any failure: a bad address, no answer
// in time, an answer other than success, or an abort through `abort`.
QByteArray HttpGet(const QString& url, bool* ok = nullptr, THttpAbort* abort = nullptr);

// The body of a GET as text, decoded as a browser would (DecodeHttpText).
QString HttpGetText(const QString& url, bool* ok = nullptr, THttpAbort* abort = nullptr);

// The text of a body: its byte-order mark, else the charset of the
// Content-Type header, else the charset an HTML meta element declares near the
// start, else UTF-8 when the bytes are valid UTF-8, else Windows-1252. The
// labels ISO-8859-1, Latin-1 and ASCII are read as Windows-1252, their superset.
QString DecodeHttpText(const QByteArray& body, const QByteArray& contentType = {});

// The address a typed URL stands for, encoded as a browser would (spaces, "|",
// stray "%" and letters outside ASCII percent-encoded, host names in their
// ASCII form); invalid unless its scheme is http or https.
QUrl HttpAddress(const QString& url);

class QNetworkAccessManager;
class QNetworkRequest;

// The one manager of the run's web requests, so that connections are kept
// between them.
QNetworkAccessManager& HttpManager();

// A request to `address` with the settings of every script request: the user
// agent, the connection kept alive, nothing read from or written to the cache,
// and the time-out.
QNetworkRequest HttpRequestTo(const QUrl& address);

// The user agent sent with every request.
extern const char* const kHttpUserAgent;
// The time-out of each stage of a request, in milliseconds.
inline constexpr int kHttpTimeout = 10000;
