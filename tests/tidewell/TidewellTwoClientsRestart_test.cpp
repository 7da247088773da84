// Two people's clients (tidewell --standalone --server, each in a process of
// its own, as the README's first use leaves them) stay connected while
// their twserver is stopped with Ctrl-C and started again on the same port:
// both say the server is gone, each keeps the event its user typed into the
// week meanwhile, and both show their calendar again, with the typed event
// stored, without a restart of the client.
//
// The test drives the server; each client's walk marks its steps with
// files in a folder they share, and waits on the test's marks the same way.
#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/frame/TwStandaloneWindow.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "tests/support/program_run.h"
#include "tests/support/server_with_users.h"
#include "tests/support/twserver_process.h"
#include "tidewell_test_support.h"
#include "week_test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using binding::UString;

constexpr tools::Date kDay{20260304};  // a Wednesday
constexpr char kLoginVariable[] = "TW_TWO_CLIENTS_LOGIN";
constexpr char kUrlVariable[] = "TW_TWO_CLIENTS_URL";
constexpr char kMarksVariable[] = "TW_TWO_CLIENTS_MARKS";

// Each person and the event typed while the server is gone.
struct Person {
    const char* login;
    const char* title;
    tools::Time at;
};
const std::array<Person, 2> kPeople = {{{"ann", "Dentist", tools::Time(10, 0)}, {"bob", "Gym", tools::Time(11, 0)}}};

void Mark(const fs::path& marks, const std::string& name) { std::ofstream(marks / name) << "\n"; }

// One client's walk, in the client's process.
class TidewellTwoClientsWalk : public tidewell_test::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        clock_.now = tools::DateTime(kDay, tools::Time(9, 53));
        tools::SetClock(&clock_);
    }
    void TearDown() override {
        tools::SetClock(nullptr);
        ProgramTest::TearDown();
    }

    // Runs the client on until the test has made the mark.
    bool AwaitMark(const std::string& name) {
        return tidewell_test::Settle([&] { return fs::exists(marks_ / name); }, 90000);
    }
    void Walk(TwStandaloneWindow& window);

    tidewell_test::FakeClock clock_;
    const Person* person_ = nullptr;
    std::string url_;
    fs::path marks_;
};

