// tidewell --standalone --server and a task typed into the task list's
// "Click here to add a new task" row: ann clicks the row, types a title and
// presses Return, which ends the cell's edit and leaves the task in the row
// with the focus. Without leaving the row she quits: at once, where the
// quit stores the task; or after the server went, where the quit asks
// first, and kept open the calendar stores the task at the next quit once
// the server is back, or quits without it when she says so. A fresh client
// then sees the task exactly once, or not at all when she let it go.
//
// Each case runs in a process of its own (this program, one hidden case):
// the quit ends the GUI for good.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "client/browsers/TwNewEntryBrowser.h"
#include "client/browsers/TwTaskBrowser.h"
#include "client/frame/TwApplicationDispatcher.h"
#include "client/frame/TwStandaloneWindow.h"
#include "client/session/LocalDataView.h"
#include "client/views/combined/TwCombinedView.h"
#include "core/values/TwValueHolder.h"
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
constexpr char kCaseVariable[] = "TW_NEW_TASK_ROW_CASE";
constexpr char kTitle[] = "Call the plumber";
constexpr const char16_t* kTasks = u"Client.Rights.Tasks";

// What happens between Return and the quit.
enum class Then {
    kQuit,          // File > Quit at once
    kQuitWhileGone, // the server goes; File > Quit, kept open, the server back, File > Quit
    kQuitWithout,   // the server goes; File > Quit, answered: quit without the task
};

struct RowCase {
    const char* name;
    Then then;
};

constexpr RowCase kCases[] = {
    {"Quit", Then::kQuit},
    {"QuitWhileGone", Then::kQuitWhileGone},
    {"QuitWithout", Then::kQuitWithout},
};

void PrintTo(const RowCase& c, std::ostream* out) { *out << c.name; }

bool Settle(const std::function<bool()>& done, uint32_t limit = test_support::kStateLimitMs) { return tidewell_test::Settle(done, limit); }

class TidewellNewTaskRowWalk : public tidewell_test::WalkTest {
protected:
    TidewellNewTaskRowWalk() : WalkTest("tw-taskrow", tools::DateTime(kDay, tools::Time(9, 53))) {}

    void StartServer() {
        server_ = std::make_unique<test_support::ServerProcess>(config(), data(), port_);
        ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    }
    void StopServer() {
        ASSERT_TRUE(server_->Signal(SIGKILL));
        server_->ReadAll();
        (void)server_->Wait();
        server_.reset();
    }
    // ann's task titles as a client of their own reads them, sorted.
    std::vector<std::string> ServerTasks() {
        return tidewell_test::ServerTitles("rox://127.0.0.1:" + port_, "ann", annUid_, kTasks);
    }

    void Walk(TwStandaloneWindow& window, const RowCase& c);
    // A quit that asks first; answer is what ann says.
    void QuitAsked(int16_t answer);

    std::string port_ = test_support::FreePort();
    std::unique_ptr<test_support::ServerProcess> server_;
    UString annUid_;
};

