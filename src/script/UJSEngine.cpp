// SpiderMonkey's rooted values register their own address with the context,
// which GCC 12 takes for a dangling pointer.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

// SpiderMonkey first (through the internal header): its headers use names that
// Qt defines as macros (slots).
#include "UJSEngineInternal.h"

#include "UJSEngine.h"

#include "UExceptions.h"
#include "UJScriptCompat.h"
#include "UJScriptGlobal.h"
#include "ULang.h"
#include "UUserReports.h"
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

namespace jsengine {

// Texts shown to the user come from the Script section of the language, looked up by key.
QString ScriptText(const char* key) {
    return Language().SectionText(QStringLiteral("Script"), QLatin1String(key));
}

// Resident memory of the process in bytes; 0 when unknown.
qint64 ResidentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second field of statm is the resident size in pages. For example, 1000 pages of 4096
    // bytes give 4096000 bytes.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return 0;
    return fields[1].toLongLong() * sysconf(_SC_PAGESIZE);
}

size_t NativeStackQuota() {
    rlimit limit{};
    // The size falls back to 8 MiB when the limit can't be read or is unlimited. It is then halved
    // and capped at 4 MiB: an 8 MiB limit gives 4 MiB, 2 MiB gives 1 MiB, and 64 MiB still gives 4
    // MiB.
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
    // The string is sized first and filled in place. A failed copy returns an empty text, the same
    // as a null string.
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
    // The text is passed as the argument of "%s", so a percent sign in it is not read as a format.
    JS_ReportErrorUTF8(cx, "%s", text.toUtf8().constData());
}

// ---- runtime ----

JSContext* TJSRuntime::Context() {
    // The context is made once, on first use, and reused after that. After ShutDown it is never
    // made again.
    if (m_cx)
        return m_cx;
    if (m_shutDown)
        throw EScriptEngineError(ScriptText("msgEngineUnavailable"));
    // JS_Init runs at most once per process, however many times this is reached.
    static bool initialised = false;
    if (!initialised) {
        if (!JS_Init())
            throw EScriptEngineError(ScriptText("msgEngineUnavailable"));
        initialised = true;
    }
    JSContext* cx = JS_NewContext(JS::DefaultHeapMaxBytes);
    if (!cx)
        throw EScriptEngineError(ScriptText("msgEngineUnavailable"));
    // The memory limit is clamped to what the 32-bit parameter holds, so a limit above 4 GiB
    // becomes 0xFFFFFFFF.
    JS_SetGCParameter(cx, JSGC_MAX_BYTES,
                      uint32_t(std::min<qint64>(ScriptMemoryLimit(), 0xFFFFFFFFll)));
    JS_SetNativeStackQuota(cx, NativeStackQuota());
    if (!JS::InitSelfHostedCode(cx)) {
        JS_DestroyContext(cx);
        throw EScriptEngineError(ScriptText("msgEngineUnavailable"));
    }
    // The interrupt callback, the wait handler and the watchdog are set up only once the context
    // is complete. The watchdog starts last because it requests interrupts on m_cx.
    JS_AddInterruptCallback(cx, &TJSRuntime::OnInterrupt);
    TUserWait::SetHandler(&UserWait);
    m_cx = cx;
    m_stopWatchdog = false;
    m_watchdog = std::thread([this] { Watchdog(); });
    return m_cx;
}

void TJSRuntime::ShutDown() {
    // Nothing is done while any run is on the stack, because its script still uses the context.
    if (!m_cx || !m_runs.empty())
        return;
    {
        // The flag is set under the mutex the watchdog waits on, so its wake-up cannot be missed.
        std::lock_guard lock(m_mutex);
        m_stopWatchdog = true;
    }
    m_wake.notify_all();
    if (m_watchdog.joinable())
        m_watchdog.join();
    // Each engine drops its rooted global and script before the context they belong to is
    // destroyed.
    for (TSpiderMonkeyEngine* engine : m_engines)
        engine->ReleaseScriptObjects();
    JS_DestroyContext(m_cx);
    m_cx = nullptr;
    m_shutDown = true;
    JS_ShutDown();
}

