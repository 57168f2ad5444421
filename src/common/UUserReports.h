#pragma once

#include "UDialogs.h"

#include <QString>

// What the store and the script host tell or ask the user while they work.
// They never open a box themselves: the shell installs an implementation at
// start that shows the dialog boxes. Without one, a report is only written to
// the log and a question gets the answer that lets the work go on.

// Reports of the store: an error met by an operation that goes on after it
// (a unique index the synchronisation could not create).
class IStoreReports {
public:
    virtual ~IStoreReports() = default;
    virtual void ReportError(const QString& text) = 0;
};

// Questions and messages of the script host.
class IScriptReports {
public:
    virtual ~IScriptReports() = default;
    // A script has run past its time limit: true stops it.
    virtual bool AskStopScript(const QString& question) = 0;
    // A message box asked for by a script; the answer as a dialog box gives it.
    virtual TMsgResult ScriptMessage(const QString& text, TMsgKind kind) = 0;
};

// The installed implementations (never null: the logging one when none is).
IStoreReports& StoreReports();
IScriptReports& ScriptReports();

// Install an implementation (not owned) and return the one they replace; null
// restores the logging one.
IStoreReports* SetStoreReports(IStoreReports* reports);
IScriptReports* SetScriptReports(IScriptReports* reports);
