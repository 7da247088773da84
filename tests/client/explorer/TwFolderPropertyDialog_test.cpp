// The event and task folder dialogs: the name rule, which panes a folder
// shows, the style and filter choosers, and new folders made by the
// configuration through the hook.
#include "client/explorer/TwFolderPropertyDialog.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/explorer/RegisterExplorer.h"
#include "client/explorer/TwEventFolderDialog.h"
#include "client/explorer/TwTaskFolderDialog.h"
#include "client/options/TwComboViewOptions.h"
#include "core/values/TwResId.h"
#include "explorer_test_support.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/dialogs/option_sets_fixture.h"

namespace {

using binding::Narrow;
using binding::UString;

std::string Text(uint16_t id) {
    return Narrow(TwResId(id).LoadUString());
}

class TwFolderPropertyDialogTest : public dialogs_test::OptionSetDialogsFixture {};

TEST_F(TwFolderPropertyDialogTest, ANameOfAnotherFolderIsRefused) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        size_t messages;
        const char* stored;
    };
    const Case cases[] = {
        {"another folder's name", {"!Name=Tasks", "!Ok", "!Cancel"}, 1, "Events"},
        {"an empty name", {"!Name=", "!Ok", "!Cancel"}, 1, "Events"},
        {"its own name", {"!Name=Events", "!Ok"}, 0, "Events"},
        {"a new name", {"!Name=Meetings", "!Ok"}, 0, "Meetings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events->Name = u"Events";
        binding::Reference<explorer_test::PlainNode> node(new explorer_test::PlainNode("Events"));
        TwEventFolderDialog dialog(gui::Window(), *events, Options(), explorer_test::AsNode(node.get()));
        gui::test::ScriptDialog(c.steps);
        EXPECT_EQ(dialog.Execute(), c.messages == 0 ? 1 : 0);
        const auto boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), c.messages);
        if (c.messages != 0) {
            EXPECT_EQ(boxes[0].text, Text(TwFolderPropertyDialog::kNameNotValidText));
        }
        EXPECT_EQ(Narrow(events->Name), c.stored);
    }
}

TEST_F(TwFolderPropertyDialogTest, AnEventFolderStoresThePanesItShows) {
    struct Case {
        const char* tasks;
        const char* calendar;
        uint16_t visibility;
    };
    const Case cases[] = {{"0", "0", 2}, {"0", "1", 6}, {"1", "0", 3}, {"1", "1", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tasks) + c.calendar);
        events->RunningOptions.CombinedViewOptions.Visibility = 0xFFFF;
        binding::Reference<explorer_test::PlainNode> node(new explorer_test::PlainNode("Events"));
        TwEventFolderDialog dialog(gui::Window(), *events, Options(), explorer_test::AsNode(node.get()));
        gui::test::ScriptDialog({std::string("!Check_Tasks=") + c.tasks, std::string("!Check_Calendar=") + c.calendar,
                                 "!Ok"});
        EXPECT_EQ(dialog.Execute(), 1);
        EXPECT_EQ(events->RunningOptions.CombinedViewOptions.Visibility, c.visibility);
        // The task choosers follow the box.
        const bool tasksShown = std::string(c.tasks) == "1";
        EXPECT_EQ(dialog.GetChooser(2).GetNameList().IsEnabled(), tasksShown);
        EXPECT_EQ(dialog.GetChooser(3).GetNameList().IsEnabled(), tasksShown);
        EXPECT_TRUE(dialog.GetChooser(0).GetNameList().IsEnabled());
    }
}

TEST_F(TwFolderPropertyDialogTest, TheBoxesShowTheFoldersPanes) {
    events->RunningOptions.CombinedViewOptions.Visibility = TwComboViewPane::kEvents | TwComboViewPane::kCalendar;
    binding::Reference<explorer_test::PlainNode> node(new explorer_test::PlainNode("Events"));
    TwEventFolderDialog dialog(gui::Window(), *events, Options(), explorer_test::AsNode(node.get()));
    gui::test::ScriptDialog({"!Cancel"});
    EXPECT_EQ(dialog.Execute(), 0);
    EXPECT_FALSE(dialog.GetChooser(3).GetNameList().IsEnabled());
    EXPECT_TRUE(dialog.GetChooser(1).GetNameList().IsEnabled());
    // Cancel stores nothing.
    EXPECT_EQ(events->RunningOptions.CombinedViewOptions.Visibility, TwComboViewPane::kEvents | TwComboViewPane::kCalendar);
}

TEST_F(TwFolderPropertyDialogTest, ATaskFolderShowsTheTaskListAlone) {
    tasks->RunningOptions.CombinedViewOptions.Visibility = 0xFFFF;
    binding::Reference<explorer_test::PlainNode> node(new explorer_test::PlainNode("Tasks"));
    TwTaskFolderDialog dialog(gui::Window(), *tasks, Options(), explorer_test::AsNode(node.get()));
    gui::test::ScriptDialog({"!Ok"});
    EXPECT_EQ(dialog.Execute(), 1);
    EXPECT_EQ(tasks->RunningOptions.CombinedViewOptions.Visibility, TwComboViewPane::kTasks);
    EXPECT_FALSE(dialog.IsTitleSet());
}

TEST_F(TwFolderPropertyDialogTest, ANewFolderIsTitledByItsKind) {
    RegisterExplorer();
    struct Case {
        bool event;
        uint16_t title;
    };
    for (const Case c : {Case{true, TwEventFolderDialog::kNewTitleText}, Case{false, TwTaskFolderDialog::kNewTitleText}}) {
        SCOPED_TRACE(c.title);
        const uint16_t before = Options().Environments.Count();
        gui::test::ScriptDialog({"!Name=Fresh", "!Cancel"});
        EXPECT_EQ(c.event ? Options().NewEventEnvironment(true, std::nullopt, std::nullopt)
                          : Options().NewTaskEnvironment(true, std::nullopt, std::nullopt),
                  nullptr);
        EXPECT_EQ(Options().Environments.Count(), before);  // cancelled: gone again
        const auto log = gui::test::TakeDialogLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].title, Text(c.title));
        gui::test::ScriptDialog({"!Name=Fresh " + std::to_string(c.title), "!Ok"});
        TwEnvironmentOptions* made = c.event ? Options().NewEventEnvironment(true, std::nullopt, std::nullopt)
                                             : Options().NewTaskEnvironment(true, std::nullopt, std::nullopt);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(Narrow(made->Name), "Fresh " + std::to_string(c.title));
        (void)gui::test::TakeDialogLog();
    }
    UnregisterExplorer();
}

}  // namespace
