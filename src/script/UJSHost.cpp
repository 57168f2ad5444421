// Host objects seen by scripts: the proxy handler that resolves their names, and the
// conversion of values between scripts and host objects.

// SpiderMonkey's rooted values register their own address with the context,
// which GCC 12 takes for a dangling pointer.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

#include "UJSEngineInternal.h"

#include "UExceptions.h"
#include "UJScriptCompat.h"
#include "UJScriptGlobal.h"
#include "ULang.h"
#include "UUserReports.h"

namespace jsengine {

// Converts values in both directions between SpiderMonkey values and TScriptValue, and shows
// IScriptDispatch host objects to scripts as proxies served by one shared handler. Wrap stores a
// heap holder owning a shared_ptr in each proxy's private slot, finalize deletes that holder, and
// Unwrap and Shared check the handler's family tag (the address of Family) before reading the
// slot. Property reads and writes resolve a name with GetIdOfName and then call Invoke. A name
// that is a method comes back as a native function whose reserved slots carry the proxy and
// dispatch id, and CallMethod uses them later. Objects with a default member can be called and
// become primitives through ToPrimitive, and every dispatch failure is thrown with text from
// DispFailureText.
const char TDispatchProxyHandler::Family = 0;
// Wrap passes the address of this one instance to every proxy it creates.
const TDispatchProxyHandler TDispatchProxyHandler::Singleton;

// Maps a failed dispatch result to message text naming the member. For Fail, the host's own
// failure text is used when it is not empty. Ok gives an empty string, but the callers here only
// call this after a failure.
QString DispFailureText(TDispResult answer, const QString& name, const QString& failure) {
    switch (answer) {
    case TDispResult::UnknownName:
        return FormatText(ScriptText("msgUnknownName"), {name});
    case TDispResult::BadParamCount:
        return FormatText(ScriptText("msgBadParamCount"), {name});
    case TDispResult::MemberNotFound:
        return FormatText(ScriptText("msgMemberNotFound"), {name});
    case TDispResult::Fail:
        if (!failure.isEmpty())
            return failure;
        return FormatText(ScriptText("msgHostCallFailed"), {name});
    case TDispResult::Ok:
        break;
    }
    return {};
}

// Undefined becomes an empty value, null becomes Null, and a host proxy passes its shared object
// through. Every other value is first turned into text by JS::ToString, so the result carries both
// a typed value and its script text. It is then typed as Date, boolean, number or text. Returns
// false, with the engine's exception pending, when an engine call fails.
bool ToScriptValue(JSContext* cx, JS::HandleValue value, TScriptValue& out) {
    using K = TScriptValue::TKind;
    if (value.isUndefined()) {
        out = TScriptValue();
        return true;
    }
    if (value.isNull()) {
        out = TScriptValue::Null();
        return true;
    }
    bool isDate = false;
    if (value.isObject()) {
        // Checked before the Date test so that a wrapped host object keeps its identity instead of
        // being turned into text.
        if (auto object = TDispatchProxyHandler::Shared(&value.toObject())) {
            out = TScriptValue::FromEngine(K::Object, {}, {}, std::move(object));
            return true;
        }
        JS::RootedObject object(cx, &value.toObject());
        if (!JS::ObjectIsDate(cx, object, &isDate))
            return false;
    }
    // For an ordinary object this calls its toString, which can run script and can fail.
    JS::RootedString text(cx, JS::ToString(cx, value));
    if (!text)
        return false;
    const QString converted = ToQString(cx, text);
    if (isDate) {
        double msecs = 0;
        if (!JS::ToNumber(cx, value, &msecs))
            return false;
        // msecs == msecs is false only for NaN, so an invalid Date such as new Date("x") becomes
        // an invalid QDateTime rather than a time near the epoch.
        const QDateTime when =
            msecs == msecs ? QDateTime::fromMSecsSinceEpoch(qint64(msecs)) : QDateTime();
        out = TScriptValue::FromEngine(K::Date, when, converted);
    } else if (value.isBoolean())
        out = TScriptValue::FromEngine(K::Boolean, value.toBoolean(), converted);
    else if (value.isNumber())
        out = TScriptValue::FromEngine(K::Number, value.toNumber(), converted);
    else
        out = TScriptValue::FromEngine(K::Text, converted, converted);
    return true;
}

// The reverse mapping, one case per kind. Each Object conversion calls Wrap, which creates a new
// proxy, so two conversions of the same host object give two distinct script objects.
bool ToJSValue(JSContext* cx, const TScriptValue& value, JS::MutableHandleValue out) {
    using K = TScriptValue::TKind;
    switch (value.Kind()) {
    case K::Empty:
        out.setUndefined();
        return true;
    case K::Null:
        out.setNull();
        return true;
    case K::Boolean:
        out.setBoolean(value.ToVariant().toBool());
        return true;
    case K::Number:
        out.setNumber(value.ToVariant().toDouble());
        return true;
    case K::Text: {
        JSString* str = ToJSString(cx, value.ToText());
        if (!str)
            return false;
        out.setString(str);
        return true;
    }
    case K::Object: {
        JSObject* proxy = TDispatchProxyHandler::Wrap(cx, value.Object());
        if (!proxy)
            return false;
        out.setObject(*proxy);
        return true;
    }
    case K::Date: {
        const QDateTime when = value.ToVariant().toDateTime();
        JSObject* date = JS::NewDateObject(
            cx, JS::TimeClip(when.isValid() ? double(when.toMSecsSinceEpoch()) : JS::GenericNaN()));
        if (!date)
            return false;
        out.setObject(*date);
        return true;
    }
    }
    // Reached only for a kind value outside the enumerators handled above.
    out.setUndefined();
    return true;
}

// ---- proxy ----

JSObject* TDispatchProxyHandler::Wrap(JSContext* cx, std::shared_ptr<IScriptDispatch> object) {
    // A null host object gets no proxy, and callers treat nullptr as failure.
    if (!object)
        return nullptr;
    // The holder's shared_ptr keeps the host object alive for as long as the proxy exists.
    auto holder = std::make_unique<TDispatchHolder>(TDispatchHolder{std::move(object)});
    JS::RootedValue priv(cx, JS::PrivateValue(holder.get()));
    // If the proxy cannot be created, the unique_ptr still owns the holder and deletes it on
    // return.
    JSObject* proxy = js::NewProxyObject(cx, &Singleton, priv, nullptr);
    if (proxy)
        holder.release(); // now owned by the proxy, freed by finalize
    return proxy;
}

IScriptDispatch* TDispatchProxyHandler::Unwrap(JSObject* proxy) {
    // The family check stops a proxy made by another handler from having its private slot read as
    // a TDispatchHolder.
    if (!proxy || !js::IsProxy(proxy) || js::GetProxyHandler(proxy)->family() != &Family)
        return nullptr;
    auto* holder = static_cast<TDispatchHolder*>(js::GetProxyPrivate(proxy).toPrivate());
    return holder ? holder->Object.get() : nullptr;
}

// Returns an owning reference, so the host object stays alive while the caller's dispatch runs.
std::shared_ptr<IScriptDispatch> TDispatchProxyHandler::Shared(JSObject* proxy) {
    if (!Unwrap(proxy))
        return {};
    return static_cast<TDispatchHolder*>(js::GetProxyPrivate(proxy).toPrivate())->Object;
}

void TDispatchProxyHandler::finalize(JS::GCContext*, JSObject* proxy) const {
    // The unique_ptr goes out of scope at once, which deletes the holder and drops the proxy's
    // reference to the host object.
    std::unique_ptr<TDispatchHolder> holder(
        static_cast<TDispatchHolder*>(js::GetProxyPrivate(proxy).toPrivate()));
}

// String ids pass through, and integer ids become decimal text, so obj[0] asks the host for the
// member "0".
bool TDispatchProxyHandler::NameOf(JSContext* cx, JS::HandleId id, QString& name) {
    if (id.isString()) {
        name = ToQString(cx, id.toString());
        return true;
    }
    if (id.isInt()) {
        name = QString::number(id.toInt());
        return true;
    }
    return false; // symbols are never host members
}

// A member the host resolves is reported as an ordinary data property. Its value is read right
// away through get, so a method appears as a function value and a property read reaches the host.
bool TDispatchProxyHandler::getOwnPropertyDescriptor(
    JSContext* cx, JS::HandleObject proxy, JS::HandleId id,
    JS::MutableHandle<mozilla::Maybe<JS::PropertyDescriptor>> desc) const {
    bool found = false;
    if (!has(cx, proxy, id, &found))
        return false;
    if (!found) {
        desc.set(mozilla::Nothing());
        return true;
    }
    JS::RootedValue value(cx);
    JS::RootedValue receiver(cx, JS::ObjectValue(*proxy));
    if (!get(cx, proxy, receiver, id, &value))
        return false;
    desc.set(mozilla::Some(JS::PropertyDescriptor::Data(value, {JS::PropertyAttribute::Configurable,
                                                                JS::PropertyAttribute::Enumerable,
                                                                JS::PropertyAttribute::Writable})));
    return true;
}

bool TDispatchProxyHandler::defineProperty(JSContext*, JS::HandleObject, JS::HandleId,
                                           JS::Handle<JS::PropertyDescriptor>,
                                           JS::ObjectOpResult& result) const {
    // Properties cannot be defined this way, but plain assignment still reaches the host through
    // set.
    return result.failCantRedefineProp();
}

bool TDispatchProxyHandler::ownPropertyKeys(JSContext*, JS::HandleObject,
                                            JS::MutableHandleIdVector) const {
    // Because the key list stays empty, for-in and Object.keys see no members.
    return true; // names are only known when asked for
}

bool TDispatchProxyHandler::delete_(JSContext*, JS::HandleObject, JS::HandleId,
                                    JS::ObjectOpResult& result) const {
    return result.failCantDelete();
}

bool TDispatchProxyHandler::getPrototypeIfOrdinary(JSContext*, JS::HandleObject, bool* isOrdinary,
                                                   JS::MutableHandleObject protop) const {
    *isOrdinary = true;
    // With a null prototype, nothing is inherited from Object.prototype, so toString and similar
    // names reach the host like any other name.
    protop.set(nullptr);
    return true;
}

bool TDispatchProxyHandler::preventExtensions(JSContext*, JS::HandleObject,
                                              JS::ObjectOpResult& result) const {
    // Always refused, which keeps isExtensible's constant true consistent.
    return result.failCantPreventExtensions();
}

bool TDispatchProxyHandler::isExtensible(JSContext*, JS::HandleObject, bool* extensible) const {
    *extensible = true;
    return true;
}

bool TDispatchProxyHandler::has(JSContext* cx, JS::HandleObject proxy, JS::HandleId id,
                                bool* bp) const {
    *bp = false;
    QString name;
    IScriptDispatch* object = Unwrap(proxy);
    if (!object || !NameOf(cx, id, name))
        return true;
    // The id is thrown away: has only asks whether the host resolves the name. Symbols and objects
    // that are not host proxies report false without an error.
    TDispId dispId = 0;
    *bp = object->GetIdOfName(name, dispId) == TDispResult::Ok;
    return true;
}

bool TDispatchProxyHandler::hasOwn(JSContext* cx, JS::HandleObject proxy, JS::HandleId id,
                                   bool* bp) const {
    // With no prototype, an own member and any member are the same thing.
    return has(cx, proxy, id, bp);
}

bool TDispatchProxyHandler::get(JSContext* cx, JS::HandleObject proxy, JS::HandleValue,
                                JS::HandleId id, JS::MutableHandleValue vp) const {
    vp.setUndefined();
    QString name;
    std::shared_ptr<IScriptDispatch> object = Shared(proxy);
    // Applies only to Symbol.toPrimitive on a host object with a default member. Any other symbol
    // fails NameOf below and reads as undefined.
    if (object && id.isWellKnownSymbol(JS::SymbolCode::toPrimitive) && object->HasDefaultMember()) {
        // An object used as a plain value gives its default member's value.
        JSFunction* fn = js::NewFunctionWithReserved(cx, &ToPrimitive, 1, 0, "toPrimitive");
        if (!fn)
            return false;
        JSObject* fnObject = JS_GetFunctionObject(fn);
        // Slot 0 lets ToPrimitive find the proxy again; a new function is made on every read.
        js::SetFunctionNativeReserved(fnObject, 0, JS::ObjectValue(*proxy));
        vp.setObject(*fnObject);
        return true;
    }
    if (!object || !NameOf(cx, id, name))
        return true;
    if (name == u"toSource")
        return true; // asked by the engine itself to describe a value in a message
    TScriptValue result;
    QString failure;
    TDispResult answer;
    TDispId dispId = 0;
    // A read goes from name to id to property get. MemberNotFound from either step leads to the
    // method branch below.
    answer = object->GetIdOfName(name, dispId);
    if (answer == TDispResult::Ok)
        answer = object->Invoke(dispId, dkPropertyGet, {}, &result, &failure);
    if (answer == TDispResult::MemberNotFound) {
        // A known name that is not a property: a method, read as a function
        // that calls it.
        JSFunction* fn =
            js::NewFunctionWithReserved(cx, &CallMethod, 0, 0, name.toUtf8().constData());
        if (!fn)
            return false;
        JSObject* fnObject = JS_GetFunctionObject(fn);
        js::SetFunctionNativeReserved(fnObject, 0, JS::ObjectValue(*proxy));
        // Slot 1 holds the dispatch id, so CallMethod invokes the member without resolving the
        // name again. The function's name, set to the member name, is used in its error messages.
        js::SetFunctionNativeReserved(fnObject, 1, JS::Int32Value(dispId));
        vp.setObject(*fnObject);
        return true;
    }
    if (answer != TDispResult::Ok) {
        // Any other failure is thrown, UnknownName included, so reading a name the host doesn't
        // know is an error rather than undefined.
        ThrowScriptError(cx, DispFailureText(answer, name, failure));
        return false;
    }
    return ToJSValue(cx, result, vp);
}

// A write sends the converted value as the only argument of a property put. Symbol ids and proxies
// with no host object report read-only, which throws a TypeError only in strict code.
bool TDispatchProxyHandler::set(JSContext* cx, JS::HandleObject proxy, JS::HandleId id,
                                JS::HandleValue v, JS::HandleValue,
                                JS::ObjectOpResult& result) const {
    QString name;
    std::shared_ptr<IScriptDispatch> object = Shared(proxy);
    if (!object || !NameOf(cx, id, name))
        return result.failReadOnly();
    TScriptValue value;
    if (!ToScriptValue(cx, v, value))
        return false;
    // Only script functions are retained. A callable host proxy goes through as the object it
    // already is.
    if (v.isObject() && JS::IsCallable(&v.toObject()) && !Unwrap(&v.toObject())) {
        // A handler assigned to a host object: kept so the object can call it.
        if (TSpiderMonkeyEngine* engine = TJSRuntime::Instance().Running()) {
            JS::RootedObject function(cx, &v.toObject());
            uint32_t number = 0;
            if (!engine->Retain(cx, function, number))
                return false;
            // The engine keeps the function under number; the weak reference lets the host hold
            // the function without owning the engine.
            value.SetFunction(TRetainedFunction::Make(engine->weak_from_this(), number));
        }
    }
    QString failure;
    TDispResult answer;
    TDispId dispId = 0;
    answer = object->GetIdOfName(name, dispId);
    if (answer == TDispResult::Ok)
        answer = object->Invoke(dispId, dkPropertyPut, {value}, nullptr, &failure);
    if (answer != TDispResult::Ok) {
        ThrowScriptError(cx, DispFailureText(answer, name, failure));
        return false;
    }
    return result.succeed();
}

// The arguments of a call, converted for a host object.
static bool ToScriptArgs(JSContext* cx, const JS::CallArgs& args, TScriptArgs& values) {
    // Arguments convert in order. The first failure stops the loop, leaving values partly filled
    // and the engine's exception pending.
    values.reserve(qsizetype(args.length()));
    for (unsigned i = 0; i < args.length(); ++i) {
        TScriptValue value;
        if (!ToScriptValue(cx, args[i], value))
            return false;
        values.append(value);
    }
    return true;
}

// The native behind the method functions made in get. The proxy and dispatch id come from the
// reserved slots, not from this, so a method detached from its object still calls its original
// host object.
bool TDispatchProxyHandler::CallMethod(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JSObject* callee = &args.callee();
    JS::RootedObject proxy(cx, &js::GetFunctionNativeReserved(callee, 0).toObject());
    const TDispId dispId = js::GetFunctionNativeReserved(callee, 1).toInt32();
    std::shared_ptr<IScriptDispatch> object = Shared(proxy);
    args.rval().setUndefined();
    // Without a host object the call returns undefined and raises no error.
    if (!object)
        return true;
    TScriptArgs values;
    if (!ToScriptArgs(cx, args, values))
        return false;
    TScriptValue result;
    QString failure;
    const TDispResult answer = object->Invoke(dispId, dkMethod, values, &result, &failure);
    if (answer != TDispResult::Ok) {
        // The function's own name, the member name given in get, identifies the member in the
        // message.
        JSString* nameString = JS_GetFunctionId(JS_GetObjectFunction(callee));
        ThrowScriptError(cx, DispFailureText(answer, ToQString(cx, nameString), failure));
        return false;
    }
    return ToJSValue(cx, result, args.rval());
}

bool TDispatchProxyHandler::isCallable(JSObject* obj) const {
    IScriptDispatch* object = Unwrap(obj);
    // Only host objects with a default member can be called, and a callable proxy reads as
    // "function" under typeof.
    return object && object->HasDefaultMember();
}

bool TDispatchProxyHandler::call(JSContext* cx, JS::HandleObject proxy,
                                 const JS::CallArgs& args) const {
    std::shared_ptr<IScriptDispatch> object = Shared(proxy);
    args.rval().setUndefined();
    if (!object)
        return true;
    TScriptArgs values;
    if (!ToScriptArgs(cx, args, values))
        return false;
    TScriptValue result;
    QString failure;
    const TDispResult answer =
        object->InvokeDefault(dkMethod | dkPropertyGet, values, &result, &failure);
    if (answer != TDispResult::Ok) {
        ThrowScriptError(cx, DispFailureText(answer, QStringLiteral("()"), failure));
        return false;
    }
    return ToJSValue(cx, result, args.rval());
}

// Follows default members that are themselves host objects, up to eight levels. Example: if A's
// default member is host object B and B's default member is 5, A reads as 5. A Date is converted
// through a real script Date using the requested hint.
bool TDispatchProxyHandler::ToPrimitive(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JS::RootedObject proxy(cx, &js::GetFunctionNativeReserved(&args.callee(), 0).toObject());
    std::shared_ptr<IScriptDispatch> object = Shared(proxy);
    TScriptValue result;
    // A default member that is itself an object gives that object's value.
    for (int depth = 0; object && depth < 8; ++depth) {
        QString failure;
        const TDispResult answer = object->InvokeDefault(dkPropertyGet, {}, &result, &failure);
        if (answer != TDispResult::Ok) {
            ThrowScriptError(cx, DispFailureText(answer, QStringLiteral("()"), failure));
            return false;
        }
        if (result.Kind() == TScriptValue::TKind::Date) {
            // A date reads as the Date it is, by the hint asked for.
            JSType hint = JSTYPE_UNDEFINED;
            JS::RootedValue date(cx);
            if (!JS::GetFirstArgumentAsTypeHint(cx, args, &hint) || !ToJSValue(cx, result, &date))
                return false;
            JS::RootedObject dateObject(cx, &date.toObject());
            return JS::ToPrimitive(cx, dateObject, hint, args.rval());
        }
        if (result.Kind() != TScriptValue::TKind::Object)
            return ToJSValue(cx, result, args.rval());
        // An object with no default member ends the loop, so it reads as "[object]".
        object = result.Object()->HasDefaultMember() ? result.Object() : nullptr;
    }
    // Also reached after eight nested objects, so a cycle of default members ends here instead of
    // looping.
    return ToJSValue(cx, TScriptValue::FromText(QStringLiteral("[object]")), args.rval());
}

} // namespace jsengine
