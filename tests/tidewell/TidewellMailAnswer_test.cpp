// An invitation by mail and its answer, all the way round with the real
// programs: ann's event on a twserver invites bob by his mail address; the
// server mails the invitation to an SMTP sink; bob's client (tidewell
// --standalone --server, logged in as bob) takes it in from his Maildir into
// his calendar; bob accepts in his copy, and his server mails the answer to
// ann; ann's client takes that in from her Maildir, and ann's event on the
// server shows bob's acceptance.
//
// Each client runs in a process of its own (the case below runs this
// program again with one case) and ends once the mail it was given has left
// its in-tray. The server keeps its default collection time, so each mail
// takes it about half a minute; every wait ends on what it waits for.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "client/frame/TwStandaloneWindow.h"
#include "client/options/TwOptions.h"
#include "client/options/TwReceiveProtocolOptions.h"
#include "client/reminders/TwVCSReceiver.h"
#include "client/session/TwClientSession.h"
#include "core/dataview/TwContainerLayer.h"
#include "core/items/TwParticipant.h"
#include "platform/binding/property_set.h"
#include "rox/binding/remote_connection.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/support/program_run.h"
#include "tests/support/smtp_sink.h"
#include "tests/support/twserver_process.h"
#include "tests/tidewell/hostile_mail.h"
#include "tidewell_test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using binding::UString;

constexpr char kLoginVariable[] = "TW_MAIL_ANSWER_LOGIN";
constexpr char kUrlVariable[] = "TW_MAIL_ANSWER_URL";
constexpr char kMaildirVariable[] = "TW_MAIL_ANSWER_MAILDIR";
constexpr char kMailVariable[] = "TW_MAIL_ANSWER_MAIL";
constexpr char16_t kEvents[] = u"Client.Rights.Events";
constexpr char16_t kBobMail[] = u"mailto:bob@example.org";
// Bounds of the waits only: a fault fails rather than hangs.
constexpr auto kMailLimit = std::chrono::minutes(5);
constexpr uint32_t kTakeLimitMs = 240000;

// True once name has left new/ of maildir: filed as read, or set aside.
bool Taken(const fs::path& maildir, const std::string& name) {
    return fs::exists(maildir / "cur" / (name + ":2,S")) || fs::exists(maildir / "refused" / name);
}

// One client's run, in a process of its own.
class TidewellMailAnswerClient : public tidewell_test::ProgramTest {};

// Run only as a child of the case below.
TEST_F(TidewellMailAnswerClient, DISABLED_Client) {
    const char* login = std::getenv(kLoginVariable);
    const char* url = std::getenv(kUrlVariable);
    const char* maildir = std::getenv(kMaildirVariable);
    const char* name = std::getenv(kMailVariable);
    ASSERT_TRUE(login != nullptr && url != nullptr && maildir != nullptr && name != nullptr)
        << "run by the case below only";
    hostile_mail::UseInTray(folder, maildir);
    bool walked = false;
    EXPECT_EQ(tidewell_test::RunStandalone(
                  url, login,
                  [&](TwStandaloneWindow&) {
                      const bool taken = tidewell_test::Settle([&] { return Taken(maildir, name); }, kTakeLimitMs);
                      const auto* receiver =
                          dynamic_cast<TwVCSReceiver*>(TwClientSession::Get().GetServices().receiver.get());
                      ASSERT_NE(receiver, nullptr);
                      ASSERT_TRUE(taken) << "the mail is still in new/";
                      EXPECT_TRUE(fs::exists(fs::path(maildir) / "cur" / (std::string(name) + ":2,S")))
                          << ::testing::PrintToString(receiver->GetMissedMail());
                      // Filed once its items are stored: nothing is left to wait for.
                      EXPECT_FALSE(receiver->IsImporting());
                  },
                  walked),
              tools::kExitSuccess);
    EXPECT_TRUE(walked);
}

