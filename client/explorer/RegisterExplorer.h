// What the explorer's dialogs put into the client at the library's start:
// their record classes, found by name, and the views' time-zone dialog.
#pragma once

void RegisterExplorer();
void UnregisterExplorer();
