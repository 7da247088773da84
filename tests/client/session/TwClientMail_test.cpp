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
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "client/session/TwClientMailNotices.h"
#include "client/session/TwClientSession.h"
#include "core/values/TwLibraryServices.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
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

// A distinctive text, so that a plain search of the settings file and the log can tell whether it
// leaked.
constexpr char kPassword[] = "Pw-7f3a-secret";

// Fixture that gives each test its own configuration folder, a captured diagnostic log and an SMTP
// sink that a test starts when it needs one. Tests write tidewell.ini first and then call
// TwClientSession::Get().StartMail(); to try other settings they release the session and start
// again.
class TwClientMailTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the GUI hooks are on before a test reads
    // the message box log.
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    void SetUp() override {
        ASSERT_TRUE(folder_.IsValid());
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder_.Text());
        // The handler captures this fixture, so the previous sink is kept and put back in TearDown
        // before the fixture is destroyed. It takes lock_ because a report can arrive while the
        // test is polling Log().
        previous_ = tools::SetDiagnosticSink([this](tools::DiagnosticLevel, std::string_view component,
                                                    std::string_view text) {
            std::lock_guard<std::mutex> hold(lock_);
            log_.push_back(std::string(component) + ": " + std::string(text));
        });
    }
    void TearDown() override {
        // Also covers tests that an ASSERT ended early. The session and the delivery are stopped
        // before the diagnostic sink is restored, so that their last reports still find this
        // fixture alive.
        TwClientSession::Release();
        mail::StopDelivery();
        mail::UnregisterMailServices();
        (void)tools::SetDiagnosticSink(previous_);
        gui::PathSettingsTable::Get().Reset();
    }

    void WriteSettings(const std::string& lines) {
        // Opening the stream truncates the file, so each call replaces all earlier settings. The
        // temporary stream is closed at the end of the statement, which leaves the file complete
        // before a session reads it. The lines passed in land in the [Client] section and bring
        // their own line ends.
        std::ofstream(folder_.In("tidewell.ini")) << "[Client]\nUserEMail=ann@example.org\n" << lines;
    }
    std::string Log() {
        // Returns a joined copy, so callers can search it without the lock. They must not hold
        // lock_ when calling, since std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> hold(lock_);
        std::string all;
        for (const std::string& line : log_) all += line + "\n";
        return all;
    }
    std::string Spool() const { return folder_.In("mail-spool"); }
    // A message left in the spool by an earlier run, for server.
    void SpoolEarlier(const std::string& server) {
        // Writes straight to the spool directory with no delivery involved, so the message lies
        // there until a session picks it up. The fields are server, recipient, sender and the raw
        // message.
        const mail::Spool spool(Spool());
        std::string why, name;
        ASSERT_TRUE(spool.Prepare(why)) << why;
        ASSERT_TRUE(spool.Write({server, "bob@example.org", "ann@example.org",
                                 "From: ann@example.org\r\nTo: bob@example.org\r\nSubject: earlier\r\n\r\nhello\r\n"},
                                name, why))
            << why;
    }
    static size_t OutBoxes() { return mail::ContentAddresses(UString(), mail::kOutBoxType).size(); }
    // Files a message titled title to recipient in the session's out-box,
    // as the reminder mail does.
    static void File(const std::string& recipient, const std::string& title) {
        const std::vector<UString> boxes = mail::ContentAddresses(UString(), mail::kOutBoxType);
        // A fatal assertion returns from this helper alone, not from the test, which is why
        // callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(boxes.size(), 1u);
        const auto anchor =
            mail::QueryAnchor(binding::ServiceManager::Instance().CreateInstance(mail::kAnchorService).get());
        ASSERT_TRUE(anchor && anchor->bind(boxes.front()));
        // The new content is filled through its properties first; the insert command at the end is
        // what files it, so recipient, sender, title and body must be set before that.
        const binding::Reference<binding::XInterface> content = anchor->getFolder()->createContent(mail::kMessageType);
        const auto message =
            binding::QueryInterfaceAs<binding::XPropertyAccessor>(content.get(), binding::keys::kXPropertyAccessor);
        const binding::Reference<mail::XDataContainer> part = mail::MakeDataContainer();
        const auto command = mail::QueryCommandProcessor(content.get());
        ASSERT_TRUE(message && command);
        binding::Any text;
        text.SetString(binding::Wide(recipient));
        message->SetPropertyValue(mail::kMessageTo, text);
        text.SetString(u"ann@example.org");
        message->SetPropertyValue(mail::kMessageFrom, text);
        text.SetString(binding::Wide(title));
        message->SetPropertyValue(mail::kTitle, text);
        part->setContentType(u"text/plain");
        part->setData({'h', 'i'});
        binding::Any body;
        body.SetInterface(binding::Reference<binding::XInterface>(part.get()), mail::XDataContainerType());
        message->SetPropertyValue(mail::kMessageBody, body);
        command->execute(mail::kInsertCommand, binding::Any());
    }
    // Runs the GUI thread's events until done, at most limit.
    static bool Settle(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
        // Declared before the timer that refers to it, so it outlives the timer.
        bool late = false;
        gui::Timer guard;
        guard.SetTimeout(static_cast<uint32_t>(limit.count()));
        guard.SetHandler([&late] { late = true; });
        guard.Start();
        // The loop ends on success or when the guard timer fires; without the timer, an event that
        // does not come would hang the test.
        gui::Application::RunUntil([&] { return late || done(); });
        // Asks once more to tell success from a timeout. So done must bear another call after it
        // was true: the callers that drain the message box log collect into a vector, which stays
        // non-empty.
        return done();
    }

    // Must stay ahead of sink_, whose initializer uses this folder's path; members are initialized
    // in the order they are declared.
    test_support::TempFolder folder_{"tw_client_mail"};
    test_support::SmtpSink sink_{folder_.Path() / "sink"};
    tools::DiagnosticSink previous_;
    std::mutex lock_;
    std::vector<std::string> log_;  // guarded by lock_
};

