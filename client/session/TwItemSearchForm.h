// The item search form of the combined view as the view drives it: which
// items it searches (the event view's or the task list's), which page it
// shows, and switching a running search off. The form itself comes from a
// higher layer through the hook registry.
#pragma once

#include <cstdint>

#include "platform/binding/ustring.h"

class TwItemSearchForm {
public:
    virtual ~TwItemSearchForm() = default;

    // Searches the events of calendarUid, or with events false its tasks.
    virtual void BindTarget(const binding::UString& calendarUid, bool events) = 0;
    // Shows or hides the search page: the day-view variant of the event
    // page, or the list variant.
    virtual void ShowSearchPage(bool shown, bool dayVariant) = 0;
    // Switches a running search off; the searched view shows all again.
    virtual void ClearSearch() = 0;
    // The event view now shows mode (0 day .. 5 event list).
    virtual void OnTargetViewChanged(uint16_t mode) = 0;
};
