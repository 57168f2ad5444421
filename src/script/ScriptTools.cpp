/*
 * Bridges a script engine and the application. TCustomScript::Execute makes an engine and a
 * TScriptSite, registers the name of each scriptlet, then parses and connects the script text. The
 * engine calls back through the site, which looks scriptlets up by name and passes errors, state
 * changes and polls on to the component's events. A scriptlet answers name lookups with
 * identifiers that Invoke later turns back into method or property positions. THostScriptlet
 * passes Host calls to bound handlers and to file helpers, while TComponentScriptlet reads and
 * writes a QObject's published properties and the components it owns.
 */
#include "ScriptTools.h"

#include "UAutomation.h"
#include "UJSEngine.h"
#include "ULang.h"
#include "UReflection.h"

#include <QFile>
#include <QMetaEnum>
#include <QStringDecoder>

// The mapping is by value, so a state number the engine adds later lands on ssUninitialized rather
// than on a neighbouring state.
TScriptState ScriptStateOf(int engineState) {
    switch (engineState) {
    case int(TEngineState::Started):
        return TScriptState::ssStarted;
    case int(TEngineState::Connected):
        return TScriptState::ssConnected;
    case int(TEngineState::Disconnected):
        return TScriptState::ssDisconnected;
    case int(TEngineState::Closed):
        return TScriptState::ssClosed;
    case int(TEngineState::Initialized):
        return TScriptState::ssInitialized;
    default:
        return TScriptState::ssUninitialized;
    }
}

// ---- TScriptlet ----

TDispResult TScriptlet::GetIdOfName(const QString& name, TDispId& id) {
    // Properties are stored upper-cased, so a later lookup with any casing finds the same entry
    // through the exact indexOf below.
    const QString upper = name.toUpper();
    // Methods are searched first, so a property whose name matches a method ignoring case is never
    // reachable.
    for (qsizetype method = 0; method < m_methods.size(); ++method) {
        if (m_methods[method].compare(upper, Qt::CaseInsensitive) == 0) {
            id = MethodBase + TDispId(method);
            return TDispResult::Ok;
        }
    }
    // A property is asked for (IsProperty) only the first time its name is seen; once appended it
    // keeps its position, and so its identifier, for the object's life.
    qsizetype property = m_properties.indexOf(upper);
    if (property < 0 && IsProperty(upper)) {
        m_properties.append(upper);
        property = m_properties.size() - 1;
    }
    if (property < 0)
        return TDispResult::UnknownName;
    // Property positions map below zero: position 0 gives -512 and position 3 gives -509, so they
    // never collide with method identifiers, which start at 512.
    id = TDispId(property) - MethodBase;
    return TDispResult::Ok;
}

// Answers MemberNotFound when the identifier is out of range for the kind asked, for example a
// method identifier 514 read as a property maps to position 1026.
TDispResult TScriptlet::Invoke(TDispId id, unsigned kind, const TScriptArgs& args,
                               TScriptValue* result, QString* failure) {
    // Keeps the object alive through handlers that drop the last reference.
    std::shared_ptr<TScriptlet> self = weak_from_this().lock();
    TDispResult answer = TDispResult::MemberNotFound;
    try {
        // The method bit is tested first, so a kind that combines it with property bits takes the
        // method path.
        if (kind & dkMethod) {
            const int index = id - MethodBase;
            if (index >= 0 && index < m_methods.size()) {
                answer = TDispResult::Ok;
                TScriptValue value;
                InvokeMethod(index, args, value);
                if (result)
                    *result = value;
            }
        } else if (kind == dkPropertyGet || kind == dkPropertyPut) {
            // Reverses the mapping in GetIdOfName: identifier -510 gives property position 2.
            const int index = id + MethodBase;
            if (index >= 0 && index < m_properties.size()) {
                answer = TDispResult::Ok;
                if (kind == dkPropertyGet) {
                    TScriptValue value;
                    GetProperty(index, args, value);
                    if (result)
                        *result = value;
                } else if (args.isEmpty()) {
                    // A property write needs the new value as its first argument; a write with
                    // none reports a bad parameter count and calls nothing.
                    answer = TDispResult::BadParamCount;
                } else {
                    SetProperty(index, args, args.first());
                }
            }
        }
    } catch (const ERuntimeError& e) {
        answer = TDispResult::Fail;
        if (failure)
            *failure = e.message();
    } catch (const std::exception& e) {
        answer = TDispResult::Fail;
        if (failure)
            *failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        answer = TDispResult::Fail;
    }
    return answer;
}

QString TScriptlet::ArgText(const TScriptArgs& args, qsizetype index) {
    return index < args.size() ? args[index].ToText() : QString();
}

// The base scriptlet discovers no properties, so every unknown name gives UnknownName.
bool TScriptlet::IsProperty(const QString&) {
    return false;
}

