// Command-bound menus and tool boxes over compiled records: states from the
// dispatchers a provider gives, unanswered commands disabled, choices
// executed once (where a route sends them, when given one), help ids from
// the form services, entries dropped when a dispatcher dies, and commands
// that end the binding they came from.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/forms/FmxFormServices.h"
#include "client/frame/TwCommandMenu.h"
#include "client/frame/TwCommandMenuBar.h"
#include "client/frame/TwCommandToolBox.h"
#include "frame_test_support.h"
#include "platform/gui/menu.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"
#include "platform/rc/resource_source.h"
#include "platform/tools/resource_manager.h"

namespace {

using frame_test::FakeDispatcher;

// Item 5 has its command in the second text, items 2 and 3 with ".rox:x" and ".rox:none" name
// commands the fixture's dispatcher doesn't answer, and "!styles" is a name to hang a submenu on.
// The tests use these item numbers directly, so renumbering here means changing them there.
constexpr const char* kSource = R"(
menu 304 {
    item 1 "~Back" ".rox:tw/back"
    item 2 "X" ".rox:x"
    popup 3 "~View" {
        item 4 "~Beamer" ".rox:tw/beamer"
        item 5 "Second" "" ".rox:tw/second"
    }
    separator
    item 6 "~Close" ".rox:tw/close"
}
menu 305 {
    item 1 "Styles" "!styles"
    item 2 "Copy" ".rox:tw/beamer"
}
menu 306 {
    item 7 "Style A" ".rox:tw/stylea"
}
toolbox 400 {
    item 1 "Back" ".rox:tw/back"
    break
    item 2 "Beamer" ".rox:tw/beamer"
    item 3 "None" ".rox:none"
}
)";

// Only the help id lookup matters to these tests; the other overrides are there because the class
// must be complete to be created.
class HelpServices : public FmxFormServices {
public:
    // One known command gets an id and the rest get 0, so a test can tell a looked-up id from
    // none.
    uint16_t LookupHelpId(const binding::UString& key) override {
        return binding::Narrow(key) == ".rox:tw/back" ? 40000 : 0;
    }
    uint16_t GetFirstWeekDay() override { return 1; }
    void GetPropertyValueTexts(std::vector<binding::UString>&, const DataView&, const binding::UString&,
                               const binding::UString&, const binding::UString&) override {}
    void GetPropertyCodeText(binding::UString&, const DataView&, const binding::UString&, const binding::UString&,
                             uint16_t) override {}
    uint16_t GetPropertyCodeFromText(const DataView&, const binding::UString&, const binding::UString&,
                                     const binding::UString&) override {
        return 0xFFFF;
    }
    void GetPropertyValueText(binding::UString&, const DataView&, const binding::UString&, const binding::UString&,
                              const TwValueHolder&, const binding::UString&) override {}
    void GetPropertyValueFromText(TwValueHolder&, const DataView&, const binding::UString&, const binding::UString&,
                                  const binding::UString&, const binding::UString&) override {}
};

class CommandBindingTest : public ::testing::Test {
protected:
    // Test mode is switched on before any menu or window exists. The source text is compiled on
    // each run, and a compile error shows up as the reason in the failed assertion.
    void SetUp() override {
        gui::test::Enable();
        rc::ResourceSource source;
        ASSERT_TRUE(source.AddText("menus.txt", kSource));
        std::string why;
        resources_ = tools::ResourceManager::FromBytes(source.Build(why), "menus.res", 0);
        ASSERT_NE(resources_, nullptr) << why;
        // Commands left out here stay unanswered, which the tests need as a case distinct from
        // answered but disabled.
        dispatcher_.Set(u".rox:tw/back", false);
        dispatcher_.SetChecked(u".rox:tw/beamer", true);
        dispatcher_.Set(u".rox:tw/second", true);
        dispatcher_.Set(u".rox:tw/close", true);
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    }
    // A test installs services that live on its own stack, so the global pointer is cleared before
    // the next test starts.
    void TearDown() override {
        FmxFormServices::Install(nullptr);
        top_.Destroy();
    }

    // Tying the id to the compiled resources makes the lookup independent of any globally loaded
    // resource file.
    TwResId Id(uint16_t number) const {
        TwResId id(number);
        id.manager = resources_.get();
        return id;
    }

    // Ids made by Id() point at this manager, so it must stay alive while a menu or tool box is
    // loaded from them.
    std::unique_ptr<tools::ResourceManager> resources_;
    FakeDispatcher dispatcher_;  // outlives the bindings made in a test
    gui::Window top_;
};