// The participants of the event uid in calendar, as (calendar URL, state).
std::vector<std::pair<std::string, int>> ParticipantsOf(twserver_test::Client& client, const char16_t* calendar,
                                                        const char16_t* uid) {
    TwPropertySetUpdateList found;
    client.view->query(found, UString(kEvents), UString(calendar), TwPropertySetQuery(),
                       twserver_test::Names({u"Participants"}));
    std::vector<std::pair<std::string, int>> out;
    for (uint16_t i = 0; i < found.Count(); ++i) {
        if (found.At(i)->Uid != UString(uid)) continue;
        const TwValueHolder* h = FindPropertyValueByName(found.At(i)->Values, UString(u"Participants"));
        const auto* list = h != nullptr ? static_cast<const TwValueList*>(h->GetValue()) : nullptr;
        for (uint16_t j = 0; list != nullptr && j < list->Count(); ++j) {
            const auto* p = static_cast<const TwParticipant*>(list->GetObject(j));
            if (p == nullptr) continue;
            out.emplace_back(p->ResourceUid.IsSet() ? binding::Narrow(*p->ResourceUid.Get()) : std::string(), p->State);
        }
    }
    return out;
}

// Sets the field of the options' record (a struct of the options).
void SetOption(binding::Sequence& options, const char16_t* record, const char16_t* field, const binding::Any& value) {
    for (size_t i = 0; i < options.Length(); ++i) {
        auto& entry = options.Element<binding::PropertyValue>(i);
        binding::Sequence inner;
        if (entry.name != UString(record) || !entry.value.GetSequence(inner)) continue;
        for (size_t j = 0; j < inner.Length(); ++j) {
            auto& member = inner.Element<binding::PropertyValue>(j);
            if (member.name == UString(field)) member.value = value;
        }
        entry.value.SetSequence(inner);
    }
}

class TidewellMailAnswerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)binding::RemoteConnection::RegisterService(); }

    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        for (const char* box : {"bob-mail", "ann-mail"}) {
            for (const char* sub : {"new", "cur", "tmp"}) fs::create_directories(scratch_.Path() / box / sub);
        }
    }

    // Delivers the sink's message into new/ of maildir as name, as a mail
    // system does: written in tmp/, renamed into new/.
    void Deliver(const test_support::SinkMessage& message, const char* maildir, const std::string& name) {
        const fs::path box = scratch_.Path() / maildir;
        std::ofstream(box / "tmp" / name, std::ios::binary) << message.data;
        fs::rename(box / "tmp" / name, box / "new" / name);
    }

    // Runs login's client until the mail name has left its in-tray.
    void RunClient(const std::string& url, const char* login, const char* maildir, const std::string& name) {
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) environment.emplace_back(*variable);
        environment.push_back(std::string(kLoginVariable) + "=" + login);
        environment.push_back(std::string(kUrlVariable) + "=" + url);
        environment.push_back(std::string(kMaildirVariable) + "=" + (scratch_.Path() / maildir).string());
        environment.push_back(std::string(kMailVariable) + "=" + name);
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const test_support::ProgramRun run = test_support::RunToEnd(
            self, {"--gtest_filter=TidewellMailAnswerClient.DISABLED_Client", "--gtest_also_run_disabled_tests"}, "",
            environment, std::chrono::seconds(300));
        EXPECT_EQ(run.code, 0) << login << "'s client:\n" << run.out << run.err;
    }

    test_support::TempFolder scratch_{"tw-mail-answer"};
};