void TScriptlet::InvokeMethod(int, const TScriptArgs&, TScriptValue& result) {
    result = TScriptValue();
}

void TScriptlet::GetProperty(int, const TScriptArgs&, TScriptValue& result) {
    result = TScriptValue();
}

void TScriptlet::SetProperty(int, const TScriptArgs&, const TScriptValue&) {}

// ---- THostScriptlet ----

THostScriptlet::THostScriptlet()
    : TScriptlet({QStringLiteral("Alert"), QStringLiteral("CreateObject"), QStringLiteral("Echo"),
                  QStringLiteral("ReadText"), QStringLiteral("WriteText"), QStringLiteral("Set"),
                  QStringLiteral("Call")}) {
    SetName(QStringLiteral("Host"));
}

void THostScriptlet::SetOnAlert(TAlertEvent handler, const QObject* receiver) {
    Bind(m_onAlert, std::move(handler), receiver);
}

void THostScriptlet::SetOnCreateObject(TCreateObjectEvent handler, const QObject* receiver) {
    Bind(m_onCreateObject, std::move(handler), receiver);
}

void THostScriptlet::SetOnEcho(TEchoEvent handler, const QObject* receiver) {
    Bind(m_onEcho, std::move(handler), receiver);
}

void THostScriptlet::SetOnSet(TSetEvent handler, const QObject* receiver) {
    Bind(m_onSet, std::move(handler), receiver);
}

void THostScriptlet::SetOnCall(TCallEvent handler, const QObject* receiver) {
    Bind(m_onCall, std::move(handler), receiver);
}

void THostScriptlet::SetAutomationContext(const TAutomationContext& context) {
    m_automation = std::make_shared<TAutomationContext>(context);
}

void THostScriptlet::InvokeMethod(int index, const TScriptArgs& args, TScriptValue& result) {
    result = TScriptValue();
    const qsizetype count = args.size();
    auto arg = [&](qsizetype i) { return ArgText(args, i); };
    switch (index) {
    // Each case acts only for its own argument count; any other count leaves the empty result.
    case hmAlert:
        if (count == 1 && m_onAlert)
            m_onAlert.Call(this, arg(0));
        break;
    case hmCreateObject:
        if (count == 1) {
            bool allow = true;
            if (m_onCreateObject)
                m_onCreateObject.Call(this, arg(0), allow);
            // An unknown identifier gives a null object.
            result = TScriptValue::Null();
            if (allow)
                result = TScriptValue::FromObject(CreateAutomationObject(
                    arg(0), m_automation ? *m_automation : TAutomationContext()));
        }
        break;
    case hmEcho:
        if (count == 1 && m_onEcho)
            m_onEcho.Call(this, arg(0));
        break;
    case hmReadText:
        if (count == 1)
            result = TScriptValue::FromText(ReadTextFile(arg(0)));
        break;
    case hmWriteText:
        if (count == 2)
            WriteTextFile(arg(0), arg(1));
        break;
    case hmSet:
        if (count == 3 && m_onSet)
            m_onSet.Call(this, arg(0), arg(1), arg(2));
        else if (count == 2 && m_onSet)
            m_onSet.Call(this, QString(), arg(0), arg(1));
        break;
    case hmCall: {
        // Call runs for any argument count: missing arguments reach the handler as empty texts and
        // any past the sixth are ignored. With no live handler the script gets an empty text.
        QString text;
        if (m_onCall)
            m_onCall.Call(this, arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), text);
        result = TScriptValue::FromText(text);
        break;
    }
    default:
        break;
    }
}

QString THostScriptlet::ReadTextFile(const QString& fileName) {
    if (fileName.isEmpty() || !QFile::exists(fileName))
        return {};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // A byte-order mark names the encoding and is not part of the text.
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(QByteArrayView(bytes).sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(QByteArrayView(bytes).sliced(2));
    // Without a mark, an even length and a zero second byte take the text as 16-bit units: the
    // four bytes 'A',0,'B',0 give "AB" of length 2.
    if (bytes.size() % 2 == 0 && bytes.size() >= 2 && bytes[1] == '\0') {
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                                  bytes.size() / 2);
    }
    // Every other byte sequence, an odd length or a single byte included, is handed to the
    // language's 8-bit decoding.
    return TLanguage::DecodeFileBytes(bytes);
}

void THostScriptlet::WriteTextFile(const QString& fileName, const QString& text) {
    if (text.isEmpty() || fileName.isEmpty())
        return;
    QFile file(fileName);
    // Truncate replaces any earlier contents; the empty-text check above leaves an existing file
    // untouched.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(text.toUtf8());
}

// ---- TComponentScriptlet ----

void TComponentScriptlet::SetComponent(QObject* component) {
    m_component = component;
    // A null component gives an empty name, which FindScriptlet then compares exactly.
    SetName(component ? component->objectName() : QString());
}

