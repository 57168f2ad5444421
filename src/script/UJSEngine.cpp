// SpiderMonkey's rooted values register their own address with the context,
// which GCC 12 takes for a dangling pointer.
#pragma GCC diagnostic ignored "-Wdangling-pointer"

// SpiderMonkey first: its headers use names that Qt defines as macros (slots).
#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/GlobalObject.h>
#include <js/Initialization.h>
#include <js/Interrupt.h>
#include <js/Proxy.h>
#include <js/Realm.h>
#include <js/SourceText.h>
#include <js/Stack.h>
#include <js/String.h>
#include <jsapi.h>
#include <jsfriendapi.h>

#include "UJSEngine.h"

#include "UDialogs.h"
#include "ULang.h"
#include "UUserWait.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(25);
// A full collection after this many closed engines: globals are only reclaimed
// by the collector, and too many of them make new globals fail.
constexpr int kClosedEnginesPerCollection = 16;

QString ScriptText(const char* key) {
    return Language().SectionText(QStringLiteral("Script"), QLatin1String(key));
}

// Resident memory of the process in bytes; 0 when unknown.
qint64 ResidentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return 0;
    return fields[1].toLongLong() * sysconf(_SC_PAGESIZE);
}

size_t NativeStackQuota() {
    rlimit limit{};
    size_t size = 8 * 1024 * 1024;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        size = size_t(limit.rlim_cur);
    // Half the stack for script code, the rest for the host code it calls into.
    return std::min<size_t>(size / 2, 4 * 1024 * 1024);
}

QString ToQString(JSContext* cx, JSString* str) {
    if (!str)
        return {};
    const size_t length = JS_GetStringLength(str);
    QString out(qsizetype(length), Qt::Uninitialized);
    if (!JS_CopyStringChars(
            cx, mozilla::Range<char16_t>(reinterpret_cast<char16_t*>(out.data()), length), str))
        return {};
    return out;
}

JSString* ToJSString(JSContext* cx, const QString& text) {
    return JS_NewUCStringCopyN(cx, reinterpret_cast<const char16_t*>(text.utf16()),
                               size_t(text.size()));
}

void ThrowScriptError(JSContext* cx, const QString& text) {
    JS_ReportErrorUTF8(cx, "%s", text.toUtf8().constData());
}

class TSpiderMonkeyEngine;

// The one context of the program, its watchdog thread and the engines that use it.
class TJSRuntime {
public:
    static TJSRuntime& Instance() {
        static TJSRuntime runtime;
        return runtime;
    }
    ~TJSRuntime() { ShutDown(); }

    JSContext* Context();
    void ShutDown();

    void Register(TSpiderMonkeyEngine* engine) { m_engines.push_back(engine); }
    void Unregister(TSpiderMonkeyEngine* engine) { std::erase(m_engines, engine); }
    void PushRun(TSpiderMonkeyEngine* engine);
    void PopRun(TSpiderMonkeyEngine* engine);
    TSpiderMonkeyEngine* Running() const { return m_runs.empty() ? nullptr : m_runs.back(); }
    int RunCount() const { return int(m_runs.size()); }
    qint64 ResidentBaseline() const { return m_residentBaseline; }
    void EngineClosed();
    bool IsAlive() const { return m_cx != nullptr; }

private:
    TJSRuntime() = default;
    static bool OnInterrupt(JSContext* cx);
    void Watchdog();

    JSContext* m_cx = nullptr;
    bool m_shutDown = false;
    std::vector<TSpiderMonkeyEngine*> m_engines;
    std::vector<TSpiderMonkeyEngine*> m_runs; // innermost last
    qint64 m_residentBaseline = 0;
    int m_closedSinceCollection = 0;

    std::thread m_watchdog;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopWatchdog = false;
    int m_running = 0; // guarded by m_mutex, mirrors m_runs.size()
};

// Keeps a host object alive for as long as its script proxy lives.
struct TDispatchHolder {
    std::shared_ptr<IScriptDispatch> Object;
};

