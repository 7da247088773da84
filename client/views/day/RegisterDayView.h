// Installs the maker of the day, week and work-week view for the event-view
// component; the library's start and tests call it, Unregister removes it.
#pragma once

void RegisterDayView();
void UnregisterDayView();