bool TComponentScriptlet::IsProperty(const QString& name) {
    if (!m_component)
        return false;
    // Either an owned component or a published property of that name makes it a property;
    // GetProperty and SetProperty keep the same order.
    return FindOwnedComponent(m_component, name) != nullptr ||
           FindPublishedProperty(m_component, name).IsValid();
}

namespace {

// A published property's value as a script reads it: booleans as the texts
// "True" and "False", integers as numbers, enumerations by their names and
// sets as their names separated by commas, line lists as text, objects as
// component scriptlets.
TScriptValue PublishedValue(const TPublishedProperty& property, QObject* component) {
    const QVariant value = property.Read(component);
    switch (property.Kind()) {
    case TPublishedProperty::TKind::Boolean:
        return TScriptValue::FromText(value.toBool() ? QStringLiteral("True")
                                                     : QStringLiteral("False"));
    case TPublishedProperty::TKind::Integer:
        return TScriptValue::FromNumber(value.toDouble());
    case TPublishedProperty::TKind::Text:
        return TScriptValue::FromText(value.toString());
    case TPublishedProperty::TKind::Lines: {
        QString text;
        for (const QString& line : value.toStringList())
            text += line + QStringLiteral("\r\n");
        return TScriptValue::FromText(text);
    }
    case TPublishedProperty::TKind::Object:
        if (QObject* object = value.value<QObject*>())
            return TScriptValue::FromObject(CreateComponentScriptlet(object));
        return TScriptValue::Null();
    case TPublishedProperty::TKind::None:
        return {};
    case TPublishedProperty::TKind::Other:
        break;
    }
    // Reached for the Other kind only: enumerations first, then some number types, then text.
    const QMetaType type = value.metaType();
    if (type.flags() & QMetaType::IsEnumeration) {
        if (const QMetaObject* scope = type.metaObject()) {
            QByteArray enumName = type.name();
            // Keeps the part after the last colon of the qualified type name, so
            // "Qt::AlignmentFlag" becomes "AlignmentFlag", the name the metaobject indexes.
            enumName = enumName.mid(enumName.lastIndexOf(':') + 1);
            const int at = scope->indexOfEnumerator(enumName.constData());
            if (at >= 0) {
                const QMetaEnum meta = scope->enumerator(at);
                const int number = value.toInt();
                if (meta.isFlag())
                    return TScriptValue::FromText(
                        QString::fromLatin1(meta.valueToKeys(number)).replace(u'|', u','));
                return TScriptValue::FromText(QString::fromLatin1(meta.valueToKey(number)));
            }
        }
        // When the enumeration has no metaobject or is not found in it, the script gets the plain
        // number.
        return TScriptValue::FromNumber(value.toInt());
    }
    switch (type.id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return TScriptValue::FromNumber(value.toDouble());
    default:
        return TScriptValue::FromText(value.toString());
    }
}

} // namespace

void TComponentScriptlet::GetProperty(int index, const TScriptArgs& args, TScriptValue& result) {
    result = TScriptValue();
    // A read with arguments, or after the component is gone, gives the empty value.
    if (!args.isEmpty() || !m_component)
        return;
    // The position came from Invoke's range check against this same list.
    const QString& name = Properties().at(index);
    if (QObject* owned = FindOwnedComponent(m_component, name)) {
        // Each read makes a new scriptlet, so two reads of the same owned component give two
        // distinct objects.
        result = TScriptValue::FromObject(CreateComponentScriptlet(owned));
        return;
    }
    const TPublishedProperty property = FindPublishedProperty(m_component, name);
    if (property.IsValid())
        result = PublishedValue(property, m_component);
}

void TComponentScriptlet::SetProperty(int index, const TScriptArgs& args,
                                      const TScriptValue& value) {
    // Invoke passes the value as args.first(), so exactly one argument means a plain assignment;
    // any other count does nothing.
    if (args.size() != 1 || !m_component)
        return;
    const QString& name = Properties().at(index);
    // Owned components are read-only, even where a published property of that name exists.
    if (FindOwnedComponent(m_component, name))
        return;
    WritePublishedProperty(m_component, name, value.ToVariant());
}

std::shared_ptr<TComponentScriptlet> CreateComponentScriptlet(QObject* component,
                                                              const QString& name) {
    auto scriptlet = std::make_shared<TComponentScriptlet>();
    scriptlet->SetComponent(component);
    if (!name.isEmpty())
        scriptlet->SetName(name);
    return scriptlet;
}

// ---- TScriptSite ----

std::shared_ptr<IScriptDispatch> TScriptSite::GetItemInfo(const QString& name) {
    // m_script is a QPointer, so a site whose component was destroyed answers as if detached.
    if (!m_script)
        return {};
    return m_script->FindScriptlet(name);
}

