// The combined view's layout script: for each mask of shown panes the
// split window's tree it leaves, what it makes, and that it only removes
// and inserts, leaving present panes as they were.
#include "client/views/combined/CombinedLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/split_tree.h"

namespace {

using Kind = CombinedLayoutStep::Kind;

// The width and the height differ, so a plan that mixed the two up would fail the size checks
// below.
constexpr int32_t kMonthWidth = 180;
constexpr int32_t kMonthHeight = 160;

// Carries a plan out on a model tree, counting what it makes.
struct Applied {
    // The tree outlives one Run: a second Run plans against the panes that the first one left.
    gui::SplitTree tree;
    int calendars = 0;
    int taskBrowsers = 0;
    int eventModes = 0;
    int searchShown = 0;

    // The planner asks the tree what is present before any step is carried out, then the steps run
    // in plan order. Each insert's answer is checked, so a step that the tree refuses in that
    // order is reported with its case.
    CombinedLayoutPlan Run(uint16_t mask, const CombinedLayoutSizes& sizes) {
        CombinedLayoutPlan plan = PlanCombinedLayout(
            mask, sizes, [&](uint16_t id) { return tree.IsPresent(id); }, kMonthWidth, kMonthHeight);
        for (const CombinedLayoutStep& s : plan.steps) {
            switch (s.kind) {
            case Kind::kRemove: tree.Remove(s.id); break;
            case Kind::kShowSearch: ++searchShown; break;
            case Kind::kInsertItem: EXPECT_TRUE(tree.InsertItem(s.id, s.set, s.size, s.flags, s.pos)); break;
            case Kind::kInsertSet: EXPECT_TRUE(tree.InsertSet(s.id, s.set, s.size, s.flags, s.pos)); break;
            case Kind::kSetEventMode: ++eventModes; break;
            case Kind::kMakeCalendar: ++calendars; break;
            case Kind::kMakeTaskBrowser: ++taskBrowsers; break;
            }
        }
        return plan;
    }
};

TEST(CombinedLayout, MasksGiveTheirTrees) {
    struct Case {
        uint16_t mask;
        const char* tree;
        bool calendar;
        bool tasks;
        uint16_t width;
        uint16_t height;
    };
    // Bit 1 puts in pane 5, bit 2 pane 7, bit 4 pane 4 and bit 0x10 pane 2. Mask 3 is 1 + 2, so
    // set 3 holds 5 without 4: its width is measured as 180, while the height stays 0 because
    // nothing shows pane 4. The calendar is made all the same. Mask 0 leaves not even set 1.
    const Case cases[] = {
        {7, "set 1 {7, set 3 {4, 5}}", true, true, kMonthWidth, kMonthHeight},
        {0x17, "2, set 1 {7, set 3 {4, 5}}", true, true, kMonthWidth, kMonthHeight},
        {3, "set 1 {7, set 3 {5}}", true, true, kMonthWidth, 0},
        {2, "set 1 {7}", false, false, 0, 0},
        {0x10, "2, set 1 {}", false, false, 0, 0},
        {1, "set 1 {set 3 {5}}", true, true, kMonthWidth, 0},
        {4, "set 1 {set 3 {4}}", true, false, kMonthWidth, kMonthHeight},
        {0, "", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        Applied a;
        const CombinedLayoutPlan plan = a.Run(c.mask, {});
        EXPECT_EQ(a.tree.Describe(), c.tree);
        EXPECT_EQ(a.calendars > 0, c.calendar);
        EXPECT_EQ(a.taskBrowsers > 0, c.tasks);
        EXPECT_EQ(a.eventModes, (c.mask & 2) ? 1 : 0);
        // The search step is part of the plan even for masks without 0x10, where it has no pane in
        // the tree.
        EXPECT_EQ(a.searchShown, 1);
        EXPECT_EQ(plan.sizes.calendarWidth, c.width);
        EXPECT_EQ(plan.sizes.calendarHeight, c.height);
    }
}

TEST(CombinedLayout, SizesAndRulesOfTheInserts) {
    Applied a;
    const CombinedLayoutPlan plan = a.Run(0x17, {240, 190, 150});
    EXPECT_EQ(plan.sizes.calendarWidth, 240) << "known sizes are not measured again";
    EXPECT_EQ(plan.sizes.calendarHeight, 190);
    // The three given sizes land on set 3, item 4 and item 2. The others get 100, which is a share
    // of the room left and not a measure in pixels.
    const struct {
        uint16_t id;
        int32_t size;
    } sizes[] = {{2, 150}, {1, 100}, {7, 100}, {3, 240}, {4, 190}, {5, 100}};
    for (const auto& s : sizes) EXPECT_EQ(a.tree.GetSize(s.id), s.size) << s.id;
    // Only the list, the events and the main set share; the main set lies across.
    const std::vector<CombinedLayoutStep> inserts = [&] {
        std::vector<CombinedLayoutStep> out;
        for (const CombinedLayoutStep& s : plan.steps) {
            if (s.kind == Kind::kInsertItem || s.kind == Kind::kInsertSet) out.push_back(s);
        }
        return out;
    }();
    // Without this count a plan that inserted too little would pass the loop below unnoticed.
    ASSERT_EQ(inserts.size(), 6u);
    for (const CombinedLayoutStep& s : inserts) {
        const bool shares = s.id == 1 || s.id == 5 || s.id == 7;
        EXPECT_EQ((s.flags & gui::kSplitItemShare) != 0, shares) << s.id;
        EXPECT_EQ((s.flags & gui::kSplitSetAcross) != 0, s.id == 1) << s.id;
    }
}

TEST(CombinedLayout, TogglesRemoveAndInsertOnlyWhatChanged) {
    struct Case {
        uint16_t from;
        uint16_t to;
        const char* tree;
        std::vector<uint16_t> removed;
    };
    // The removed ids are compared in order. Going from 7 to 2 takes out 5 and 4 before set 3, and
    // going to 0 takes out set 1 last, so a set goes after what it holds.
    const Case cases[] = {
        {7, 3, "set 1 {7, set 3 {5}}", {4}},
        {7, 2, "set 1 {7}", {5, 4, 3}},
        {7, 0, "", {5, 7, 4, 3, 1}},
        {7, 6, "set 1 {7, set 3 {4}}", {5}},
        {6, 7, "set 1 {7, set 3 {4, 5}}", {}},
        {7, 0x17, "2, set 1 {7, set 3 {4, 5}}", {}},
        {0x17, 7, "set 1 {7, set 3 {4, 5}}", {2}},
        {2, 3, "set 1 {7, set 3 {5}}", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        Applied a;
        // The sizes that the first plan settled are handed to the second, as a view that stores
        // them would do.
        const CombinedLayoutSizes sizes = a.Run(c.from, {}).sizes;
        // What the user sized stays: a present pane is never inserted again.
        if (a.tree.IsPresent(3)) a.tree.SetSize(3, 333);
        const CombinedLayoutPlan plan = a.Run(c.to, sizes);
        std::vector<uint16_t> removed;
        for (const CombinedLayoutStep& s : plan.steps) {
            if (s.kind == Kind::kRemove) removed.push_back(s.id);
            if (s.kind == Kind::kInsertItem || s.kind == Kind::kInsertSet) {
                // A from mask with bit 1 or 4 means that set 3 is already there. From 2 to 3 it is
                // new, so its insert is allowed.
                EXPECT_FALSE(s.id == 3 && (c.from & 5)) << "set 3 inserted again";
            }
        }
        EXPECT_EQ(a.tree.Describe(), c.tree);
        EXPECT_EQ(removed, c.removed);
        // The width of 333 can be compared just where set 3 is needed both before and after. From
        // 7 to 2 the set is gone.
        if ((c.from & 5) && (c.to & 5)) {
            EXPECT_EQ(a.tree.GetSize(3), 333);
        }
    }
}

}  // namespace
