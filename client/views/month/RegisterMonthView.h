// Installs the maker of the month and multi-week view for the event-view
// component; the library's start and tests call it, Unregister removes it.
#pragma once

void RegisterMonthView();
void UnregisterMonthView();
