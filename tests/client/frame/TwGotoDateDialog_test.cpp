/*
 * Runs the go-to-date dialog from scripted control commands and checks what Execute and GetDate
 * give back, then checks that the delete-filter helper starts one macro per call with the same
 * fixed arguments. The dialog cases depend on the suite setup, which turns the GUI test mode on
 * and registers the form controls before a dialog is built, and a script has to be queued before
 * Execute. The macro test needs no fixture: it puts a capturing lambda into the shared hook
 * registry and takes it out again before it looks at what was captured.
 */
#include "client/frame/TwGotoDateDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/forms/TwControlFactory.h"
#include "client/frame/RunDeleteFilterMacro.h"
#include "client/session/TwHookRegistry.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/test_hooks.h"

namespace {

using binding::UString;

class TwGotoDateDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
        RegisterFormControlCreators();
    }
    // Drops log entries left by an earlier test, which the count of three dialogs below would
    // otherwise include.
    void SetUp() override { (void)gui::test::TakeDialogLog(); }
};

TEST_F(TwGotoDateDialogTest, ShowsTheDateGivenAndReturnsTheOneEntered) {
    // Dates are packed as year * 10000 + month * 100 + day, so 20280229 is 29 February 2028, a
    // leap day.
    const struct {
        std::vector<std::string> script;
        int16_t ended;
        uint32_t date;
    } cases[] = {
        {{"!Ok"}, 1, 20270312},                             // shown as given
        {{"!GotoDate=20280229", "!Ok"}, 1, 20280229},       // entered
        {{"!GotoDate=20280229", "!Cancel"}, 0, 20270312},  // the caller's stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script.front());
        TwGotoDateDialog dialog(gui::Window(), 20270312);
        ASSERT_TRUE(dialog.IsSound());
        gui::test::ScriptDialog(c.script);
        EXPECT_EQ(dialog.Execute(), c.ended);
        EXPECT_EQ(dialog.GetDate(), c.date);
    }
    EXPECT_EQ(gui::test::TakeDialogLog().size(), 3u);
    EXPECT_EQ(gui::test::GetUnusedScripts(), 0u);
}

TEST(RunDeleteFilterMacro, EachCallStartsItsMacroOnce) {
    struct Load {
        std::string address;
        std::string target;
        int32_t flags;
        std::vector<std::string> args;
    };
    std::vector<Load> loads;
    TwHookRegistry::Get().SetMacroRunner(
        [&](const UString& address, const UString& target, int32_t flags, const std::vector<binding::NamedValue>& args) {
            Load load{binding::Narrow(address), binding::Narrow(target), flags, {}};
            for (const binding::NamedValue& arg : args) {
                UString value;
                EXPECT_TRUE(arg.value.GetString(value));
                load.args.push_back(binding::Narrow(arg.name) + "=" + binding::Narrow(value));
            }
            loads.push_back(load);
        });
    RunDeleteFilterMacro(false);
    RunDeleteFilterMacro(true);
    // The lambda holds loads by reference, so the registry must let go of it before this function
    // returns.
    TwHookRegistry::Get().SetMacroRunner(nullptr);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].address, "macro://#ScheduleFunction.Functions.deleteFilterTasks()");
    EXPECT_EQ(loads[1].address, "macro://#ScheduleFunction.Functions.deleteFilterEvents()");
    for (const Load& load : loads) {
        EXPECT_EQ(load.target, "_blank");
        EXPECT_EQ(load.flags, 0);
        EXPECT_EQ(load.args, std::vector<std::string>{"Referer=private:explorer"});
    }
}

}  // namespace
