// Page stacks show one child at a time and size to all of them; the tool
// box makes one button per item, one below the other.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "client/forms/FmxVToolBoxControl.h"
#include "client/forms/FmxZOrderControl.h"
#include "platform/gui/tool_box.h"
#include "tests/client/forms/form_test_support.h"

namespace {

using form_test::FixedControl;

// The base fixture turns on the offscreen GUI and registers the form creators once for the suite.
class FmxZOrderControlTest : public form_test::FormTest {};

TEST_F(FmxZOrderControlTest, SizesCoverEveryChildAndOnlyTheCurrentOneIsPlaced) {
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    FmxControlList list;
    FmxZOrderControl stack(nullptr, list, nullptr, TwResId(0), false);
    stack.SetGivenParentWindow(top);
    // Asked before the first AddChild: a stack with no children sets no upper limit.
    EXPECT_EQ(stack.GetMaxSize(false), std::numeric_limits<int32_t>::max());
    auto a = std::make_unique<FixedControl>(list, 100, 20);
    auto b = std::make_unique<FixedControl>(list, 60, 50);
    a->SetName(u"first");
    b->SetName(u"second");
    // The stack takes over both unique_ptrs below, so plain pointers are kept for the later
    // checks.
    FixedControl* first = a.get();
    FixedControl* second = b.get();
    stack.AddChild(std::move(a));
    stack.AddChild(std::move(b));
    EXPECT_EQ(stack.GetCurrentChild(), first);
    // The largest preferred width of 100 and 60 is 100, and the largest minimum height of 20 and
    // 50 is 50. The maximum goes the other way: the smallest one, 60, wins.
    EXPECT_EQ(stack.CalcPrefSize(false), 100);
    EXPECT_EQ(stack.CalcMinSize(true), 50);
    EXPECT_EQ(stack.CalcMaxSize(false), 60);
    stack.SetPosSize(false, 3, 120);
    stack.SetPosSize(true, 4, 70);
    EXPECT_EQ(first->GetPlacedSize(false), 120);
    // GetWindow(false) gives an empty window when there is none yet, so placing the stack has made
    // no window for the hidden child.
    EXPECT_EQ(second->GetWindow(false).IsEmpty(), true);

    stack.ShowChildByName(u"first");  // already shown: nothing
    stack.ShowChildByName(u"none");
    EXPECT_EQ(stack.GetCurrentChild(), first);
    stack.ShowChildByName(u"second");
    EXPECT_EQ(stack.GetCurrentChild(), second);
    EXPECT_FALSE(first->GetWindow(false).IsVisible());
    top.Show();
    EXPECT_TRUE(second->GetWindow(false).IsVisible());
    // The position and size were set while the first child was current. The stack has to remember
    // them and hand them to the child it switches to.
    EXPECT_EQ(second->GetWindow(false).GetPos(), (gui::Point{3, 4}));
    EXPECT_EQ(second->GetWindow(false).GetSize(), (gui::Size{120, 70}));
    top.Destroy();
}

TEST_F(FmxZOrderControlTest, ToolBoxStacksOneButtonPerItem) {
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    FmxControlList list;
    FmxVToolBoxControl box(nullptr, list);
    box.SetGivenParentWindow(top);
    box.SetItems({u"General", u"Details", u"Notes"});
    int selected = 0;
    box.SetSelectHandler([&] { ++selected; });
    const int32_t height = box.GetMinSize(true);
    // GetWindow(false) makes no window, so the tool window must already exist after the calls
    // above.
    const gui::ToolBox window = gui::ToolBox::From(box.GetWindow(false));
    ASSERT_FALSE(window.IsEmpty());
    EXPECT_EQ(window.GetItemCount(), 3);
    EXPECT_EQ(window.GetItemText(2), "Details");
    // Items count from 1: item 2 is "Details", and the first one starts out checked.
    EXPECT_TRUE(window.IsItemChecked(1));
    EXPECT_EQ(height, window.CalcWindowSize(3).height);
    EXPECT_GT(height, window.CalcWindowSize(1).height);  // the buttons stand one below the other
    EXPECT_EQ(box.GetPrefSize(true), height);
    EXPECT_EQ(box.GetMaxSize(false), box.GetMinSize(false));
    // The press goes through a copy because window is const. The copy still stands for the same
    // tool box, as the handler's count shows.
    gui::ToolBox press = window;
    EXPECT_TRUE(press.SelectItem(2));
    EXPECT_EQ(selected, 1);
    top.Destroy();
}

}  // namespace
