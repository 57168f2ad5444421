// Internal to the script engine: the classes and conversions its source files share
// (the runtime, the engine, the host-object proxy handler).
#pragma once

// SpiderMonkey first: its headers use names that Qt defines as macros (slots).
#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/Date.h>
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

#include "UScriptEngine.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace jsengine {

using TClock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(25);
// A full collection after this many closed engines: globals are only reclaimed
// by the collector, and too many of them make new globals fail.
constexpr int kClosedEnginesPerCollection = 16;

QString ScriptText(const char* key);
QString ToQString(JSContext* cx, JSString* str);
JSString* ToJSString(JSContext* cx, const QString& text);
void ThrowScriptError(JSContext* cx, const QString& text);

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

// A function of a script kept for call-backs from host objects.
class TRetainedFunction : public IScriptFunction {
public:
    TRetainedFunction(std::weak_ptr<TSpiderMonkeyEngine> engine, uint32_t number)
        : m_engine(std::move(engine)), m_number(number) {}
    // Made in a unit built with run-time type information, like every object
    // shared beyond the proxy handler's unit, which is built without it.
    static std::shared_ptr<IScriptFunction> Make(std::weak_ptr<TSpiderMonkeyEngine> engine,
                                                 uint32_t number);
    bool Call(const TScriptArgs& args, TScriptValue* result) override;

private:
    std::weak_ptr<TSpiderMonkeyEngine> m_engine;
    uint32_t m_number;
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
    // Objects with a default member can be called: rs("NAME").
    bool isCallable(JSObject* obj) const override;
    bool call(JSContext* cx, JS::HandleObject proxy, const JS::CallArgs& args) const override;

private:
    static bool NameOf(JSContext* cx, JS::HandleId id, QString& name);
    static bool CallMethod(JSContext* cx, unsigned argc, JS::Value* vp);
    static bool ToPrimitive(JSContext* cx, unsigned argc, JS::Value* vp);
};

// The running engine's clock counts the script's whole running time, host
// calls included, but stops while the user is asked something: a box, an
// input box or a list to pick from opened by the script is not time the
// script spends not responding.
void UserWait(bool begins);
QString DispFailureText(TDispResult answer, const QString& name, const QString& failure);
bool ToScriptValue(JSContext* cx, JS::HandleValue value, TScriptValue& out);
bool ToJSValue(JSContext* cx, const TScriptValue& value, JS::MutableHandleValue out);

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
    std::shared_ptr<IScriptEngineSite> Site() const { return m_site; }
    // Keeps a function of this engine's script for host call-backs, as long
    // as the script's global lives; its number.
    bool Retain(JSContext* cx, JS::HandleObject function, uint32_t& number);
    // Calls a retained function while this engine's script runs.
    bool CallRetained(uint32_t number, const TScriptArgs& args, TScriptValue* result);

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

} // namespace jsengine