// Host objects appear to scripts as proxies: every name is resolved through
// the object when the script uses it.
class TDispatchProxyHandler : public js::BaseProxyHandler {
public:
    static const char Family;
    constexpr TDispatchProxyHandler() : js::BaseProxyHandler(&Family) {}
    static const TDispatchProxyHandler Singleton;

    static JSObject* Wrap(JSContext* cx, std::shared_ptr<IScriptDispatch> object);
    static IScriptDispatch* Unwrap(JSObject* proxy);
    static std::shared_ptr<IScriptDispatch> Shared(JSObject* proxy);

    bool getOwnPropertyDescriptor(
        JSContext* cx, JS::HandleObject proxy, JS::HandleId id,
        JS::MutableHandle<mozilla::Maybe<JS::PropertyDescriptor>> desc) const override;
    bool defineProperty(JSContext* cx, JS::HandleObject proxy, JS::HandleId id,
                        JS::Handle<JS::PropertyDescriptor> desc,
                        JS::ObjectOpResult& result) const override;
    bool ownPropertyKeys(JSContext* cx, JS::HandleObject proxy,
                         JS::MutableHandleIdVector props) const override;
    bool delete_(JSContext* cx, JS::HandleObject proxy, JS::HandleId id,
                 JS::ObjectOpResult& result) const override;
    bool getPrototypeIfOrdinary(JSContext* cx, JS::HandleObject proxy, bool* isOrdinary,
                                JS::MutableHandleObject protop) const override;
    bool preventExtensions(JSContext* cx, JS::HandleObject proxy,
                           JS::ObjectOpResult& result) const override;
    bool isExtensible(JSContext* cx, JS::HandleObject proxy, bool* extensible) const override;
    bool has(JSContext* cx, JS::HandleObject proxy, JS::HandleId id, bool* bp) const override;
    bool hasOwn(JSContext* cx, JS::HandleObject proxy, JS::HandleId id, bool* bp) const override;
    bool get(JSContext* cx, JS::HandleObject proxy, JS::HandleValue receiver, JS::HandleId id,
             JS::MutableHandleValue vp) const override;
    bool set(JSContext* cx, JS::HandleObject proxy, JS::HandleId id, JS::HandleValue v,
             JS::HandleValue receiver, JS::ObjectOpResult& result) const override;
    bool finalizeInBackground(const JS::Value&) const override { return false; }
    void finalize(JS::GCContext* gcx, JSObject* proxy) const override;

private:
    static bool NameOf(JSContext* cx, JS::HandleId id, QString& name);
    static bool CallMethod(JSContext* cx, unsigned argc, JS::Value* vp);
};

const char TDispatchProxyHandler::Family = 0;
const TDispatchProxyHandler TDispatchProxyHandler::Singleton;

// The running engine's clock counts the script's whole running time, host
// calls included, but stops while the user is asked something: a box, an
// input box or a list to pick from opened by the script is not time the
// script spends not responding.
void UserWait(bool begins);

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
    if (value.isObject()) {
        if (auto object = TDispatchProxyHandler::Shared(&value.toObject())) {
            out = TScriptValue::FromEngine(K::Object, {}, {}, std::move(object));
            return true;
        }
    }
    JS::RootedString text(cx, JS::ToString(cx, value));
    if (!text)
        return false;
    const QString converted = ToQString(cx, text);
    if (value.isBoolean())
        out = TScriptValue::FromEngine(K::Boolean, value.toBoolean(), converted);
    else if (value.isNumber())
        out = TScriptValue::FromEngine(K::Number, value.toNumber(), converted);
    else
        out = TScriptValue::FromEngine(K::Text, converted, converted);
    return true;
}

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
    }
    out.setUndefined();
    return true;
}

