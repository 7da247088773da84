// The library's one-time start and its stop. The start runs once while the
// library is not started; unless the host runs without the desktop, it then
// listens for the desktop's end, which stops the library again, so the next
// start begins anew. GUI thread; the desktop's end holds the GUI's global
// lock.
#pragma once

void InitClientLibrary();
bool IsClientLibraryInitialized();
// Stops a started library under the GUI's global lock; nothing otherwise.
void ExitClientLibrary();
