// The schedule window of tidewell --standalone across starts: its title
// says whose calendar it shows, and the next start finds it where it was,
// as large as it was, on the view it showed.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "client/frame/TwDispatchRequest.h"
#include "client/frame/TwStandaloneWindow.h"
#include "client/library/InitClientLibrary.h"
#include "client/session/TwClientFolders.h"
#include "client/session/TwClientSession.h"
#include "client/views/common/TwEventViewComponent.h"
#include "tidewell_test_support.h"
#include "week_test_support.h"

namespace {

using binding::UString;

class TidewellWindowPlacementTest : public tidewell_test::ProgramTest {
protected:
    // The window of a new start on the same configuration folder.
    TwStandaloneWindow& Restart() {
        // Windows go first, while the client library and session they use still exist; the session
        // goes last, so the next window has to take its placement from the configuration folder,
        // not from memory. References and view pointers from the earlier window are dead after
        // this.
        TwStandaloneWindow::DeleteAll();
        ExitClientLibrary();
        TwClientSession::Release();
        return *OpenStandalone();
    }
};

TEST_F(TidewellWindowPlacementTest, TheTitleNamesTheLocalCalendar) {
    TwStandaloneWindow& window = *OpenStandalone();
    EXPECT_EQ(window.GetWindow().GetText(), "Local calendar - Tidewell");
    TwStandaloneWindow::DeleteAll();
}

TEST_F(TidewellWindowPlacementTest, TheNextStartKeepsThePlaceTheSizeAndTheView) {
    TwStandaloneWindow& first = *OpenStandalone();
    gui::Window(first.GetWindow()).SetPosSize(40, 30, 1000, 700);
    // Read back instead of assuming 1000 x 700, because SetPosSize and GetOutputSize need not
    // measure the same area.
    const gui::Size inner = first.GetWindow().GetOutputSize();
    TwCombinedView* combined = nullptr;
    // The combined view may arrive only after the window opens; the condition also stores the
    // pointer used below.
    ASSERT_TRUE(tidewell_test::Settle([&] { return (combined = tidewell_test::CombinedOf(first)) != nullptr; }));
    TwEventViewComponent& events = combined->GetEventComponent();
    const TwDispatchRequest week{UString(u".rox:tw/week")};
    TwCommandDispatcher* dispatcher = first.GetWindowProvider().QueryDispatch(week);
    ASSERT_NE(dispatcher, nullptr);
    dispatcher->Execute(week.URL);
    // Checked before the restart, so a switch that never happened is not mistaken for a view that
    // was not restored.
    ASSERT_EQ(events.GetViewMode(), TwEventViewComponent::kWeek);

    TwStandaloneWindow& second = Restart();
    EXPECT_EQ(second.GetWindow().GetPos(), (gui::Point{40, 30}));
    EXPECT_EQ(second.GetWindow().GetOutputSize(), inner);
    // Looks the view up anew, since combined still points into the first window.
    ASSERT_TRUE(tidewell_test::Settle([&] { return (combined = tidewell_test::CombinedOf(second)) != nullptr; }));
    EXPECT_EQ(combined->GetEventComponent().GetViewMode(), TwEventViewComponent::kWeek);
    TwStandaloneWindow::DeleteAll();
}

TEST_F(TidewellWindowPlacementTest, AKeptSizeThatMakesNoSenseLeavesTheDefault) {
    // In turn: a tiny size, a missing fourth number, a position that is not numeric beside a
    // plausible size, and an enormous width.
    for (const char* kept : {"10 10 50 40", "10 10 900", "x y 900 700", "10 10 900000 700"}) {
        SCOPED_TRACE(kept);
        (void)folder.Write("tidewell.ini", std::string("[Window]\r\nStandalone=") + kept + "\r\n");
        TwStandaloneWindow& window = *OpenStandalone();
        EXPECT_EQ(window.GetWindow().GetOutputSize().width, TwStandaloneWindow::kWidth);
        // The same teardown as Restart, so the next value meets a fresh start.
        TwStandaloneWindow::DeleteAll();
        ExitClientLibrary();
        TwClientSession::Release();
    }
}

}  // namespace
