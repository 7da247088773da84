// What the library runs when it starts and stops: the registrations of
// components, form controls and record classes (made once per process),
// the scripting services, the resource manager, the GUI job queue as the
// core's event poster and, when the host gave no command line, the session
// with its services. The stop releases the session and the queue and
// withdraws the scripting services; a later start makes them anew.
// GUI thread.
#pragma once

#include <string>
#include <vector>

// The library's command line, set by the host before the start; empty by
// default.
void SetClientLibraryCommandLine(std::vector<std::string> arguments);
const std::vector<std::string>& GetClientLibraryCommandLine();

// The form-control creators (411 first, 432 last) and the component
// patterns; once per process.
void RegisterClientComponents();

// "help DIR" makes DIR the current folder and writes the help-id files into
// the configuration folder; any command line stops after the core's start.
void StartClientLibrary();
void StopClientLibrary();
