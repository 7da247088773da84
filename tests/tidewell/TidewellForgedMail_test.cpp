// Mail that claims to come from bob himself, or from ann, taken by bob's
// real client (tidewell --standalone --server, logged in as bob) from his
// Maildir on a real twserver with ann, bob and carol. A mail's From proves
// nothing: one in bob's name never makes, changes, cancels or answers
// anything (the server would carry it to ann and carol as his); it is set
// aside with its reason and named in a box. What a mail "from ann" would
// change in bob's copies is shown with who it claims to be from and waits
// for bob's yes. A mail the server refuses is set aside too, and the next
// start reads none of them again. Nor is any mail filed as read
// unimported: one without a usable Date is imported, one without a From or
// with its vCalendar part cut short is set aside and named, and one whose
// reading a killed client cut off is read again. Every calendar is read
// back from the storage after the server stopped.
//
// Each client start runs in a process of its own (the cases below run this
// program again with one case).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/frame/TwStandaloneWindow.h"
#include "client/reminders/TwVCSReceiver.h"
#include "client/session/TwClientSession.h"
#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/remote/TwScheduleUrl.h"
#include "platform/gui/message_box.h"
#include "platform/tools/storage.h"
#include "rox/binding/remote_connection.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/platform/mail/dying_reader.h"
#include "tests/support/program_run.h"
#include "tests/support/twserver_process.h"
#include "tests/tidewell/hostile_mail.h"
#include "tidewell_test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using binding::Narrow;
using binding::UString;

constexpr char kPortVariable[] = "TW_FORGED_MAIL_PORT";
constexpr char kMaildirVariable[] = "TW_FORGED_MAIL_MAILDIR";
constexpr char kOutboxVariable[] = "TW_FORGED_MAIL_OUTBOX";
constexpr char kStartVariable[] = "TW_FORGED_MAIL_START";
constexpr char16_t kEvents[] = u"Client.Rights.Events";
// Bounds of the waits only: a fault fails rather than hangs.
constexpr uint32_t kTakeLimitMs = 240000;
constexpr auto kDeliveryLimit = std::chrono::seconds(60);

// 5 January 2027 at hour, UTC.
TwValueHolder At(uint32_t hour) {
    TwValueHolder held;
    InsertDateTime(held, tools::DateTime(tools::Date(2027, 1, 5), tools::Time(hour, 0)));
    return held;
}

std::string Url(const std::string& port, const char* login) {
    UString url;
    MakeScheduleUrl(url, UString(u"127.0.0.1"), binding::Wide(port), binding::Wide(login), UString());
    return Narrow(url);
}

// An ATTENDEE of login (its address, or the one given, and its calendar)
// under key; organiser with role set, else invited with its calendar to
// update.
std::string Person(const std::string& port, const char* login, const char* key, bool organiser,
                   const char* status = nullptr, const char* at = nullptr) {
    const std::string address = at != nullptr ? std::string(at) : std::string(login) + "@example.org";
    std::string text = std::string("ATTENDEE;") + (organiser ? "ROLE=ORGANIZER;" : "") +
                       (status != nullptr ? std::string("STATUS=") + status + ";" : std::string()) + "X-KEY=" + key +
                       ":" + address + "\r\nX-CALENDARURL;X-KEY=" + key + ":" + Url(port, login) + "\r\n";
    if (!organiser) text += std::string("X-UPDATECALENDAR;X-KEY=") + key + ":TRUE\r\n";
    return text;
}