TEST_F(TwClientMailTest, ASetUpThatCannotBeUsedStartsNothingSaysWhyAndKeepsTheSpool) {
    // Rows with starts set to true leave said empty, as it is read for refusals alone.
    struct Case {
        const char* what;
        std::string settings;
        bool starts;
        const char* said;  // in the report of a refusal
    };
    // 99999 is above 65535, the highest port number, and "mail server" has a blank in the host.
    // The clear-text rows differ by one condition at a time: smtp.example.org with
    // SmtpStartTls=never is refused, the same with AllowClearTextRemote=true starts, and localhost
    // with never starts without that permission.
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
    // Spooled once, before the loop: every row, refused or started, has to leave this same message
    // in place.
    SpoolEarlier("127.0.0.1:1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSettings(c.settings);
        TwClientSession& session = TwClientSession::Get();
        EXPECT_EQ(session.StartMail(), c.starts);
        // The out-box and the delivery must agree with the result: a refused set-up leaves neither
        // of them behind.
        EXPECT_EQ(OutBoxes(), c.starts ? 1u : 0u);
        EXPECT_EQ(mail::IsDeliveryRunning(), c.starts);
        if (!c.starts) {
            const std::string log = Log();
            const size_t report = log.find("TwClientMail: no mail is sent: ");
            ASSERT_NE(report, std::string::npos) << log;
            // The search begins at the refusal report, so the reason must stand in or after it;
            // the same words logged earlier would not count.
            EXPECT_NE(log.find(c.said, report), std::string::npos) << log;
            EXPECT_NE(Log().find("1 message waits in " + Spool()), std::string::npos) << Log();
        }
        // Ends the session so that the next row's Get() makes one that reads the new settings. The
        // session reference above must not be used after this.
        TwClientSession::Release();
        EXPECT_EQ(OutBoxes(), 0u);
        EXPECT_FALSE(mail::IsDeliveryRunning());
        // The earlier message is never lost: it waits for its server.
        EXPECT_EQ(mail::Spool(Spool()).List().size(), 1u);
        // Clears the log so the next row cannot pass on this row's report. The lock is held to the
        // end of the loop body, so a call to Log() added after it would deadlock.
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
    // The settings are rewritten only after the release, so that the next Get() starts a session
    // with the new server.
    TwClientSession::Release();

    WriteSettings("SmtpServer=" + sink_.Server() + "\n");
    ASSERT_TRUE(TwClientSession::Get().StartMail());
    ASSERT_TRUE(sink_.WaitForCount(1, 20s));
    const test_support::SinkMessage got = sink_.Messages().front();
    EXPECT_EQ(got.from, "ann@example.org");
    EXPECT_EQ(got.to, std::vector<std::string>{"bob@example.org"});
    EXPECT_NE(got.data.find("Subject: earlier"), std::string::npos);
    // The spool entry may go slightly after the sink has counted the message, so this waits for it
    // instead of looking once.
    EXPECT_TRUE(test_support::SmtpSink::WaitFor([&] { return mail::Spool(Spool()).List().empty(); }, 10s));
}

TEST_F(TwClientMailTest, AServerThatDoesNotAnswerKeepsTheMailUntilTheSettingIsMended) {
    // Nothing listens on port 1 of this computer.
    WriteSettings("SmtpServer=127.0.0.1:1\n");
    // Starting succeeds although nobody answers: an unreachable server shows up when a message is
    // tried, not at the start.
    ASSERT_TRUE(TwClientSession::Get().StartMail());
    std::string why;
    ASSERT_TRUE(mail::SpoolForDelivery({"127.0.0.1:1", "bob@example.org", "ann@example.org",
                                        "From: ann@example.org\r\nTo: bob@example.org\r\nSubject: late\r\n\r\nx\r\n"},
                                       why))
        << why;
    // Waits for a failed attempt to be logged. Releasing earlier could leave the message untried,
    // and finding it in the spool would then prove nothing.
    ASSERT_TRUE(test_support::SmtpSink::WaitFor([&] { return Log().find("not sent") != std::string::npos; }, 20s))
        << Log();
    TwClientSession::Release();
    EXPECT_EQ(mail::Spool(Spool()).List().size(), 1u);

    // Mended: what waits goes to the server set now.
    ASSERT_TRUE(sink_.Start());
    // The sink has to be running before its address is written here, and the waiting message still
    // names the old server, so its arrival shows that the new setting is applied to it.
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
    // The address that can be looked up and the one the session hands out through its services
    // must be the same box.
    EXPECT_EQ(boxes.front(), session.GetServices().mail->GetOutBoxAddress());

    const auto anchor = mail::QueryAnchor(binding::ServiceManager::Instance().CreateInstance(mail::kAnchorService).get());
    ASSERT_TRUE(anchor && anchor->bind(boxes.front()));
    // The cast reaches the concrete out-box, whose server can be read and which takes a raw
    // message, its recipients and the sender directly, without the property steps of the fixture's
    // File().
    auto* box = dynamic_cast<mail::OutBox*>(anchor->getFolder().get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetSmtpServer(), sink_.Server());
    box->File({"From: ann@example.org\r\nTo: carl@example.org\r\nSubject: filed\r\n\r\nbody\r\n",
               {"carl@example.org"}, "ann@example.org"});
    ASSERT_TRUE(sink_.WaitForCount(1, 20s));
    EXPECT_EQ(sink_.Messages().front().to, std::vector<std::string>{"carl@example.org"});
}

// The SMTP server's word on the client's own mail reaches the user, not the
// log alone: a refusal for good in a box, a message it cannot take now in
// the status line's note, each with the mail's title, recipient and reason.
TEST_F(TwClientMailTest, WhatTheServerMakesOfTheClientsMailIsToldToTheUser) {
    ASSERT_TRUE(sink_.Start());
    WriteSettings("SmtpServer=" + sink_.Server() + "\n");
    ASSERT_TRUE(TwClientSession::Get().StartMail());
    (void)gui::test::TakeMessageBoxLog();
    // The sink answers this recipient with a refusal for good, code 550, which the box text is
    // checked for below.
    ASSERT_NO_FATAL_FAILURE(File("refuse@example.org", "Reminder: Dentist"));
    std::vector<gui::test::MessageBoxRecord> boxes;
    // Events must run for the box to appear. Taking the log empties it, so the boxes are gathered
    // in a vector that outlives the separate calls.
    ASSERT_TRUE(Settle([&] {
        for (gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) boxes.push_back(std::move(box));
        return !boxes.empty();
    })) << Log();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].style & gui::kMessageWarning, 0u);
    EXPECT_NE(boxes[0].text.find("\"Reminder: Dentist\" could not be delivered to refuse@example.org"),
              std::string::npos)
        << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("550"), std::string::npos) << boxes[0].text;
    // A refused mail is not tried again, so it must leave no note in the status line.
    EXPECT_EQ(TwClientSession::Get().GetMailNote(), "");
    TwClientSession::Release();

    // Nothing listens on port 1 of this computer.
    WriteSettings("SmtpServer=127.0.0.1:1\n");
    ASSERT_TRUE(TwClientSession::Get().StartMail());
    ASSERT_NO_FATAL_FAILURE(File("bob@example.org", "Reminder: Review"));
    // The note also arrives through the GUI thread's events, so a plain sleep here would not bring
    // it.
    ASSERT_TRUE(Settle([&] { return !TwClientSession::Get().GetMailNote().empty(); })) << Log();
    const std::string note = TwClientSession::Get().GetMailNote();
    EXPECT_NE(note.find("\"Reminder: Review\" has not reached bob@example.org yet ("), std::string::npos) << note;
    EXPECT_NE(note.find("it is tried again in "), std::string::npos) << note;
}

