// tidewell --standalone --server started before its twserver: it says once
// that the server cannot be reached, opens its window with the status line
// saying it waits for the server, and when the server is up it logs in by
// itself (the login box asks, as at any start) and the window shows ann's
// week, where what she types is stored, and her reminders run. While it
// waits, no event can be typed in, and a box says so. Then File > Quit
// ends the program.
//
// The case runs in a process of its own (this program, a hidden case): the
// quit ends the GUI for good.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/frame/TwApplicationDispatcher.h"
#include "client/frame/TwServerStatusLine.h"
#include "client/frame/TwStandaloneWindow.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwServerConnection.h"
#include "client/session/TwServerStateListener.h"
#include "client/views/day/TwDayView.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/tools/date_time.h"
#include "tests/support/server_with_users.h"
#include "tests/support/twserver_process.h"
#include "tidewell/TidewellProgram.h"
#include "tidewell_test_support.h"
#include "week_test_support.h"


namespace {

using binding::UString;

constexpr tools::Date kDay{20260304};  // a Wednesday

bool Settle(const std::function<bool()>& done, uint32_t limit = test_support::kStateLimitMs) { return tidewell_test::Settle(done, limit); }

class TidewellServerLateWalk : public tidewell_test::WalkTest {
protected:
    TidewellServerLateWalk() : WalkTest("tw-late", tools::DateTime(kDay, tools::Time(9, 53))) {}

    std::string Url() const { return "rox://127.0.0.1:" + port_; }

    void Walk(TwStandaloneWindow& first);

    std::string port_ = test_support::FreePort();
    std::unique_ptr<test_support::ServerProcess> server_;
};

void TidewellServerLateWalk::Walk(TwStandaloneWindow& first) {
    // Told once, and said in the window while it waits.
    std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwServerConnection::kUnreachableText);
    EXPECT_TRUE(gui::test::TakeDialogLog().empty()) << "no login box before there is a server";
    EXPECT_TRUE(Settle([&] { return tidewell_test::SaysServerLost(first.GetStatusText()); }))
        << first.GetStatusText();
    EXPECT_EQ(first.GetLocalDataView().object, nullptr);
    // Nothing typed is taken while there is nothing to store it in, and
    // the user is told so once, with why, where the typing went.
    TwDayView* early = tidewell_test::WeekOf(first);
    ASSERT_NE(early, nullptr);
    const gui::Point at = tidewell_test::CellPoint(*early, kDay, tools::Time(11, 0));
    gui::test::MoveFocus(early->GetWindow());
    tidewell_test::Click(early->GetWindow(), at);
    tidewell_test::Type(early->GetWindow(), "EarlyOne");
    gui::test::SendKey(early->GetWindow(), gui::kKeyReturn);
    EXPECT_FALSE(early->IsEditingTitle());
    EXPECT_EQ(early->Layout().timedEventPieces.Count(), 0);
    tidewell_test::RunOn(1500);
    boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u) << "typing that makes no event is told once";
    EXPECT_EQ(boxes[0].resId, TwDayView::kNoNewEventText);
    EXPECT_NE(boxes[0].text.find("server cannot be reached"), std::string::npos) << boxes[0].text;

    // The server comes: the login box asks (its script answers as ann), the
    // status line saying so meanwhile, and the window shows her week.
    struct LoginWatch final : TwServerStateListener {
        explicit LoginWatch(TwStandaloneWindow& shown) : window(shown) {}
        void ServerStateChanged(bool) override {}
        void LoginAsked(bool open) override {
            if (open) said.push_back(window.GetStatusText());
        }
        TwStandaloneWindow& window;
        std::vector<std::string> said;
    } watch(first);
    const std::shared_ptr<TwServerConnection> connection = TwClientSession::Get().GetDefaultServerConnection();
    connection->AddStateListener(&watch);
    server_ = std::make_unique<test_support::ServerProcess>(config(), data(), port_);
    ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    TwStandaloneWindow* window = nullptr;
    ASSERT_TRUE(Settle(
        [&] {
            const std::vector<TwStandaloneWindow*> open = TwStandaloneWindow::GetOpenWindows();
            window = open.size() == 1 ? open.front() : nullptr;
            return window != nullptr && window->GetLocalDataView().object != nullptr &&
                   tidewell_test::WeekOf(*window) != nullptr;
        },
        120000))
        << "no window with ann's calendar";
    EXPECT_EQ(gui::test::GetUnusedScripts(), 0u) << "the login box was not shown";
    connection->RemoveStateListener(&watch);
    EXPECT_EQ(watch.said, std::vector<std::string>{TwServerStatusLine::kLoginAskedText});
    EXPECT_TRUE(window->GetLocalDataView().object->IsLoggedIn());
    EXPECT_TRUE(tidewell_test::SaysServerBack(window->GetStatusText())) << window->GetStatusText();
    const UString ann = window->GetLocalDataView().object->ResolveCalendarUid(UString());
    EXPECT_FALSE(ann.IsEmpty());
    EXPECT_EQ(window->GetWindow().GetText(), "ann on 127.0.0.1:" + port_ + " - Tidewell");
    // Her reminders start with her calendar, as at a start with the server
    // up: a reminder she sets now rings.
    EXPECT_GT(TwClientSession::Get().GetDefaultServerConnection()->GetReminderCount(), 0u);

    TwDayView* week = tidewell_test::WeekOf(*window);
    ASSERT_TRUE(Settle([week] { return week->IsDataLoaded(); }));
    ASSERT_NO_FATAL_FAILURE(tidewell_test::TypeIntoWeek(*week, kDay, tools::Time(10, 0), "Dentist"));
    std::vector<std::string> titles;
    EXPECT_TRUE(Settle([&] {
        titles = tidewell_test::ServerTitles(Url(), "ann", ann);
        return titles == std::vector<std::string>{"Dentist"};
    })) << titles.size();
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    TwApplicationDispatcher::Get().Execute(UString(TwApplicationDispatcher::kQuit));
}

// Run only as the child of the case below.
TEST_F(TidewellServerLateWalk, DISABLED_Walk) {
    ASSERT_NO_FATAL_FAILURE(test_support::MakeServerWithUsers(config(), data(), {"ann"}));
    bool walked = false;
    EXPECT_EQ(tidewell_test::RunStandalone(Url(), "ann", [this](TwStandaloneWindow& window) { Walk(window); }, walked),
              tools::kExitSuccess);
    EXPECT_TRUE(walked);
    if (server_) {
        EXPECT_EQ(server_->Stop(), 0) << server_->Output();
    }
}

TEST(TidewellServerLateTest, AClientStartedBeforeItsServerLogsInWhenItComes) {
    tidewell_test::RunWalkInChild("TidewellServerLateWalk.DISABLED_Walk");
}

}  // namespace
