// MSXML2.XMLHTTP, Microsoft.XMLHTTP and MSXML2.ServerXMLHTTP over the runtime's
// HTTP client.
//
// Every request is made when send() is called, and send() returns once the
// answer is in, whatever the third argument of open(): an asynchronous request
// is made synchronously too. onreadystatechange, when a script function is
// assigned to it, is called at each change of readyState from open() on, so
// scripts written for asynchronous requests find the answer in their handler.

#include "UAutomation.h"
#include "UHttpRequest.h"

namespace {

// Keeps one request's method, URL, headers and answer between calls. readyState is 1 after open, 2
// during send, and 3 then 4 once the answer is stored.
class TXmlHttpRequest : public TAutomationObject {
public:
    explicit TXmlHttpRequest(TAutomationContext context)
        : TAutomationObject({"open", "setRequestHeader", "send", "abort", "getResponseHeader",
                             "getAllResponseHeaders", "setTimeouts", "waitForResponse", "setOption",
                             "getOption"},
                            {"readyState", "status", "statusText", "responseText", "responseBody",
                             "responseXML", "onreadystatechange"},
                            std::move(context)) {}

protected:
    void Call(const QString& name, const TScriptArgs& args, TScriptValue& result) override {
        if (name == u"open") {
            // open drops the headers and the answer of any earlier request, so headers set before
            // a new open are lost.
            m_method = Text(args, 0).toUtf8();
            m_url = Text(args, 1);
            m_headers.clear();
            m_response = THttpResponse();
            const QString user = Text(args, 3);
            // A user name in the fourth argument becomes a Basic Authorization header of
            // "user:password" in Base64. For example, user "a" with password "b" gives "Basic
            // YTpi".
            if (!Missing(args, 3) && !user.isEmpty()) {
                const QByteArray pair = (user + u':' + Text(args, 4)).toUtf8();
                m_headers.append({"Authorization", "Basic " + pair.toBase64()});
            }
            if (m_method.isEmpty() || m_url.isEmpty())
                Fail("msgInvalidArgument");
            ChangeState(1);
        } else if (name == u"setRequestHeader") {
            // Headers are taken only between open and send.
            if (m_state != 1 || m_sent)
                Fail("msgHttpNotOpen");
            const QByteArray header = Text(args, 0).toUtf8().trimmed();
            // A carriage return or line feed in a name or value would start a further header line,
            // so either one is refused.
            if (header.isEmpty() || header.contains('\r') || header.contains('\n') ||
                Text(args, 1).contains(u'\r') || Text(args, 1).contains(u'\n'))
                Fail("msgInvalidArgument");
            m_headers.append({header, Text(args, 1).toUtf8()});
        } else if (name == u"send") {
            if (m_state != 1 || m_sent)
                Fail("msgHttpNotOpen");
            const QByteArray body = Missing(args, 0) ? QByteArray() : Text(args, 0).toUtf8();
            // m_sent stays set while the request is out, so the handler called at state 2 cannot
            // call setRequestHeader or send again.
            m_sent = true;
            ChangeState(2);
            const TAutomationContext& context = Context();
            THttpResponse response = HttpRequest(m_method, m_url, m_headers, body,
                                                 [&context] { return context.Stopped(); });
            m_sent = false;
            if (!response.Answered) {
                // A request that got no answer ends at state 4 without calling the handler.
                m_state = 4;
                Fail("msgHttpFailed", {m_url, response.Error});
            }
            m_response = std::move(response);
            // The answer is stored before the handler runs at 3 and again at 4, so the handler can
            // read it at either call.
            ChangeState(3);
            ChangeState(4);
        } else if (name == u"abort") {
            m_response = THttpResponse();
            m_state = 0;
        } else if (name == u"getResponseHeader") {
            RequireDone();
            const QByteArray wanted = Text(args, 0).toUtf8();
            QByteArrayList values;
            // Header names are compared without letter case. Several headers of one name are
            // joined, so values a and b give "a, b", and no match gives an empty text.
            for (const auto& [header, value] : m_response.Headers)
                if (header.compare(wanted, Qt::CaseInsensitive) == 0)
                    values.append(value);
            result = TScriptValue::FromText(QString::fromLatin1(values.join(", ")));
        } else if (name == u"getAllResponseHeaders") {
            RequireDone();
            QByteArray all;
            for (const auto& [header, value] : m_response.Headers)
                all += header + ": " + value + "\r\n";
            result = TScriptValue::FromText(QString::fromLatin1(all));
        } else if (name == u"waitForResponse") {
            result = TScriptValue::FromBool(true); // send() already waited
        }
        // setTimeouts, setOption and getOption are accepted: the client's own
        // time-outs apply.
    }

    void Get(const QString& name, TScriptValue& result) override {
        // Property names are matched here in upper case.
        if (name == u"READYSTATE") {
            result = TScriptValue::FromNumber(m_state);
        } else if (name == u"STATUS") {
            RequireDone();
            result = TScriptValue::FromNumber(m_response.Status);
        } else if (name == u"STATUSTEXT") {
            RequireDone();
            result = TScriptValue::FromText(QString::fromUtf8(m_response.StatusText));
        } else if (name == u"RESPONSETEXT") {
            // Before state 4 the text is empty rather than an error, unlike status and statusText.
            result = TScriptValue::FromText(m_state == 4 ? HttpBodyText(m_response) : QString());
        } else if (name == u"RESPONSEBODY") {
            // The bytes, one character each.
            result = TScriptValue::FromText(m_state == 4 ? QString::fromLatin1(m_response.Body)
                                                         : QString());
        } else if (name == u"RESPONSEXML") {
            // No XML document is built, so scripts always get null.
            result = TScriptValue::Null();
        } else if (name == u"ONREADYSTATECHANGE") {
            result = TScriptValue::Null();
        }
    }

    void Put(const QString& name, const TScriptValue& value) override {
        if (name != u"ONREADYSTATECHANGE")
            TAutomationObject::Put(name, value);
        m_onChange = value.Function();
    }

private:
    void RequireDone() const {
        if (m_state != 4)
            Fail("msgHttpNotDone");
    }
    void ChangeState(int state) {
        m_state = state;
        // The handler is copied for the call, so a handler that replaces onreadystatechange is not
        // released while it runs.
        if (std::shared_ptr<IScriptFunction> handler = m_onChange)
            handler->Call({}, nullptr);
    }

    QByteArray m_method;
    QString m_url;
    THttpHeaders m_headers;
    THttpResponse m_response;
    // readyState is 0 before open and after abort, and 4 when a send has finished.
    int m_state = 0;
    bool m_sent = false;
    std::shared_ptr<IScriptFunction> m_onChange;
};

} // namespace

std::shared_ptr<IScriptDispatch> CreateXmlHttpRequest(const TAutomationContext& context) {
    return std::make_shared<TXmlHttpRequest>(context);
}