// The note follows each mail's latest word: the first mail still tried
// again, a count of the others, nothing once each went out or was refused;
// the refusal gets its box.
TEST_F(TwClientMailTest, TheNoteFollowsEachMailsLatestOutcome) {
    using Kind = mail::DeliveryOutcome::Kind;
    // Builds an outcome as the delivery would report it, so the wording can be tested without a
    // server. The retry delay of 1500 ms appears as "2 s" in the expected notes: the half second
    // is not cut off.
    const auto outcome = [](Kind kind, const char* title, const char* to) {
        mail::DeliveryOutcome o;
        o.kind = kind;
        o.note = title;
        o.recipient = to;
        o.why = kind == Kind::kSent ? "" : "busy";
        o.retry = std::chrono::milliseconds(kind == Kind::kRetried ? 1500 : 0);
        return o;
    };
    const std::string first = "The mail \"A\" has not reached x@example.org yet (busy); it is tried again in 2 s.";
    // The order of the steps matters, as they build on one another. A repeated retry of A adds no
    // count, B adds "(1 more not sent yet)", sending A moves B to the front, and refusing B
    // empties the note.
    const struct {
        const char* what;
        mail::DeliveryOutcome outcome;
        std::string note;
    } steps[] = {
        {"a retry", outcome(Kind::kRetried, "A", "x@example.org"), first},
        {"the same mail again", outcome(Kind::kRetried, "A", "x@example.org"), first},
        {"another mail", outcome(Kind::kRetried, "B", "y@example.org"), first + " (1 more not sent yet)"},
        {"the first went out", outcome(Kind::kSent, "A", "x@example.org"),
         "The mail \"B\" has not reached y@example.org yet (busy); it is tried again in 2 s."},
        {"the other was refused", outcome(Kind::kRefused, "B", "y@example.org"), ""},
    };
    (void)gui::test::TakeMessageBoxLog();
    // One object takes all the steps, since the note depends on what it remembers of the earlier
    // outcomes.
    TwClientMailNotices notices;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        notices.Take(step.outcome);
        EXPECT_EQ(notices.GetNote(), step.note);
    }
    std::vector<gui::test::MessageBoxRecord> boxes;
    ASSERT_TRUE(Settle([&] {
        for (gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) boxes.push_back(std::move(box));
        return !boxes.empty();
    }));
    // Five outcomes give one box: the retries and the sent mail must not raise any.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The mail \"B\" could not be delivered to y@example.org: busy.");
}

