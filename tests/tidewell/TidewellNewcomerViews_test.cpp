// What a newcomer meets in the views of tidewell --standalone: the event
// style dialog shows the options the views draw with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/dialogs/RegisterDialogs.h"
#include "client/dialogs/TwEventStyleDialog.h"
#include "client/frame/TwDispatchRequest.h"
#include "client/frame/TwStandaloneWindow.h"
#include "client/options/TwEventStyleOptions.h"
#include "client/session/TwHookRegistry.h"
#include "client/views/combined/TwCombinedView.h"
#include "client/views/month/TwMonthView.h"
#include "platform/gui/test_hooks.h"
#include "tidewell_test_support.h"
#include "week_test_support.h"

namespace {

using binding::UString;

class TidewellNewcomerViewsTest : public tidewell_test::ProgramTest {
protected:
    void TearDown() override {
        RegisterDialogs();
        TwStandaloneWindow::DeleteAll();
        ProgramTest::TearDown();
    }
    // A command sent as the window's menus and tool box send it.
    static void Run(TwStandaloneWindow& window, const char16_t* url) {
        const TwDispatchRequest request{UString(url)};
        TwCommandDispatcher* dispatcher = window.GetWindowProvider().QueryDispatch(request);
        ASSERT_NE(dispatcher, nullptr) << binding::Narrow(request.URL);
        dispatcher->Execute(request.URL);
    }
};

// The week shows a second time zone and the month Saturday above Sunday, both
// chosen in the views: the style dialog's views page says so, as it shows
// the options the views draw with.
TEST_F(TidewellNewcomerViewsTest, TheStyleDialogShowsTheViewsOwnOptions) {
    TwStandaloneWindow& window = *OpenStandalone();
    TwDayView* week = nullptr;
    ASSERT_TRUE(tidewell_test::Settle([&] { return (week = tidewell_test::WeekOf(window)) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(Run(window, u".rox:tw/week"));
    ASSERT_TRUE(tidewell_test::Settle([&] { return (week = tidewell_test::WeekOf(window)) != nullptr; }));
    gui::test::ScriptDialog({"AddTimeZone_Check=1", "!Ok"});
    week->Execute(UString(u".rox:tw/TwV_timezone"));
    ASSERT_NE(week->Grid().secondZoneShown, 0);
    ASSERT_NO_FATAL_FAILURE(Run(window, u".rox:tw/month"));
    ASSERT_NO_FATAL_FAILURE(Run(window, u".rox:tw/TwV_compress_weekend_vertically"));

    static TwEventViewOptions shown;
    static bool ran = false;
    ran = false;
    TwHookRegistry::Get().SetStyleDialog([](const gui::Window& parent, const UString&, TwRunningOptionsState* state,
                                            const LocalDataViewRef& dataView, const UString& calendarUid) {
        TwEventStyleDialog dialog(parent, state, dataView, calendarUid);
        gui::test::ScriptDialog({"!Cancel"});
        const int result = dialog.Execute();
        if (const TwEventStyleOptions* options = dialog.GetCurrentOptions()) {
            shown = options->EventViewOptions;
            ran = true;
        }
        return result;
    });
    ASSERT_NO_FATAL_FAILURE(Run(window, u".rox:tw/editviews:event"));
    ASSERT_TRUE(ran);
    EXPECT_EQ(shown.NumberOfTimeZones, 2);
    EXPECT_EQ(shown.CompressWeekendVertically, 1);
    EXPECT_EQ(shown.CompressWeekendHorizontally, 0);
}

// The month shows Saturday above Sunday; "Side by side" chosen in the style
// dialog and OK clicked: the month draws them side by side, and the dialog
// opens on that choice again.
TEST_F(TidewellNewcomerViewsTest, TheWeekendChosenInTheStyleDialogReachesTheOpenMonth) {
    TwStandaloneWindow& window = *OpenStandalone();
    ASSERT_TRUE(tidewell_test::Settle([&] { return tidewell_test::WeekOf(window) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(Run(window, u".rox:tw/month"));
    ASSERT_NO_FATAL_FAILURE(Run(window, u".rox:tw/TwV_compress_weekend_vertically"));
    TwCombinedView* combined = tidewell_test::CombinedOf(window);
    ASSERT_NE(combined, nullptr);
    auto* month = dynamic_cast<TwMonthView*>(combined->GetEventComponent().GetMonthView());
    ASSERT_NE(month, nullptr);
    ASSERT_EQ(month->sheet.compressVertically, 1);
    (void)gui::test::TakeDialogLog();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        gui::test::ScriptDialog({round == 0 ? "!Compress_Horizontal=1" : "!Compress_Vertical=1", "!Mouse=Ok"});
        ASSERT_NO_FATAL_FAILURE(Run(window, u".rox:tw/editviews:event"));
        const std::vector<gui::test::DialogRecord> log = gui::test::TakeDialogLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].outcome, "ended 1");
        EXPECT_EQ(month->sheet.compressHorizontally, round == 0 ? 1 : 0);
        EXPECT_EQ(month->sheet.compressVertically, round == 0 ? 0 : 1);

        static TwEventViewOptions shown;
        TwHookRegistry::Get().SetStyleDialog([](const gui::Window& parent, const UString&, TwRunningOptionsState* state,
                                                const LocalDataViewRef& dataView, const UString& calendarUid) {
            TwEventStyleDialog dialog(parent, state, dataView, calendarUid);
            gui::test::ScriptDialog({"!Cancel"});
            const int result = dialog.Execute();
            if (const TwEventStyleOptions* options = dialog.GetCurrentOptions()) shown = options->EventViewOptions;
            return result;
        });
        ASSERT_NO_FATAL_FAILURE(Run(window, u".rox:tw/editviews:event"));
        RegisterDialogs();
        (void)gui::test::TakeDialogLog();
        EXPECT_EQ(shown.CompressWeekendHorizontally, round == 0 ? 1 : 0);
        EXPECT_EQ(shown.CompressWeekendVertically, round == 0 ? 0 : 1);
    }
}

}  // namespace
