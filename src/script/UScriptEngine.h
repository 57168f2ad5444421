#pragma once

#include "UExceptions.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

// The abstract script engine the host is written against, with the value and
// dispatch conventions shared by the host objects (scriptlets) and the engine.
// The one implementation runs SpiderMonkey (UJSEngine.h).

class IScriptDispatch;
class IScriptFunction;

// A value crossing between a script and the host. Values coming from a script
// carry the engine's own text conversion (a function gives its source text).
class TScriptValue {
public:
    enum class TKind { Empty, Null, Boolean, Number, Text, Object, Date };

    TScriptValue() = default; // empty: the script sees undefined
    static TScriptValue Null();
    static TScriptValue FromBool(bool value);
    static TScriptValue FromNumber(double value);
    static TScriptValue FromText(const QString& value);
    static TScriptValue FromObject(std::shared_ptr<IScriptDispatch> object);
    // A date and time, seen by scripts as a Date; an invalid one is null.
    static TScriptValue FromDateTime(const QDateTime& value);
    // A value read from a script, with the engine's text conversion of it.
    static TScriptValue FromEngine(TKind kind, const QVariant& value, const QString& text,
                                   std::shared_ptr<IScriptDispatch> object = {});

    TKind Kind() const { return m_kind; }
    bool IsEmpty() const { return m_kind == TKind::Empty; }
    // Undefined and null convert to empty text, everything else as the engine
    // converts it to a string.
    QString ToText() const;
    // Booleans, numbers, texts and dates as themselves, objects as their text,
    // empty and null as an invalid variant.
    QVariant ToVariant() const;
    const std::shared_ptr<IScriptDispatch>& Object() const { return m_object; }
    // A script function assigned to a host object's property (a handler such
    // as onreadystatechange), callable back while its script runs; else null.
    const std::shared_ptr<IScriptFunction>& Function() const { return m_function; }
    void SetFunction(std::shared_ptr<IScriptFunction> function) {
        m_function = std::move(function);
    }

private:
    TKind m_kind = TKind::Empty;
    QVariant m_value;
    QString m_text;
    std::shared_ptr<IScriptDispatch> m_object;
    std::shared_ptr<IScriptFunction> m_function;
};

using TScriptArgs = QList<TScriptValue>; // in script order: argument 0 is the first written

// A function of a running script that host code calls back. Calls are only
// made while that script runs (from inside a host call it made); once it has
// ended the function is no longer called.
class IScriptFunction {
public:
    virtual ~IScriptFunction() = default;
    // Calls the function with `args` (`this` undefined). False when it can no
    // longer be called; an error it throws is raised as ERuntimeError.
    virtual bool Call(const TScriptArgs& args, TScriptValue* result) = 0;
};

// Member identifiers and answers of a host object, in the shape of a dispatch
// interface: a name is first resolved to an identifier, then invoked by kind.
using TDispId = int;
enum class TDispResult { Ok, Fail, UnknownName, MemberNotFound, BadParamCount };
enum TDispKind : unsigned { dkMethod = 1, dkPropertyGet = 2, dkPropertyPut = 4 };

class IScriptDispatch {
public:
    virtual ~IScriptDispatch() = default;
    virtual TDispResult GetIdOfName(const QString& name, TDispId& id) = 0;
    // `failure` receives a description when the answer is Fail.
    virtual TDispResult Invoke(TDispId id, unsigned kind, const TScriptArgs& args,
                               TScriptValue* result, QString* failure) = 0;

    // The default member, as automation objects have one: read when a script
    // uses the object as a plain value, and invoked when it calls the object
    // (rs("NAME")). Objects without one answer MemberNotFound.
    virtual bool HasDefaultMember() const { return false; }
    virtual TDispResult InvokeDefault(unsigned kind, const TScriptArgs& args, TScriptValue* result,
                                      QString* failure) {
        (void)kind, (void)args, (void)result, (void)failure;
        return TDispResult::MemberNotFound;
    }
    // The members of a collection, for the script's Enumerator; false when the
    // object is no collection.
    virtual bool Enumerate(TScriptArgs& items) {
        (void)items;
        return false;
    }
};

// The object behind a script's `new Enumerator(collection)`: atEnd, item,
// moveFirst and moveNext over the given members.
std::shared_ptr<IScriptDispatch> CreateScriptEnumerator(TScriptArgs items);

// Engine states, numbered as the engine reports them.
enum class TEngineState {
    Uninitialized = 0,
    Started = 1,
    Connected = 2,
    Disconnected = 3,
    Closed = 4,
    Initialized = 5
};

// A compile or run-time error as the engine reports it.
struct TEngineError {
    QString Description;
    quint32 Line = 0;    // 0-based, in the whole parsed text
    qint32 Position = 0; // 0-based character position in that line
    QString ErrorObject; // the engine's error value as text
};

// What the engine calls back while it runs.
class IScriptEngineSite {
public:
    virtual ~IScriptEngineSite() = default;
    // The object of a named item, or null when the name is not known.
    virtual std::shared_ptr<IScriptDispatch> GetItemInfo(const QString& name) = 0;
    virtual void OnStateChange(int engineState) = 0;
    virtual void OnScriptError(const TEngineError& error) = 0;
    virtual void OnEnterScript() = 0;
    virtual void OnLeaveScript() = 0;
    // Asked at a steady interval while script code runs; false stops the script.
    virtual bool QueryContinue() = 0;
    // The automation object of a programmatic identifier, for the script's
    // `new ActiveXObject(progId)`; null when none can be made.
    virtual std::shared_ptr<IScriptDispatch> CreateObject(const QString& progId) {
        (void)progId;
        return {};
    }
};

// Raised by engine operations that fail (not by script errors, which go to the site).
class EScriptEngineError : public ERuntimeError {
public:
    using ERuntimeError::ERuntimeError;
};

class IScriptEngine {
public:
    virtual ~IScriptEngine() = default;
    // Each of these raises EScriptEngineError on failure.
    virtual void SetScriptSite(std::shared_ptr<IScriptEngineSite> site) = 0;
    virtual void AddNamedItem(const QString& name) = 0;
    virtual void InitNew() = 0;
    // Compiles the text, its first line numbered 0. A syntax error is reported to
    // the site and answers false.
    virtual bool ParseScriptText(const QString& text) = 0;
    // Connected runs the parsed text; its errors go to the site.
    virtual void SetScriptState(TEngineState state) = 0;
    // Releases the script, its global and the site; a running script is stopped.
    virtual void Close() = 0;
};

// Application-wide limits of a single script run: after `ScriptTimeLimit`
// milliseconds of running time (host calls included; the periodic poll and
// the time the user takes to answer a box, an input box or the pick list do
// not count) the user is asked whether to stop it; 0 never asks.
void SetScriptTimeLimit(int milliseconds);
int ScriptTimeLimit();
// Memory a script may take: the engine's heap limit, and the growth of the
// process beyond which a run is stopped as out of memory.
void SetScriptMemoryLimit(qint64 bytes);
qint64 ScriptMemoryLimit();
