// The library start's registrations of the list browsers' column, sorting
// and grouping dialogs and of the day view's category colours dialog, as
// the hooks the browsers and the view call. Unregister takes them away
// again.
#pragma once

void RegisterColumnDialogs();
void UnregisterColumnDialogs();
