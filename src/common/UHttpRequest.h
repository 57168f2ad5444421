#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

// One HTTP request of any method to a web address (http or https only, the
// address encoded as HttpAddress does), on the manager and with
// the settings of HttpGet (UHttp.h): the same user agent unless the caller
// sets one, the connection kept alive, nothing written to the cache, 10
// seconds at most without progress. Events other than user input are
// processed while waiting.

using THttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct THttpResponse {
    bool Answered = false; // false: no answer at all (bad address, refused, time-out)
    QString Error;         // why there was no answer
    int Status = 0;
    QByteArray StatusText;
    THttpHeaders Headers; // as the server sent them
    QByteArray Body;
};

// `cancelled`, when given, is asked while waiting: once it answers true the
// request ends as a failure (its owner is going away).
THttpResponse HttpRequest(const QByteArray& method, const QString& url,
                          const THttpHeaders& headers = {}, const QByteArray& body = {},
                          const std::function<bool()>& cancelled = {});

// The body as text, decoded as getHTTP decodes it (DecodeHttpText with the
// Content-Type header of the answer).
QString HttpBodyText(const THttpResponse& response);
