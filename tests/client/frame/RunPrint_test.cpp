// The print command over a fake window: the print dialog and the template
// dialog it opens are scripted, and the template printer records what is
// loaded to print.
#include "client/frame/RunPrint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/forms/TwControlFactory.h"
#include "client/frame/EnsurePrintTemplates.h"
#include "client/frame/RunPrinterSetup.h"
#include "client/frame/TwPrintSource.h"
#include "client/frame/TwPrintTemplateInfo.h"
#include "client/options/TwPrintContextDescriptor.h"
#include "client/session/TwHookRegistry.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/message_box.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/printer.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/frame/fake_print_source.h"
#include "tests/support/test_support.h"

namespace {

using binding::UString;
using tools::Date;

using FakeSource = print_test::FakePrintSource;

// The list hands out untyped pointers, so the cast holds only for lists of dates such as
// ShownDays.
std::vector<Date> Dates(const TwValueList& list) {
    std::vector<Date> days;
    for (uint16_t i = 0; i < list.Count(); ++i) days.push_back(*static_cast<const Date*>(list[i]));
    return days;
}

// The same for lists whose values are UString, such as the selected uids. Any other value type
// would be misread.
std::vector<std::string> Texts(const TwValueList& list) {
    std::vector<std::string> texts;
    for (uint16_t i = 0; i < list.Count(); ++i) texts.push_back(binding::Narrow(*static_cast<const UString*>(list[i])));
    return texts;
}

// Gives each test a fresh share folder with a full set of templates, three of them for events, and
// a recorder in place of the template printer. Path table, template printer and gui::Printer are
// shared by the process, so TearDown resets them.
class RunPrintTest : public ::testing::Test {
protected:
    // Runs once for the suite. The dialogs are built from the resource file, so the resource
    // manager and the control creators have to be there before the first test opens one.
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
        RegisterFormControlCreators();
    }
    void SetUp() override {
        ASSERT_TRUE(share_.IsValid());
        gui::PathSettingsTable::Get().SetPath(gui::kPathShare, share_.Text());
        std::filesystem::create_directories(share_ / "wizard");
        // The standard names, so no creation runs; three print events.
        for (const std::string_view name : kStandardPrintTemplates) {
            TwPrintTemplateInfo info;
            info.title = binding::Wide(name);
            // Each file starts out as a task template. Only the three changed below are for
            // events, which keeps the choice in the template dialog small and known.
            info.info = {UString(u"task"), UString(u"tasks,"), UString(u"list")};
            if (name == "tw01.vor") Set(info, u"Day", u"day,", u"list");
            if (name == "tw02.vor") Set(info, u"Event details", u"detail-events,", u"detail");
            if (name == "tw03.vor") Set(info, u"Week", u"week,", u"any");
            share_.Write("wizard/" + std::string(name), info.Write());
        }
        TwHookRegistry::Get().SetTemplatePrinter(
            [this](const UString& url, const UString&, int32_t, const std::vector<binding::NamedValue>&) {
                const auto path = TwPrintTemplateInfo::PathOfFileUrl(url);
                // Only the file name is kept, as the folder differs from run to run. An address
                // that is no file URL shows up as "?" and fails the comparison.
                printed.push_back(path ? std::filesystem::path(*path).filename().string() : "?");
            });
        (void)gui::test::TakeMessageBoxLog();
        (void)gui::test::TakeDialogLog();
    }
    void TearDown() override {
        TwHookRegistry::Get().SetTemplatePrinter(nullptr);
        gui::PathSettingsTable::Get().Reset();
        // The shared printer as it was made.
        gui::Printer& printer = gui::Printer::GetShared();
        (void)printer.SetName("");
        printer.SetPaperFormat(gui::kPaperA4);
        printer.SetOrientation(gui::kOrientationPortrait);
        printer.SetCopyCount(1);
        printer.SetCollate(true);
        (void)gui::test::TakeMessageBoxLog();
        // A script left over means that a dialog the test expected never opened.
        EXPECT_EQ(gui::test::GetUnusedScripts(), 0u);
    }

