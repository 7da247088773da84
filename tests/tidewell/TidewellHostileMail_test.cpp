// tidewell --standalone with hostile mail waiting in its in-tray: address
// groups hundreds of thousands deep behind an open quote or angle or in an
// attached message whose type follows long padding, which overflowed the
// parser's stack at start. The client starts once, stays up, sets every
// such mail aside and names each to the user.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "client/frame/TwStandaloneWindow.h"
#include "client/options/TwOptions.h"
#include "client/options/TwReceiveProtocolOptions.h"
#include "client/session/TwClientSession.h"
#include "platform/gui/application.h"
#include "tidewell/TidewellProgram.h"
#include "tests/tidewell/hostile_mail.h"
#include "tidewell_test_support.h"

namespace {

namespace fs = std::filesystem;

using hostile_mail::Mail;
using hostile_mail::Repeat;

// A message whose attached message's type follows padding.
std::string Padded(const std::string& padding, const std::string& headers) {
    return "From: ann@example.org\r\nSubject: <!> plans\r\nContent-Type:" + padding + "message/rfc822\r\n\r\n" +
           headers + "\r\nbody\r\n";
}

class TidewellHostileMailTest : public tidewell_test::ProgramTest {};

TEST_F(TidewellHostileMailTest, OneStartSetsAsideAndNamesEveryHostileMail) {
    const std::string maildir = hostile_mail::SetUpInTray(folder);
    const std::vector<std::pair<std::string, std::string>> mails = {
        {"quote", Mail("To: \"x, " + Repeat("g:", 350000) + "\r\n")},
        {"angle", Mail("To: <a@b.c, " + Repeat("g:", 500000) + "\r\n")},
        {"folded", Mail("Cc: \"x,\r\n" + Repeat(" " + Repeat("g:", 1000) + "\r\n", 200))},
        {"padded", Padded(std::string(9000, ' '), "To: " + Repeat("g:", 500000) + "\r\n")},
        {"comment", Padded("(" + std::string(9000, 'c') + ")", "To: " + Repeat("g:", 500000) + "\r\n")},
        {"folds", Padded(Repeat("\r\n ", 4600), "To: " + Repeat("g:", 500000) + "\r\n")},
        {"headers", Padded(std::string(9000, ' '), Repeat("X-Note: " + std::string(200, 'n') + "\r\n", 30000))},
    };
    for (const auto& [name, bytes] : mails) folder.Write("mail/new/" + name, bytes);

    int exitCode = -1;
    const char* argv[] = {"tidewell", "--standalone"};
    const auto arguments = tools::ProgramArguments::Parse(DescribeTidewell(), 2, argv, exitCode);
    ASSERT_TRUE(arguments);
    std::string shown;
    bool named = false;
    // A bound on the wait only, so a fault fails rather than hangs.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    std::function<void(uint32_t)> step = [&](uint32_t) {
        for (const gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) shown += box.text + "\n";
        bool all = true;
        for (const auto& mail : mails) {
            all = all && fs::exists(maildir + "/refused/" + mail.first) &&
                  shown.find("/refused/" + mail.first + ":") != std::string::npos;
        }
        const std::vector<TwStandaloneWindow*> windows = TwStandaloneWindow::GetOpenWindows();
        if (!all && std::chrono::steady_clock::now() < giveUp) {
            (void)gui::Application::PostUserEvent(step);
            return;
        }
        named = all;
        EXPECT_EQ(windows.size(), 1u);
        for (TwStandaloneWindow* window : windows) (void)gui::test::RequestClose(window->GetWindow());
    };
    (void)gui::Application::PostUserEvent(step);
    EXPECT_EQ(RunTidewell(*arguments), tools::kExitSuccess);
    EXPECT_TRUE(named) << shown;
    for (const auto& mail : mails) {
        EXPECT_FALSE(fs::exists(maildir + "/new/" + mail.first)) << mail.first;
        EXPECT_EQ(fs::file_size(maildir + "/refused/" + mail.first), mail.second.size()) << mail.first;
    }
}

}  // namespace
