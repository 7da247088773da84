// The library start's registrations of the views' dialogs: the work-week
// dialog of the calendar views and the free/busy window's settings dialog,
// as hooks the views below call. Remove takes them away again.
#pragma once

void RegisterViewDialogs();
void RemoveViewDialogs();