    // Turns a task template into an event one. The names are the modes it serves, each closed by a
    // comma; the kind tells a list from a detail template.
    static void Set(TwPrintTemplateInfo& info, const char16_t* title, const char16_t* names, const char16_t* kind) {
        info.title = UString(title);
        info.info = {UString(u"event"), UString(names), UString(kind)};
    }

    test_support::TempFolder share_;
    std::vector<std::string> printed;
};

TEST_F(RunPrintTest, TheChosenRangeAndTemplateReachTheContext) {
    // A from-to range includes both ends: 8 to 14 March gives seven days. The other two cases keep
    // the single day the fake window shows, 10 March.
    const struct {
        const char* name;
        std::vector<std::string> templateSteps;  // empty: the options are not opened
        std::string printed;
        std::vector<Date> shownDays;
        uint8_t selectedObjects;
    } cases[] = {
        {"the preselected template", {}, "tw01.vor", {Date(20270310)}, 0},
        {"a from-to range of 7 days",
         {"!PrintTemplates=Week", "!Art_FromTo=1", "!Start_Date=20270308", "!End_Date=20270314", "!Ok"},
         "tw03.vor",
         {Date(20270308), Date(20270309), Date(20270310), Date(20270311), Date(20270312), Date(20270313),
          Date(20270314)},
         0},
        {"the selection", {"!PrintTemplates=Event details", "!Ok"}, "tw02.vor", {Date(20270310)}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        printed.clear();
        TwPrintContextDescriptor context;
        // Starts at 1 so that the cases expecting 0 prove that the run clears it, and does not
        // merely leave it alone.
        context.PrintSelectedObjects = 1;
        if (c.templateSteps.empty()) {
            gui::test::ScriptDialog({"Copies=2", "!Ok"});
        } else {
            // Scripts are used up in the order in which the dialogs open. "!Options" in the print
            // dialog opens the template dialog, which takes the second script; once that closes,
            // the first goes on with its own "!Ok".
            gui::test::ScriptDialog({"Copies=2", "!Options", "!Ok"});
            gui::test::ScriptDialog(c.templateSteps);
        }
        FakeSource source;
        RunPrint(source, context);
        EXPECT_EQ(printed, std::vector<std::string>{c.printed});
        EXPECT_EQ(Dates(context.EventViewState.ShownDays), c.shownDays);
        // The current day follows the chosen range: for the week it is 8 March, its first day, and
        // not the 10th.
        EXPECT_EQ(context.EventViewState.CurrentDay, c.shownDays.front());
        EXPECT_EQ(context.EventViewState.CurrentWeek.Count(), 7u);
        EXPECT_EQ(context.PrintSelectedObjects, c.selectedObjects);
        EXPECT_EQ(context.PrinterOptions.CopyCount, 2);
        // Only the detail template passes on the selection. The uids keep the order e2, e1 without
        // being sorted, and the task view gets its own selection although the template is for
        // events.
        if (c.selectedObjects) {
            EXPECT_EQ(Texts(context.EventViewState.SelectedUids), (std::vector<std::string>{"e2", "e1"}));
            EXPECT_EQ(context.EventViewState.Container, UString(u"Client.Rights.Events"));
            EXPECT_EQ(Texts(context.TaskViewState.SelectedUids), std::vector<std::string>{"t1"});
        } else {
            EXPECT_EQ(context.EventViewState.SelectedUids.Count(), 0u);
        }
        EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    }
}

TEST_F(RunPrintTest, ACancelledDialogOrAnEndBeforeTheStartPrintsNothingNew) {
    {
        TwPrintContextDescriptor context;
        gui::test::ScriptDialog({"!Cancel"});
        FakeSource source;
        RunPrint(source, context);
        EXPECT_TRUE(printed.empty());
        // What was written before the dialog stays.
        EXPECT_EQ(Dates(context.EventViewState.ShownDays), std::vector<Date>{Date(20270310)});
    }
    {
        TwPrintContextDescriptor context;
        gui::test::ScriptDialog({"!Options", "!Ok"});
        // The end lies six days before the start, so "!Ok" brings up box 720 and the range is not
        // taken over. That is why a further script is needed below.
        gui::test::ScriptDialog(
            {"!PrintTemplates=Week", "!Art_FromTo=1", "!Start_Date=20270314", "!End_Date=20270308", "!Ok"});
        gui::test::ScriptDialog({"!Cancel"});  // the template dialog, open again
        FakeSource source;
        RunPrint(source, context);
        const auto boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].resId, 720);
        // The template dialog ran on, was cancelled, and the first choice printed.
        EXPECT_EQ(printed, std::vector<std::string>{"tw01.vor"});
        EXPECT_EQ(Dates(context.EventViewState.ShownDays), std::vector<Date>{Date(20270310)});
    }
}

