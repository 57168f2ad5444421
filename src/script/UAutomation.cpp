#include "UAutomation.h"

#include "ULang.h"

#include <QRegularExpression>

// The identifier is trimmed, upper-cased and stripped of a trailing version, then compared with
// the known names. For example, " msxml2.xmlhttp.6.0" becomes MSXML2.XMLHTTP and yields an HTTP
// request object. An unknown identifier gives an empty pointer.
std::shared_ptr<IScriptDispatch> CreateAutomationObject(const QString& progId,
                                                        const TAutomationContext& context) {
    // A version suffix ("MSXML2.XMLHTTP.6.0", "ADODB.Connection.6.0") names the same object.
    static const QRegularExpression version(QStringLiteral("(\\.\\d+)+$"));
    const QString id = progId.trimmed().toUpper().remove(version);
    if (id == u"SCRIPTING.FILESYSTEMOBJECT")
        return CreateFileSystemObject(context);
    if (id == u"MSXML2.XMLHTTP" || id == u"MICROSOFT.XMLHTTP" || id == u"MSXML2.SERVERXMLHTTP" ||
        id == u"MSXML.XMLHTTP")
        return CreateXmlHttpRequest(context);
    if (id == u"WSCRIPT.SHELL")
        return CreateShellObject(context);
    if (id == u"ADODB.CONNECTION")
        return CreateAdoConnection(context);
    if (id == u"ADODB.RECORDSET")
        return CreateAdoRecordset(context);
    if (id == u"ADODB.COMMAND")
        return CreateAdoCommand(context);
    return {};
}

// ---- TAutomationObject ----

TAutomationObject::TAutomationObject(const QStringList& methods, const QStringList& properties,
                                     TAutomationContext context)
    : TScriptlet(methods), m_context(std::move(context)) {
    // Names are stored upper-cased so that IsProperty matches whatever case the script uses.
    for (const QString& name : properties)
        m_propertyNames.append(name.toUpper());
}

bool TAutomationObject::IsProperty(const QString& name) {
    return m_propertyNames.contains(name.toUpper());
}

// The result is cleared first, so a method that sets nothing returns an empty value. The owner is
// checked before dispatching to Call by the name at that index.
void TAutomationObject::InvokeMethod(int index, const TScriptArgs& args, TScriptValue& result) {
    result = TScriptValue();
    CheckOwner();
    Call(Methods().at(index), args, result);
}

void TAutomationObject::GetProperty(int index, const TScriptArgs&, TScriptValue& result) {
    result = TScriptValue();
    CheckOwner();
    Get(Properties().at(index), result);
}

void TAutomationObject::SetProperty(int index, const TScriptArgs&, const TScriptValue& value) {
    CheckOwner();
    Put(Properties().at(index), value);
}

void TAutomationObject::Put(const QString& name, const TScriptValue&) {
    Fail("msgReadOnly", {name});
}

void TAutomationObject::CheckOwner() const {
    if (m_context.Stopped())
        Fail("msgOwnerClosed");
}

QString TAutomationObject::Text(const TScriptArgs& args, qsizetype index) {
    return ArgText(args, index);
}

bool TAutomationObject::Missing(const TScriptArgs& args, qsizetype index) {
    // An argument beyond the count, an empty one and null all count as missing, so an optional
    // argument passed as null takes its default.
    return index >= args.size() || args[index].IsEmpty() ||
           args[index].Kind() == TScriptValue::TKind::Null;
}

int TAutomationObject::Int(const TScriptArgs& args, qsizetype index, int missing) {
    if (Missing(args, index))
        return missing;
    bool ok = false;
    const double n = args[index].ToVariant().toDouble(&ok);
    // A failed conversion or NaN (n == n is false only for NaN) gives the default. Otherwise the
    // fraction is dropped, e.g. 3.7 gives 3 and -2.9 gives -2.
    return ok && n == n ? int(n) : missing;
}

bool TAutomationObject::Bool(const TScriptArgs& args, qsizetype index, bool missing) {
    if (Missing(args, index))
        return missing;
    const TScriptValue& v = args[index];
    switch (v.Kind()) {
    case TScriptValue::TKind::Boolean:
        return v.ToVariant().toBool();
    case TScriptValue::TKind::Number: {
        const double n = v.ToVariant().toDouble();
        // Zero and NaN are false; any other number is true.
        return n != 0 && n == n;
    }
    case TScriptValue::TKind::Text:
        return !v.ToText().isEmpty();
    default:
        // Objects and every other kind count as true.
        return true;
    }
}

void TAutomationObject::Fail(const char* key, std::initializer_list<QString> args) {
    throw ERuntimeError(
        FormatText(Language().SectionText(QStringLiteral("Automation"), QLatin1String(key)), args));
}
