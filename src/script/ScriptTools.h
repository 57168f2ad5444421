#pragma once

#include "UScriptEngine.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

// The script host: script components that run a JavaScript text in an engine
// and the host objects (scriptlets) through which a script reaches the
// application. Scripts see each named item by its name only (Host.Call,
// Form.Caption); the items' members are not global names.

enum class TScriptState {
    ssUninitialized,
    ssInitialized,
    ssStarted,
    ssConnected,
    ssDisconnected,
    ssClosed
};

// The engine's state number as a TScriptState; unknown numbers are ssUninitialized.
TScriptState ScriptStateOf(int engineState);

struct TScriptError {
    QString Error;       // the engine's error value, as text
    QString Description; // the engine's message; empty when it gives none
    quint32 Line = 0;    // 0-based, counted from the first line of Lines
    qint32 Position = 0; // character position in that line
};

// What the automation objects made by a script need of the application
// (UAutomation.h).
struct TAutomationContext;

// ---- scriptlets ----

// The base of every object a script can see. Method names are fixed when the
// object is made and matched ignoring case; property names are discovered when
// a script first uses them (IsProperty) and kept, upper-cased, for the object's
// life. Method identifiers are 512 + position, property identifiers position - 512.
class TScriptlet : public IScriptDispatch, public std::enable_shared_from_this<TScriptlet> {
public:
    static constexpr TDispId MethodBase = 512;

    TScriptlet() = default;
    explicit TScriptlet(QStringList methods) : m_methods(std::move(methods)) {}
    ~TScriptlet() override = default;

    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    const QStringList& Methods() const { return m_methods; }
    const QStringList& Properties() const { return m_properties; }

    TDispResult GetIdOfName(const QString& name, TDispId& id) override;
    TDispResult Invoke(TDispId id, unsigned kind, const TScriptArgs& args, TScriptValue* result,
                       QString* failure) override;

    // Argument `index` in script order as text; empty beyond the supplied count.
    static QString ArgText(const TScriptArgs& args, qsizetype index);

protected:
    virtual bool IsProperty(const QString& name);
    virtual void InvokeMethod(int index, const TScriptArgs& args, TScriptValue& result);
    virtual void GetProperty(int index, const TScriptArgs& args, TScriptValue& result);
    virtual void SetProperty(int index, const TScriptArgs& args, const TScriptValue& value);

private:
    QStringList m_methods;
    QStringList m_properties;
    QString m_name;
};

using TScriptletRef = std::shared_ptr<TScriptlet>;

// The object named "Host": Alert, CreateObject, Echo, ReadText, WriteText, Set
// and Call. Each method acts only when called with its own number of arguments;
// every argument is read as text (a function gives its source text).
class THostScriptlet : public TScriptlet {
public:
    using TAlertEvent = std::function<void(THostScriptlet* sender, const QString& text)>;
    using TCreateObjectEvent =
        std::function<void(THostScriptlet* sender, const QString& progId, bool& allow)>;
    using TEchoEvent = std::function<void(THostScriptlet* sender, const QString& text)>;
    using TSetEvent = std::function<void(THostScriptlet* sender, const QString& a, const QString& b,
                                         const QString& c)>;
    using TCallEvent = std::function<void(THostScriptlet* sender, const QString& name,
                                          const QString& p1, const QString& p2, const QString& p3,
                                          const QString& p4, const QString& p5, QString& result)>;

    enum TMethod { hmAlert, hmCreateObject, hmEcho, hmReadText, hmWriteText, hmSet, hmCall };

    THostScriptlet();

    // Each handler may be bound to a receiver: once the receiver is destroyed the
    // handler is no longer called.
    void SetOnAlert(TAlertEvent handler, const QObject* receiver = nullptr);
    void SetOnCreateObject(TCreateObjectEvent handler, const QObject* receiver = nullptr);
    void SetOnEcho(TEchoEvent handler, const QObject* receiver = nullptr);
    void SetOnSet(TSetEvent handler, const QObject* receiver = nullptr);
    void SetOnCall(TCallEvent handler, const QObject* receiver = nullptr);
    // What CreateObject gives the objects it makes.
    void SetAutomationContext(const TAutomationContext& context);

    // The file functions behind ReadText and WriteText. A byte-order mark
    // (UTF-8, UTF-16LE, UTF-16BE) decides the encoding; without one, a file
    // whose length is even and whose second byte is 0 is read as UTF-16LE, any
    // other as 8-bit text (UTF-8, or Windows-1252 when it is not valid UTF-8); missing or
    // unreadable files give empty text. Writing empty text does nothing; other
    // text is written as UTF-8 with no byte-order mark; failures are silent.
    static QString ReadTextFile(const QString& fileName);
    static void WriteTextFile(const QString& fileName, const QString& text);

protected:
    void InvokeMethod(int index, const TScriptArgs& args, TScriptValue& result) override;

private:
    template <class F> struct THandler {
        F Call;
        QPointer<const QObject> Receiver;
        bool Bound = false;
        explicit operator bool() const { return Call && (!Bound || Receiver); }
    };
    template <class F> static void Bind(THandler<F>& slot, F handler, const QObject* receiver) {
        slot.Call = std::move(handler);
        slot.Receiver = receiver;
        slot.Bound = receiver != nullptr;
    }

