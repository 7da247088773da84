// Starts the reminder layer: registers its record classes and installs the
// makers of reminder managers and of the mail receiver in the hook registry.
// The library's start and tests call it; Unregister removes the makers again.
#pragma once

void RegisterReminders();
void UnregisterReminders();