class TSpiderMonkeyEngine : public IScriptEngine,
                            public std::enable_shared_from_this<TSpiderMonkeyEngine> {
public:
    TSpiderMonkeyEngine() { TJSRuntime::Instance().Register(this); }
    ~TSpiderMonkeyEngine() override {
        ReleaseScriptObjects();
        TJSRuntime::Instance().Unregister(this);
    }

    void SetScriptSite(std::shared_ptr<IScriptEngineSite> site) override;
    void AddNamedItem(const QString& name) override;
    void InitNew() override;
    bool ParseScriptText(const QString& text) override;
    void SetScriptState(TEngineState state) override;
    void Close() override;

    // The interrupt poll of the running script: false stops it.
    bool Poll(JSContext* cx);
    // Drops the global and the compiled script (the runtime is going away, or
    // the script took too much memory).
    void ReleaseScriptObjects();

    void PauseClock();
    void ResumeClock();

private:
    enum class TStop { None, Closed, Declined, TimeLimit, OutOfMemory };

    JSObject* Global();
    void ChangeState(TEngineState state);
    void Run(JSContext* cx);
    void ReportPendingError(JSContext* cx);
    void ReportStop();
    bool MemoryExceeded(JSContext* cx) const;
    qint64 RunMilliseconds() const;

    std::shared_ptr<IScriptEngineSite> m_site;
    std::optional<JS::PersistentRootedObject> m_global;
    std::optional<JS::PersistentRootedScript> m_script;
    bool m_closed = false;
    bool m_running = false;
    TStop m_stop = TStop::None;
    unsigned m_stopLine = 0; // 1-based, 0 when unknown
    unsigned m_stopColumn = 0;

    qint64 m_runMs = 0;
    TClock::time_point m_resumedAt;
    int m_pauseDepth = 0;
};

// ---- runtime ----

JSContext* TJSRuntime::Context() {
    if (m_cx)
        return m_cx;
    if (m_shutDown)
        throw EScriptEngineError(ScriptText("msgEngineUnavailable"));
    static bool initialised = false;
    if (!initialised) {
        if (!JS_Init())
            throw EScriptEngineError(ScriptText("msgEngineUnavailable"));
        initialised = true;
    }
    JSContext* cx = JS_NewContext(JS::DefaultHeapMaxBytes);
    if (!cx)
        throw EScriptEngineError(ScriptText("msgEngineUnavailable"));
    JS_SetGCParameter(cx, JSGC_MAX_BYTES,
                      uint32_t(std::min<qint64>(ScriptMemoryLimit(), 0xFFFFFFFFll)));
    JS_SetNativeStackQuota(cx, NativeStackQuota());
    if (!JS::InitSelfHostedCode(cx)) {
        JS_DestroyContext(cx);
        throw EScriptEngineError(ScriptText("msgEngineUnavailable"));
    }
    JS_AddInterruptCallback(cx, &TJSRuntime::OnInterrupt);
    TUserWait::SetHandler(&UserWait);
    m_cx = cx;
    m_stopWatchdog = false;
    m_watchdog = std::thread([this] { Watchdog(); });
    return m_cx;
}

void TJSRuntime::ShutDown() {
    if (!m_cx || !m_runs.empty())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopWatchdog = true;
    }
    m_wake.notify_all();
    if (m_watchdog.joinable())
        m_watchdog.join();
    for (TSpiderMonkeyEngine* engine : m_engines)
        engine->ReleaseScriptObjects();
    JS_DestroyContext(m_cx);
    m_cx = nullptr;
    m_shutDown = true;
    JS_ShutDown();
}

void TJSRuntime::Watchdog() {
    std::unique_lock lock(m_mutex);
    while (!m_stopWatchdog) {
        m_wake.wait(lock, [this] { return m_stopWatchdog || m_running > 0; });
        if (m_stopWatchdog)
            break;
        m_wake.wait_for(lock, kPollInterval, [this] { return m_stopWatchdog; });
        if (!m_stopWatchdog && m_running > 0)
            JS_RequestInterruptCallback(m_cx);
    }
}

void TJSRuntime::PushRun(TSpiderMonkeyEngine* engine) {
    if (m_runs.empty()) {
        m_residentBaseline = ResidentBytes();
        JS_SetGCParameter(m_cx, JSGC_MAX_BYTES,
                          uint32_t(std::min<qint64>(ScriptMemoryLimit(), 0xFFFFFFFFll)));
    }
    m_runs.push_back(engine);
    {
        std::lock_guard lock(m_mutex);
        m_running = int(m_runs.size());
    }
    m_wake.notify_all();
}