TEST_F(TidewellMailAnswerTest, AnAnswerByMailReachesTheOrganisersEvent) {
    test_support::SmtpSink sink(scratch_.Path() / "sink");
    ASSERT_TRUE(sink.Start());
    const fs::path config = scratch_.Path() / "config";
    const fs::path data = scratch_.Path() / "data";
    ASSERT_NO_FATAL_FAILURE(twserver_test::MakeStorage(config, data));
    twserver_test::AddUsers(data, {{u"ann", u"ann", u"ann-secret", {{u"IsSuperAdministrator", true}}, {},
                                    u"ann@example.org"},
                                   {u"bob", u"bob", u"bob-secret", {}, {}, u"bob@example.org"}});
    test_support::ServerProcess server(config, data);
    ASSERT_TRUE(server.Ready()) << server.ReadAll();

    // The server mails through the sink; its other options stay as they are.
    twserver_test::Client ann = twserver_test::Connect(server.Url());
    ASSERT_TRUE(ann.view);
    ann.view->login(UString(u"ann"), UString(u"ann-secret"));
    binding::Sequence options = ann.view->getOptions();
    binding::Any text;
    text.SetString(binding::Wide(sink.Server()));
    SetOption(options, u"EMailSendOptions", u"ServerName", text);
    ann.view->setOptions(options);

    // ann invites bob by his mail address.
    TwValueHolder start, end;
    InsertDateTime(start, tools::DateTime(tools::Date(20260312), tools::Time(9, 0)));
    InsertDateTime(end, tools::DateTime(tools::Date(20260312), tools::Time(10, 0)));
    ann.view->updateContainer(UString(kEvents), UString(u"ann"),
                              twserver_test::Change(TwContainerLayer::UpdateAdded, UString(u"M1"),
                                                    {{u"Title", twserver_test::Text(UString(u"Review"))},
                                                     {u"StartDate", start},
                                                     {u"EndDate", end},
                                                     {u"Participants", twserver_test::Attendees({kBobMail})}}));
    ASSERT_TRUE(sink.WaitForCount(1, kMailLimit)) << server.Output();
    const test_support::SinkMessage invitation = sink.Messages()[0];
    ASSERT_EQ(invitation.to, std::vector<std::string>{"bob@example.org"});

    // bob's client takes it into his calendar, where his entry names his own
    // calendar.
    Deliver(invitation, "bob-mail", "invitation");
    ASSERT_NO_FATAL_FAILURE(RunClient(server.Url(), "bob", "bob-mail", "invitation"));
    twserver_test::Client bob = twserver_test::Connect(server.Url());
    ASSERT_TRUE(bob.view);
    bob.view->login(UString(u"bob"), UString(u"bob-secret"));
    const std::vector<std::pair<std::string, int>> copy = ParticipantsOf(bob, u"bob", u"M1");
    ASSERT_EQ(copy.size(), 1u) << ::testing::PrintToString(copy);
    const UString bobCalendar = binding::Wide(copy[0].first);
    EXPECT_TRUE(copy[0].first.starts_with(".schedule://bob@")) << copy[0].first;
    EXPECT_EQ(copy[0].second, TwParticipantState::kNeedsAction);

    // bob accepts in his copy: his server mails the answer to ann.
    bob.view->updateContainer(UString(kEvents), UString(u"bob"),
                              twserver_test::Change(TwContainerLayer::UpdateChanged, UString(u"M1"),
                                                    {{u"Participants", twserver_test::Attendees(
                                                                           {bobCalendar}, TwParticipantState::kAccepted)}}));
    EXPECT_EQ(ParticipantsOf(bob, u"bob", u"M1"),
              (std::vector<std::pair<std::string, int>>{{copy[0].first, TwParticipantState::kAccepted}}));
    ASSERT_TRUE(sink.WaitForCount(2, kMailLimit)) << server.Output();
    const test_support::SinkMessage answer = sink.Messages()[1];
    ASSERT_EQ(answer.to, std::vector<std::string>{"ann@example.org"});
    const std::vector<std::pair<std::string, int>> asked = {{"mailto:bob@example.org", TwParticipantState::kNeedsAction}};
    EXPECT_EQ(ParticipantsOf(ann, u"ann", u"M1"), asked);

    // ann's client takes the answer in: her event shows bob's acceptance.
    Deliver(answer, "ann-mail", "answer");
    ASSERT_NO_FATAL_FAILURE(RunClient(server.Url(), "ann", "ann-mail", "answer"));
    EXPECT_EQ(ParticipantsOf(ann, u"ann", u"M1"),
              (std::vector<std::pair<std::string, int>>{{"mailto:bob@example.org", TwParticipantState::kAccepted}}))
        << answer.data;

    ann = twserver_test::Client();
    bob = twserver_test::Client();
    EXPECT_EQ(server.Stop(), 0) << server.Output();
}

}  // namespace