// Sleeps until a run is on. Then, every kPollInterval, it requests an interrupt, which reaches
// OnInterrupt and so the Poll of the innermost running engine. With no run it sleeps without
// polling.
void TJSRuntime::Watchdog() {
    std::unique_lock lock(m_mutex);
    while (!m_stopWatchdog) {
        m_wake.wait(lock, [this] { return m_stopWatchdog || m_running > 0; });
        if (m_stopWatchdog)
            break;
        // A stop request cuts the interval short, and a run that ended meanwhile gets no
        // interrupt.
        m_wake.wait_for(lock, kPollInterval, [this] { return m_stopWatchdog; });
        if (!m_stopWatchdog && m_running > 0)
            JS_RequestInterruptCallback(m_cx);
    }
}

void TJSRuntime::PushRun(TSpiderMonkeyEngine* engine) {
    // Only the outermost run takes the resident baseline and rereads the memory limit. Nested runs
    // are therefore measured against the process as it was when the first run began.
    if (m_runs.empty()) {
        m_residentBaseline = ResidentBytes();
        JS_SetGCParameter(m_cx, JSGC_MAX_BYTES,
                          uint32_t(std::min<qint64>(ScriptMemoryLimit(), 0xFFFFFFFFll)));
    }
    m_runs.push_back(engine);
    {
        // m_running is the count the watchdog reads, so it is written under the mutex. The
        // notification wakes a watchdog that is waiting for a run.
        std::lock_guard lock(m_mutex);
        m_running = int(m_runs.size());
    }
    m_wake.notify_all();
}

void TJSRuntime::PopRun(TSpiderMonkeyEngine* engine) {
    // The latest entry for the engine is removed, searching from the back. std::next(it).base()
    // turns the reverse iterator into the forward iterator at the same element.
    auto it = std::find(m_runs.rbegin(), m_runs.rend(), engine);
    if (it != m_runs.rend())
        m_runs.erase(std::next(it).base());
    std::lock_guard lock(m_mutex);
    m_running = int(m_runs.size());
}

void TJSRuntime::EngineClosed() {
    if (!m_cx)
        return;
    // Every kClosedEnginesPerCollection-th closed engine forces a full collection. For the others,
    // the engine decides whether a collection is due.
    if (++m_closedSinceCollection >= kClosedEnginesPerCollection) {
        m_closedSinceCollection = 0;
        JS_GC(m_cx);
    } else {
        JS_MaybeGC(m_cx);
    }
}

bool TJSRuntime::OnInterrupt(JSContext* cx) {
    // Returning false ends the running script. An interrupt that arrives with no engine running
    // lets execution go on.
    TSpiderMonkeyEngine* engine = Instance().Running();
    return engine ? engine->Poll(cx) : true;
}

// ---- clock pause ----

void UserWait(bool begins) {
    // The engines paused, innermost last: a wait ends with the engine it began with.
    static std::vector<std::shared_ptr<TSpiderMonkeyEngine>> paused;
    // A null entry is pushed when no engine runs, so each end of a wait still pops the entry of
    // its own begin. The shared pointer keeps the engine alive until then.
    if (begins) {
        TSpiderMonkeyEngine* engine = TJSRuntime::Instance().Running();
        if (engine)
            engine->PauseClock();
        paused.push_back(engine ? engine->shared_from_this() : nullptr);
        return;
    }
    // An end with no matching begin is ignored.
    if (paused.empty())
        return;
    std::shared_ptr<TSpiderMonkeyEngine> engine = std::move(paused.back());
    paused.pop_back();
    if (engine)
        engine->ResumeClock();
}

// ---- globals of the JScript dialect ----

// `new ActiveXObject(progId)`: the automation object the engine's site makes,
// or the error JScript gives when there is none.
bool NewActiveXObject(JSContext* cx, unsigned argc, JS::Value* vp);

// `new Enumerator(collection)`: atEnd, item, moveFirst and moveNext over the
// members of a host collection, taken when the enumerator is made.
bool NewEnumerator(JSContext* cx, unsigned argc, JS::Value* vp);