void TJSRuntime::PopRun(TSpiderMonkeyEngine* engine) {
    auto it = std::find(m_runs.rbegin(), m_runs.rend(), engine);
    if (it != m_runs.rend())
        m_runs.erase(std::next(it).base());
    std::lock_guard lock(m_mutex);
    m_running = int(m_runs.size());
}

void TJSRuntime::EngineClosed() {
    if (!m_cx)
        return;
    if (++m_closedSinceCollection >= kClosedEnginesPerCollection) {
        m_closedSinceCollection = 0;
        JS_GC(m_cx);
    } else {
        JS_MaybeGC(m_cx);
    }
}

bool TJSRuntime::OnInterrupt(JSContext* cx) {
    TSpiderMonkeyEngine* engine = Instance().Running();
    return engine ? engine->Poll(cx) : true;
}

// ---- clock pause ----

void UserWait(bool begins) {
    // The engines paused, innermost last: a wait ends with the engine it began with.
    static std::vector<std::shared_ptr<TSpiderMonkeyEngine>> paused;
    if (begins) {
        TSpiderMonkeyEngine* engine = TJSRuntime::Instance().Running();
        if (engine)
            engine->PauseClock();
        paused.push_back(engine ? engine->shared_from_this() : nullptr);
        return;
    }
    if (paused.empty())
        return;
    std::shared_ptr<TSpiderMonkeyEngine> engine = std::move(paused.back());
    paused.pop_back();
    if (engine)
        engine->ResumeClock();
}

// ---- proxy ----

JSObject* TDispatchProxyHandler::Wrap(JSContext* cx, std::shared_ptr<IScriptDispatch> object) {
    if (!object)
        return nullptr;
    auto holder = std::make_unique<TDispatchHolder>(TDispatchHolder{std::move(object)});
    JS::RootedValue priv(cx, JS::PrivateValue(holder.get()));
    JSObject* proxy = js::NewProxyObject(cx, &Singleton, priv, nullptr);
    if (proxy)
        holder.release(); // now owned by the proxy, freed by finalize
    return proxy;
}

IScriptDispatch* TDispatchProxyHandler::Unwrap(JSObject* proxy) {
    if (!proxy || !js::IsProxy(proxy) || js::GetProxyHandler(proxy)->family() != &Family)
        return nullptr;
    auto* holder = static_cast<TDispatchHolder*>(js::GetProxyPrivate(proxy).toPrivate());
    return holder ? holder->Object.get() : nullptr;
}

std::shared_ptr<IScriptDispatch> TDispatchProxyHandler::Shared(JSObject* proxy) {
    if (!Unwrap(proxy))
        return {};
    return static_cast<TDispatchHolder*>(js::GetProxyPrivate(proxy).toPrivate())->Object;
}

void TDispatchProxyHandler::finalize(JS::GCContext*, JSObject* proxy) const {
    std::unique_ptr<TDispatchHolder> holder(
        static_cast<TDispatchHolder*>(js::GetProxyPrivate(proxy).toPrivate()));
}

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
    return result.failCantRedefineProp();
}

bool TDispatchProxyHandler::ownPropertyKeys(JSContext*, JS::HandleObject,
                                            JS::MutableHandleIdVector) const {
    return true; // names are only known when asked for
}

bool TDispatchProxyHandler::delete_(JSContext*, JS::HandleObject, JS::HandleId,
                                    JS::ObjectOpResult& result) const {
    return result.failCantDelete();
}

bool TDispatchProxyHandler::getPrototypeIfOrdinary(JSContext*, JS::HandleObject, bool* isOrdinary,
                                                   JS::MutableHandleObject protop) const {
    *isOrdinary = true;
    protop.set(nullptr);
    return true;
}

bool TDispatchProxyHandler::preventExtensions(JSContext*, JS::HandleObject,
                                              JS::ObjectOpResult& result) const {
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
    TDispId dispId = 0;
    *bp = object->GetIdOfName(name, dispId) == TDispResult::Ok;
    return true;
}

bool TDispatchProxyHandler::hasOwn(JSContext* cx, JS::HandleObject proxy, JS::HandleId id,
                                   bool* bp) const {
    return has(cx, proxy, id, bp);
}