    THandler<TAlertEvent> m_onAlert;
    THandler<TCreateObjectEvent> m_onCreateObject;
    THandler<TEchoEvent> m_onEcho;
    THandler<TSetEvent> m_onSet;
    THandler<TCallEvent> m_onCall;
    std::shared_ptr<TAutomationContext> m_automation;
};

// A user-interface component seen by a script: its published properties (the
// toolkit's reflection, names ignoring case) and, as properties too, the
// components it owns, each read as a new component scriptlet. An owned
// component wins over a published property of the same name, and cannot be
// assigned. The component is not kept alive: once it is destroyed the
// scriptlet reads nothing and writes nothing.
class TComponentScriptlet : public TScriptlet {
public:
    TComponentScriptlet() = default;

    QObject* Component() const { return m_component; }
    // Stores the component and takes its object name as the scriptlet's name.
    void SetComponent(QObject* component);

protected:
    bool IsProperty(const QString& name) override;
    void GetProperty(int index, const TScriptArgs& args, TScriptValue& result) override;
    void SetProperty(int index, const TScriptArgs& args, const TScriptValue& value) override;

private:
    QPointer<QObject> m_component;
};

// A component scriptlet for a component, named `name`, or after the component
// when `name` is empty.
std::shared_ptr<TComponentScriptlet> CreateComponentScriptlet(QObject* component,
                                                              const QString& name = QString());

// ---- script component ----

class TCustomScript;

// What the engine calls back, bound to its script component until Detach.
// Detached, it only gives fixed answers, so late callbacks touch nothing.
class TScriptSite : public IScriptEngineSite {
public:
    explicit TScriptSite(TCustomScript* script) : m_script(script) {}

    void Detach() { m_script = nullptr; }
    bool IsAttached() const { return m_script != nullptr; }

    std::shared_ptr<IScriptDispatch> GetItemInfo(const QString& name) override;
    void OnStateChange(int engineState) override;
    void OnScriptError(const TEngineError& error) override;
    void OnEnterScript() override;
    void OnLeaveScript() override;
    bool QueryContinue() override;
    std::shared_ptr<IScriptDispatch> CreateObject(const QString& progId) override;
    // The window the engine may use as parent of its own windows; false when
    // detached or when there is none.
    bool GetWindow(quintptr& handle) const;

private:
    QPointer<TCustomScript> m_script;
};

// A script component: owns one engine at a time. Execute runs Lines in a fresh
// engine (a fresh global); the engine stays open until the next Execute or Close.
// A component must not be executed again while it runs: callers keep one
// component per nesting level.
class TCustomScript : public QObject {
    Q_OBJECT
public:
    using TScriptErrorEvent = std::function<void(TCustomScript* sender, const TScriptError& error)>;
    using TNotifyEvent = std::function<void(TCustomScript* sender)>;
    using TScriptContinueEvent = std::function<void(TCustomScript* sender, bool& allow)>;
    using TScriptStateEvent = std::function<void(TCustomScript* sender, TScriptState state)>;

    explicit TCustomScript(QObject* owner = nullptr);
    ~TCustomScript() override;

    const QStringList& Lines() const { return m_lines; }
    void SetLines(const QStringList& lines) { m_lines = lines; }
    // The lines joined, each followed by CR LF.
    QString Text() const;

    quintptr WindowHandle() const { return m_windowHandle; }
    void SetWindowHandle(quintptr handle) { m_windowHandle = handle; }

    // What the automation objects of `new ActiveXObject` are given.
    void SetAutomationContext(const TAutomationContext& context);

    // Appends a named item unless one of the same name (exact comparison) is there.
    void AddScriptlet(const TScriptletRef& scriptlet);
    TScriptletRef FindScriptlet(const QString& name) const;
    const QList<TScriptletRef>& NamedItems() const { return m_items; }

    // Closes, then runs Lines in a new engine. Script errors (a syntax error
    // included, which runs nothing) go to OnError; only failures of the engine
    // itself raise EScriptEngineError.
    void Execute();
    // Releases the engine and the site. A script of this component still
    // running (a nested run closed it) stops at its next poll.
    void Close();
    bool IsOpen() const { return m_engine != nullptr; }

    TScriptErrorEvent OnError;
    TNotifyEvent OnEnter;
    TNotifyEvent OnLeave;
    TScriptContinueEvent OnQueryContinue;
    TScriptStateEvent OnStateChange;

protected:
    virtual std::shared_ptr<IScriptEngine> CreateEngine();
    virtual void DoError(const TScriptError& error);
    virtual void DoEnter();
    virtual void DoLeave();
    virtual void DoQueryContinue(bool& allow);
    virtual void DoStateChange(TScriptState state);

private:
    friend class TScriptSite;

    QStringList m_lines;
    QList<TScriptletRef> m_items;
    std::shared_ptr<IScriptEngine> m_engine;
    std::shared_ptr<TScriptSite> m_site;
    quintptr m_windowHandle = 0;
    std::shared_ptr<TAutomationContext> m_automation;
};

// The JavaScript script component, on SpiderMonkey.
class TJavaScript : public TCustomScript {
    Q_OBJECT
public:
    using TCustomScript::TCustomScript;

protected:
    std::shared_ptr<IScriptEngine> CreateEngine() override;
};