void TidewellNewTaskRowWalk::QuitAsked(int16_t answer) {
    gui::test::AnswerMessageBox(answer);
    TwApplicationDispatcher::Get().Execute(UString(TwApplicationDispatcher::kQuit));
    EXPECT_FALSE(gui::Application::HasQuit());
    std::vector<gui::test::MessageBoxRecord> boxes;
    EXPECT_TRUE(Settle([&] {
        for (gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) boxes.push_back(std::move(box));
        return !boxes.empty();
    }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("could not be stored: the server cannot be reached"), std::string::npos)
        << boxes[0].text;
}

void TidewellNewTaskRowWalk::Walk(TwStandaloneWindow& window, const RowCase& c) {
    ASSERT_NE(window.GetLocalDataView().object, nullptr);
    annUid_ = window.GetLocalDataView().object->ResolveCalendarUid(UString());
    TwCombinedView* combined = tidewell_test::CombinedOf(window);
    ASSERT_NE(combined, nullptr);
    TwTaskBrowser* tasks = combined->GetTaskBrowser();
    ASSERT_NE(tasks, nullptr);
    ASSERT_TRUE(Settle([tasks] { return !tasks->IsLoading(); }));
    TwNewEntryBrowser* row = tasks->GetNewEntryBrowser();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(binding::Narrow(row->GetPlaceholderText()), "Click here to add a new task");

    // A click on the row (the press focuses it first, as the window system
    // does), the title typed, Return.
    const gui::Window data = row->GetBrowseBox().GetDataWindow();
    gui::test::MoveFocus(data);
    tidewell_test::Click(data, {data.GetOutputSize().width / 2, row->GetBrowseBox().GetDataRowHeight() / 2});
    ASSERT_FALSE(row->GetCellEditor().IsEmpty());
    tidewell_test::Type(gui::Window::GetFocused(), kTitle);
    gui::test::SendKey(gui::Window::GetFocused(), gui::kKeyReturn, U'\r');
    // The task shows in the row, the row keeps the focus.
    EXPECT_TRUE(row->GetCellEditor().IsEmpty());
    EXPECT_TRUE(row->HasFocus());
    TwValueHolder title;
    row->GetRowObject()->GetPropertyValueByPath(UString(u"Title"), title);
    UString text;
    EXPECT_TRUE(ExtractUString(title, text));
    EXPECT_EQ(binding::Narrow(text), kTitle);
    tidewell_test::RunOn(300);
    (void)gui::test::TakeMessageBoxLog();

    switch (c.then) {
        case Then::kQuit:
            TwApplicationDispatcher::Get().Execute(UString(TwApplicationDispatcher::kQuit));
            EXPECT_TRUE(gui::Application::HasQuit());
            break;
        case Then::kQuitWhileGone:
        case Then::kQuitWithout:
            ASSERT_NO_FATAL_FAILURE(StopServer());
            EXPECT_TRUE(Settle([&] { return tidewell_test::SaysServerLost(window.GetStatusText()); }))
                << window.GetStatusText();
            tidewell_test::RunOn(300);
            EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
            if (c.then == Then::kQuitWithout) {
                ASSERT_NO_FATAL_FAILURE(QuitAsked(gui::kAnswerNo));
                EXPECT_TRUE(gui::Application::HasQuit());
                break;
            }
            ASSERT_NO_FATAL_FAILURE(QuitAsked(gui::kAnswerYes));
            EXPECT_FALSE(gui::Application::HasQuit());
            // Kept open: the task waits in the row.
            row->GetRowObject()->GetPropertyValueByPath(UString(u"Title"), title);
            EXPECT_TRUE(ExtractUString(title, text));
            EXPECT_EQ(binding::Narrow(text), kTitle);
            ASSERT_NO_FATAL_FAILURE(StartServer());
            EXPECT_TRUE(Settle([&] { return tidewell_test::SaysServerBack(window.GetStatusText()); }))
                << window.GetStatusText();
            TwApplicationDispatcher::Get().Execute(UString(TwApplicationDispatcher::kQuit));
            EXPECT_TRUE(gui::Application::HasQuit());
            break;
    }
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

// Run only as the child of the case below, named by the variable.
TEST_F(TidewellNewTaskRowWalk, DISABLED_Walk) {
    const char* name = std::getenv(kCaseVariable);
    const RowCase* c = tidewell_test::FindCase(kCases, name);
    ASSERT_NE(c, nullptr) << "no case named in " << kCaseVariable;
    ASSERT_NO_FATAL_FAILURE(test_support::MakeServerWithUsers(config(), data(), {"ann"}));
    ASSERT_NO_FATAL_FAILURE(StartServer());

    bool walked = false;
    EXPECT_EQ(tidewell_test::RunStandalone(
                  "rox://127.0.0.1:" + port_, "ann",
                  [this, c](TwStandaloneWindow& window) {
                      (void)gui::test::TakeDialogLog();
                      Walk(window, *c);
                  },
                  walked),
              tools::kExitSuccess);
    EXPECT_TRUE(walked);
    // A fresh client, after the quit: the task once, or none when ann quit
    // without it.
    if (!server_) ASSERT_NO_FATAL_FAILURE(StartServer());
    const std::vector<std::string> titles = ServerTasks();
    EXPECT_EQ(titles, c->then == Then::kQuitWithout ? std::vector<std::string>{} : std::vector<std::string>{kTitle})
        << testing::PrintToString(titles);
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
}

class TidewellNewTaskRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(TidewellNewTaskRowTest, TheTaskInTheRowIsStoredOnceOrTheQuitAsks) {
    tidewell_test::RunWalkInChild("TidewellNewTaskRowWalk.DISABLED_Walk", kCaseVariable, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Then, TidewellNewTaskRowTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

}  // namespace