bool TDispatchProxyHandler::get(JSContext* cx, JS::HandleObject proxy, JS::HandleValue,
                                JS::HandleId id, JS::MutableHandleValue vp) const {
    vp.setUndefined();
    QString name;
    std::shared_ptr<IScriptDispatch> object = Shared(proxy);
    if (!object || !NameOf(cx, id, name))
        return true;
    TScriptValue result;
    QString failure;
    TDispResult answer;
    TDispId dispId = 0;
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
        js::SetFunctionNativeReserved(fnObject, 1, JS::Int32Value(dispId));
        vp.setObject(*fnObject);
        return true;
    }
    if (answer != TDispResult::Ok) {
        ThrowScriptError(cx, DispFailureText(answer, name, failure));
        return false;
    }
    return ToJSValue(cx, result, vp);
}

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

bool TDispatchProxyHandler::CallMethod(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JSObject* callee = &args.callee();
    JS::RootedObject proxy(cx, &js::GetFunctionNativeReserved(callee, 0).toObject());
    const TDispId dispId = js::GetFunctionNativeReserved(callee, 1).toInt32();
    std::shared_ptr<IScriptDispatch> object = Shared(proxy);
    args.rval().setUndefined();
    if (!object)
        return true;
    TScriptArgs values;
    values.reserve(qsizetype(args.length()));
    for (unsigned i = 0; i < args.length(); ++i) {
        TScriptValue value;
        if (!ToScriptValue(cx, args[i], value))
            return false;
        values.append(value);
    }
    TScriptValue result;
    QString failure;
    TDispResult answer;
    answer = object->Invoke(dispId, dkMethod, values, &result, &failure);
    if (answer != TDispResult::Ok) {
        JSString* nameString = JS_GetFunctionId(JS_GetObjectFunction(callee));
        ThrowScriptError(cx, DispFailureText(answer, ToQString(cx, nameString), failure));
        return false;
    }
    return ToJSValue(cx, result, args.rval());
}

// ---- engine ----

const JSClass kGlobalClass = {
    "global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};

JSObject* TSpiderMonkeyEngine::Global() {
    if (m_global)
        return *m_global;
    JSContext* cx = TJSRuntime::Instance().Context();
    JS::RealmOptions options;
    JS::RootedObject global(
        cx, JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook, options));
    if (!global) {
        // Globals of closed engines wait for the collector.
        JS_ClearPendingException(cx);
        JS_GC(cx);
        global = JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook, options);
    }
    if (!global) {
        JS_ClearPendingException(cx);
        throw EScriptEngineError(ScriptText("msgEngineUnavailable"));
    }
    // The standard classes (Object, String, Date ...) are made when a script
    // first names them, by the global class's resolve hook: most handlers use
    // a few of them, and making them all took a third of a short run.
    m_global.emplace(cx, global);
    return *m_global;
}

void TSpiderMonkeyEngine::ChangeState(TEngineState state) {
    if (auto site = m_site)
        site->OnStateChange(int(state));
}

void TSpiderMonkeyEngine::SetScriptSite(std::shared_ptr<IScriptEngineSite> site) {
    if (!site)
        throw EScriptEngineError(ScriptText("msgEngineUnavailable"));
    TJSRuntime::Instance().Context();
    m_site = std::move(site);
}

void TSpiderMonkeyEngine::AddNamedItem(const QString& name) {
    if (m_closed || !m_site)
        return;
    std::shared_ptr<IScriptDispatch> object = m_site->GetItemInfo(name);
    if (!object)
        return;
    JSContext* cx = TJSRuntime::Instance().Context();
    JS::RootedObject global(cx, Global());
    JSAutoRealm realm(cx, global);
    JS::RootedObject proxy(cx, TDispatchProxyHandler::Wrap(cx, std::move(object)));
    // Visible by its name, read-only; its members are not global names.
    if (!proxy || !JS_DefineUCProperty(cx, global, reinterpret_cast<const char16_t*>(name.utf16()),
                                       size_t(name.size()), proxy,
                                       JSPROP_READONLY | JSPROP_PERMANENT | JSPROP_ENUMERATE))
        JS_ClearPendingException(cx);
}

