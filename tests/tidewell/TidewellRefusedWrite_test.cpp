// tidewell --standalone --server keeps an event the server refused to store
// (its storage failing as on a full disk) and stores it once when it can:
// ann types an event into her week while every write of the server fails;
// a box tells her, and nobody else sees the event. Once there is room again
// she goes on: types her next event, or renames the refused one, or quits
// at once. Or she clicks elsewhere while the server still cannot store it
// (full, or gone), and the server comes back after a restart: the event
// stays in her week through the second refusal and the reconnection, and
// her next click stores it. Whatever she does, the refused event ends up
// stored once (or the quit tells plainly that it was not), and a fresh
// client sees it. The server's output names each refused commit.
//
// Each case runs in a process of its own (this program, one hidden case):
// the quit ends the GUI for good.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "client/frame/TwApplicationDispatcher.h"
#include "client/frame/TwStandaloneWindow.h"
#include "client/session/LocalDataView.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/service_manager.h"
#include "client/views/day/TwDayView.h"
#include "platform/gui/application.h"
#include "platform/gui/event.h"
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
constexpr char kCaseVariable[] = "TW_REFUSED_WRITE_CASE";
// What twserver says of each commit it could not make.
constexpr char kRefusedLine[] = "refused, not stored";

// What ann does once the server has room again.
enum class Next {
    kNewEvent,     // types her next event into the week
    kRename,       // renames the refused event in the week
    kQuitAtOnce,   // File > Quit straight away
    kQuitFull,     // File > Quit while the storage still fails
    kRefusedAgain, // clicks elsewhere while full; the server restarts
    kAwayAgain,    // clicks elsewhere while the server is gone; it starts
};

struct RefusedCase {
    const char* name;
    Next next;
};

