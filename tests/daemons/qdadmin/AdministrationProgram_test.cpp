// The program around the dialog: the file-handle limit, the user's UI
// language from the suite's profile, and a GUI that cannot start.
#include "daemons/qdadmin/AdministrationProgram.h"
#include "platform/gui/settings.h"
#include "tests/daemons/manager_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Each case lowers the soft limit, calls RaiseFileLimit, and compares both the returned value and
// the limit the system then reports.
TEST(AdministrationProgramTest, FileLimitRisesBy500WithinTheHardLimit) {
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    // The cases need a finite hard limit with room above 256 + 500 = 756. With a hard limit of
    // 1200, the second case starts at 1100, would reach 1600, and is held at 1200.
    if (original.rlim_max == RLIM_INFINITY || original.rlim_max < 1200) GTEST_SKIP() << "needs a hard limit of 1200";
    const struct {
        rlim_t soft;
        rlim_t expected;
    } kCases[] = {
        {256, 756},
        {original.rlim_max - 100, original.rlim_max},
        {original.rlim_max, original.rlim_max},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.soft);
        // The hard limit is passed on unchanged, since a process without privileges could not
        // raise it again.
        rlimit lowered{c.soft, original.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        EXPECT_EQ(AdministrationProgram::RaiseFileLimit(), c.expected);
        rlimit now{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
        EXPECT_EQ(now.rlim_cur, c.expected);
        EXPECT_EQ(now.rlim_max, original.rlim_max);
    }
    // The limit belongs to the whole process, so it is put back for the tests that follow.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
}

// The folder and the profile are looked up at each call, which is why the loop can rewrite the
// same file and ask again.
TEST(AdministrationProgramTest, LanguageComesFromTheUserSectionOfTheSuiteProfile) {
    test_support::TempFolder home("tw-qda-home");
    ASSERT_TRUE(home.IsValid());
    ::setenv("QUORHOME", home.Text().c_str(), 1);
    EXPECT_EQ(AdministrationProgram::ReadUiLanguage(), std::nullopt);  // no profile
    // Section and key match in any case, and blanks around the value are dropped. The rest has to
    // be a whole number that fits 16 bits: "49x" fails for its letter, 70000 because it exceeds
    // 65535.
    const struct {
        const char* profile;
        std::optional<uint16_t> language;
    } kCases[] = {
        {"[User]\r\nLanguage=49\r\n", 49},
        {"[user]\r\nlanguage= 1 \r\n", 1},
        {"[User]\r\nLanguage=\r\n", std::nullopt},  // empty: unchanged
        {"[User]\r\nName=x\r\n", std::nullopt},
        {"[User]\r\nLanguage=german\r\n", std::nullopt},
        {"[User]\r\nLanguage=49x\r\n", std::nullopt},
        {"[User]\r\nLanguage=70000\r\n", std::nullopt},
        {"[Other]\r\nLanguage=49\r\n", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.profile);
        home.Write("kelvarn.ini", c.profile);
        EXPECT_EQ(AdministrationProgram::ReadUiLanguage(), c.language);
    }
    ::unsetenv("QUORHOME");
}

TEST(AdministrationProgramTest, TheLanguageSetsHowDatesAreWritten) {
    // The formatting locale is shared by the process, so it is kept here and set again at the end.
    const std::string before = gui::Settings::GetInternational().locale;
    EXPECT_TRUE(AdministrationProgram::ApplyFormattingLanguage(49));
    EXPECT_EQ(gui::Settings::GetInternational().locale, "de_DE");
    // The month name shows that the formatting data follows the locale, not just its name.
    EXPECT_EQ(gui::Settings::GetInternational().GetMonthName(12, true), "Dezember");
    EXPECT_TRUE(AdministrationProgram::ApplyFormattingLanguage(1));
    EXPECT_EQ(gui::Settings::GetInternational().locale, "en_US");
    EXPECT_EQ(gui::Settings::GetInternational().GetMonthName(12, true), "December");
    // A code no locale stands for changes nothing.
    EXPECT_FALSE(AdministrationProgram::ApplyFormattingLanguage(4711));
    // Still the locale of the last accepted code, 1.
    EXPECT_EQ(gui::Settings::GetInternational().locale, "en_US");
    gui::Settings::SetFormattingLocale(before);
}

// The program has to report the failure itself and exit with 1; an abort inside Qt would give
// neither this code nor the message.
TEST(AdministrationProgramTest, AGuiThatCannotStartEndsWithAMessageAndExitOne) {
    // Used for its folders alone; no manager is started.
    process_test::ManagerProcess folders(TW_QDAEMON_BIN);
    ASSERT_TRUE(folders.IsValid());
    // No display and no Qt platform named; a platform Qt does not have; a
    // display nobody serves.
    const std::vector<std::string> kSettings[] = {
        {},
        {"QT_QPA_PLATFORM=no-such-platform"},
        {"DISPLAY=:999", "XDG_RUNTIME_DIR=" + folders.Work().Text()},
    };
    for (const std::vector<std::string>& settings : kSettings) {
        SCOPED_TRACE(settings.empty() ? "nothing" : settings[0]);
        // Names just what a run needs. The first case depends on no display setting of the test's
        // own session being in this list.
        std::vector<std::string> environment{"QUORHOME=" + folders.Home().Text(), "PATH=/usr/bin:/bin"};
        // Added behind the common part, so each run differs from the others only in its display
        // settings.
        environment.insert(environment.end(), settings.begin(), settings.end());
        const auto run = folders.RunToEnd(TW_QDADMIN, {}, environment, false);
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.err.find("cannot start the GUI"), std::string::npos) << run.err;
    }
}

}  // namespace