void TSpiderMonkeyEngine::InitNew() {
    Global();
    ChangeState(TEngineState::Initialized);
}

bool TSpiderMonkeyEngine::ParseScriptText(const QString& text) {
    JSContext* cx = TJSRuntime::Instance().Context();
    JS::RootedObject global(cx, Global());
    JSAutoRealm realm(cx, global);
    JS::CompileOptions options(cx);
    options.setFileAndLine("script", 1);
    JS::SourceText<char16_t> source;
    if (!source.init(cx, reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()),
                     JS::SourceOwnership::Borrowed)) {
        ReportPendingError(cx);
        return false;
    }
    JS::RootedScript script(cx, JS::Compile(cx, options, source));
    if (!script) {
        ReportPendingError(cx);
        return false;
    }
    m_script.emplace(cx, script);
    return true;
}

void TSpiderMonkeyEngine::SetScriptState(TEngineState state) {
    if (state != TEngineState::Connected && state != TEngineState::Started) {
        ChangeState(state);
        return;
    }
    if (m_running || m_closed)
        return;
    ChangeState(TEngineState::Started);
    if (m_script)
        Run(TJSRuntime::Instance().Context());
    if (!m_closed && state == TEngineState::Connected)
        ChangeState(TEngineState::Connected);
}

void TSpiderMonkeyEngine::Run(JSContext* cx) {
    // The engine stays alive until its run unwinds, even when closed meanwhile.
    std::shared_ptr<TSpiderMonkeyEngine> self = shared_from_this();
    std::shared_ptr<IScriptEngineSite> site = m_site;
    TJSRuntime& runtime = TJSRuntime::Instance();
    m_running = true;
    m_stop = TStop::None;
    m_stopLine = m_stopColumn = 0;
    m_runMs = 0;
    m_pauseDepth = 0;
    m_resumedAt = TClock::now();
    if (site)
        site->OnEnterScript();
    bool ok = true;
    {
        JS::RootedObject global(cx, *m_global);
        JS::RootedScript script(cx, *m_script);
        JSAutoRealm realm(cx, global);
        runtime.PushRun(this);
        JS::RootedValue result(cx);
        ok = JS_ExecuteScript(cx, script, &result);
        if (!ok) {
            if (JS_IsExceptionPending(cx))
                ReportPendingError(cx);
            else
                ReportStop();
        }
        runtime.PopRun(this);
        JS_ClearPendingException(cx);
    }
    m_running = false;
    if (m_closed) {
        ReleaseScriptObjects();
        runtime.EngineClosed();
    } else if (m_stop == TStop::OutOfMemory) {
        // What the script holds is dropped at once, so that the program and
        // the next scripts get the memory back.
        ReleaseScriptObjects();
        JS_GC(cx);
    }
    if (site)
        site->OnLeaveScript();
}

void TSpiderMonkeyEngine::ReportPendingError(JSContext* cx) {
    if (!JS_IsExceptionPending(cx)) {
        ReportStop();
        return;
    }
    JS::ExceptionStack stack(cx);
    if (!JS::StealPendingExceptionStack(cx, &stack))
        return;
    TEngineError error;
    {
        JS::ErrorReportBuilder builder(cx);
        if (builder.init(cx, stack, JS::ErrorReportBuilder::WithSideEffects) && builder.report()) {
            const JSErrorReport* report = builder.report();
            if (report->message())
                error.Description = QString::fromUtf8(report->message().c_str());
            error.Line = report->lineno > 0 ? report->lineno - 1 : 0;
            error.Position = qint32(report->column);
            if (builder.toStringResult())
                error.ErrorObject = QString::fromUtf8(builder.toStringResult().c_str());
        }
    }
    JS_ClearPendingException(cx);
    if (auto site = m_site)
        site->OnScriptError(error);
}

void TSpiderMonkeyEngine::ReportStop() {
    TEngineError error;
    switch (m_stop) {
    case TStop::Closed:
        return; // its owner let it go: nobody to tell
    case TStop::OutOfMemory:
        error.Description = ScriptText("msgScriptOutOfMemory");
        break;
    case TStop::None:
    case TStop::Declined:
    case TStop::TimeLimit:
        error.Description = ScriptText("msgScriptStopped");
        break;
    }
    error.Line = m_stopLine > 0 ? m_stopLine - 1 : 0;
    error.Position = qint32(m_stopColumn);
    error.ErrorObject = error.Description;
    if (auto site = m_site)
        site->OnScriptError(error);
}