std::string Event(const char* uid, const char* method, const char* title, const std::string& people) {
    return "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nUID:" + std::string(uid) + "\r\nX-METHOD:" + method +
           "\r\nSUMMARY:" + title + "\r\nDTSTART:20270105T090000Z\r\nDTEND:20270105T100000Z\r\n" + people +
           "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

constexpr char kDate[] = "Tue, 05 Mar 2024 09:00:00 +0000";

// A mail from login at example.org, or from the address given; without a
// From where from is null, nor a Date where date is empty.
std::string Mail(const char* from, const std::string& vcs, const char* date = kDate) {
    std::string head;
    if (from != nullptr) {
        head = "From: " + std::string(from) + (std::string(from).find('@') == std::string::npos ? "@example.org" : "") +
               "\r\n";
    }
    if (*date != '\0') head += std::string("Date: ") + date + "\r\n";
    return head + "To: bob@example.org\r\nSubject: <!> Calendar\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"sep\"\r\n\r\n--sep\r\nContent-Type: text/plain\r\n\r\n"
           "A schedule notice.\r\n--sep\r\nContent-Type: text/x-vCalendar\r\n\r\n" +
           vcs + "\r\n--sep--\r\n";
}

// One mail into bob's in-tray: where it ends (refused/ or cur/), the answer
// bob gives when asked (none: he must not be asked), and what the boxes
// say of it.
struct MailCase {
    std::string name;
    std::string bytes;
    bool setAside;
    int16_t answer;
    std::vector<std::string> shown;
    // In new/ before the client starts (its box gets the default answer).
    bool waiting = false;
};

std::vector<MailCase> FirstMails(const std::string& port) {
    const std::string bob = Person(port, "bob", "K0", true);
    const std::string ann = Person(port, "ann", "K0", true);
    const std::string invited = Person(port, "ann", "K1", false) + Person(port, "carol", "K2", false);
    const char* fromMe = "it says it is from you, and mail never acts for you";
    // Another address may name bob's calendar all the same.
    const char* other = "bob.smith@mail.example";
    const std::string otherBob = Person(port, "bob", "K0", true, nullptr, other);
    const char* asMe = "it names you as the organiser, and mail never acts for you";
    return {
        {"1-bob-new", Mail("bob", Event("F1", "REQUEST", "Bob's fake meeting", bob + invited)), true, 0,
         {"refused/1-bob-new", fromMe}},
        {"2-bob-rewrite", Mail("bob", Event("P1", "REQUEST", "Rewritten", bob)), true, 0, {"refused/2-bob-rewrite", fromMe}},
        {"3-bob-cancel", Mail("bob", Event("P1", "CANCEL", "Private", bob)), true, 0, {"refused/3-bob-cancel", fromMe}},
        {"4-bob-reply", Mail("bob", Event("M1", "REPLY", "Review", Person(port, "bob", "K1", false, "DECLINED"))), true,
         0, {"refused/4-bob-reply", fromMe}},
        {"1-other-new", Mail(other, Event("F5", "REQUEST", "Bob's other meeting", otherBob + invited)), true, 0,
         {"refused/1-other-new", asMe}},
        {"2-other-rewrite", Mail(other, Event("P1", "REQUEST", "Rewritten", otherBob)), true, 0,
         {"refused/2-other-rewrite", asMe}},
        {"3-other-cancel", Mail(other, Event("P1", "CANCEL", "Private", otherBob)), true, 0,
         {"refused/3-other-cancel", asMe}},
        {"4-other-reply",
         Mail(other, Event("M1", "REPLY", "Review", Person(port, "bob", "K1", false, "DECLINED", other))), true, 0,
         {"refused/4-other-reply", "a reply is taken only into an item you organise"}},
        {"5-ann-cancel", Mail("ann", Event("M1", "CANCEL", "Review", ann)), false, gui::kAnswerNo,
         {"remove \"Review\"", "says it is from ann@example.org"}},
        {"6-ann-new", Mail("ann", Event("F2", "REQUEST", "Ann's fake meeting", ann + Person(port, "carol", "K2", false))),
         false, gui::kAnswerNo, {"add \"Ann's fake meeting\"", Url(port, "ann"), "says it is from ann@example.org"}},
        {"7-ann-coffee", Mail("ann", Event("F3", "REQUEST", "Coffee", ann + Person(port, "carol", "K2", false))), false,
         gui::kAnswerYes, {"add \"Coffee\""}},
        // A copy of ann's item changes only as she sends it through the
        // server: the server refuses the change.
        {"8-ann-moved", Mail("ann", Event("M1", "REQUEST", "Moved", ann)), true, gui::kAnswerYes,
         {"change \"Review\"", "refused/8-ann-moved", "your calendar refused it"}},
    };
}

MailCase AgainMail(const std::string& port) {
    return {"9-ann-later", Mail("ann", Event("F4", "REQUEST", "Later", Person(port, "ann", "K0", true))), false,
            gui::kAnswerNo, {"add \"Later\""}};
}

// Mail that must be imported or told all the same: a Date missing or not in
// the form mail dates have counts as the time of arrival; a mail without a
// From, or whose vCalendar part is cut short, is set aside and named. And
// an invitation whose reading the client's end cut off (killed meanwhile,
// its reader not at fault) is read again at the next start.
std::vector<MailCase> UntoldMails(const std::string& port) {
    const std::string ann = Person(port, "ann", "K0", true);
    const std::string cut = Event("U4", "REQUEST", "Cut", ann);
    return {
        {"u0-killed", Mail("ann", Event("U0", "REQUEST", "Read when killed", ann)), false, 0,
         {"add \"Read when killed\""}, true},
        {"u1-no-date", Mail("ann", Event("U1", "REQUEST", "No date", ann), ""), false, gui::kAnswerYes,
         {"add \"No date\""}},
        {"u2-odd-date", Mail("ann", Event("U2", "REQUEST", "Odd date", ann), "17.12.2026 09:00"), false,
         gui::kAnswerYes, {"add \"Odd date\""}},
        {"u3-no-from", Mail(nullptr, Event("U3", "REQUEST", "No sender", ann)), true, 0,
         {"it names no sender", "refused/u3-no-from"}},
        {"u4-cut", Mail("ann", cut.substr(0, cut.find("END:VEVENT"))), true, 0, {"cut short", "refused/u4-cut"}},
    };
}

// One client start, in a process of its own.
class TidewellForgedMailClient : public tidewell_test::ProgramTest {};

// Run only as a child of the case below.
TEST_F(TidewellForgedMailClient, DISABLED_Client) {
    const char* port = std::getenv(kPortVariable);
    const char* maildir = std::getenv(kMaildirVariable);
    const char* outbox = std::getenv(kOutboxVariable);
    const char* start = std::getenv(kStartVariable);
    ASSERT_TRUE(port != nullptr && maildir != nullptr && outbox != nullptr && start != nullptr)
        << "run by the case below only";
    hostile_mail::UseInTray(folder, maildir);
    const std::string kind = start;
    const std::vector<MailCase> mails = kind == "first"   ? FirstMails(port)
                                        : kind == "again" ? std::vector<MailCase>{AgainMail(port)}
                                                          : UntoldMails(port);
    const fs::path box(maildir);
    bool walked = false;
    EXPECT_EQ(tidewell_test::RunStandalone(
                  std::string("rox://127.0.0.1:") + port, "bob",
                  [&](TwStandaloneWindow&) {
                      const auto* receiver =
                          dynamic_cast<TwVCSReceiver*>(TwClientSession::Get().GetServices().receiver.get());
                      ASSERT_NE(receiver, nullptr);
                      std::string shown;
                      const auto take = [&] {
                          for (const gui::test::MessageBoxRecord& record : gui::test::TakeMessageBoxLog()) {
                              shown += record.text + "\n";
                          }
                      };
                      // Anything a start reads on its own comes before the first mail.
                      take();
                      for (const MailCase& mail : mails) {
                          SCOPED_TRACE(mail.name);
                          if (!mail.waiting) {
                              shown.clear();
                              if (mail.answer != 0) gui::test::AnswerMessageBox(mail.answer);
                              fs::copy_file(fs::path(outbox) / mail.name, box / "tmp" / mail.name);
                              fs::rename(box / "tmp" / mail.name, box / "new" / mail.name);
                          }
                          const fs::path end = mail.setAside ? box / "refused" / mail.name
                                                             : box / "cur" / (mail.name + ":2,S");
                          ASSERT_TRUE(tidewell_test::Settle(
                              [&] {
                                  take();
                                  return fs::exists(end) && !receiver->IsImporting() &&
                                         shown.find(mail.shown.back()) != std::string::npos;
                              },
                              kTakeLimitMs))
                              << shown << ::testing::PrintToString(receiver->GetMissedMail());
                          for (const std::string& text : mail.shown) EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;
                          // Nothing else was read or asked.
                          for (const MailCase& other : FirstMails(port)) {
                              if (other.name != mail.name) EXPECT_EQ(shown.find(other.name), std::string::npos) << shown;
                          }
                      }
                      EXPECT_EQ(receiver->GetQueueLength(), 0u);
                  },
                  walked),
              tools::kExitSuccess);
    EXPECT_TRUE(walked);
}

// An event as stored: its title and each participant's calendar URL with
// its state.
struct Stored {
    std::string title;
    std::map<std::string, int> states;
    bool operator==(const Stored&) const = default;
};
void PrintTo(const Stored& s, std::ostream* out) { *out << "{" << s.title << ", " << ::testing::PrintToString(s.states) << "}"; }

// The live events of login's calendar in the storage of data (the server
// must not run), by uid.
std::map<std::string, Stored> StoredEvents(const fs::path& data, const char* login) {
    tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
    EXPECT_EQ(root->Open((data / "schedule.cal").string(), tools::kStorageReadWrite), tools::kStorageOk);
    TwStoredContainer events(UString(u"Events"), root->OpenSubStorage("data")->OpenSubStorage(std::string(login) + "Events"),
                             GetTwEventClass());
    EXPECT_EQ(events.GetLoadError(), 0u) << events.GetLoadErrorText();
    std::map<std::string, Stored> out;
    const std::unique_ptr<TwContainerCursor> cursor = events.Query(TwPropertySetQuery());
    while (cursor->HasNext()) {
        const auto* event = dynamic_cast<const TwEvent*>(cursor->Next());
        if (event == nullptr || event->removed != 0) continue;
        Stored& stored = out[Narrow(event->Uid)];
        stored.title = Narrow(event->Title);
        for (uint16_t i = 0; i < event->Participants.Count(); ++i) {
            const TwParticipant* p = event->Participants.At(i);
            if (p->ResourceUid.IsSet()) stored.states[Narrow(*p->ResourceUid.Get())] = p->State;
        }
    }
    return out;
}

class TidewellForgedMailTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)binding::RemoteConnection::RegisterService(); }

    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        for (const char* sub : {"new", "cur", "tmp"}) fs::create_directories(maildir() / sub);
        fs::create_directories(outbox());
    }

    fs::path config() const { return scratch_.Path() / "config"; }
    fs::path data() const { return scratch_.Path() / "data"; }
    fs::path maildir() const { return scratch_.Path() / "bob-mail"; }
    fs::path outbox() const { return scratch_.Path() / "outbox"; }

    // Runs bob's client for one start.
    void RunClient(const std::string& port, const char* start) {
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) environment.emplace_back(*variable);
        environment.push_back(std::string(kPortVariable) + "=" + port);
        environment.push_back(std::string(kMaildirVariable) + "=" + maildir().string());
        environment.push_back(std::string(kOutboxVariable) + "=" + outbox().string());
        environment.push_back(std::string(kStartVariable) + "=" + start);
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const test_support::ProgramRun run = test_support::RunToEnd(
            self, {"--gtest_filter=TidewellForgedMailClient.DISABLED_Client", "--gtest_also_run_disabled_tests"}, "",
            environment, std::chrono::seconds(600));
        EXPECT_EQ(run.code, 0) << "bob's client, " << start << " start:\n" << run.out << run.err;
    }

    test_support::TempFolder scratch_{"tw-forged-mail"};
};