constexpr RefusedCase kCases[] = {
    {"NextEvent", Next::kNewEvent},
    {"RenameRefused", Next::kRename},
    {"QuitAtOnce", Next::kQuitAtOnce},
    {"QuitWhileFull", Next::kQuitFull},
    {"RefusedAgainThenRestart", Next::kRefusedAgain},
    {"ServerAwayThenBack", Next::kAwayAgain},
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

bool Settle(const std::function<bool()>& done, uint32_t limit = test_support::kStateLimitMs) { return tidewell_test::Settle(done, limit); }

class TidewellRefusedWriteWalk : public tidewell_test::WalkTest {
protected:
    TidewellRefusedWriteWalk() : WalkTest("tw-refused", tools::DateTime(kDay, tools::Time(9, 53))) {}

    std::vector<std::string> ServerTitles() {
        return tidewell_test::ServerTitles(server_->Url(), "ann", annUid_);
    }

    void Walk(TwStandaloneWindow& window, const RefusedCase& c);
    // A click elsewhere is refused too (the storage still failing, or the
    // server gone), and the server comes back on its port: the week keeps
    // the refused event through both.
    void RefuseAgainAndReturn(TwStandaloneWindow& window, TwDayView& week, test_support::FileSizeLimit& full,
                              Next next);
    // Another client of ann's renames her event "Stored" to "Stored again".
    void RenameStoredFromOutside();
    void StopServer() {
        ASSERT_TRUE(server_->Signal(SIGINT));
        server_->ReadAll();
        (void)server_->Wait();
    }

    std::unique_ptr<test_support::ServerProcess> server_;
    UString annUid_;
};

void TidewellRefusedWriteWalk::Walk(TwStandaloneWindow& window, const RefusedCase& c) {
    ASSERT_NE(window.GetLocalDataView().object, nullptr);
    annUid_ = window.GetLocalDataView().object->ResolveCalendarUid(UString());
    TwDayView* week = tidewell_test::WeekOf(window);
    ASSERT_NE(week, nullptr);
    ASSERT_TRUE(week->Grid().IsDateShown(kDay));
    ASSERT_TRUE(Settle([week] { return week->IsDataLoaded(); }));
    ASSERT_NO_FATAL_FAILURE(tidewell_test::TypeIntoWeek(*week, kDay, tools::Time(9, 0), "Stored"));
    ASSERT_TRUE(Settle([&] { return ServerTitles() == std::vector<std::string>{"Stored"}; }));
    (void)gui::test::TakeMessageBoxLog();

    // The server's storage fails: the event typed now is refused.
    test_support::FileSizeLimit full(server_->Pid(), 1);
    {
        ASSERT_TRUE(full.IsSet());
        ASSERT_NO_FATAL_FAILURE(tidewell_test::TypeIntoWeek(*week, kDay, tools::Time(10, 0), "Refused"));
        std::vector<gui::test::MessageBoxRecord> boxes;
        EXPECT_TRUE(Settle([&] {
            for (gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) boxes.push_back(std::move(box));
            return !boxes.empty();
        }));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].resId, TwDayView::kStoreFailedText);
        EXPECT_NE(boxes[0].text.find("could not be stored"), std::string::npos) << boxes[0].text;
        tidewell_test::RunOn(300);
        EXPECT_EQ(ServerTitles(), std::vector<std::string>{"Stored"}) << "nobody sees the refused event";
        EXPECT_TRUE(server_->ReadUntil(kRefusedLine, std::chrono::seconds(20))) << server_->Output();
        EXPECT_EQ(server_->Output().find("Refused"), std::string::npos) << "no event contents in the log";
    }
    (void)gui::test::TakeMessageBoxLog();
    if (c.next == Next::kQuitFull) {
        // The quit cannot store it: a box says so plainly before the end,
        // and No quits without it.
        gui::test::AnswerMessageBox(gui::kAnswerNo);
        TwApplicationDispatcher::Get().Execute(UString(TwApplicationDispatcher::kQuit));
        EXPECT_FALSE(gui::Application::HasQuit());
        tidewell_test::RunOn(500);
        const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("could not be stored"), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find("No quits without them"), std::string::npos) << boxes[0].text;
        EXPECT_TRUE(gui::Application::HasQuit());
        EXPECT_EQ(ServerTitles(), std::vector<std::string>{"Stored"});
        return;
    }
    if (c.next == Next::kRefusedAgain || c.next == Next::kAwayAgain) {
        ASSERT_NO_FATAL_FAILURE(RefuseAgainAndReturn(window, *week, full, c.next));
    }
    full.Lift();

    std::vector<std::string> expected{"Refused", "Stored"};
    if (c.next == Next::kRefusedAgain || c.next == Next::kAwayAgain) expected = {"Refused", "Stored again"};
    switch (c.next) {
        case Next::kNewEvent:
            ASSERT_NO_FATAL_FAILURE(tidewell_test::TypeIntoWeek(*week, kDay, tools::Time(12, 0), "Lunch"));
            expected = {"Lunch", "Refused", "Stored"};
            break;
        case Next::kRename: {
            // A click on the refused event, a pause, and its title is edited.
            const gui::Point at = tidewell_test::CellPoint(*week, kDay, tools::Time(10, 0));
            const gui::Window weekWindow = week->GetWindow();
            // The view rebuilt between the click and its pause (the
            // server's answers still coming in on a slow machine) drops
            // the pending edit with the piece clicked: click again, as a
            // person would.
            bool editing = false;
            for (int attempt = 0; attempt < 3 && !editing; ++attempt) {
                gui::test::MoveFocus(weekWindow);
                tidewell_test::Click(weekWindow, at);
                editing = Settle([week] { return week->IsEditingTitle(); });
            }
            ASSERT_TRUE(editing);
            gui::test::SendKey(week->TitleEditor().GetWindow(), gui::kKeyEnd);
            tidewell_test::Type(week->TitleEditor().GetWindow(), " again");
            gui::test::SendKey(week->TitleEditor().GetWindow(), gui::kKeyReturn);
            expected = {"Refused again", "Stored"};
            break;
        }
        case Next::kRefusedAgain:
        case Next::kAwayAgain:
            // Her next change: a click elsewhere in the week.
            tidewell_test::Click(week->GetWindow(), tidewell_test::CellPoint(*week, kDay, tools::Time(15, 0)));
            break;
        case Next::kQuitAtOnce:
        case Next::kQuitFull: break;
    }
    std::vector<std::string> titles;
    if (c.next != Next::kQuitAtOnce) {
        EXPECT_TRUE(Settle([&] {
            titles = ServerTitles();
            return titles == expected;
        })) << testing::PrintToString(titles);
    }
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    TwApplicationDispatcher::Get().Execute(UString(TwApplicationDispatcher::kQuit));
}

