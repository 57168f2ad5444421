/*
 * Sends one request of any method on the shared manager and waits for it in a local event loop,
 * polling an optional cancel test every 50 ms. Any status from the server, 404 or 500 included,
 * counts as an answer with its headers and body. Only a missing status leaves an error text
 * instead.
 */
#include "UHttpRequest.h"

#include "UHttp.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

THttpResponse HttpRequest(const QByteArray& method, const QString& url, const THttpHeaders& headers,
                          const QByteArray& body, const std::function<bool()>& cancelled) {
    THttpResponse response;
    const QUrl address = HttpAddress(url);
    if (!address.isValid() || !QCoreApplication::instance()) {
        // An unusable address reports the typed text itself as the error.
        response.Error = url;
        return response;
    }
    QNetworkRequest request = HttpRequestTo(address);
    bool typed = false;
    // The caller's headers are set after the defaults, so a User-Agent given here replaces the
    // built-in one.
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
        typed = typed || name.compare("Content-Type", Qt::CaseInsensitive) == 0;
    }
    if (!body.isEmpty() && !typed)
        request.setRawHeader("Content-Type", "text/plain;charset=UTF-8");

    // The method is sent upper-cased, so 'post' goes out as POST.
    QNetworkReply* reply = HttpManager().sendCustomRequest(request, method.toUpper(), body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    if (cancelled) {
        // The lambda holds cancelled by reference; this stays valid because the timer is stopped
        // and destroyed before the function returns.
        QObject::connect(&poll, &QTimer::timeout, reply, [reply, &cancelled] {
            if (cancelled())
                reply->abort();
        });
        poll.start(50);
    }
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    poll.stop();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() > 0) {
        response.Answered = true;
        response.Status = status.toInt();
        response.StatusText =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        for (const auto& pair : reply->rawHeaderPairs())
            response.Headers.append(pair);
        response.Body = reply->readAll();
    } else {
        response.Error = reply->errorString();
    }
    reply->deleteLater();
    return response;
}

QString HttpBodyText(const THttpResponse& response) {
    for (const auto& [name, value] : response.Headers)
        if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
            return DecodeHttpText(response.Body, value);
    return DecodeHttpText(response.Body);
}
