// Starts the reminder layer: registers its record classes and installs the
// maker of reminder managers in the hook registry. The library's start and
// tests call it; Unregister removes the maker again.
#pragma once

void RegisterReminders();
void UnregisterReminders();
