// Starts the macro that deletes the events (events true) or tasks the
// current filter of the schedule window shows. Nothing is reported: a macro
// that cannot run tells the user itself.
#pragma once

void RunDeleteFilterMacro(bool events);