void TidewellRefusedWriteWalk::RenameStoredFromOutside() {
    constexpr char16_t kEvents[] = u"Client.Rights.Events";
    binding::Reference<binding::XConnection> link = binding::QueryConnection(
        binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
    ASSERT_TRUE(link && link->connect(binding::Wide(server_->Url()), u"", u""));
    binding::Reference<XRemoteScheduleDataView> view;
    QueryXRemoteScheduleDataView(view, link->getInstanceProvider()->getInstance(u"kelvarn.schedule.DataView").get());
    ASSERT_TRUE(view);
    view->login(u"ann", u"ann-secret");
    TwPropertyNameList names;
    names.Append()->PropertyName = UString(u"Title");
    TwPropertySetUpdateList found;
    view->query(found, UString(kEvents), annUid_, TwPropertySetQuery(), names);
    ASSERT_EQ(found.Count(), 1);
    TwPropertySetUpdateList change;
    TwPropertySetUpdate* update = change.Append();
    update->Type = 3;
    update->Uid = found.At(0)->Uid;
    TwValueHolder value;
    InsertUString(value, UString(u"Stored again"));
    AppendPropertyValue(update->Values, UString(u"Title"), value);
    view->updateContainer(UString(kEvents), annUid_, change);
}

void TidewellRefusedWriteWalk::RefuseAgainAndReturn(TwStandaloneWindow& window, TwDayView& week,
                                                     test_support::FileSizeLimit& full, Next next) {
    if (next == Next::kAwayAgain) {
        full.Lift();
        ASSERT_NO_FATAL_FAILURE(StopServer());
        ASSERT_TRUE(Settle([&] { return tidewell_test::SaysServerLost(window.GetStatusText()); }))
            << window.GetStatusText();
    }
    // A click into another empty hour stores the event, and is refused.
    tidewell_test::Click(week.GetWindow(), tidewell_test::CellPoint(week, kDay, tools::Time(14, 0)));
    std::vector<gui::test::MessageBoxRecord> boxes;
    EXPECT_TRUE(Settle([&] {
        for (gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) boxes.push_back(std::move(box));
        return !boxes.empty();
    }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwDayView::kStoreFailedText);
    // The record the server held until its commit failed goes again; the
    // typed event stays.
    EXPECT_TRUE(Settle([&] { return tidewell_test::WeekTitles(week) == std::vector<std::string>{"Refused", "Stored"}; }))
        << testing::PrintToString(tidewell_test::WeekTitles(week));
    if (next == Next::kRefusedAgain) {
        full.Lift();
        ASSERT_NO_FATAL_FAILURE(StopServer());
        ASSERT_TRUE(Settle([&] { return tidewell_test::SaysServerLost(window.GetStatusText()); }))
            << window.GetStatusText();
    }
    const std::string port = server_->Port();
    server_ = std::make_unique<test_support::ServerProcess>(config(), data(), port);
    ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    // A change made elsewhere once the server is back: when the week shows
    // it, the week has been filled again from the server.
    ASSERT_NO_FATAL_FAILURE(RenameStoredFromOutside());
    ASSERT_TRUE(Settle([&] {
        return tidewell_test::SaysServerBack(window.GetStatusText()) &&
               tidewell_test::WeekShows(week, UString(u"Stored again"));
    })) << window.GetStatusText() << " " << testing::PrintToString(tidewell_test::WeekTitles(week));
    // The refused event is still there, and nothing was said in between.
    EXPECT_TRUE(tidewell_test::WeekShows(week, UString(u"Refused")))
        << testing::PrintToString(tidewell_test::WeekTitles(week));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

// Run only as the child of the case below, named by the variable.
TEST_F(TidewellRefusedWriteWalk, DISABLED_Walk) {
    const char* name = std::getenv(kCaseVariable);
    const RefusedCase* c = tidewell_test::FindCase(kCases, name);
    ASSERT_NE(c, nullptr) << "no case named in " << kCaseVariable;
    ASSERT_NO_FATAL_FAILURE(test_support::MakeServerWithUsers(config(), data(), {"ann"}));
    {
        // A write past the file size limit fails with EFBIG instead of
        // ending the server.
        const auto before = std::signal(SIGXFSZ, SIG_IGN);
        server_ = std::make_unique<test_support::ServerProcess>(config(), data());
        std::signal(SIGXFSZ, before);
    }
    ASSERT_TRUE(server_->Ready()) << server_->ReadAll();

    bool walked = false;
    EXPECT_EQ(tidewell_test::RunStandalone(
                  server_->Url(), "ann",
                  [this, c](TwStandaloneWindow& window) {
                      (void)gui::test::TakeDialogLog();
                      Walk(window, *c);
                  },
                  walked),
              tools::kExitSuccess);
    EXPECT_TRUE(walked);
    // A fresh client, after the quit: each event once.
    std::vector<std::string> titles = ServerTitles();
    EXPECT_EQ(titles, (c->next == Next::kNewEvent  ? std::vector<std::string>{"Lunch", "Refused", "Stored"}
                       : c->next == Next::kRename   ? std::vector<std::string>{"Refused again", "Stored"}
                       : c->next == Next::kQuitFull ? std::vector<std::string>{"Stored"}
                       : c->next == Next::kRefusedAgain || c->next == Next::kAwayAgain
                           ? std::vector<std::string>{"Refused", "Stored again"}
                                                    : std::vector<std::string>{"Refused", "Stored"}))
        << testing::PrintToString(titles);
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
}

class TidewellRefusedWriteTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(TidewellRefusedWriteTest, TheRefusedEventIsStoredOnce) {
    tidewell_test::RunWalkInChild("TidewellRefusedWriteWalk.DISABLED_Walk", kCaseVariable, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Next, TidewellRefusedWriteTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

}  // namespace
