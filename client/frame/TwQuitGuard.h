// Before the program quits, every open component stores what it still holds
// unstored (an item form's edit). When something cannot be stored, as while
// its server is gone, the quit waits and the user is asked on a later turn
// (never inside the command or handler that asked to quit): keep the program
// open, so what was typed is stored once the server is back, or quit without
// it. GUI thread.
#pragma once

#include <functional>

class TwQuitGuard {
public:
    // "$(REASON)" is what the store met.
    static constexpr const char* kUnstoredText =
        "Changes in an open form could not be stored: $(REASON).\n\n"
        "Keep the calendar open? It stores them once the server is back. "
        "No quits without them.";

    TwQuitGuard() = delete;

    // True when nothing is left unstored: the caller quits now. Otherwise
    // false, and the question is posted (one at a time); its answer No has
    // every component let go of what it could not store and then runs quit.
    static bool MayQuit(std::function<void()> quit);
    // True while a posted question waits or is shown.
    static bool IsAsking();
};