TEST_F(RunPrintTest, DeletingTheOnlyTemplateLeavesNothingToPrint) {
    std::filesystem::remove(share_ / "wizard" / "tw02.vor");
    std::filesystem::remove(share_ / "wizard" / "tw03.vor");
    // The standard names of the other kind, so no creation runs.
    for (const char* name : {"tw02.vor", "tw03.vor"}) {
        // Without these two files the creation of the standard templates would start. As task
        // templates they satisfy that check and still offer nothing for events, so tw01.vor is the
        // only choice left.
        TwPrintTemplateInfo info;
        info.title = UString(u"Tasks");
        info.info = {UString(u"task"), UString(u"tasks,")};
        share_.Write(std::string("wizard/") + name, info.Write());
    }
    TwPrintContextDescriptor context;
    // The answer has to be queued before RunPrint, which returns only after the dialogs are done.
    // It confirms the box that "!Delete" brings up, number 722.
    gui::test::AnswerMessageBox(gui::kAnswerYes);
    gui::test::ScriptDialog({"!Options", "!Ok"});
    gui::test::ScriptDialog({"!Delete", "!Ok"});
    FakeSource source;
    RunPrint(source, context);
    // Both dialogs end with "!Ok", yet nothing is printed, because no event template remains to be
    // chosen.
    EXPECT_TRUE(printed.empty());
    EXPECT_FALSE(std::filesystem::exists(share_ / "wizard" / "tw01.vor"));
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, 722);
}

TEST_F(RunPrintTest, AnAcceptedPrinterSetupReachesTheContext) {
    FakeSource source;
    TwPrintContextDescriptor context;
    gui::test::ScriptDialog({"Paper=A5", "Landscape=1", "!Cancel"});
    RunPrinterSetup(source, context);
    // The script had already picked A5 when it cancelled. Neither the context nor the shared
    // printer may show it, since the choice counts only after "!Ok".
    EXPECT_EQ(context.PrinterDescriptor.PaperFormat, gui::kPaperA4);
    EXPECT_EQ(gui::Printer::GetShared().GetPaperFormat(), gui::kPaperA4);

    gui::test::ScriptDialog({"Paper=A5", "Landscape=1", "!Ok"});
    RunPrinterSetup(source, context);
    EXPECT_EQ(context.PrinterDescriptor.PaperFormat, gui::kPaperA5);
    EXPECT_EQ(context.PrinterDescriptor.PaperOrientation, gui::kOrientationLandscape);
    // Landscape: the long side across.
    EXPECT_GT(context.PrinterDescriptor.PaperSize.width, context.PrinterDescriptor.PaperSize.height);
}

TEST_F(RunPrintTest, NoUsablePrinterGivesOnlyItsBox) {
    gui::test::SetPrintersUnusable(true);
    TwPrintContextDescriptor context;
    FakeSource source;
    RunPrint(source, context);
    // Switched back before the first ASSERT can leave the test, because TearDown of this fixture
    // does not do it and later tests would find no printer.
    gui::test::SetPrintersUnusable(false);
    EXPECT_TRUE(printed.empty());
    // The printer is checked before the print dialog opens, so no script is needed and the box is
    // all the user sees.
    EXPECT_TRUE(gui::test::TakeDialogLog().empty());
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, 740);
}

}  // namespace
