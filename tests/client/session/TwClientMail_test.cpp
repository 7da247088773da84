// The client's mail set-up from its settings: what it refuses (and says
// why, keeping what is spooled), the clear-text rule for other computers,
// the one published out-box, delivery to a real SMTP sink, and the SMTP
// password kept in the private store, out of the settings file and the logs.
#include "client/session/TwClientMail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "client/session/TwClientSession.h"
#include "core/values/TwLibraryServices.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/mail/mail_anchor.h"
#include "platform/mail/mail_system.h"
#include "platform/mail/smtp_delivery.h"
#include "platform/mail/spool.h"
#include "platform/tools/diagnostics.h"
#include "tests/support/smtp_sink.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;
using binding::UString;

constexpr char kPassword[] = "Pw-7f3a-secret";

class TwClientMailTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    void SetUp() override {
        ASSERT_TRUE(folder_.IsValid());
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder_.Text());
        previous_ = tools::SetDiagnosticSink([this](tools::DiagnosticLevel, std::string_view component,
                                                    std::string_view text) {
            std::lock_guard<std::mutex> hold(lock_);
            log_.push_back(std::string(component) + ": " + std::string(text));
        });
    }
    void TearDown() override {
        TwClientSession::Release();
        mail::StopDelivery();
        mail::UnregisterMailServices();
        (void)tools::SetDiagnosticSink(previous_);
        gui::PathSettingsTable::Get().Reset();
    }

    void WriteSettings(const std::string& lines) {
        std::ofstream(folder_.In("tidewell.ini")) << "[Client]\nUserEMail=ann@example.org\n" << lines;
    }
    std::string Log() {
        std::lock_guard<std::mutex> hold(lock_);
        std::string all;
        for (const std::string& line : log_) all += line + "\n";
        return all;
    }
    std::string Spool() const { return folder_.In("mail-spool"); }
    // A message left in the spool by an earlier run, for server.
    void SpoolEarlier(const std::string& server) {
        const mail::Spool spool(Spool());
        std::string why, name;
        ASSERT_TRUE(spool.Prepare(why)) << why;
        ASSERT_TRUE(spool.Write({server, "bob@example.org", "ann@example.org",
                                 "From: ann@example.org\r\nTo: bob@example.org\r\nSubject: earlier\r\n\r\nhello\r\n"},
                                name, why))
            << why;
    }
    static size_t OutBoxes() { return mail::ContentAddresses(UString(), mail::kOutBoxType).size(); }

    test_support::TempFolder folder_{"tw_client_mail"};
    test_support::SmtpSink sink_{folder_.Path() / "sink"};
    tools::DiagnosticSink previous_;
    std::mutex lock_;
    std::vector<std::string> log_;  // guarded by lock_
};

TEST_F(TwClientMailTest, ASetUpThatCannotBeUsedStartsNothingSaysWhyAndKeepsTheSpool) {
    struct Case {
        const char* what;
        std::string settings;
        bool starts;
        const char* said;  // in the report of a refusal
    };
    const Case cases[] = {
        {"no server", "", false, "the client settings name no SmtpServer"},
        {"no port number", "SmtpServer=127.0.0.1:99999\n", false, "SmtpServer \"127.0.0.1:99999\" is not host[:port]"},
        {"no host name", "SmtpServer=mail server\n", false, "is not host[:port]"},
        {"unknown policy", "SmtpServer=127.0.0.1\nSmtpStartTls=maybe\n", false, "is not never, try or require"},
        {"blank in the user", "SmtpServer=127.0.0.1\nSmtpUser=ann smith\n", false, "SmtpUser must be printable"},
        {"clear text to another computer", "SmtpServer=smtp.example.org\nSmtpStartTls=never\n", false,
         "needs AllowClearTextRemote"},
        {"clear text allowed", "SmtpServer=smtp.example.org\nSmtpStartTls=never\nAllowClearTextRemote=true\n", true, ""},
        {"TLS to another computer", "SmtpServer=smtp.example.org:587\nSmtpStartTls=require\n", true, ""},
        {"this computer in clear", "SmtpServer=localhost:2525\nSmtpStartTls=never\n", true, ""},
    };
    SpoolEarlier("127.0.0.1:1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSettings(c.settings);
        TwClientSession& session = TwClientSession::Get();
        EXPECT_EQ(session.StartMail(), c.starts);
        EXPECT_EQ(OutBoxes(), c.starts ? 1u : 0u);
        EXPECT_EQ(mail::IsDeliveryRunning(), c.starts);
        if (!c.starts) {
            const std::string log = Log();
            const size_t report = log.find("TwClientMail: no mail is sent: ");
            ASSERT_NE(report, std::string::npos) << log;
            EXPECT_NE(log.find(c.said, report), std::string::npos) << log;
            EXPECT_NE(Log().find("1 message waits in " + Spool()), std::string::npos) << Log();
        }
        TwClientSession::Release();
        EXPECT_EQ(OutBoxes(), 0u);
        EXPECT_FALSE(mail::IsDeliveryRunning());
        // The earlier message is never lost: it waits for its server.
        EXPECT_EQ(mail::Spool(Spool()).List().size(), 1u);
        std::lock_guard<std::mutex> hold(lock_);
        log_.clear();
    }
}