TEST_F(TwClientMailTest, ThePasswordStaysInThePrivateStoreAndOutOfTheSettingsAndTheLogs) {
    ASSERT_TRUE(sink_.Start());
    WriteSettings("SmtpServer=" + sink_.Server() + "\nSmtpUser=ann\n");
    // Set through the session and then released, so that the next session can only have the
    // password from the file.
    ASSERT_TRUE(TwClientSession::Get().SetSmtpPassword(UString(binding::Wide(kPassword))));
    TwClientSession::Release();

    // Read back by a new session from the private file.
    struct stat info {};
    ASSERT_EQ(::stat(TwClientSession::GetConfigFilePath().c_str(), &info), 0);
    // The mask covers all group and other permission bits: mode 0600 gives 0 and passes, while
    // 0640 would give 040 and fail.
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
    // Waits until the delivery has tried and given up for now; an empty sink before that would say
    // nothing about the password.
    ASSERT_TRUE(test_support::SmtpSink::WaitFor([&] { return Log().find("not sent") != std::string::npos; }, 20s))
        << Log();
    TwClientSession::Release();
    // Nothing was accepted by the sink and the message is still spooled, so insisting on TLS
    // delays the mail but does not lose it.
    EXPECT_TRUE(sink_.Messages().empty());
    EXPECT_EQ(mail::Spool(Spool()).List().size(), 1u);

    // WriteSettings put no password in this file, so finding it here would mean that
    // SetSmtpPassword or the session had written it.
    std::ifstream in(folder_.In("tidewell.ini"));
    std::stringstream settings;
    settings << in.rdbuf();
    EXPECT_EQ(settings.str().find(kPassword), std::string::npos);
    EXPECT_EQ(Log().find(kPassword), std::string::npos) << Log();
}

}  // namespace
