// The item search form of the combined view as the view drives it: which
// items it searches (the event view's or the task list's), which page it
// shows, and switching a running search off. The form itself comes from a
// higher layer through the hook registry.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "platform/binding/ustring.h"
#include "platform/gui/window.h"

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

    // Where the page shows: the frame hosting the form keeps its pane
    // filled with page, or with nothing for an empty window.
    using PageHolder = std::function<void(const gui::Window& page)>;
    void SetPageHolder(PageHolder holder) { pageHolder_ = std::move(holder); }

protected:
    void HoldPage(const gui::Window& page) const {
        if (pageHolder_) pageHolder_(page);
    }

private:
    PageHolder pageHolder_;
};
