#pragma once

#include "UScriptEngine.h"

#include <memory>

struct JSContext;

// SpiderMonkey behind the abstract engine. The program has one engine context,
// made on the user-interface thread at first use; every engine instance runs
// its script in a fresh global of that context.
//
// While a script runs, a watchdog thread asks the context for an interrupt at a
// steady interval; the interrupt polls the running engine's site (which may
// pump window events and so start nested runs), stops a script whose own
// running time went past the time limit when the user agrees, and stops a
// script that takes more memory than the memory limit.

// The shared context, created (with SpiderMonkey initialised) on first call.
// Raises EScriptEngineError when SpiderMonkey cannot start or was shut down.
JSContext* SharedJSContext();

// Releases every engine's script objects, destroys the context and shuts
// SpiderMonkey down; does nothing while a script runs. Called by the program
// entry before it returns (and at exit otherwise). SpiderMonkey cannot be
// started again in the same process.
void ShutDownScriptRuntime();

// A new SpiderMonkey engine instance.
std::shared_ptr<IScriptEngine> CreateSpiderMonkeyEngine();

// How many engine instances are running script code now (nested runs count).
int RunningScriptCount();
