// tidewell --standalone with mail in its in-tray that passes every cap of
// the scan yet took the parser minutes and gigabytes: each ends only its
// reader process, is set aside with its reason and named to the user once,
// and the mail behind them is read.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "client/frame/TwStandaloneWindow.h"
#include "platform/gui/application.h"
#include "tidewell/TidewellProgram.h"
#include "tests/tidewell/hostile_mail.h"

namespace {

namespace fs = std::filesystem;
using hostile_mail::Mail;
using hostile_mail::Repeat;

size_t Count(const std::string& text, const std::string& words) {
    size_t count = 0;
    for (size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) ++count;
    return count;
}

class TidewellReaderLimitsTest : public tidewell_test::ProgramTest {};

// The quadratic address list (minutes of the parser for 400 KB) and the
// most address fields the scan lets through (minutes and gigabytes): each
// ends only its reader; behind them a plain mail is read.
TEST_F(TidewellReaderLimitsTest, MailThatEndsItsReaderIsSetAsideAndNamedOnce) {
    const std::string maildir = hostile_mail::SetUpInTray(folder);
    std::string fields;
    const std::string field = "To: " + Repeat("a:b;", 1000) + "\r\n";
    while (fields.size() + field.size() + 200 < (8u << 20)) fields += field;
    const std::vector<std::pair<std::string, std::string>> mails = {
        {"1-list", hostile_mail::AddressListMail()},
        {"2-fields", Mail(fields)},
    };
    for (const auto& [name, bytes] : mails) folder.Write("mail/new/" + name, bytes);
    folder.Write("mail/new/3-plain", Mail(""));

    int exitCode = -1;
    const char* argv[] = {"tidewell", "--standalone"};
    const auto arguments = tools::ProgramArguments::Parse(DescribeTidewell(), 2, argv, exitCode);
    ASSERT_TRUE(arguments);
    std::string shown;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    std::function<void(uint32_t)> step = [&](uint32_t) {
        for (const gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) shown += box.text + "\n";
        bool all = fs::exists(maildir + "/cur/3-plain:2,S");
        for (const auto& mail : mails) all = all && shown.find("/refused/" + mail.first + ":") != std::string::npos;
        if (!all && std::chrono::steady_clock::now() < giveUp) {
            (void)gui::Application::PostUserEvent(step);
            return;
        }
        EXPECT_EQ(TwStandaloneWindow::GetOpenWindows().size(), 1u);
        for (TwStandaloneWindow* window : TwStandaloneWindow::GetOpenWindows()) {
            (void)gui::test::RequestClose(window->GetWindow());
        }
    };
    (void)gui::Application::PostUserEvent(step);
    EXPECT_EQ(RunTidewell(*arguments), tools::kExitSuccess);
    for (const auto& mail : mails) {
        SCOPED_TRACE(mail.first);
        EXPECT_EQ(Count(shown, "/refused/" + mail.first + ":"), 1u) << shown;
        EXPECT_NE(shown.find("/refused/" + mail.first + ": reading it takes"), std::string::npos) << shown;
        EXPECT_EQ(fs::file_size(maildir + "/refused/" + mail.first), mail.second.size());
    }
    EXPECT_TRUE(fs::exists(maildir + "/cur/3-plain:2,S"));
}

}  // namespace