// Throws an Error carrying JScript's number and description as well.
void ThrowAutomationError(JSContext* cx, const QString& text, int number) {
    // The error is raised first so that the engine builds the Error object. It is then taken back,
    // given description and number, and made pending again. A pending value that is not an object
    // is left as raised.
    ThrowScriptError(cx, text);
    JS::RootedValue error(cx);
    if (!JS_GetPendingException(cx, &error) || !error.isObject())
        return;
    JS_ClearPendingException(cx);
    JS::RootedObject object(cx, &error.toObject());
    JS::RootedString message(cx, ToJSString(cx, text));
    if (message) {
        JS::RootedValue description(cx, JS::StringValue(message));
        JS_DefineProperty(cx, object, "description", description, JSPROP_ENUMERATE);
    }
    JS_DefineProperty(cx, object, "number", number, JSPROP_ENUMERATE);
    JS_SetPendingException(cx, error);
}

// ---- engine ----

const JSClass kGlobalClass = {
    "global", JSCLASS_GLOBAL_FLAGS, &kJScriptGlobalClassOps, nullptr, nullptr, nullptr};

JSObject* TSpiderMonkeyEngine::Global() {
    // The global is made once per engine and stays rooted until ReleaseScriptObjects.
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
    {
        JSAutoRealm realm(cx, global);
        // InitJScriptGlobal must run inside the new global's realm.
        if (!InitJScriptGlobal(cx, global)) {
            JS_ClearPendingException(cx);
            throw EScriptEngineError(ScriptText("msgEngineUnavailable"));
        }
    }
    // emplace roots the global for as long as the engine keeps it.
    m_global.emplace(cx, global);
    return *m_global;
}

// Retained functions live in an array that only the global holds, so that
// they go with it.
constexpr const char16_t kRetainedName[] = u"\u0001retained";

bool TSpiderMonkeyEngine::Retain(JSContext* cx, JS::HandleObject function, uint32_t& number) {
    if (!m_global)
        return false;
    JS::RootedObject global(cx, *m_global);
    JS::RootedValue list(cx);
    // The size minus one leaves out the array's terminating null.
    const size_t nameLength = std::size(kRetainedName) - 1;
    if (!JS_GetUCProperty(cx, global, kRetainedName, nameLength, &list))
        return false;
    // The array is made on the first Retain and defined as permanent, so a script cannot delete
    // it.
    if (!list.isObject()) {
        JS::RootedObject array(cx, JS::NewArrayObject(cx, 0));
        if (!array)
            return false;
        list.setObject(*array);
        if (!JS_DefineUCProperty(cx, global, kRetainedName, nameLength, list, JSPROP_PERMANENT))
            return false;
    }
    JS::RootedObject array(cx, &list.toObject());
    // The current length becomes the new function's number: the first retained function gets 0,
    // the next gets 1.
    if (!JS::GetArrayLength(cx, array, &number))
        return false;
    return JS_SetElement(cx, array, number, function);
}