TEST_F(CommandBindingTest, MenuBarFollowsTheDispatchersItFinds) {
    HelpServices services;
    FmxFormServices::Install(&services);
    TwCommandMenuBar bar(Id(304));
    gui::Menu& menu = bar.GetMenu();
    gui::Menu* view = menu.GetPopupMenu(3);
    ASSERT_NE(view, nullptr);
    // Checked before Bind: help ids come from the form services when the bar is built and need no
    // dispatcher.
    EXPECT_EQ(menu.GetItemHelpId(1), 40000u);
    EXPECT_EQ(view->GetItemHelpId(4), 0u);

    bar.Bind(&dispatcher_);
    EXPECT_FALSE(menu.IsItemEnabled(1));  // answered: disabled
    EXPECT_FALSE(menu.IsItemEnabled(2));  // unanswered
    EXPECT_TRUE(view->IsItemChecked(4));
    EXPECT_TRUE(view->IsItemEnabled(5));  // bound by its second text

    // Item 4 sits in the popup, yet choosing it through the top menu works and executes its
    // command once.
    ASSERT_TRUE(menu.SelectItem(4));
    EXPECT_EQ(dispatcher_.executed, std::vector<std::string>{".rox:tw/beamer"});
    ASSERT_TRUE(menu.SelectItem(5));
    EXPECT_EQ(dispatcher_.executed.back(), ".rox:tw/second");
    // A disabled item refuses the choice, so nothing is executed.
    EXPECT_FALSE(menu.SelectItem(2));

    dispatcher_.SetChecked(u".rox:tw/beamer", false);
    // The check mark follows only when the dispatcher invalidates the command; the new state is
    // fetched then.
    dispatcher_.Invalidate(u".rox:tw/beamer");
    EXPECT_FALSE(view->IsItemChecked(4));

    // The search goes down into popups and also looks at the second text, as item 5 shows. 0xFFFF
    // means that no item was found.
    EXPECT_EQ(FindMenuItemByCommand(menu, u".rox:tw/beamer"), 4);
    EXPECT_EQ(FindMenuItemByCommand(menu, u".rox:tw/second"), 5);
    EXPECT_EQ(FindMenuItemByCommand(menu, u".rox:tw/none"), 0xFFFF);
}

TEST_F(CommandBindingTest, DeadDispatcherDropsEntriesAndItemsKeepTheirState) {
    TwCommandMenuBar bar(Id(304));
    gui::Menu& menu = bar.GetMenu();
    {
        // Dies at the end of the block while the bar is still bound to it, which is the case under
        // test.
        FakeDispatcher brief;
        brief.Set(u".rox:tw/back", true);
        brief.SetChecked(u".rox:tw/beamer", true);
        bar.Bind(&brief);
        EXPECT_TRUE(menu.IsItemEnabled(1));
    }
    EXPECT_TRUE(menu.IsItemEnabled(1));  // the Released notice changes no item
    EXPECT_TRUE(menu.GetPopupMenu(3)->IsItemChecked(4));
    EXPECT_TRUE(menu.SelectItem(1));     // no entry: nothing runs, nothing breaks
    bar.Bind(&dispatcher_);  // the dead dispatcher is not asked again
    EXPECT_FALSE(menu.IsItemEnabled(1));
    bar.Bind(nullptr);
    dispatcher_.Invalidate(u"*");  // unbound: nobody hears it
    EXPECT_FALSE(menu.IsItemEnabled(1));
}

TEST_F(CommandBindingTest, ARoutedBarRunsAChoiceWhereTheRouteSendsItNow) {
    TwCommandMenuBar bar(Id(304));
    gui::Menu& menu = bar.GetMenu();
    FakeDispatcher now;
    now.Set(u".rox:tw/beamer", true);
    // The route answers this command but as disabled. Item 1 can still be chosen, since the record
    // leaves it enabled, but its command must not run.
    now.Set(u".rox:tw/back", false);
    bar.SetRoute(&now);
    // Never bound: the record's states stand; the route serves a choice
    // its dispatcher enables now.
    ASSERT_TRUE(menu.SelectItem(1));
    ASSERT_TRUE(menu.SelectItem(4));
    EXPECT_EQ(now.executed, std::vector<std::string>{".rox:tw/beamer"});
    // Bound elsewhere: still where the route sends it at the time it runs,
    // and nowhere when the route does not serve it.
    bar.Bind(&dispatcher_);
    // Both dispatchers serve this command; the route wins over the one the bar is bound to.
    ASSERT_TRUE(menu.SelectItem(4));
    // Only the bound dispatcher serves this command, so with a route set it runs nowhere: the
    // route's count stays at 1 + 1 = 2.
    ASSERT_TRUE(menu.SelectItem(6));
    EXPECT_EQ(now.executed.size(), 2u);
    EXPECT_TRUE(dispatcher_.executed.empty());
    // Without a route the choice goes to the bound dispatcher again.
    bar.SetRoute(nullptr);
    ASSERT_TRUE(menu.SelectItem(6));
    EXPECT_EQ(dispatcher_.executed, std::vector<std::string>{".rox:tw/close"});
}

TEST_F(CommandBindingTest, CommandThatDestroysTheBarsOwner) {
    auto bar = std::make_unique<TwCommandMenuBar>(Id(304));
    bar->Bind(&dispatcher_);
    // Destroys the bar, and with it the menu, while that menu is still carrying out the choice.
    dispatcher_.onExecute = [&](const binding::UString&) { bar.reset(); };
    // Belongs to the bar, so this reference must not be used once SelectItem has returned.
    gui::Menu& menu = bar->GetMenu();
    EXPECT_TRUE(menu.SelectItem(6));
    EXPECT_EQ(bar, nullptr);
    EXPECT_EQ(dispatcher_.executed, std::vector<std::string>{".rox:tw/close"});
    // The handler refers to a local variable of this test while the dispatcher is a fixture member
    // that outlives it.
    dispatcher_.onExecute = nullptr;
    dispatcher_.Invalidate(u"*");  // the bar withdrew its registrations
}

