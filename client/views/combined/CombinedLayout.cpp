/*
 * Works out the steps that bring the split window from its present items to those a mask asks for,
 * without touching a window itself. It asks once which ids are present, then keeps that picture up
 * to date as it adds steps, so later decisions see the effect of earlier ones. Removals come
 * first, then insertions with each set ahead of its members.
 */
#include "client/views/combined/CombinedLayout.h"

#include <algorithm>
#include <array>

#include "client/options/TwComboViewOptions.h"
#include "platform/gui/split_tree.h"

namespace {

using Kind = CombinedLayoutStep::Kind;
namespace Item = TwCombinedItem;
namespace Pane = TwComboViewPane;

// Removed when the mask lacks every bit of the row, in this order.
struct Removal {
    uint16_t id;
    uint16_t bits;
};
// Panes come before the sets that hold them. A set goes only when none of its bits is left: with
// just kEvents shown, tasks, calendar and the side set go, while the main set stays.
constexpr std::array<Removal, 6> kRemovals = {{
    {Item::kSearch, Pane::kItemSearch},
    {Item::kTasks, Pane::kTasks},
    {Item::kEvents, Pane::kEvents},
    {Item::kCalendar, Pane::kCalendar},
    {Item::kSide, Pane::kTasks | Pane::kCalendar},
    {Item::kMain, Pane::kTasks | Pane::kEvents | Pane::kCalendar},
}};

uint16_t ClampSize(int32_t size) {
    return static_cast<uint16_t>(std::clamp<int32_t>(size, 0, 0xFFFF));
}

}  // namespace

CombinedLayoutPlan PlanCombinedLayout(uint16_t mask, const CombinedLayoutSizes& sizes,
                                      const std::function<bool(uint16_t id)>& present, int32_t oneMonthWidth,
                                      int32_t oneMonthHeight) {
    CombinedLayoutPlan plan;
    plan.sizes = sizes;
    // Indexed by item id, so its size must stay above the highest one, kEvents = 7. An empty
    // present function counts everything as absent.
    std::array<bool, 8> has{};
    for (uint16_t id = 1; id < has.size(); ++id) has[id] = present && present(id);
    std::vector<CombinedLayoutStep>& steps = plan.steps;
    auto insert = [&](Kind kind, uint16_t id, uint16_t set, uint16_t pos, int32_t size, uint16_t flags) {
        if (has[id]) return;
        steps.push_back({kind, id, set, pos, size, flags});
        has[id] = true;
    };

    for (const Removal& r : kRemovals) {
        if ((mask & r.bits) != 0 || !has[r.id]) continue;
        steps.push_back({Kind::kRemove, r.id});
        has[r.id] = false;
        // A removed set takes its members.
        if (r.id == Item::kSide) has[Item::kCalendar] = has[Item::kTasks] = false;
        if (r.id == Item::kMain) has[Item::kEvents] = has[Item::kSide] = has[Item::kCalendar] = has[Item::kTasks] = false;
    }
    steps.push_back({Kind::kShowSearch});

    if (mask & Pane::kItemSearch) {
        insert(Kind::kInsertItem, Item::kSearch, Item::kRoot, 0, sizes.itemSearchHeight, 0);
    }
    // The search bit alone still brings in the main set; a mask without any of the four stops
    // here.
    if ((mask & (Pane::kTasks | Pane::kEvents | Pane::kCalendar | Pane::kItemSearch)) == 0) return plan;
    insert(Kind::kInsertSet, Item::kMain, Item::kRoot, gui::kSplitAppend, 100,
           gui::kSplitItemShare | gui::kSplitSetAcross);
    if (mask & Pane::kEvents) {
        steps.push_back({Kind::kSetEventMode});
        insert(Kind::kInsertItem, Item::kEvents, Item::kMain, 0, 100, gui::kSplitItemShare);
    }
    if (mask & (Pane::kTasks | Pane::kCalendar)) {
        // The side column has a width even when only tasks stand in it, so a width of 0 is
        // measured for tasks as well.
        if (plan.sizes.calendarWidth == 0) {
            steps.push_back({Kind::kMakeCalendar});
            plan.sizes.calendarWidth = ClampSize(oneMonthWidth);
        }
        insert(Kind::kInsertSet, Item::kSide, Item::kMain, gui::kSplitAppend, plan.sizes.calendarWidth, 0);
    }
    if (mask & Pane::kCalendar) {
        steps.push_back({Kind::kMakeCalendar});
        if (plan.sizes.calendarHeight == 0) plan.sizes.calendarHeight = ClampSize(oneMonthHeight);
        // Position 0 puts the calendar above a task list that is already in the side set.
        insert(Kind::kInsertItem, Item::kCalendar, Item::kSide, 0, plan.sizes.calendarHeight, 0);
    }
    if (mask & Pane::kTasks) {
        steps.push_back({Kind::kMakeTaskBrowser});
        insert(Kind::kInsertItem, Item::kTasks, Item::kSide, gui::kSplitAppend, 100, gui::kSplitItemShare);
    }
    return plan;
}
