/*
 * Makes blocking GET requests through one shared network manager and turns their bodies into text.
 * Get checks the address with HttpAddress and sends a request built by HttpRequestTo. It then
 * waits in a local event loop until the reply finishes or a THttpAbort aborts it; only 2xx answers
 * count. DecodeHttpText picks a charset in order: the byte-order mark, the Content-Type header,
 * the document's own declaration, valid UTF-8, and finally Windows-1252.
 */
#include "UHttp.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <cctype>
#include <optional>

const char* const kHttpUserAgent =
    "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Trident/4.0; SLCC2; .NET CLR "
    "2.0.50727; .NET CLR 3.5.30729; .NET CLR 3.0.30729)";

QNetworkAccessManager& HttpManager() {
    // The manager is a child of the application; the guarded pointer turns null if it is
    // destroyed, and the next call makes a new one.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        // Redirects are followed, except those from https to http.
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return *manager;
}

QNetworkRequest HttpRequestTo(const QUrl& address) {
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kHttpUserAgent));
    request.setRawHeader("Connection", "Keep-Alive");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // No progress for this long, connecting, sending or receiving, ends the request.
    request.setTransferTimeout(kHttpTimeout);
    return request;
}

namespace {

// The charset named by a "charset=" inside `text` (a header value or the
// inside of a tag), lower case without quotes; empty when there is none.
QByteArray CharsetParameter(QByteArrayView text) {
    // Searched in lower case, so 'text/html; Charset="UTF-8"' yields utf-8. After "charset" come
    // optional blanks, the '=', then blanks or quotes, and the label runs over letters, digits and
    // -_.: characters. A "charset" not followed by '=' is skipped and the search goes on past it.
    const QByteArray lower = text.toByteArray().toLower();
    qsizetype at = 0;
    while ((at = lower.indexOf("charset", at)) >= 0) {
        at += 7;
        qsizetype i = at;
        while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t'))
            ++i;
        if (i >= lower.size() || lower[i] != '=')
            continue;
        ++i;
        while (i < lower.size() &&
               (lower[i] == ' ' || lower[i] == '\t' || lower[i] == '"' || lower[i] == '\''))
            ++i;
        qsizetype end = i;
        while (end < lower.size() && (std::isalnum(static_cast<unsigned char>(lower[end])) ||
                                      QByteArrayView("-_.:").contains(lower[end])))
            ++end;
        if (end > i)
            return lower.mid(i, end - i);
    }
    return {};
}

// The charset an HTML document declares in a meta element, or an XML document
// in its declaration, within its first 1024 bytes.
QByteArray DeclaredCharset(const QByteArray& body) {
    // Only the first 1024 bytes are read, in lower case; an XML declaration's encoding is tried
    // before any meta element.
    const QByteArray head = body.left(1024).toLower();
    if (head.startsWith("<?xml")) {
        const qsizetype end = head.indexOf("?>");
        const QByteArray declaration = head.left(end < 0 ? head.size() : end);
        static const QRegularExpression encoding(
            QStringLiteral("encoding\\s*=\\s*[\"']([a-z0-9_.:-]+)"));
        const QRegularExpressionMatch match = encoding.match(QString::fromLatin1(declaration));
        if (match.hasMatch())
            return match.captured(1).toLatin1();
    }
    qsizetype at = 0;
    // Each meta tag is searched up to its '>', which finds both a charset attribute and a charset
    // inside a content attribute; the first non-empty one wins.
    while ((at = head.indexOf("<meta", at)) >= 0) {
        const qsizetype end = head.indexOf('>', at);
        const QByteArray tag = head.mid(at, end < 0 ? -1 : end - at);
        const QByteArray charset = CharsetParameter(tag);
        if (!charset.isEmpty())
            return charset;
        at += 5;
    }
    return {};
}

// Decodes `body` with the charset `label`; nothing when the label is unknown.
std::optional<QString> DecodeAs(QByteArrayView body, QByteArray label) {
    // Latin-1 and ASCII labels are widened to Windows-1252; an empty or unknown label gives
    // nothing, so the caller tries its next candidate.
    label = label.trimmed().toLower();
    static const QList<QByteArray> westernLabels = {
        "iso-8859-1", "iso8859-1", "iso_8859-1", "latin1",   "latin-1",      "l1",
        "us-ascii",   "ascii",     "cp1252",     "x-cp1252", "windows-1252", "cp819"};
    if (westernLabels.contains(label))
        label = "windows-1252";
    else if (label == "utf8")
        label = "utf-8";
    if (label.isEmpty())
        return std::nullopt;
    QStringDecoder decoder(label.constData());
    if (!decoder.isValid())
        return std::nullopt;
    return decoder.decode(body);
}

// One GET: the body and the Content-Type header the server sent.
struct TGetAnswer {
    QByteArray Body;
    QByteArray ContentType;
    bool Ok = false;
};
TGetAnswer Get(const QString& url, THttpAbort* abort);

} // namespace