TEST_F(TwClientMailTest, SpooledMailWaitsForAMissingServerAndGoesToTheOneSetLater) {
    ASSERT_TRUE(sink_.Start());
    SpoolEarlier("127.0.0.1:1");
    WriteSettings("");
    EXPECT_FALSE(TwClientSession::Get().StartMail());
    EXPECT_EQ(mail::Spool(Spool()).List().size(), 1u);
    TwClientSession::Release();

    WriteSettings("SmtpServer=" + sink_.Server() + "\n");
    ASSERT_TRUE(TwClientSession::Get().StartMail());
    ASSERT_TRUE(sink_.WaitForCount(1, 20s));
    const test_support::SinkMessage got = sink_.Messages().front();
    EXPECT_EQ(got.from, "ann@example.org");
    EXPECT_EQ(got.to, std::vector<std::string>{"bob@example.org"});
    EXPECT_NE(got.data.find("Subject: earlier"), std::string::npos);
    EXPECT_TRUE(test_support::SmtpSink::WaitFor([&] { return mail::Spool(Spool()).List().empty(); }, 10s));
}

TEST_F(TwClientMailTest, AServerThatDoesNotAnswerKeepsTheMailUntilTheSettingIsMended) {
    // Nothing listens on port 1 of this computer.
    WriteSettings("SmtpServer=127.0.0.1:1\n");
    ASSERT_TRUE(TwClientSession::Get().StartMail());
    std::string why;
    ASSERT_TRUE(mail::SpoolForDelivery({"127.0.0.1:1", "bob@example.org", "ann@example.org",
                                        "From: ann@example.org\r\nTo: bob@example.org\r\nSubject: late\r\n\r\nx\r\n"},
                                       why))
        << why;
    ASSERT_TRUE(test_support::SmtpSink::WaitFor([&] { return Log().find("not sent") != std::string::npos; }, 20s))
        << Log();
    TwClientSession::Release();
    EXPECT_EQ(mail::Spool(Spool()).List().size(), 1u);

    // Mended: what waits goes to the server set now.
    ASSERT_TRUE(sink_.Start());
    WriteSettings("SmtpServer=" + sink_.Server() + "\n");
    ASSERT_TRUE(TwClientSession::Get().StartMail());
    ASSERT_TRUE(sink_.WaitForCount(1, 20s));
    EXPECT_NE(sink_.Messages().front().data.find("Subject: late"), std::string::npos);
    EXPECT_TRUE(test_support::SmtpSink::WaitFor([&] { return mail::Spool(Spool()).List().empty(); }, 10s));
}

TEST_F(TwClientMailTest, OneOutBoxIsPublishedAndItsMailGoesToTheConfiguredServer) {
    ASSERT_TRUE(sink_.Start());
    WriteSettings("SmtpServer=" + sink_.Server() + "\n");
    TwClientSession& session = TwClientSession::Get();
    ASSERT_TRUE(session.StartMail());
    EXPECT_TRUE(session.StartMail());  // a second start keeps the one running
    const std::vector<UString> boxes = mail::ContentAddresses(UString(), mail::kOutBoxType);
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_NE(session.GetServices().mail, nullptr);
    EXPECT_EQ(boxes.front(), session.GetServices().mail->GetOutBoxAddress());

    const auto anchor = mail::QueryAnchor(binding::ServiceManager::Instance().CreateInstance(mail::kAnchorService).get());
    ASSERT_TRUE(anchor && anchor->bind(boxes.front()));
    auto* box = dynamic_cast<mail::OutBox*>(anchor->getFolder().get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetSmtpServer(), sink_.Server());
    box->File({"From: ann@example.org\r\nTo: carl@example.org\r\nSubject: filed\r\n\r\nbody\r\n",
               {"carl@example.org"}, "ann@example.org"});
    ASSERT_TRUE(sink_.WaitForCount(1, 20s));
    EXPECT_EQ(sink_.Messages().front().to, std::vector<std::string>{"carl@example.org"});
}

TEST_F(TwClientMailTest, ThePasswordStaysInThePrivateStoreAndOutOfTheSettingsAndTheLogs) {
    ASSERT_TRUE(sink_.Start());
    WriteSettings("SmtpServer=" + sink_.Server() + "\nSmtpUser=ann\n");
    ASSERT_TRUE(TwClientSession::Get().SetSmtpPassword(UString(binding::Wide(kPassword))));
    TwClientSession::Release();

    // Read back by a new session from the private file.
    struct stat info {};
    ASSERT_EQ(::stat(TwClientSession::GetConfigFilePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);
    TwClientSession& session = TwClientSession::Get();
    EXPECT_EQ(binding::Narrow(session.GetSmtpPassword()), kPassword);

    // The sink offers no TLS: with a login the delivery insists on it, so
    // the password never crosses in clear, and the message waits.
    ASSERT_TRUE(session.StartMail());
    std::string why;
    ASSERT_TRUE(mail::SpoolForDelivery({sink_.Server(), "bob@example.org", "ann@example.org",
                                        "From: ann@example.org\r\nTo: bob@example.org\r\n\r\nx\r\n"},
                                       why))
        << why;
    ASSERT_TRUE(test_support::SmtpSink::WaitFor([&] { return Log().find("not sent") != std::string::npos; }, 20s))
        << Log();
    TwClientSession::Release();
    EXPECT_TRUE(sink_.Messages().empty());
    EXPECT_EQ(mail::Spool(Spool()).List().size(), 1u);

    std::ifstream in(folder_.In("tidewell.ini"));
    std::stringstream settings;
    settings << in.rdbuf();
    EXPECT_EQ(settings.str().find(kPassword), std::string::npos);
    EXPECT_EQ(Log().find(kPassword), std::string::npos) << Log();
}

}  // namespace
