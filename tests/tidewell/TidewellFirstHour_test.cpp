// tidewell --standalone --server against twserver as a newcomer runs it,
// each client in a process of its own (this program again, running the
// hidden case below) with TZ unset on a machine whose clock runs in UTC:
// a person who stays at the "Log in" box past the server's login deadline
// still logs in, on a new connection; and an event typed into the 09:00
// cell is stored as 09:00 UTC, with no word about a stand-in zone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/frame/TwRootFrame.h"
#include "client/frame/TwStandaloneWindow.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwClientSession.h"
#include "client/views/day/TwDayView.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/date_time.h"
#include "tests/support/program_run.h"
#include "tests/support/server_with_users.h"
#include "tests/support/twserver_process.h"
#include "tidewell_test_support.h"
#include "week_test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using binding::UString;

constexpr char kCaseVariable[] = "TW_FIRST_HOUR_CASE";
constexpr char kServerVariable[] = "TW_FIRST_HOUR_SERVER";
constexpr char kClientCase[] = "TidewellFirstHourClient.DISABLED_Client";
constexpr char kSlowLogin[] = "slow-login";
constexpr char kTypedNine[] = "typed-nine";
// Past the server's default login deadline of ten seconds.
constexpr char kPastTheDeadline[] = "!Pause=12000";
constexpr tools::Date kToday{20261215};

class TidewellFirstHourTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        // The product's deadline: test servers otherwise give two minutes.
        ASSERT_TRUE(test_support::WriteServerSettings(config(), {{"LoginDeadline", "10000"}}));
        ASSERT_NO_FATAL_FAILURE(test_support::StartServerWithUsers(config(), data(), {"ann"}, server_));
    }

    fs::path config() const { return scratch_.Path() / "config"; }
    fs::path data() const { return scratch_.Path() / "data"; }

    // Runs the client case named in a process of its own, TZ unset; true
    // when it passed.
    void RunClient(const std::string& name) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (text.rfind("TZ=", 0) != 0 && text.rfind("QUORHOME=", 0) != 0 && text.rfind("GTEST_", 0) != 0) {
                environment.push_back(text);
            }
        }
        environment.push_back("QUORHOME=" + (scratch_.Path() / "tw-ann").string());
        environment.push_back(std::string(kCaseVariable) + "=" + name);
        environment.push_back(std::string(kServerVariable) + "=" + server_->Url());
        const test_support::ProgramRun run = test_support::RunToEnd(
            fs::read_symlink("/proc/self/exe").string(),
            {"--gtest_also_run_disabled_tests", std::string("--gtest_filter=") + kClientCase}, "", environment,
            std::chrono::seconds(120));
        EXPECT_EQ(run.code, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos) << run.out << run.err;
    }

    test_support::TempFolder scratch_{"tw-first-hour"};
    std::unique_ptr<test_support::ServerProcess> server_;
};

TEST_F(TidewellFirstHourTest, APersonAtTheLoginBoxPastTheServersDeadlineStillLogsIn) {
    RunClient(kSlowLogin);
    // The server did close the connection the box had opened.
    EXPECT_TRUE(server_->ReadUntil("no login within", std::chrono::seconds(1))) << server_->Output();
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
}

TEST_F(TidewellFirstHourTest, WithTzUnsetOnAUtcClockATypedNineIsStoredAsNineUtc) {
    RunClient(kTypedNine);
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The client of the cases above, as the person uses it.
class TidewellFirstHourClient : public tidewell_test::ProgramTest {
protected:
    void SlowLogin(TwStandaloneWindow& window) {
        const LocalDataViewRef& view = window.GetLocalDataView();
        ASSERT_NE(view.object, nullptr);
        EXPECT_TRUE(view.object->IsLoggedIn());
        ASSERT_TRUE(view.object->GetUser());
        EXPECT_EQ(binding::Narrow(view.object->GetUser()->Login), "ann");
        const std::vector<gui::test::DialogRecord> dialogs = gui::test::TakeDialogLog();
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].title, "Log in");
        EXPECT_EQ(dialogs[0].outcome, "ended 1");
    }

    void TypedNine(TwStandaloneWindow& window) {
        EXPECT_EQ(TwClientSession::Get().GetOptions().TimeZoneUid, UString(u"UTC"));
        EXPECT_EQ(window.GetStatusText(), "");
        TwDayView* day = tidewell_test::WeekOf(window);
        ASSERT_NE(day, nullptr);
        ASSERT_TRUE(tidewell_test::Settle([day] { return day->IsDataLoaded(); }));
        ASSERT_NO_FATAL_FAILURE(tidewell_test::TypeIntoWeek(*day, kToday, tools::Time(9, 0), "Dentist"));
        ASSERT_TRUE(tidewell_test::Settle(
            [day] { return tidewell_test::WeekShows(*day, UString(u"Dentist")) && !day->IsNewPiece(); }));

        const fs::path exported = folder.Path() / "ann.vcs";
        gui::test::ScriptFileDialog([](gui::FileDialog& dialog) { dialog.ChooseFilter(TwRootFrame::FilterName(635)); });
        gui::test::AnswerFileDialog(exported.string());
        window.Execute(UString(TwRootFrame::kScheduleExport));
        const std::string text = ReadWhole(exported);
        EXPECT_NE(text.find("SUMMARY:Dentist"), std::string::npos) << text;
        EXPECT_NE(text.find("DTSTART:20261215T090000Z"), std::string::npos) << text;
    }
};

TEST_F(TidewellFirstHourClient, DISABLED_Client) {
    const char* name = std::getenv(kCaseVariable);
    const char* url = std::getenv(kServerVariable);
    ASSERT_TRUE(name != nullptr && url != nullptr) << "run by the cases above only";
    // The folders of the account QUORHOME names.
    gui::PathSettingsTable::Get().Reset();
    gui::PathSettingsTable::Get().SetPath(gui::kPathDesktop, folder.In("Desktop"));
    const tidewell_test::ScopedFakeClock clock(tools::DateTime(kToday, tools::Time(8, 30)));
    const std::string which = name;
    bool walked = false;
    int code = -1;
    if (which == kSlowLogin) {
        code = tidewell_test::RunStandalone(
            url, "ann", [this](TwStandaloneWindow& window) { SlowLogin(window); }, walked, {kPastTheDeadline});
    } else if (which == kTypedNine) {
        code = tidewell_test::RunStandalone(url, "ann", [this](TwStandaloneWindow& window) { TypedNine(window); },
                                            walked);
    } else {
        ADD_FAILURE() << "no case " << which;
    }
    EXPECT_EQ(code, tools::kExitSuccess);
    EXPECT_TRUE(walked);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

}  // namespace