bool TSpiderMonkeyEngine::CallRetained(uint32_t number, const TScriptArgs& args,
                                       TScriptValue* result) {
    // Call-backs run only while this engine's script is running and the engine is open. Otherwise
    // nothing is called and false is returned.
    if (!m_running || m_closed || !m_global)
        return false;
    JSContext* cx = TJSRuntime::Instance().Context();
    JS::RootedObject global(cx, *m_global);
    JSAutoRealm realm(cx, global);
    JS::RootedValue list(cx);
    if (!JS_GetUCProperty(cx, global, kRetainedName, std::size(kRetainedName) - 1, &list) ||
        !list.isObject()) {
        JS_ClearPendingException(cx);
        return false;
    }
    JS::RootedObject array(cx, &list.toObject());
    JS::RootedValue function(cx);
    if (!JS_GetElement(cx, array, number, &function) || !function.isObject()) {
        JS_ClearPendingException(cx);
        return false;
    }
    JS::RootedValueVector values(cx);
    for (const TScriptValue& arg : args) {
        JS::RootedValue value(cx);
        // An argument that cannot be converted cancels the whole call.
        if (!ToJSValue(cx, arg, &value) || !values.append(value)) {
            JS_ClearPendingException(cx);
            return false;
        }
    }
    JS::RootedValue rval(cx);
    // The call-back's time is the script's own time again.
    const bool paused = m_pauseDepth > 0;
    if (paused)
        ResumeClock();
    const bool ok = JS_CallFunctionValue(cx, nullptr, function, values, &rval);
    if (paused)
        PauseClock();
    if (!ok) {
        if (m_stop != TStop::None)
            JS_RequestInterruptCallback(cx); // the run stops at its next poll
        // The function's error becomes the error of the host call that made it.
        QString message = ScriptText("msgScriptStopped");
        // With no exception pending, as when the run was interrupted, the message stays
        // msgScriptStopped.
        JS::RootedValue error(cx);
        if (JS_GetPendingException(cx, &error)) {
            JS_ClearPendingException(cx);
            // An Error gives its message, any other value its text.
            if (error.isObject()) {
                JS::RootedObject errorObject(cx, &error.toObject());
                JS::RootedValue text(cx);
                if (JS_GetProperty(cx, errorObject, "message", &text) && text.isString() &&
                    JS_GetStringLength(text.toString()) > 0)
                    error = text;
                JS_ClearPendingException(cx);
            }
            // When the message is missing or empty, the error value itself is turned into text.
            JS::RootedString text(cx, JS::ToString(cx, error));
            if (text)
                message = ToQString(cx, text);
            JS_ClearPendingException(cx);
        }
        throw ERuntimeError(message);
    }
    // A return value that cannot be converted still counts as a call made, and its exception is
    // dropped.
    if (result && !ToScriptValue(cx, rval, *result))
        JS_ClearPendingException(cx);
    return true;
}

std::shared_ptr<IScriptFunction> TRetainedFunction::Make(std::weak_ptr<TSpiderMonkeyEngine> engine,
                                                         uint32_t number) {
    return std::make_shared<TRetainedFunction>(std::move(engine), number);
}

bool TRetainedFunction::Call(const TScriptArgs& args, TScriptValue* result) {
    // The engine is held weakly: once it is destroyed, calls return false instead of reaching it.
    std::shared_ptr<TSpiderMonkeyEngine> engine = m_engine.lock();
    return engine && engine->CallRetained(m_number, args, result);
}

void TSpiderMonkeyEngine::ChangeState(TEngineState state) {
    if (auto site = m_site)
        site->OnStateChange(int(state));
}

void TSpiderMonkeyEngine::SetScriptSite(std::shared_ptr<IScriptEngineSite> site) {
    // A null site is refused. The runtime's context is made here, so an unavailable engine shows
    // now rather than at the first script.
    if (!site)
        throw EScriptEngineError(ScriptText("msgEngineUnavailable"));
    TJSRuntime::Instance().Context();
    m_site = std::move(site);
}

void TSpiderMonkeyEngine::AddNamedItem(const QString& name) {
    // Items added after Close or before a site is set are ignored, as are names the site does not
    // know.
    if (m_closed || !m_site)
        return;
    std::shared_ptr<IScriptDispatch> object = m_site->GetItemInfo(name);
    if (!object)
        return;
    JSContext* cx = TJSRuntime::Instance().Context();
    JS::RootedObject global(cx, Global());
    JSAutoRealm realm(cx, global);
    // Errors from wrapping or defining are cleared, so a failed item only leaves its name
    // undefined.
    JS::RootedObject proxy(cx, TDispatchProxyHandler::Wrap(cx, std::move(object)));
    // Visible by its name, read-only; its members are not global names.
    if (!proxy || !JS_DefineUCProperty(cx, global, reinterpret_cast<const char16_t*>(name.utf16()),
                                       size_t(name.size()), proxy,
                                       JSPROP_READONLY | JSPROP_PERMANENT | JSPROP_ENUMERATE))
        JS_ClearPendingException(cx);
}