void TSpiderMonkeyEngine::PauseClock() {
    if (m_pauseDepth++ == 0)
        m_runMs +=
            std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - m_resumedAt)
                .count();
}

void TSpiderMonkeyEngine::ResumeClock() {
    if (m_pauseDepth > 0 && --m_pauseDepth == 0)
        m_resumedAt = TClock::now();
}

qint64 TSpiderMonkeyEngine::RunMilliseconds() const {
    if (m_pauseDepth > 0)
        return m_runMs;
    return m_runMs +
           std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - m_resumedAt)
               .count();
}

bool TSpiderMonkeyEngine::MemoryExceeded(JSContext* cx) const {
    const qint64 limit = ScriptMemoryLimit();
    const qint64 heapLimit = limit / 8 * 7;
    if (qint64(JS_GetGCParameter(cx, JSGC_BYTES)) > heapLimit) {
        JS_GC(cx);
        if (qint64(JS_GetGCParameter(cx, JSGC_BYTES)) > heapLimit)
            return true;
    }
    // Memory outside the collected heap (array and string buffers) shows in
    // the process's growth since the outermost run started.
    const qint64 baseline = TJSRuntime::Instance().ResidentBaseline();
    const qint64 resident = ResidentBytes();
    return baseline > 0 && resident > 0 && resident - baseline > limit;
}

bool TSpiderMonkeyEngine::Poll(JSContext* cx) {
    if (m_closed) {
        m_stop = TStop::Closed;
        return false;
    }
    std::shared_ptr<TSpiderMonkeyEngine> self = shared_from_this();
    PauseClock();
    struct TResume {
        TSpiderMonkeyEngine* Engine;
        ~TResume() { Engine->ResumeClock(); }
    } resume{this};
    JS::DescribeScriptedCaller(cx, nullptr, &m_stopLine, &m_stopColumn);

    if (MemoryExceeded(cx)) {
        m_stop = TStop::OutOfMemory;
        return false;
    }
    bool go = true;
    if (auto site = m_site)
        go = site->QueryContinue();
    if (m_closed) {
        m_stop = TStop::Closed;
        return false;
    }
    if (!go) {
        m_stop = TStop::Declined;
        return false;
    }
    const int limit = ScriptTimeLimit();
    if (limit > 0 && RunMilliseconds() > limit) {
        const bool stop = Confirm(ScriptText("msgScriptTimeout"));
        if (m_closed) {
            m_stop = TStop::Closed;
            return false;
        }
        if (stop) {
            m_stop = TStop::TimeLimit;
            return false;
        }
        m_runMs = 0; // asked again after another full period
    }
    return true;
}

void TSpiderMonkeyEngine::Close() {
    if (!m_closed) {
        m_closed = true;
        ChangeState(TEngineState::Closed);
    }
    m_site.reset();
    if (m_running) {
        // Its script is still on the stack (a nested run closed it): it stops at
        // the next poll and releases everything when it unwinds.
        if (JSContext* cx =
                TJSRuntime::Instance().IsAlive() ? TJSRuntime::Instance().Context() : nullptr)
            JS_RequestInterruptCallback(cx);
        return;
    }
    ReleaseScriptObjects();
    TJSRuntime::Instance().EngineClosed();
}

void TSpiderMonkeyEngine::ReleaseScriptObjects() {
    if (m_running)
        return;
    m_script.reset();
    m_global.reset();
}

} // namespace

JSContext* SharedJSContext() {
    return TJSRuntime::Instance().Context();
}

void ShutDownScriptRuntime() {
    TJSRuntime::Instance().ShutDown();
}

std::shared_ptr<IScriptEngine> CreateSpiderMonkeyEngine() {
    return std::make_shared<TSpiderMonkeyEngine>();
}

int RunningScriptCount() {
    return TJSRuntime::Instance().RunCount();
}
