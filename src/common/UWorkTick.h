#pragma once

// Long work the user waits on (a sort of every row, a search through them)
// calls WorkTick() often; the database engine does while a statement runs. At
// most every 100 ms, WorkTick calls the handler that the user interface
// installs while it shows the busy cursor, so that the windows stay drawn.
// The handler runs only on the thread that installed it, and must neither run
// a statement nor process events.
using TWorkTickHandler = void (*)() noexcept;

// Installs the handler for the calling thread (null removes it).
void SetWorkTickHandler(TWorkTickHandler handler);

void WorkTick();
