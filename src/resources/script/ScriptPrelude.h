#pragma once

// The script prelude: the JavaScript library put in front of every script of a
// data-entry form (src/resources/script/prelude.js, compiled in as ":/PRELUDE").

#include <QString>

// Lines of the prelude, each ended by CR LF, the last two empty. Error lines
// count the prelude and the script together, so the first line of a script is
// line kScriptPreludeLines + 1.
inline constexpr int kScriptPreludeLines = 321;

// The prelude's exact text (ASCII, CR LF line ends, ending with CR LF), to be
// followed directly by the script text.
QString ScriptPrelude();