void TScriptSite::OnStateChange(int engineState) {
    if (m_script)
        m_script->DoStateChange(ScriptStateOf(engineState));
}

void TScriptSite::OnScriptError(const TEngineError& error) {
    if (!m_script)
        return;
    // The line is passed on as the engine counts it, so when a prelude comes before the script the
    // handler must subtract the prelude's lines itself.
    TScriptError scriptError;
    scriptError.Error = error.ErrorObject;
    scriptError.Description = error.Description;
    scriptError.Line = error.Line;
    scriptError.Position = error.Position;
    m_script->DoError(scriptError);
}

void TScriptSite::OnEnterScript() {
    if (m_script)
        m_script->DoEnter();
}

void TScriptSite::OnLeaveScript() {
    if (m_script)
        m_script->DoLeave();
}

bool TScriptSite::QueryContinue() {
    // A detached site lets the engine go on; an attached one lets OnQueryContinue clear `allow` to
    // stop the script.
    if (!m_script)
        return true;
    bool allow = true;
    m_script->DoQueryContinue(allow);
    return allow;
}

std::shared_ptr<IScriptDispatch> TScriptSite::CreateObject(const QString& progId) {
    if (!m_script)
        return {};
    // Uses the same default-context fallback as Host.CreateObject.
    return CreateAutomationObject(progId, m_script->m_automation ? *m_script->m_automation
                                                                 : TAutomationContext());
}

bool TScriptSite::GetWindow(quintptr& handle) const {
    handle = 0;
    if (!m_script || m_script->WindowHandle() == 0)
        return false;
    handle = m_script->WindowHandle();
    return true;
}

// ---- TCustomScript ----

TCustomScript::TCustomScript(QObject* owner) : QObject(owner) {}

TCustomScript::~TCustomScript() {
    Close();
}

QString TCustomScript::Text() const {
    QString text;
    for (const QString& line : m_lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

void TCustomScript::SetAutomationContext(const TAutomationContext& context) {
    m_automation = std::make_shared<TAutomationContext>(context);
}

void TCustomScript::AddScriptlet(const TScriptletRef& scriptlet) {
    if (!scriptlet || FindScriptlet(scriptlet->Name()))
        return;
    m_items.append(scriptlet);
}

TScriptletRef TCustomScript::FindScriptlet(const QString& name) const {
    for (const TScriptletRef& item : m_items)
        if (item->Name() == name)
            return item;
    return {};
}

void TCustomScript::Execute() {
    // Closing first detaches the old site, so callbacks from the previous engine reach nothing.
    Close();
    std::shared_ptr<IScriptEngine> engine = CreateEngine();
    // The base class makes no engine, so Execute on a plain TCustomScript always raises this
    // error.
    if (!engine)
        throw EScriptEngineError(Language().SectionText(QStringLiteral("Script"),
                                                        QStringLiteral("msgEngineUnavailable")));
    m_engine = engine;
    auto site = std::make_shared<TScriptSite>(this);
    m_site = site;
    engine->SetScriptSite(site);
    // Iterates a copy, so scriptlets added while names are registered do not disturb the loop.
    for (const TScriptletRef& item : QList<TScriptletRef>(m_items))
        engine->AddNamedItem(item->Name());
    engine->InitNew();
    // The local references keep the engine and site alive through the run, even
    // when a nested run closes or destroys this component.
    if (engine->ParseScriptText(Text()))
        engine->SetScriptState(TEngineState::Connected);
}

void TCustomScript::Close() {
    // Members are cleared before the engine is closed, so a Close or Execute re-entered from the
    // engine's shutdown sees no engine and does not close it twice.
    if (std::shared_ptr<IScriptEngine> engine = std::exchange(m_engine, nullptr))
        engine->Close();
    if (std::shared_ptr<TScriptSite> site = std::exchange(m_site, nullptr))
        site->Detach();
}

std::shared_ptr<IScriptEngine> TCustomScript::CreateEngine() {
    return {};
}

// Each Do method calls its event only when one is assigned, so a subclass can override it to react
// without a handler.
void TCustomScript::DoError(const TScriptError& error) {
    if (OnError)
        OnError(this, error);
}

void TCustomScript::DoEnter() {
    if (OnEnter)
        OnEnter(this);
}

void TCustomScript::DoLeave() {
    if (OnLeave)
        OnLeave(this);
}

void TCustomScript::DoQueryContinue(bool& allow) {
    if (OnQueryContinue)
        OnQueryContinue(this, allow);
}

void TCustomScript::DoStateChange(TScriptState state) {
    if (OnStateChange)
        OnStateChange(this, state);
}

std::shared_ptr<IScriptEngine> TJavaScript::CreateEngine() {
    return CreateSpiderMonkeyEngine();
}
