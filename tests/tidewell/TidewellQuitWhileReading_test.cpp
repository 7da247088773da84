// tidewell --standalone quit while a mail is being read: the reader is
// ended, not waited for.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "client/frame/TwStandaloneWindow.h"
#include "platform/gui/application.h"
#include "platform/mail/mail_reader.h"
#include "platform/mail/maildir_message.h"
#include "tidewell/TidewellProgram.h"
#include "tests/tidewell/hostile_mail.h"

namespace {

namespace fs = std::filesystem;
// Seconds of processor time this process has used, all its threads.
double ProcessorTime() {
    rusage usage {};
    (void)::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class TidewellQuitWhileReadingTest : public tidewell_test::ProgramTest {};

// A Quit while a mail is being read ends its reader rather than waiting
// for it: the mail, which the reader's limits would have set aside, stays
// in new/ unmarked, to be read at the next start.
TEST_F(TidewellQuitWhileReadingTest, QuitWhileAMailIsReadDoesNotWaitForTheReader) {
    const std::string maildir = hostile_mail::SetUpInTray(folder);
    folder.Write("mail/new/list", hostile_mail::AddressListMail());
    int exitCode = -1;
    const char* argv[] = {"tidewell", "--standalone"};
    const auto arguments = tools::ProgramArguments::Parse(DescribeTidewell(), 2, argv, exitCode);
    ASSERT_TRUE(arguments);
    const size_t before = mail::GetMimeParseCount();
    double closing = 0;
    std::function<void(uint32_t)> step = [&](uint32_t) {
        // Closed once its window is up and the reader has started.
        if (mail::GetMimeParseCount() == before || TwStandaloneWindow::GetOpenWindows().empty()) {
            (void)gui::Application::PostUserEvent(step);
            return;
        }
        closing = ProcessorTime();
        for (TwStandaloneWindow* window : TwStandaloneWindow::GetOpenWindows()) {
            (void)gui::test::RequestClose(window->GetWindow());
        }
    };
    (void)gui::Application::PostUserEvent(step);
    // The client has stopped, its in-trays closed, when this returns.
    EXPECT_EQ(RunTidewell(*arguments), tools::kExitSuccess);
    // Reading the mail to its end takes minutes of processor time; the
    // quit, which ends the reader, takes next to none of this process's.
    EXPECT_LT(ProcessorTime() - closing, mail::MailReaderLimits().cpuSeconds);
    EXPECT_TRUE(fs::exists(maildir + "/new/list"));
    EXPECT_FALSE(fs::exists(maildir + "/refused/list"));
    if (fs::exists(maildir + "/refused")) EXPECT_TRUE(fs::is_empty(maildir + "/refused"));
}

}  // namespace