void THttpAbort::Abort() {
    if (m_aborted)
        return;
    // Set before emitting, so later requests already see the abort; a second call emits nothing.
    m_aborted = true;
    emit Aborted();
}

QString DecodeHttpText(const QByteArray& body, const QByteArray& contentType) {
    const QByteArrayView view(body);
    // A byte-order mark wins over every declaration, as in browsers.
    if (view.startsWith("\xEF\xBB\xBF"))
        return QStringDecoder(QStringDecoder::Utf8).decode(view.sliced(3));
    if (view.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(view.sliced(2));
    if (view.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(view.sliced(2));
    // The header's charset is tried before the document's declaration; a missing or unknown label
    // falls through to the next candidate.
    for (const QByteArray& label : {CharsetParameter(contentType), DeclaredCharset(body)}) {
        if (auto text = DecodeAs(view, label))
            return *text;
    }
    // Decoding statelessly and checking for errors tests whether the whole body is valid UTF-8. A
    // lone byte above 0x7F among ASCII fails the test and sends the body to Windows-1252.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    return *DecodeAs(view, "windows-1252");
}

QUrl HttpAddress(const QString& url) {
    // A "%" that starts no escape stands for itself; the tolerant parser would
    // otherwise take every "%" of the address literally.
    static const QRegularExpression strayPercent(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    // For example '50%off' becomes '50%25off', while '%20' is left alone.
    QString text = url.trimmed();
    text.replace(strayPercent, QStringLiteral("%25"));
    QUrl address(text, QUrl::TolerantMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.isRelative() || address.host().isEmpty() ||
        (scheme != u"http" && scheme != u"https"))
        return {};
    return address;
}

QByteArray HttpGet(const QString& url, bool* ok, THttpAbort* abort) {
    TGetAnswer response = Get(url, abort);
    if (ok)
        *ok = response.Ok;
    return std::move(response.Body);
}

QString HttpGetText(const QString& url, bool* ok, THttpAbort* abort) {
    const TGetAnswer response = Get(url, abort);
    if (ok)
        *ok = response.Ok;
    return response.Ok ? DecodeHttpText(response.Body, response.ContentType) : QString();
}

namespace {

TGetAnswer Get(const QString& url, THttpAbort* abort) {
    TGetAnswer response;
    // An abort made earlier fails the request before anything is sent.
    if (abort && abort->IsAborted())
        return response;
    const QUrl address = HttpAddress(url);
    if (!address.isValid() || !QCoreApplication::instance())
        return response;
    QNetworkReply* reply = HttpManager().get(HttpRequestTo(address));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Aborting the reply makes it finish with an error, which quits the loop and leaves Ok false.
    if (abort)
        QObject::connect(abort, &THttpAbort::Aborted, reply, &QNetworkReply::abort);
    // The loop runs only for a reply not yet finished; user input is held back while it waits, and
    // other events are served.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A network error or any status outside 200 to 299 leaves the answer empty with Ok false.
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        response.Body = reply->readAll();
        response.ContentType = reply->rawHeader("Content-Type");
        response.Ok = true;
    }
    // The reply is released through the event loop once this function has copied what it needs.
    reply->deleteLater();
    return response;
}

} // namespace
