// Installs the filter and style dialogs into the hooks through which the
// browsers and views open them, and takes them out again.
#pragma once

void RegisterDialogs();
void UnregisterDialogs();