void TSpiderMonkeyEngine::InitNew() {
    JSContext* cx = TJSRuntime::Instance().Context();
    JS::RootedObject global(cx, Global());
    JSAutoRealm realm(cx, global);
    // A failure here is cleared, and the engine still reports Initialized.
    if (!JS_DefineFunction(cx, global, "ActiveXObject", &NewActiveXObject, 1, JSFUN_CONSTRUCTOR) ||
        !JS_DefineFunction(cx, global, "Enumerator", &NewEnumerator, 1, JSFUN_CONSTRUCTOR))
        JS_ClearPendingException(cx);
    ChangeState(TEngineState::Initialized);
}

bool NewActiveXObject(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    QString progId;
    // Without an argument the ProgID is empty.
    if (args.length() > 0) {
        JS::RootedString text(cx, JS::ToString(cx, args[0]));
        if (!text)
            return false;
        progId = ToQString(cx, text);
    }
    std::shared_ptr<IScriptDispatch> object;
    // The object is made only through the site of the engine whose script is running. With none,
    // the call ends in the cannot-create error.
    if (TSpiderMonkeyEngine* engine = TJSRuntime::Instance().Running()) {
        if (std::shared_ptr<IScriptEngineSite> site = engine->Site()) {
            try {
                object = site->CreateObject(progId);
            } catch (const ERuntimeError& e) {
                // A host error reaches the script as an ordinary error, without a number.
                ThrowScriptError(cx, e.message());
                return false;
            }
        }
    }
    if (!object) {
        // JScript's own number for this error, which scripts test.
        ThrowAutomationError(cx, ScriptText("msgCannotCreateObject"), -2146827859);
        return false;
    }
    return ToJSValue(cx, TScriptValue::FromObject(std::move(object)), args.rval());
}

bool NewEnumerator(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    TScriptArgs items;
    // null or undefined gives an empty enumerator. Any other value must be a wrapped host object
    // whose Enumerate succeeds.
    if (args.length() > 0 && !args[0].isNullOrUndefined()) {
        std::shared_ptr<IScriptDispatch> collection;
        if (args[0].isObject())
            collection = TDispatchProxyHandler::Shared(&args[0].toObject());
        bool enumerated = false;
        if (collection) {
            enumerated = collection->Enumerate(items);
        }
        if (!enumerated) {
            ThrowAutomationError(cx, ScriptText("msgNotACollection"), -2146827837);
            return false;
        }
    }
    return ToJSValue(cx, TScriptValue::FromObject(CreateScriptEnumerator(std::move(items))),
                     args.rval());
}

bool TSpiderMonkeyEngine::ParseScriptText(const QString& text) {
    JSContext* cx = TJSRuntime::Instance().Context();
    JS::RootedObject global(cx, Global());
    JSAutoRealm realm(cx, global);
    JS::CompileOptions options(cx);
    // Errors report lines counted from 1, and ReportPendingError turns them into lines counted
    // from 0.
    options.setFileAndLine("script", 1);
    // Code that JScript compiled conditionally is run as JScript ran it.
    const QString code = ApplyConditionalCompilation(text);
    // The source borrows the buffer of code, which lives until compilation is done.
    JS::SourceText<char16_t> source;
    if (!source.init(cx, reinterpret_cast<const char16_t*>(code.utf16()), size_t(code.size()),
                     JS::SourceOwnership::Borrowed)) {
        ReportPendingError(cx);
        return false;
    }
    JS::RootedScript script(cx, JS::Compile(cx, options, source));
    if (!script) {
        ReportPendingError(cx);
        return false;
    }
    // Only the compiled script is kept. It runs when the state moves to Started or Connected.
    m_script.emplace(cx, script);
    return true;
}

void TSpiderMonkeyEngine::SetScriptState(TEngineState state) {
    // Other states are only passed on to the site.
    if (state != TEngineState::Connected && state != TEngineState::Started) {
        ChangeState(state);
        return;
    }
    // A running or closed engine ignores the request, so a script cannot start itself again from
    // within.
    if (m_running || m_closed)
        return;
    ChangeState(TEngineState::Started);
    if (m_script)
        Run(TJSRuntime::Instance().Context());
    // Connected is reported only when the run did not close the engine.
    if (!m_closed && state == TEngineState::Connected)
        ChangeState(TEngineState::Connected);
}

