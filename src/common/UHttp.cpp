#include "UHttp.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

const char* const kHttpUserAgent =
    "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Trident/4.0; SLCC2; .NET CLR "
    "2.0.50727; .NET CLR 3.5.30729; .NET CLR 3.0.30729)";

namespace {

// One manager for the run, so that connections are kept between requests.
QNetworkAccessManager& Manager() {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return *manager;
}

} // namespace

void THttpAbort::Abort() {
    if (m_aborted)
        return;
    m_aborted = true;
    emit Aborted();
}

QByteArray HttpGet(const QString& url, bool* ok, THttpAbort* abort) {
    if (ok)
        *ok = false;
    if (abort && abort->IsAborted())
        return {};
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || address.isRelative() || !QCoreApplication::instance())
        return {};
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kHttpUserAgent));
    request.setRawHeader("Connection", "Keep-Alive");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // No progress for this long, connecting, sending or receiving, ends the request.
    request.setTransferTimeout(kHttpTimeout);

    QNetworkReply* reply = Manager().get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (abort)
        QObject::connect(abort, &THttpAbort::Aborted, reply, &QNetworkReply::abort);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    QByteArray body;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError &&
        (status == 0 || (status >= 200 && status < 300))) {
        body = reply->readAll();
        if (ok)
            *ok = true;
    }
    reply->deleteLater();
    return body;
}