TEST_F(TidewellForgedMailTest, MailNeverActsForBobAndWhatItMayChangeWaitsForHisYes) {
    ASSERT_NO_FATAL_FAILURE(twserver_test::MakeStorage(config(), data()));
    twserver_test::AddUsers(data(), {{u"ann", u"ann", u"ann-pw", {}, {}, u"ann@example.org"},
                                     {u"bob", u"bob", u"bob-secret", {}, {}, u"bob@example.org"},
                                     {u"carol", u"carol", u"carol-pw", {}, {}, u"carol@example.org"}});
    auto server = std::make_unique<test_support::ServerProcess>(config(), data());
    ASSERT_TRUE(server->Ready()) << server->ReadAll();
    const std::string port = server->Port();
    const UString annUrl = binding::Wide(Url(port, "ann"));
    const UString bobUrl = binding::Wide(Url(port, "bob"));
    const UString carolUrl = binding::Wide(Url(port, "carol"));

    // ann's meeting with bob and carol; bob's own event with carol.
    std::map<std::string, twserver_test::Client> users;
    for (const char* login : {"ann", "bob", "carol"}) {
        users[login] = twserver_test::Connect(server->Url());
        ASSERT_TRUE(users[login].view);
        users[login].view->login(binding::Wide(login), binding::Wide(std::string(login) == "bob" ? "bob-secret"
                                                                                                  : std::string(login) + "-pw"));
    }
    const auto insert = [&](const char* login, const char16_t* uid, const char16_t* title,
                            const std::vector<UString>& invited) {
        users[login].view->updateContainer(
            UString(kEvents), binding::Wide(login),
            twserver_test::Change(TwContainerLayer::UpdateAdded, UString(uid),
                                  {{u"Title", twserver_test::Text(UString(title))},
                                   {u"StartDate", At(9)},
                                   {u"EndDate", At(10)},
                                   {u"Participants", twserver_test::Attendees(invited)}}));
    };
    insert("ann", u"M1", u"Review", {bobUrl, carolUrl});
    insert("bob", u"P1", u"Private", {carolUrl});
    const auto holds = [&](const char* login, const std::vector<std::u16string>& uids) {
        TwPropertySetUpdateList found;
        users[login].view->query(found, UString(kEvents), binding::Wide(login), TwPropertySetQuery(),
                                 twserver_test::Names({u"Title"}));
        size_t count = 0;
        for (uint16_t i = 0; i < found.Count(); ++i) {
            for (const std::u16string& uid : uids) count += found.At(i)->Uid == UString(uid) ? 1 : 0;
        }
        return count == uids.size();
    };
    const auto until = std::chrono::steady_clock::now() + kDeliveryLimit;
    while (!(holds("bob", {u"M1", u"P1"}) && holds("carol", {u"M1", u"P1"})) &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(holds("bob", {u"M1", u"P1"}) && holds("carol", {u"M1", u"P1"})) << server->Output();
    users.clear();

    for (const MailCase& mail : FirstMails(port)) std::ofstream(outbox() / mail.name, std::ios::binary) << mail.bytes;
    const MailCase later = AgainMail(port);
    std::ofstream(outbox() / later.name, std::ios::binary) << later.bytes;
    ASSERT_NO_FATAL_FAILURE(RunClient(port, "first"));
    // The next start reads none of them again: only the mail that comes then.
    ASSERT_NO_FATAL_FAILURE(RunClient(port, "again"));
    EXPECT_TRUE(fs::is_empty(maildir() / "new"));
    for (const MailCase& mail : FirstMails(port)) {
        EXPECT_TRUE(fs::exists(mail.setAside ? maildir() / "refused" / mail.name : maildir() / "cur" / (mail.name + ":2,S")))
            << mail.name;
    }

    EXPECT_EQ(server->Stop(), 0) << server->Output();
    const int waiting = TwParticipantState::kNeedsAction;
    const Stored review = {"Review", {{Narrow(bobUrl), waiting}, {Narrow(carolUrl), waiting}}};
    const Stored personal = {"Private", {{Narrow(carolUrl), waiting}}};
    EXPECT_EQ(StoredEvents(data(), "ann"), (std::map<std::string, Stored>{{"M1", review}}));
    // Only the coffee bob said yes to is new, and in his calendar alone.
    const std::map<std::string, Stored> bob = StoredEvents(data(), "bob");
    EXPECT_EQ(bob.size(), 3u) << ::testing::PrintToString(bob);
    EXPECT_EQ(bob.count("M1") ? bob.at("M1").title : "", "Review");
    EXPECT_EQ(bob.count("P1") ? bob.at("P1") : Stored(), personal);
    EXPECT_EQ(bob.count("F3") ? bob.at("F3").title : "", "Coffee");
    const std::map<std::string, Stored> carol = StoredEvents(data(), "carol");
    EXPECT_EQ(carol.size(), 2u) << ::testing::PrintToString(carol);
    EXPECT_EQ(carol.count("M1") ? carol.at("M1").title : "", "Review");
    EXPECT_EQ(carol.count("P1") ? carol.at("P1") : Stored(), personal);
}

// Every mail taken from new/ is imported or set aside and named, none
// filed as read unimported; a read the client's end cut off is read again.
TEST_F(TidewellForgedMailTest, EveryMailIsImportedOrToldAndOneReadWhenTheClientEndedIsReadAgain) {
    ASSERT_NO_FATAL_FAILURE(twserver_test::MakeStorage(config(), data()));
    twserver_test::AddUsers(data(), {{u"ann", u"ann", u"ann-pw", {}, {}, u"ann@example.org"},
                                     {u"bob", u"bob", u"bob-secret", {}, {}, u"bob@example.org"}});
    auto server = std::make_unique<test_support::ServerProcess>(config(), data());
    ASSERT_TRUE(server->Ready()) << server->ReadAll();
    const std::string port = server->Port();
    const std::vector<MailCase> mails = UntoldMails(port);
    for (const MailCase& mail : mails) {
        const fs::path at = mail.waiting ? maildir() / "new" / mail.name : outbox() / mail.name;
        std::ofstream(at, std::ios::binary) << mail.bytes;
        // The client is killed while its reader reads the mail.
        if (mail.waiting) ASSERT_TRUE(test_support::ReadMessageAndDie(maildir().string(), mail.name));
    }
    ASSERT_NO_FATAL_FAILURE(RunClient(port, "untold"));
    EXPECT_TRUE(fs::is_empty(maildir() / "new"));
    for (const MailCase& mail : mails) {
        EXPECT_TRUE(fs::exists(mail.setAside ? maildir() / "refused" / mail.name : maildir() / "cur" / (mail.name + ":2,S")))
            << mail.name;
    }
    EXPECT_EQ(server->Stop(), 0) << server->Output();
    std::map<std::string, std::string> titles;
    for (const auto& [uid, stored] : StoredEvents(data(), "bob")) titles[uid] = stored.title;
    EXPECT_EQ(titles, (std::map<std::string, std::string>{
                          {"U0", "Read when killed"}, {"U1", "No date"}, {"U2", "Odd date"}}));
}

}  // namespace