void TidewellTwoClientsWalk::Walk(TwStandaloneWindow& window) {
    const std::string login = person_->login;
    TwDayView* week = tidewell_test::WeekOf(window);
    ASSERT_NE(week, nullptr);
    ASSERT_TRUE(tidewell_test::Settle([week] { return week->IsDataLoaded(); }));
    const UString calendar = window.GetLocalDataView().object->ResolveCalendarUid(UString());
    Mark(marks_, login + ".ready");

    ASSERT_TRUE(AwaitMark("stopped"));
    EXPECT_TRUE(tidewell_test::Settle(
        [&] { return tidewell_test::SaysServerLost(window.GetStatusText()); }, 10000))
        << window.GetStatusText();
    // Typed while the server is gone: refused with its reason, kept in the
    // week.
    ASSERT_NO_FATAL_FAILURE(tidewell_test::TypeIntoWeek(*week, kDay, person_->at, person_->title));
    std::vector<gui::test::MessageBoxRecord> boxes;
    EXPECT_TRUE(tidewell_test::Settle([&] {
        for (gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) boxes.push_back(std::move(box));
        return !boxes.empty();
    }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwDayView::kStoreFailedText);
    EXPECT_EQ(tidewell_test::WeekTitles(*week), std::vector<std::string>{person_->title});
    Mark(marks_, login + ".typed");

    ASSERT_TRUE(AwaitMark("started"));
    // Back without a restart: the status line clears, the week fills again
    // and what was typed is stored.
    EXPECT_TRUE(tidewell_test::Settle([&] { return tidewell_test::SaysServerBack(window.GetStatusText()); }))
        << "still: " << window.GetStatusText();
    EXPECT_TRUE(tidewell_test::Settle([&] { return tidewell_test::WeekShows(*week, binding::Wide(person_->title)); },
                                      20000))
        << "the week did not fill again";
    std::vector<std::string> stored;
    EXPECT_TRUE(tidewell_test::Settle(
        [&] {
            stored = tidewell_test::ServerTitles(url_, login, calendar);
            return stored == std::vector<std::string>{person_->title};
        },
        20000))
        << stored.size();
    // Once, not twice: the week's own copy and the stored one are one event.
    EXPECT_TRUE(tidewell_test::Settle([&] {
        return week->IsDataLoaded() && tidewell_test::WeekTitles(*week) == std::vector<std::string>{person_->title};
    })) << tidewell_test::WeekTitles(*week).size();
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    Mark(marks_, login + ".back");
}

// Run only as a child of the case below.
TEST_F(TidewellTwoClientsWalk, DISABLED_Client) {
    const char* login = std::getenv(kLoginVariable);
    const char* url = std::getenv(kUrlVariable);
    const char* marks = std::getenv(kMarksVariable);
    ASSERT_TRUE(login != nullptr && url != nullptr && marks != nullptr) << "run by the case below only";
    for (const Person& p : kPeople) {
        if (std::string(login) == p.login) person_ = &p;
    }
    ASSERT_NE(person_, nullptr);
    url_ = url;
    marks_ = marks;

    bool walked = false;
    EXPECT_EQ(tidewell_test::RunStandalone(
                  url, login,
                  [this](TwStandaloneWindow& window) {
                      (void)gui::test::TakeDialogLog();
                      Walk(window);
                  },
                  walked),
              tools::kExitSuccess);
    EXPECT_TRUE(walked);
}

// Waits until every person's mark named step is made, or a client ended.
bool AwaitClients(const fs::path& marks, const std::string& step, const std::array<std::atomic<bool>, 2>& ended) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < deadline) {
        bool all = true;
        for (size_t i = 0; i < std::size(kPeople); ++i) {
            if (!fs::exists(marks / (std::string(kPeople[i].login) + "." + step))) all = false;
        }
        if (all) return true;
        for (const std::atomic<bool>& gone : ended) {
            if (gone) return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(TidewellTwoClientsRestartTest, BothClientsShowTheirCalendarAgainWithWhatWasTyped) {
    test_support::TempFolder scratch("tw-two-clients");
    ASSERT_TRUE(scratch.IsValid());
    const fs::path config = scratch.Path() / "config";
    const fs::path data = scratch.Path() / "data";
    const fs::path marks = scratch.Path() / "marks";
    fs::create_directories(marks);
    ASSERT_NO_FATAL_FAILURE(test_support::MakeServerWithUsers(config, data, {"ann", "bob"}));
    const std::string port = test_support::FreePort();
    auto server = std::make_unique<test_support::ServerProcess>(config, data, port);
    ASSERT_TRUE(server->Ready()) << server->ReadAll();

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<test_support::ProgramRun> runs(std::size(kPeople));
    std::array<std::atomic<bool>, 2> ended{};
    std::vector<std::thread> clients;
    for (size_t i = 0; i < std::size(kPeople); ++i) {
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) environment.emplace_back(*variable);
        environment.push_back(std::string(kLoginVariable) + "=" + kPeople[i].login);
        environment.push_back(std::string(kUrlVariable) + "=" + server->Url());
        environment.push_back(std::string(kMarksVariable) + "=" + marks.string());
        clients.emplace_back([&, i, environment] {
            runs[i] = test_support::RunToEnd(
                self, {"--gtest_filter=TidewellTwoClientsWalk.DISABLED_Client", "--gtest_also_run_disabled_tests"},
                "", environment, std::chrono::seconds(240));
            ended[i] = true;
        });
    }

    const bool ready = AwaitClients(marks, "ready", ended);
    EXPECT_TRUE(ready) << "the clients did not show their calendars";
    // Ctrl-C, as the README stops the server.
    ASSERT_TRUE(server->Signal(SIGINT));
    server->ReadAll();
    EXPECT_EQ(server->Wait(), 0) << server->Output();
    server.reset();
    Mark(marks, "stopped");
    EXPECT_TRUE(ready && AwaitClients(marks, "typed", ended)) << "the clients did not take the typed events";
    server = std::make_unique<test_support::ServerProcess>(config, data, port);
    EXPECT_TRUE(server->Ready()) << server->ReadAll();
    Mark(marks, "started");
    for (std::thread& client : clients) client.join();
    for (size_t i = 0; i < std::size(kPeople); ++i) {
        SCOPED_TRACE(kPeople[i].login);
        EXPECT_TRUE(fs::exists(marks / (std::string(kPeople[i].login) + ".back")));
        EXPECT_EQ(runs[i].code, 0) << runs[i].out << runs[i].err;
        for (const char* report : {"Sanitizer", "runtime error:"}) {
            EXPECT_EQ(runs[i].err.find(report), std::string::npos) << runs[i].err;
        }
    }
    EXPECT_EQ(server->Stop(), 0) << server->Output();
}

}  // namespace
