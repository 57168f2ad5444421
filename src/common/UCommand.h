#pragma once

#include <functional>

// Runs a command the user started (a click, a menu entry, a key) so that no
// exception leaves the event handler: an error is shown in an error box and
// stops the command there; an abort stops it silently. True when the command
// ran to its end.
bool RunCommand(const std::function<void()>& command);
