// The process-wide pointer to the options record of the running server, for
// readers that have no server at hand (the notification mail takes its
// template folder from it). Not owned here: the record outlives its readers.
#pragma once

struct TwServerOptions;

// Replaces the stored pointer; null clears it.
void SetCurrentServerOptions(TwServerOptions* options);
// Null before any server stored its options.
TwServerOptions* GetCurrentServerOptions();
