#pragma once

// The global object of a script run, as scripts written for the Windows JScript
// engine expect it. Standard classes are still made when a script first names
// them; on top of them:
// - dates and numbers read as text follow the French conventions, whatever the
//   system's locale (toLocaleDateString gives "05/03/2021");
// - Date.prototype.getYear gives year - 1900 only for 1900 to 1999, the full
//   year otherwise; Date.prototype.getVarDate gives a copy of the date that
//   reads as text in the French short format;
// - errors have a "description", the same as their "message";
// - ScriptEngine, ScriptEngineMajorVersion, ScriptEngineMinorVersion and
//   ScriptEngineBuildVersion name the engine as JScript 5.8;
// - VBArray wraps an array, the form automation objects give their lists in
//   (dimensions, lbound, ubound, getItem, toArray).

struct JSClassOps;
struct JSContext;
class JSObject;

extern const JSClassOps kJScriptGlobalClassOps;

// Completes a new global; call inside its realm. False with an exception
// pending when the engine failed.
bool InitJScriptGlobal(JSContext* cx, JSObject* global);
