// Menus: items by id with commands, states and submenus, menus read from a
// record (a damaged one loads empty), scripted popups and their log, and
// choices as a user makes them, handled from the item's menu upward.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/menu.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/tool_box.h"
#include "platform/gui/window.h"
#include "platform/tools/resource_body.h"
#include "platform/tools/resource_manager.h"
#include "tests/platform/gui/shown_menu.h"
#include "tests/support/test_support.h"

namespace {

// Builds menu and tool box records in memory from small tables, loads them and checks the items,
// their states and the way a choice travels. A row may hold further rows as its submenu, and
// MenuBody turns such a tree into bytes by calling itself. Popup tests first queue an answer or
// keys, then run Execute, and last take the log of what was shown and chosen. The queue has to be
// filled first, since a popup without an answer closes with no choice.
struct Spec {
    uint16_t kind;
    uint16_t id;
    uint16_t state;
    const char* label;
    const char* command;
    std::vector<Spec> popup;
};

// Writes a leading 1, the number of items and one entry for each. A submenu's body has the same
// layout as the whole record, so the recursion ends at a menu without popup rows.
std::vector<uint8_t> MenuBody(const std::vector<Spec>& items) {
    tools::ResourceBodyWriter out;
    out.Put16(1);
    out.Put16(static_cast<uint16_t>(items.size()));
    for (const Spec& item : items) {
        const size_t mark = out.BeginEntry(tools::kResourceTypeMenu);
        out.Put16(item.kind);
        out.Put16(item.id);
        out.Put16(item.state);
        out.PutString(item.label);
        out.PutString(item.command);
        out.PutString("");
        // The nested body goes inside the entry, after its strings and before EndEntry closes it.
        if (item.kind == tools::kMenuEntryPopup) out.PutRaw(MenuBody(item.popup));
        EXPECT_TRUE(out.EndEntry(mark));
    }
    return out.Take();
}

const std::vector<Spec> kViewMenu = {
    {tools::kMenuEntryItem, 1, 0, "~Back", ".rox:tw/back", {}},
    {tools::kMenuEntrySeparator, 0, 0, "", "", {}},
    {tools::kMenuEntryPopup, 0, 0, "~View", "", {
        {tools::kMenuEntryItem, 2, tools::kMenuStateChecked, "~Beamer", ".rox:tw/beamer", {}},
        {tools::kMenuEntryItem, 3, tools::kMenuStateDisabled, "~Day", ".rox:tw/day", {}},
    }},
};

TEST(MenuTest, RecordLoadsItemsStatesAndSubmenus) {
    gui::test::Enable();
    const auto menu = gui::Menu::FromRecord(MenuBody(kViewMenu), true);
    EXPECT_TRUE(menu->IsBar());
    ASSERT_EQ(menu->GetItemCount(), 3);
    EXPECT_EQ(menu->GetItemId(0), 1);
    // A separator counts as an item and takes a position, but its id is 0.
    EXPECT_EQ(menu->GetItemId(1), 0);
    EXPECT_EQ(menu->GetItemCommand(1), ".rox:tw/back");
    EXPECT_EQ(menu->GetItemText(1), "~Back");
    // Reached by position, not id: item 0 is Back, 1 the separator and 2 the submenu, whose own id
    // is 0.
    const gui::Menu* view = menu->GetPopupMenuAt(2);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->IsItemChecked(2));
    EXPECT_FALSE(view->IsItemEnabled(3));
    EXPECT_EQ(view->GetItemPos(3), 1);
    EXPECT_EQ(view->GetItemPos(9), gui::kMenuItemNotFound);
}

