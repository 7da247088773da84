// What the event-view component drives in whichever view it shows (the day
// view, the month view or the event browser): five operations the views
// fill in, and a few of the component's own reached through the owner the
// component sets on the view. The selection is not the view's: it is the
// component's list of uids, shared by every view it shows. Without an owner
// the component's operations do nothing and answer null or false.
//
// It lives with the browsers because the event browser is the lowest view
// that has one; the calendar views build on it from above. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/binding/ustring.h"

class CDateList;
class TwCalendarControl;
class TwFrame;
namespace gui {
struct Event;
}

// The event-view component as its views see it.
class TwEventViewOwner {
public:
    // The uids of the selected events; never null.
    virtual std::vector<binding::UString>& GetSelection() = 0;
    virtual void SetViewModeValue(uint16_t mode) = 0;
    virtual void ModeChanged() = 0;
    // A wheel step that moves to the next or previous mode.
    virtual void StepViewMode(const gui::Event& event) = 0;
    // The small calendar beside the views; null for none.
    virtual TwCalendarControl* GetCalendarControl() { return nullptr; }

protected:
    ~TwEventViewOwner() = default;
};

class TwEventViewInterface {
public:
    // frame is the one the view lives in (not owned; may be null).
    explicit TwEventViewInterface(TwFrame* frame) : frame_(frame) {}
    virtual ~TwEventViewInterface() = default;
    TwEventViewInterface(const TwEventViewInterface&) = delete;
    TwEventViewInterface& operator=(const TwEventViewInterface&) = delete;

    // Writes the view's selected uids before the view goes; nothing here.
    virtual void SaveSelection(std::vector<binding::UString>& /*uids*/) {}
    // Appends the dates the component keeps in view after a change of mode;
    // nothing here.
    virtual void GetShownDates(CDateList& /*dates*/) {}
    // Stores the mode in the component and tells it; switches no view.
    virtual void SetViewMode(uint16_t mode);
    // The selected uids and the container path they belong to; nothing here.
    virtual void GetSelectedItems(std::vector<binding::UString>& /*uids*/, binding::UString& /*path*/) {}

    // ---- the component's operations ----
    // Not owned; null for none.
    void SetOwner(TwEventViewOwner* owner) { owner_ = owner; }
    TwEventViewOwner* GetOwner() const { return owner_; }
    TwFrame* GetViewFrame() const { return frame_; }
    // Null without an owner.
    std::vector<binding::UString>* GetSelection();
    void ClearSelection();
    // The selection becomes uid alone.
    void SelectOnly(const binding::UString& uid);
    // Exact comparison, from the last entry.
    bool IsSelected(const binding::UString& uid);
    void StepViewMode(const gui::Event& event);
    TwCalendarControl* GetCalendarControl();

private:
    TwFrame* frame_;
    TwEventViewOwner* owner_ = nullptr;
};
