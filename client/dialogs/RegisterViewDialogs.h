// The library start's registrations of the views' dialogs: the work-week
// dialog of the calendar views, the free/busy window's settings dialog and
// the combined view's item search, as hooks the views below call. Remove
// takes them away again.
#pragma once

void RegisterViewDialogs();
void RemoveViewDialogs();