void TSpiderMonkeyEngine::Run(JSContext* cx) {
    // The engine stays alive until its run unwinds, even when closed meanwhile.
    std::shared_ptr<TSpiderMonkeyEngine> self = shared_from_this();
    // The site is copied because a Close during the run resets m_site, and OnLeaveScript must
    // still reach it.
    std::shared_ptr<IScriptEngineSite> site = m_site;
    TJSRuntime& runtime = TJSRuntime::Instance();
    // Each run starts with a clear stop reason, stop position and clock.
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
        // PushRun comes after the realm is entered and PopRun before it closes, so the watchdog
        // interrupts only while the script is executing.
        runtime.PushRun(this);
        JS::RootedValue result(cx);
        ok = JS_ExecuteScript(cx, script, &result);
        // A failure without a pending exception means Poll stopped the run, and ReportStop says
        // why.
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
    // A close during the run was deferred by Close, and its cleanup is done here once the script
    // has unwound.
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
    // Calls nest: only the first pause adds the elapsed time to m_runMs, and only the matching
    // last resume restarts the clock. Pausing twice and resuming once leaves the clock paused.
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
    // While paused, the total stays at what the first pause added.
    if (m_pauseDepth > 0)
        return m_runMs;
    return m_runMs +
           std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - m_resumedAt)
               .count();
}

bool TSpiderMonkeyEngine::MemoryExceeded(JSContext* cx) const {
    const qint64 limit = ScriptMemoryLimit();
    // The heap may use seven eighths of the limit, so a 512 MiB limit allows 448 MiB. The check is
    // repeated after a full collection before it counts as exceeded.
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
    // The growth check is skipped when either figure is unknown (0).
    return baseline > 0 && resident > 0 && resident - baseline > limit;
}

bool TSpiderMonkeyEngine::Poll(JSContext* cx) {
    if (m_stop != TStop::None)
        return false; // stopped inside a call-back: the whole run stops
    if (m_closed) {
        m_stop = TStop::Closed;
        return false;
    }
    // Held so that a close during QueryContinue or the time-out question cannot free the engine
    // while Poll still runs.
    std::shared_ptr<TSpiderMonkeyEngine> self = shared_from_this();
    PauseClock();
    // The clock is paused for the whole poll, and TResume restarts it on every return path. Memory
    // checks and questions to the user therefore do not count as script time.
    struct TResume {
        TSpiderMonkeyEngine* Engine;
        ~TResume() { Engine->ResumeClock(); }
    } resume{this};
    // The caller's line and column are saved for ReportStop.
    JS::DescribeScriptedCaller(cx, nullptr, &m_stopLine, &m_stopColumn);

    if (MemoryExceeded(cx)) {
        m_stop = TStop::OutOfMemory;
        return false;
    }
    bool go = true;
    if (auto site = m_site)
        go = site->QueryContinue();
    // QueryContinue may close the engine, and a closed engine stops without a report.
    if (m_closed) {
        m_stop = TStop::Closed;
        return false;
    }
    if (!go) {
        m_stop = TStop::Declined;
        return false;
    }
    const int limit = ScriptTimeLimit();
    // With a limit of 0 or less, scripts run without a time limit.
    if (limit > 0 && RunMilliseconds() > limit) {
        const bool stop = ScriptReports().AskStopScript(ScriptText("msgScriptTimeout"));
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
        // Closed is reported once; repeated calls only redo the release.
        m_closed = true;
        ChangeState(TEngineState::Closed);
    }
    // The site is let go at once, so no later state change or error reaches it.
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
    // While the script runs, its rooted script and global are still in use. Run calls this again
    // when the script unwinds.
    if (m_running)
        return;
    m_script.reset();
    m_global.reset();
}

} // namespace jsengine

using namespace jsengine;

// The shared context is made on first use and throws when the engine can't start.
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
    // Counts the runs on the stack, nested ones included.
    return TJSRuntime::Instance().RunCount();
}
