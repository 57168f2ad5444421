#pragma once

#include "ScriptTools.h"
#include "UExceptions.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class TConnection;

// The component-object service behind `new ActiveXObject(progId)` and
// Host.CreateObject: working stand-ins for the automation objects that
// application scripts written for Windows use most. Known identifiers
// (letter case ignored, a trailing version such as ".6.0" accepted):
//   Scripting.FileSystemObject                 files, folders and text streams
//   MSXML2.XMLHTTP, Microsoft.XMLHTTP,
//   MSXML2.ServerXMLHTTP                       HTTP requests
//   WScript.Shell                              programs, boxes, environment
//   ADODB.Connection, ADODB.Recordset,
//   ADODB.Command                              the application's data database
//
// Every object works through the runtime's own layers: the Jet dialect layer
// and the data connection, the HTTP client settings, the dialog service.

// What the objects need of the application. Objects made for a window stop
// working once the window is gone.
struct TAutomationContext {
    TConnection* Data = nullptr; // the data database; ADODB objects need it
    QPointer<QObject> Owner;     // the window whose scripts use the objects
    bool HasOwner = false;       // whether Owner was set (and may be gone since)
    // True once the owner wants its scripts to stop (it is closing); the
    // objects then end what they wait for. Owner gone counts as well.
    std::function<bool()> Cancelled;

    bool Stopped() const { return (HasOwner && !Owner) || (Cancelled && Cancelled()); }
};

// The object of a programmatic identifier; null when the identifier is unknown.
std::shared_ptr<IScriptDispatch> CreateAutomationObject(const QString& progId,
                                                        const TAutomationContext& context);

// The base of the stand-in objects: fixed method and property names matched
// ignoring case (properties by their upper-cased name), errors raised as
// ERuntimeError with the user's text.
class TAutomationObject : public TScriptlet {
public:
    TAutomationObject(const QStringList& methods, const QStringList& properties,
                      TAutomationContext context = {});

    // Argument helpers: text (empty beyond the count), integer (a default when
    // missing, empty or not a number), boolean (JScript's truth).
    static QString Text(const TScriptArgs& args, qsizetype index);
    static int Int(const TScriptArgs& args, qsizetype index, int missing);
    static bool Bool(const TScriptArgs& args, qsizetype index, bool missing);
    static bool Missing(const TScriptArgs& args, qsizetype index);
    // Raises ERuntimeError with a text of the language table's "Automation" section.
    [[noreturn]] static void Fail(const char* key, std::initializer_list<QString> args = {});

protected:
    bool IsProperty(const QString& name) override;
    void InvokeMethod(int index, const TScriptArgs& args, TScriptValue& result) override;
    void GetProperty(int index, const TScriptArgs& args, TScriptValue& result) override;
    void SetProperty(int index, const TScriptArgs& args, const TScriptValue& value) override;

    // `name` is the method's name as listed; a property's name is upper-cased.
    virtual void Call(const QString& name, const TScriptArgs& args, TScriptValue& result) = 0;
    virtual void Get(const QString& name, TScriptValue& result) = 0;
    // The base refuses: the property is read-only.
    virtual void Put(const QString& name, const TScriptValue& value);

    // Runs the body of a call made outside Call/Get/Put (a default member):
    // an error raised in it becomes the call's failure text.
    template <class F> static TDispResult Guard(QString* failure, F body) {
        try {
            body();
            return TDispResult::Ok;
        } catch (const ERuntimeError& e) {
            if (failure)
                *failure = e.message();
            return TDispResult::Fail;
        }
    }

    // Raises the error "this window is closed" when the owner is gone.
    void CheckOwner() const;
    const TAutomationContext& Context() const { return m_context; }

private:
    QStringList m_propertyNames; // upper-cased
    TAutomationContext m_context;
};

// The families, one unit each.
std::shared_ptr<IScriptDispatch> CreateFileSystemObject(const TAutomationContext& context);
std::shared_ptr<IScriptDispatch> CreateXmlHttpRequest(const TAutomationContext& context);
std::shared_ptr<IScriptDispatch> CreateShellObject(const TAutomationContext& context);
std::shared_ptr<IScriptDispatch> CreateAdoConnection(const TAutomationContext& context);
std::shared_ptr<IScriptDispatch> CreateAdoRecordset(const TAutomationContext& context);
std::shared_ptr<IScriptDispatch> CreateAdoCommand(const TAutomationContext& context);