TEST(MenuTest, DamagedRecordsLoadEmpty) {
    gui::test::Enable();
    const std::vector<uint8_t> good = MenuBody(kViewMenu);
    // Cuts the record after 1, 4, 7 and so on bytes, always short of its end. Items read before
    // the cut must not survive: the menu is whole or empty.
    for (size_t cut = 1; cut < good.size(); cut += 3) {
        const std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(gui::Menu::FromRecord(part, false)->GetItemCount(), 0) << cut;
    }
    // A duplicate id, id 0 for an item, and popups nested nine deep.
    EXPECT_EQ(gui::Menu::FromRecord(MenuBody({{0, 4, 0, "a", "", {}}, {0, 4, 0, "b", "", {}}}), false)->GetItemCount(), 0);
    EXPECT_EQ(gui::Menu::FromRecord(MenuBody({{0, 0, 0, "a", "", {}}}), false)->GetItemCount(), 0);
    std::vector<Spec> deep = {{0, 1, 0, "leaf", "", {}}};
    // Eight wrappings put the leaf in the ninth menu, which still loads; the count of 1 is the
    // outermost menu's single item. One more wrapping empties the whole menu, not just its deepest
    // part.
    for (int level = 0; level < 8; ++level) deep = {{tools::kMenuEntryPopup, 0, 0, "p", "", deep}};
    EXPECT_EQ(gui::Menu::FromRecord(MenuBody(deep), false)->GetItemCount(), 1);
    deep = {{tools::kMenuEntryPopup, 0, 0, "p", "", deep}};
    EXPECT_EQ(gui::Menu::FromRecord(MenuBody(deep), false)->GetItemCount(), 0);
}

TEST(MenuTest, ScriptedPopupIsLoggedAndChoiceGoesUpToTheTop) {
    gui::test::Enable();
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    const auto menu = gui::Menu::FromRecord(MenuBody(kViewMenu), false);
    gui::Menu* view = menu->GetPopupMenuAt(2);
    std::vector<std::string> heard;
    menu->SetSelectHandler([&](gui::Menu& holder, uint16_t id) {
        heard.push_back("top:" + holder.GetItemCommand(id));
        return true;
    });
    view->SetSelectHandler([&](gui::Menu&, uint16_t id) {
        heard.push_back("view:" + std::to_string(id));
        return false;  // not taken: the top hears it
    });

    gui::test::AnswerPopup(2);
    EXPECT_EQ(menu->Execute(top, gui::Point{5, 5}), 2);
    gui::test::AnswerPopup(3);  // disabled: nothing is chosen
    EXPECT_EQ(menu->Execute(top, gui::Point{5, 5}), 0);
    EXPECT_EQ(menu->Execute(top, gui::Point{5, 5}), 0);  // no answer: let go
    // Only the first popup reached the handlers, the submenu's before the top's. The disabled
    // answer and the missing one called neither.
    EXPECT_EQ(heard, (std::vector<std::string>{"view:2", "top:.rox:tw/beamer"}));

    const auto log = gui::test::TakePopupLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].chosen, 2);
    EXPECT_EQ(log[1].chosen, 0);
    // Each row gives id, command, enabled, checked and depth. The separator and the submenu's own
    // line are left out, while the submenu's items follow at depth 1.
    const std::vector<gui::test::MenuItemRecord> items = {
        {1, ".rox:tw/back", true, false, 0},
        {2, ".rox:tw/beamer", true, true, 1},
        {3, ".rox:tw/day", false, false, 1},
    };
    EXPECT_EQ(log[0].items, items);
    top.Destroy();
}

TEST(MenuTest, ASubmenuWithoutAnIdShowsItsLabelAndItsLetterOpensIt) {
    gui::test::Enable();
    test_support::TempFolder folder("menu");
    ASSERT_TRUE(folder.IsValid());
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    top.SetPosSize(0, 0, 300, 200);
    top.Show();
    const auto menu = gui::Menu::FromRecord(MenuBody(kViewMenu), false);
    const std::string png = folder.In("popup.png");
    // The first letter opens the View submenu and the second picks Beamer, id 2, inside it; the
    // picture goes to the given path.
    gui::test::TypeInPopup({gui::kKeyA + ('v' - 'a'), gui::kKeyA + ('b' - 'a')}, png);
    EXPECT_EQ(menu->Execute(top, gui::Point{5, 5}), 2);
    const std::vector<std::string> blank = test_support::BlankMenuRows(png);
    EXPECT_TRUE(blank.empty()) << blank.front();
    const auto log = gui::test::TakePopupLog();
    // Opening the submenu adds no record of its own: one Execute is one entry.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].chosen, 2);
    top.Destroy();
}

