// Before the program quits, or a window closes, every open component in it
// stores what it still holds unstored (an item form's edit, an event typed
// into a calendar view). When something
// cannot be stored, as while its server is gone, the quit or close waits and
// the user is asked on a later turn (never inside the command or handler
// that asked): keep the program or window open, so what was typed is stored
// once the server is back, or go on without it. A change the server refused
// is asked about with the server's reason: keep it open to correct it, or go
// on without it. One question is asked at a
// time; a later quit or close waits its turn, and when it comes is dropped
// if the program quit or its window went, done without a question if all
// was stored meanwhile, and asked otherwise. GUI thread.
#pragma once

#include <functional>

class TwFrame;

class TwQuitGuard {
public:
    // "$(REASON)" is what the store met.
    static constexpr const char* kUnstoredText =
        "Changes in an open window could not be stored: $(REASON).\n\n"
        "Keep the calendar open? It stores them once the server is back. "
        "No quits without them.";
    static constexpr const char* kUnstoredCloseText =
        "Changes in an open window could not be stored: $(REASON).\n\n"
        "Keep the window open? It stores them once the server is back. "
        "No closes it without them.";
    // The server refused a change: no wait for it helps, the form may be
    // corrected.
    static constexpr const char* kRefusedText =
        "The server refused changes in an open window: $(REASON).\n\n"
        "Keep the calendar open to correct them? No quits without them.";
    static constexpr const char* kRefusedCloseText =
        "The server refused changes in an open window: $(REASON).\n\n"
        "Keep the window open to correct them? No closes it without them.";

    TwQuitGuard() = delete;

    // True when nothing is left unstored: the caller quits now. Otherwise
    // false, and the question waits its turn (a quit already waiting is not
    // asked again); its answer No has every component let go of what it
    // could not store, drops every request behind it, and runs quit.
    static bool MayQuit(std::function<void()> quit);
    // The same for the frames under root (root included) as their window
    // closes (one close of root waits at most); No runs close.
    static bool MayClose(const TwFrame& root, std::function<void()> close);
    // True while a quit or close waits for its question or its answer.
    static bool IsAsking();
    // root goes: a close of it that waits is dropped, so no window made
    // later in its place is asked about.
    static void Forget(const TwFrame& root);
};
