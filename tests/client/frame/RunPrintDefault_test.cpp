/*
 * Checks printing without a dialog, where the window's current mode picks the template. Each test
 * gives a fake source a mode and its shown days, then calls RunPrintDefault. The results are read
 * from three places: the recorded file names, the message box log and the filled print context.
 */
#include "client/frame/RunPrintDefault.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/frame/EnsurePrintTemplates.h"
#include "client/frame/TwPrintSource.h"
#include "client/frame/TwPrintTemplateInfo.h"
#include "client/options/TwPrintContextDescriptor.h"
#include "client/session/TwHookRegistry.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/printer.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/frame/fake_print_source.h"
#include "tests/support/test_support.h"

namespace {

using binding::UString;
using tools::Date;

using FakeSource = print_test::FakePrintSource;

// Puts a full set of templates into a temporary share folder and records what is sent to print.
// The path table and the template printer are shared by the whole process, so TearDown has to put
// them back.
class RunPrintDefaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        CreateResourceManager();
        ASSERT_TRUE(share_.IsValid());
        gui::PathSettingsTable::Get().SetPath(gui::kPathShare, share_.Text());
        std::filesystem::create_directories(share_ / "wizard");
        // The standard names, so no creation runs; tw04 prints the list mode.
        for (const std::string_view name : kStandardPrintTemplates) {
            TwPrintTemplateInfo info;
            info.title = binding::Wide(name);
            // The second entry holds the mode names, each closed by a comma. Only tw04.vor carries
            // the list mode, so a lookup that picked another file would show in the recorded name.
            info.info = {UString(u"event"), UString(name == "tw04.vor" ? u"eventbrowser," : u"day,"),
                         UString(u"list")};
            share_.Write("wizard/" + std::string(name), info.Write());
        }
        // The address is cut down to its file name, so the expected values do not depend on the
        // temporary folder; an address that is no file URL is recorded as "?". The lambda holds
        // this fixture, which is why TearDown removes it.
        TwHookRegistry::Get().SetTemplatePrinter(
            [this](const UString& url, const UString&, int32_t, const std::vector<binding::NamedValue>&) {
                const auto path = TwPrintTemplateInfo::PathOfFileUrl(url);
                printed.push_back(path ? std::filesystem::path(*path).filename().string() : "?");
            });
        (void)gui::test::TakeMessageBoxLog();
    }
    void TearDown() override {
        // Done here and not in the test, so it also happens when an ASSERT ends the test early.
        gui::test::SetPrintersUnusable(false);
        TwHookRegistry::Get().SetTemplatePrinter(nullptr);
        gui::PathSettingsTable::Get().Reset();
    }

    test_support::TempFolder share_;
    std::vector<std::string> printed;
};

TEST_F(RunPrintDefaultTest, TheListModeLooksUpEventBrowserAndTheContextTakesTheWeeks) {
    FakeSource source;
    source.mode = UString(u"eventbrowser");
    // Wednesday 10 to Friday 12 March 2027.
    source.shown = {Date(20270310), Date(20270311), Date(20270312)};
    TwPrintContextDescriptor context;
    RunPrintDefault(source, context);
    EXPECT_EQ(printed, std::vector<std::string>{"tw04.vor"});
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    EXPECT_EQ(context.Configuration.Name, UString(u"Mine"));
    EXPECT_EQ(context.EventViewState.CurrentDay, Date(20270310));
    ASSERT_EQ(context.EventViewState.ShownDays.Count(), 3u);
    ASSERT_EQ(context.EventViewState.CurrentWeek.Count(), 7u);
    // The week is filled up around the current day, whatever days are shown: Wednesday 10 March
    // gives Monday 8 to Sunday 14 March, seven dates for three shown days. The list hands out
    // untyped pointers, hence the cast.
    EXPECT_EQ(*static_cast<const Date*>(context.EventViewState.CurrentWeek[0]), Date(20270308));
    EXPECT_EQ(*static_cast<const Date*>(context.EventViewState.CurrentWeek[6]), Date(20270314));
    // A mode without a template prints nothing.
    source.mode = UString(u"multiweek");
    RunPrintDefault(source, context);
    EXPECT_EQ(printed.size(), 1u);
}

TEST_F(RunPrintDefaultTest, NoUsablePrinterGivesOnlyItsBox) {
    FakeSource source;
    source.mode = UString(u"day");
    source.shown = {Date(20270310)};
    gui::test::SetPrintersUnusable(true);
    TwPrintContextDescriptor context;
    RunPrintDefault(source, context);
    EXPECT_TRUE(printed.empty());
    // The printer is checked before the context is filled: the source's one day has not arrived in
    // it.
    EXPECT_EQ(context.EventViewState.ShownDays.Count(), 0u);
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, 740);
}

}  // namespace
