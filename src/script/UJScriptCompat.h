#pragma once

#include <QString>

// What scripts written for the Windows JScript engine expect of the language,
// where SpiderMonkey would silently do otherwise.

// Conditional compilation: once "@cc_on" (or an "@if" or "@set") turns it on,
// the markers "/*@" and "@*/" (and "//@") no longer hide the code between
// them, "@if (...)", "@elif (...)", "@else" and "@end" keep or drop code by
// their condition, "@set @name = ..." defines a variable, and "@name" reads
// one: @_jscript, @_win32, @_x86 and @_microsoft are true, @_jscript_version is
// 5.8, unknown names are NaN. String literals, regular expressions and plain
// comments are never changed, and the text keeps its line breaks, so line
// numbers stay those of the original. A text that never turns conditional
// compilation on comes back unchanged.
QString ApplyConditionalCompilation(const QString& text);

// The version that ScriptEngineMajorVersion and the others report, and that
// @_jscript_version gives.
inline constexpr int kJScriptMajorVersion = 5;
inline constexpr int kJScriptMinorVersion = 8;
inline constexpr int kJScriptBuildVersion = 16384;