TEST(MenuTest, UserChoiceInABarAndAHandlerThatDestroysTheMenu) {
    gui::test::Enable();
    auto bar = std::make_unique<gui::Menu>(true);
    ASSERT_TRUE(bar->InsertItem(10, "~Close"));
    EXPECT_FALSE(bar->InsertItem(10, "again"));
    EXPECT_FALSE(bar->InsertItem(0, "zero"));
    bar->SetItemCommand(10, ".rox:tw/close");
    gui::Menu extra;
    ASSERT_TRUE(extra.InsertItem(11, "Extra"));
    ASSERT_TRUE(bar->InsertItem(12, "More"));
    // The bar only refers to this local menu and must not delete it.
    bar->SetPopupMenu(12, &extra);
    int chosen = 0;
    bar->SetSelectHandler([&](gui::Menu&, uint16_t id) {
        // Set before the reset, which may destroy this very lambda along with the bar; nothing
        // captured is used after it.
        chosen = id;
        if (id == 10) bar.reset();  // the command closes the window owning the bar
        return true;
    });
    EXPECT_TRUE(bar->SelectItem(11));
    EXPECT_EQ(chosen, 11);
    // Item 11 itself stays enabled, but the way to it leads through item 12.
    bar->EnableItem(12, false);
    EXPECT_FALSE(bar->SelectItem(11));  // behind a disabled item
    EXPECT_FALSE(bar->SelectItem(99));
    // The menu is destroyed while SelectItem is running, so the call must return its result
    // without touching the menu again.
    EXPECT_TRUE(bar->SelectItem(10));
    EXPECT_EQ(bar, nullptr);
}

TEST(MenuTest, ToolBoxFromRecordWithCommandsAndItemsEnabledOneByOne) {
    gui::test::Enable();
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    gui::ToolBox box = gui::ToolBox::Create(top, 0);
    tools::ResourceBodyWriter out;
    out.Put16(1);
    out.Put16(3);
    const struct {
        uint16_t kind, id, state;
        const char* label;
        const char* command;
    } kItems[] = {{0, 1, 0, "Day", ".rox:tw/day"}, {1, 0, 0, "", ""}, {0, 2, tools::kMenuStateDisabled, "Week", ".rox:tw/week"}};
    for (const auto& item : kItems) {
        // A tool box entry ends after the command: it has neither the third string nor the nested
        // body of a menu entry.
        const size_t mark = out.BeginEntry(tools::kResourceTypeToolBox);
        out.Put16(item.kind);
        out.Put16(item.id);
        out.Put16(item.state);
        out.PutString(item.label);
        out.PutString(item.command);
        ASSERT_TRUE(out.EndEntry(mark));
    }
    const std::vector<uint8_t> body = out.Take();
    box.LoadRecord(body);
    // Three entries were written, but the separator is not counted here, unlike in a menu.
    ASSERT_EQ(box.GetItemCount(), 2);
    EXPECT_EQ(box.GetItemCommand(2), ".rox:tw/week");
    EXPECT_TRUE(box.IsItemEnabled(1));
    EXPECT_FALSE(box.IsItemEnabled(2));
    int pressed = 0;
    // The handler is given no id and asks the box which item was pressed.
    box.SetSelectHandler([&] { pressed = box.GetCurItemId(); });
    EXPECT_FALSE(box.SelectItem(2));
    box.EnableItem(2);
    EXPECT_TRUE(box.SelectItem(2));
    EXPECT_EQ(pressed, 2);

    gui::ToolBox damaged = gui::ToolBox::Create(top, 0);
    // With the last three bytes missing, the two entries before the damaged one are dropped as
    // well.
    damaged.LoadRecord(std::span<const uint8_t>(body.data(), body.size() - 3));
    EXPECT_EQ(damaged.GetItemCount(), 0);
    top.Destroy();
}

}  // namespace