TEST_F(CommandBindingTest, ListenerRemovingItselfWhileTold) {
    frame_test::RecordingListener listener;
    TwCommandMenuBar bar(Id(304));
    bar.Bind(&dispatcher_);
    // Set before registering, so the state sent at once already runs the removal inside
    // AddStatusListener.
    listener.onStatus = [&](const TwCommandState&) { dispatcher_.RemoveStatusListener(&listener, u""); };
    dispatcher_.AddStatusListener(&listener, u".rox:tw/beamer");  // removes itself hearing the first state
    listener.onStatus = nullptr;
    EXPECT_EQ(listener.heard.size(), 1u);
    // Gives the bar an entry besides those made by Bind; the empty URL further down must take them
    // all.
    dispatcher_.AddStatusListener(&bar, u".rox:tw/close");
    dispatcher_.AddStatusListener(&listener, u".rox:tw/back");
    // Told first (last registered), it takes itself and the bar's entries out.
    listener.onStatus = [&](const TwCommandState&) {
        dispatcher_.RemoveStatusListener(&listener, u"");
        dispatcher_.RemoveStatusListener(&bar, u"");
    };
    listener.heard.clear();
    dispatcher_.Invalidate(u"*");
    dispatcher_.Invalidate(u"*");
    // The first walk removed the listener, so the second one finds neither it nor the bar and adds
    // nothing.
    EXPECT_EQ(listener.heard.size(), 1u);
}

TEST_F(CommandBindingTest, ContextMenuBindsFreshEachTimeAndTakesSubmenus) {
    HelpServices services;
    FmxFormServices::Install(&services);
    TwCommandMenu context(&dispatcher_, Id(305));
    const auto styles = gui::Menu::FromRecord(Id(306).FindBody(tools::kResourceTypeMenu), false);
    // Attaches to the item whose command is "!styles". The context menu receives only a plain
    // pointer; ownership stays with styles, which must therefore live as long as the menu is
    // shown.
    AttachSubmenu(context.GetMenu(), u"!styles", styles.get());
    EXPECT_EQ(context.GetMenu().GetPopupMenu(1), styles.get());
    EXPECT_EQ(FindMenuItemByCommand(context.GetMenu(), u".rox:tw/stylea"), 7);

    // Empties the log so that the count of two below covers just this test's popups.
    gui::test::TakePopupLog();
    // Changed after the menu was constructed: the check mark is missing in the log because each
    // Execute asks the dispatcher anew.
    dispatcher_.SetChecked(u".rox:tw/beamer", false);
    gui::test::AnswerPopup(2);
    context.Execute(top_, gui::Point{10, 10});
    gui::test::AnswerPopup(7);  // unanswered: disabled, so not chosen
    context.Execute(top_, gui::Point{10, 10});
    EXPECT_EQ(dispatcher_.executed, std::vector<std::string>{".rox:tw/beamer"});
    const auto log = gui::test::TakePopupLog();
    ASSERT_EQ(log.size(), 2u);
    // The submenu's item follows its parent and carries a 1 as its last value, where top-level
    // items have 0. Item 7 is disabled because no dispatcher answers it.
    const std::vector<gui::test::MenuItemRecord> items = {
        {1, "!styles", false, false, 0},
        {7, ".rox:tw/stylea", false, false, 1},
        {2, ".rox:tw/beamer", true, false, 0},
    };
    EXPECT_EQ(log[1].items, items);
    // The prepared answer 7 named a disabled item, so the popup ends with 0, no choice, and
    // nothing more is executed.
    EXPECT_EQ(log[1].chosen, 0);
}

TEST_F(CommandBindingTest, ToolBoxItemsFollowTheirCommands) {
    HelpServices services;
    FmxFormServices::Install(&services);
    TwCommandToolBox tools(top_, Id(400));
    gui::ToolBox& box = tools.GetToolBox();
    // The record's break is not counted as an item.
    ASSERT_EQ(box.GetItemCount(), 3);
    EXPECT_EQ(box.GetItemHelpId(1), 40000u);
    EXPECT_EQ(box.GetItemHelpId(2), 0u);
    tools.Bind(&dispatcher_);
    EXPECT_FALSE(box.IsItemEnabled(1));
    EXPECT_TRUE(box.IsItemChecked(2));
    // Nobody answers this command, and the result is the same as for item 1, which is answered but
    // disabled.
    EXPECT_FALSE(box.IsItemEnabled(3));
    EXPECT_FALSE(box.SelectItem(1));
    // An enabled item runs its command once; the refused choice before it must leave no trace in
    // the list.
    EXPECT_TRUE(box.SelectItem(2));
    EXPECT_EQ(dispatcher_.executed, std::vector<std::string>{".rox:tw/beamer"});
}

}  // namespace
