// Which panes of the combined view stand where: the split window's items
// and sets for a mask of shown panes, as an ordered script of steps the view
// carries out. The script only removes what the mask no longer shows and
// inserts what it shows and is missing; items already in place stay
// untouched, so a layout never moves what the user sized.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Items and sets of the combined view's split window.
namespace TwCombinedItem {
constexpr uint16_t kRoot = 0;      // set: the search form above the rest
constexpr uint16_t kMain = 1;      // set: event view left of the side column
constexpr uint16_t kSearch = 2;    // search pane
constexpr uint16_t kSide = 3;      // set: calendar above the task list
constexpr uint16_t kCalendar = 4;  // calendar pane
constexpr uint16_t kTasks = 5;     // task pane
constexpr uint16_t kEvents = 7;    // event pane
}  // namespace TwCombinedItem

struct CombinedLayoutStep {
    enum class Kind : uint8_t {
        kRemove,           // id (a set goes with its members)
        kShowSearch,       // the search form follows the stored mask
        kInsertItem,       // id into set at pos with size and flags
        kInsertSet,        // the same for a set
        kSetEventMode,     // the event view takes the stored mode
        kMakeCalendar,     // the calendar control, when there is none
        kMakeTaskBrowser,  // the task browser, when there is none
    };
    Kind kind = Kind::kRemove;
    uint16_t id = 0;
    uint16_t set = 0;
    uint16_t pos = 0;
    int32_t size = 0;
    uint16_t flags = 0;
    bool operator==(const CombinedLayoutStep&) const = default;
};

// The stored sizes the layout reads; a width or height of 0 is measured
// from the one-month calendar size and stored back.
struct CombinedLayoutSizes {
    uint16_t calendarWidth = 0;
    uint16_t calendarHeight = 0;
    uint16_t itemSearchHeight = 150;
};

struct CombinedLayoutPlan {
    std::vector<CombinedLayoutStep> steps;
    CombinedLayoutSizes sizes;  // with what was measured
};

// The steps for mask; present tells whether an item or set is in the split
// window now, oneMonthWidth and oneMonthHeight the calendar's size for one
// month.
CombinedLayoutPlan PlanCombinedLayout(uint16_t mask, const CombinedLayoutSizes& sizes,
                                      const std::function<bool(uint16_t id)>& present, int32_t oneMonthWidth,
                                      int32_t oneMonthHeight);
