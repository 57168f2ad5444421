#pragma once

// The form session: everything a data-entry form is apart from its window.
// It holds the form's definition (read through the resource catalogue), its
// editable table, the rights of the user's profile, the defaults of new and
// edited records, the handling of the table's events and the functions its
// scripts call (Host.Call). The form window (TfrmForm, UForm.h) builds its
// controls from the session and shows; tests build a session without a
// window or a main window.

#include "UCatalogue.h"
#include "UDataSet.h"

#include <QHash>
#include <QString>
#include <QStringList>

class QObject;
class THttpAbort;
class TApplicationSession;

// A text of the form section of the language table, by key.
QString FormMessage(const char* key);

// Name=value pairs whose names compare ignoring letter case; an empty value
// removes the name.
class TScriptList {
public:
    QString Value(const QString& name) const { return m_values.value(name.toUpper()); }
    void Set(const QString& name, const QString& value);
    int Count() const { return int(m_values.size()); }

private:
    QHash<QString, QString> m_values; // upper-cased name -> value
};

// The script global variables: lines "name=value" of the session's list,
// names compared ignoring letter case (the part before the first "="); an
// empty value removes the name.
QString GetGlobalVar(const QStringList& vars, const QString& name);
void SetGlobalVar(QStringList& vars, const QString& name, const QString& value);

// The body of a handler registered from a function's text: what follows the
// first "{", less its last character, trimmed, each CR LF written as the two
// characters backslash and n.
QString ScriptBody(const QString& code);

// What the session needs of the window that shows it.
class IFormHost {
public:
    virtual ~IFormHost() = default;
    // Runs a handler text; errors are the window's to show.
    virtual void RunScript(const QString& script, bool busyCursor) = 0;
    // A record was posted or deleted: the lists of stored values are read again.
    virtual void StoredValuesChanged() = 0;
    // The window's component of that name; null when none.
    virtual QObject* Component(const QString& name) = 0;
    // The window is closing while its scripts stop: they get nothing more done.
    virtual bool ClosePending() const = 0;
    // Ends the scripts' web requests when the window closes.
    virtual THttpAbort* HttpAbort() = 0;
};

class TFormSession {
public:
    TFormSession(TApplicationSession& application, int formKey);
    ~TFormSession();
    TFormSession(const TFormSession&) = delete;
    TFormSession& operator=(const TFormSession&) = delete;

    TApplicationSession& Application() const { return m_application; }
    int FormKey() const { return m_formKey; }
    const TFormDefinition& Definition() const { return m_definition; }
    // The window that shows the session; none until it is set.
    void SetHost(IFormHost* host) { m_host = host; }

    // Reads the rights of the user's profile and the definition, then opens
    // the table. Raises ERuntimeError.
    void Open();

    TADOTable ADOTable;
    bool CanUpdate = false;
    bool CanInsert = false;
    bool CanDelete = false;
    // Every right (no login asked, or the administrator).
    bool AllRights() const;
    // Records may be changed: every right, or the profile's update right.
    bool MayUpdate() const { return AllRights() || CanUpdate; }

    // The form's script, run when the window opens, and the handlers that
    // scripts register, by control name or by table event name.
    QString InitScript;
    TScriptList ClickScripts;
    TScriptList DblClickScripts;
    TScriptList MouseOverScripts;
    TScriptList MouseLeaveScripts;
    TScriptList DatasetScripts;

    // Gives the column of a field that edits a value its default and its
    // required flag; raises the table's error for a column it does not have.
    void ApplyFieldRules(const TFormFieldDefinition& field);

    // The table's event handlers.
    void ADOTableBeforeEdit();
    void ADOTableBeforeInsert();
    void ADOTableBeforeDelete();
    void ApplyDefaults(bool newRecord);
    void ADOTableBeforePost();

    // The statement that reads the items of a list field: for list type 1 the
    // values stored in the field's own column, for type 2 those of the column
    // of another form the field names (empty when it names none); empty for
    // the other lists. Raises the engine's error for a type 2 list whose
    // source is not named.
    QString ListStatement(const TFormFieldDefinition& field) const;

    // The master link of a detail form: new records get `value` in `column`.
    void SetMasterLink(const QString& column, const QString& value);
    const QString& LinkColumn() const { return m_linkColumn; }
    const QString& LinkValue() const { return m_linkValue; }

    // Registers a handler: the body of the function text `code` for event
    // `event` of control `target` (or of the table when target is "DATASET").
    void ScriptSet(const QString& target, const QString& event, const QString& code);
    // The functions scripts reach through Host.Call; errors give empty text.
    QString ScriptCall(const QString& name, const QStringList& params);

private:
    // The handlers of the table's events, set in one place.
    void SubscribeTableEvents();
    void RunDatasetScript(const char* event);
    QString CallFunction(const QString& name, const QStringList& params);

    TApplicationSession& m_application;
    int m_formKey;
    TFormDefinition m_definition;
    IFormHost* m_host = nullptr;
    QString m_linkColumn;
    QString m_linkValue;
};
