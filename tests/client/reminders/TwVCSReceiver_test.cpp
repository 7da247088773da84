#include "client/reminders/TwVCSReceiver.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/scripting/RegisterScriptingServices.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwResource.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/values/TwContainerObject.h"
#include "platform/gui/message_box.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "platform/mail/maildir_box.h"
#include "platform/mail/maildir_message.h"
#include "tests/client/reminders/reminder_test_support.h"
#include "tests/client/session/tokyo_zone.h"
#include "tests/platform/mail/dying_reader.h"
#include "tests/support/foreign_vcalendar.h"

// While set, each sync of a storage log first waits this many ms, as on a
// slow disk: the storage syncs its log through fdatasync, which this
// definition stands in for in the test program.
std::atomic<int> g_syncDelayMs{0};
// While set, each sync waits until it is cleared (a minute at most, so a
// test that fails cannot hang): an import stands still at its first sync.
std::atomic<bool> g_syncsHeld{false};

extern "C" int fdatasync(int fd) {
    if (const int ms = g_syncDelayMs.load(); ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    for (int waited = 0; g_syncsHeld.load() && waited < 60000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return static_cast<int>(syscall(SYS_fdatasync, fd));
}

namespace {

namespace fs = std::filesystem;
using binding::UString;

// The receiving user is the local calendar's own (bob); ann organises,
// carl and dave take part.
constexpr char kAnn[] = "ann@example.org";
constexpr char kCarl[] = "carl@example.org";
constexpr char kDave[] = "dave@example.org";

std::string Vcs(const std::string& uid, const char* method, const std::string& lines,
                const std::string& summary = "Planning") {
    return "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nUID:" + uid + "\r\nX-METHOD:" + method +
           "\r\nSUMMARY:" + summary + "\r\nDTSTART:20240306T100000Z\r\nDTEND:20240306T110000Z\r\n" + lines +
           "END:VEVENT\r\nEND:VCALENDAR\r\n";
}
std::string Request(const std::string& uid, const std::string& summary = "Planning") {
    return Vcs(uid, "REQUEST",
               std::string("ATTENDEE;ROLE=ORGANIZER:") + kAnn + "\r\nATTENDEE;ROLE=ATTENDEE:" + kCarl +
                   "\r\nATTENDEE;ROLE=ATTENDEE:" + kDave + "\r\n",
               summary);
}
std::string Reply(const std::string& uid, const char* who) {
    return Vcs(uid, "REPLY", std::string("ATTENDEE;STATUS=ACCEPTED:") + who + "\r\n");
}
std::string Cancel(const std::string& uid) {
    return Vcs(uid, "CANCEL", std::string("ATTENDEE;ROLE=ORGANIZER:") + kAnn + "\r\n");
}

// A request from ann of count events, uids prefix0 to prefix(count - 1).
std::string ManyEvents(const std::string& prefix, size_t count) {
    std::string vcs = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    for (size_t i = 0; i < count; ++i) {
        vcs += "BEGIN:VEVENT\r\nUID:" + prefix + std::to_string(i) + "\r\nX-METHOD:REQUEST\r\nSUMMARY:Item " +
               std::to_string(i) +
               "\r\nDTSTART:20240306T100000Z\r\nDTEND:20240306T110000Z\r\nATTENDEE;ROLE=ORGANIZER:" + kAnn +
               "\r\nEND:VEVENT\r\n";
    }
    return vcs + "END:VCALENDAR\r\n";
}

struct MailSpec {
    std::string from;
    std::string vcs;
    std::string subject = "<!> Planning";
    std::string date = "Tue, 05 Mar 2024 09:00:00 +0000";
    enum Shape { kLastPart, kFirstPart, kSinglePart } shape = kLastPart;
    std::string headers = "";  // further header lines, each ending in CR LF
};

std::string Mail(const MailSpec& m) {
    std::string text = m.headers + "From: " + m.from + "\r\nTo: bob@example.org\r\nSubject: " + m.subject +
                       "\r\nDate: " + m.date + "\r\nMIME-Version: 1.0\r\n";
    const std::string note = "Content-Type: text/plain\r\n\r\nA schedule notice.\r\n";
    const std::string cal = "Content-Type: text/x-vCalendar\r\n\r\n" + m.vcs;
    if (m.shape == MailSpec::kSinglePart) return text + cal;
    text += "Content-Type: multipart/mixed; boundary=\"sep\"\r\n\r\n";
    const std::string& first = m.shape == MailSpec::kLastPart ? note : cal;
    const std::string& second = m.shape == MailSpec::kLastPart ? cal : note;
    return text + "--sep\r\n" + first + "\r\n--sep\r\n" + second + "\r\n--sep--\r\n";
}

class ReceiverTest : public reminder_test::ReminderTest {
protected:
    void SetUp() override {
        for (const char* box : {"bob", "a", "b", "c", "unlisted"}) {
            for (const char* sub : {"new", "cur", "tmp"}) fs::create_directories(folder_ / "mail" / box / sub);
        }
        std::ofstream(folder_.In("tidewell.ini"))
            << "[Client]\nMailInTrays=" << Maildir("bob") << ";" << Maildir("a") << ";" << Maildir("b") << ";"
            << Maildir("c") << ";" << Maildir("missing") << ";" << Maildir("link") << ";" << Maildir("far") << "\n";
        RegisterReminders();
        // The library's start offers the schedule manager the import goes through.
        ASSERT_TRUE(RegisterScriptingServices(binding::ServiceManager::Instance()));
        ReminderTest::SetUp();
    }
    void TearDown() override {
        ReminderTest::TearDown();
        for (const TwScriptingService& row : GetScriptingServices()) {
            (void)binding::ServiceManager::Instance().Unregister(UString(row.serviceName));
        }
    }

    std::string Maildir(const char* box) const { return folder_.In("mail/" + std::string(box)); }
    std::string Url(const char* box) const { return "file://" + Maildir(box); }

    TwVCSReceiver& Receiver() {
        auto* receiver = dynamic_cast<TwVCSReceiver*>(TwClientSession::Get().GetServices().receiver.get());
        EXPECT_NE(receiver, nullptr);
        return *receiver;
    }
    static TwReceiveProtocolOptions Options(const std::vector<std::string>& urls, bool enable = true) {
        TwReceiveProtocolOptions options;
        options.Enable = enable ? 1 : 0;
        for (const std::string& url : urls) {
            const UString text = binding::Wide(url);
            options.Intrays.Insert(options.Intrays.Count(), &text);
        }
        return options;
    }
    static std::vector<std::string> Urls(const TwReceiveProtocolOptions& options) {
        std::vector<std::string> out;
        for (uint16_t i = 0; i < options.Intrays.Count(); ++i) {
            out.push_back(binding::Narrow(*static_cast<const UString*>(options.Intrays.GetObject(i))));
        }
        return out;
    }
    void Apply(const std::vector<std::string>& urls, bool enable = true) {
        TwClientSession::Get().SetMailReceiveOptions(Options(urls, enable));
    }

    // Delivers as the mail system does: written in tmp/, renamed into new/.
    void Deliver(const char* box, const std::string& name, const std::string& bytes) {
        const std::string tmp = Maildir(box) + "/tmp/" + name;
        std::ofstream(tmp, std::ios::binary) << bytes;
        fs::rename(tmp, Maildir(box) + "/new/" + name);
    }
    bool InNew(const char* box, const std::string& name) const { return fs::exists(Maildir(box) + "/new/" + name); }
    bool InCur(const char* box, const std::string& name) const {
        return fs::exists(Maildir(box) + "/cur/" + name + ":2,S");
    }
    // Runs the event loop until done, at most seconds.
    static bool WaitFor(const std::function<bool()>& done, int seconds) {
        bool late = false;
        gui::Timer guard;
        guard.SetTimeout(static_cast<uint32_t>(seconds) * 1000);
        guard.SetHandler([&late] { late = true; });
        guard.Start();
        gui::Application::RunUntil([&] { return late || done(); });
        return done();
    }
    bool InRefused(const char* box, const std::string& name) const {
        return fs::exists(Maildir(box) + "/refused/" + name);
    }
    bool Missed(const std::string& words) {
        for (const std::string& line : Receiver().GetMissedMail()) {
            if (line.find(words) != std::string::npos) return true;
        }
        return false;
    }
    // Delivers to bob and waits until the receiver has taken it (or, when
    // it is expected to stay, for a while).
    void Receive(const std::string& name, const std::string& bytes, bool stays = false) {
        Deliver("bob", name, bytes);
        if (stays) {
            for (int i = 0; i < 4; ++i) Drain();
        } else {
            EXPECT_TRUE(Settle([&] { return !InNew("bob", name) && Receiver().GetQueueLength() == 0; })) << name;
        }
    }

    // The stored event of the local calendar, or null.
    const TwEvent* Stored(const std::string& uid) {
        const tools::Ref<TwScheduleServer> server = TwClientSession::Get().GetLocalServer();
        TwStoredContainer* events = server->GetBaseContainer(UString(TwScheduleServer::kEventsName), UString());
        if (events == nullptr) return nullptr;
        TwObject* object = events->FindByUid(binding::Wide(uid));
        const auto* stored = dynamic_cast<const TwContainerObject*>(object);
        if (stored == nullptr || stored->removed != 0) return nullptr;
        return dynamic_cast<const TwEvent*>(object);
    }
    // An event bob organises in his own calendar, with carl and dave invited
    // by mail.
    void AddOwnEvent(const char16_t* uid) {
        TwPropertySetUpdateList changes = test_support::TitledInsert(uid, u"Own");
        TwParticipantList people;
        for (const char* address : {kCarl, kDave}) {
            TwParticipant* p = people.Append();
            p->Address = binding::Wide(address);
            p->ResourceUid.Set(binding::Wide(std::string("mailto:") + address));
            p->Role = TwParticipantRole::kAttendee;
        }
        TwValueHolder held;
        InsertParticipantList(held, people);
        AppendPropertyValue(changes.At(0)->Values, UString(u"Participants"), held);
        view_.object->updateContainer(UString(u"Client.Rights.Events"), UString(), changes);
        ASSERT_NE(Stored(binding::Narrow(UString(uid))), nullptr);
    }
    uint16_t StateOf(const std::string& uid, const char* address) {
        const TwEvent* event = Stored(uid);
        if (event == nullptr) return 0;
        for (uint16_t i = 0; i < event->Participants.Count(); ++i) {
            if (event->Participants.At(i)->Address == binding::Wide(address)) return event->Participants.At(i)->State;
        }
        return 0;
    }
};

TEST_F(ReceiverTest, InTraysFollowTheOptions) {
    Deliver("a", "1", "Subject: hello\r\n\r\nnot schedule mail\r\n");
    Deliver("b", "1", "Subject: <!> hello\r\n\r\nplain\r\n");
    Apply({Url("a"), Url("b")});
    TwVCSReceiver& receiver = Receiver();
    ASSERT_EQ(receiver.GetInTrayCount(), 2u);
    // Each mail already there is reported once: the taken one moves, the other stays.
    ASSERT_TRUE(Settle([&] { return InCur("b", "1"); }));
    EXPECT_TRUE(InNew("a", "1"));
    const mail::MaildirBox* boxA = receiver.FindInTray(binding::Wide(Url("a")))->folder.get();

    // The same list again reopens nothing.
    receiver.SetReceiveOptions(Options({Url("a"), Url("b")}));
    EXPECT_EQ(receiver.FindInTray(binding::Wide(Url("a")))->folder.get(), boxA);

    Apply({Url("a"), Url("a")});
    EXPECT_EQ(receiver.GetInTrayCount(), 1u);
    EXPECT_EQ(Urls(TwClientSession::Get().GetOptions().EMailReceiveOptions),
              (std::vector<std::string>{Url("a"), Url("a")}));

    Apply({Url("a"), Url("b"), Url("c")});
    const mail::MaildirBox* boxC = receiver.FindInTray(binding::Wide(Url("c")))->folder.get();
    Apply({Url("a"), Url("c")});
    EXPECT_EQ(receiver.GetInTrayCount(), 2u);
    EXPECT_EQ(receiver.FindInTray(binding::Wide(Url("b"))), nullptr);
    EXPECT_EQ(receiver.FindInTray(binding::Wide(Url("a")))->folder.get(), boxA);
    EXPECT_EQ(receiver.FindInTray(binding::Wide(Url("c")))->folder.get(), boxC);
    EXPECT_TRUE(boxA->IsOpen());
}

TEST_F(ReceiverTest, UnusableInTraysAreDropped) {
    Apply({"pop3://h/u", Url("a"), Url("missing"), Url("unlisted")});
    EXPECT_EQ(Receiver().GetInTrayCount(), 1u);
    EXPECT_EQ(Urls(Receiver().GetReceiveOptions()), (std::vector<std::string>{Url("a")}));
    EXPECT_EQ(Urls(TwClientSession::Get().GetOptions().EMailReceiveOptions), (std::vector<std::string>{Url("a")}));
}

TEST_F(ReceiverTest, DisablingTouchesNoMaildirAndEnablingOpensAnew) {
    Apply({Url("bob")}, false);
    Deliver("bob", "1", Mail({kAnn, Request("d1")}));
    for (int i = 0; i < 3; ++i) Drain();
    EXPECT_EQ(Receiver().GetInTrayCount(), 0u);
    EXPECT_TRUE(InNew("bob", "1"));
    EXPECT_EQ(Urls(TwClientSession::Get().GetOptions().EMailReceiveOptions), (std::vector<std::string>{Url("bob")}));
    Apply({Url("bob")}, true);
    EXPECT_EQ(Receiver().GetInTrayCount(), 1u);
    EXPECT_TRUE(Settle([&] { return InCur("bob", "1") && Stored("d1") != nullptr; }));
}

TEST_F(ReceiverTest, TakesScheduleMailOnlyFromWhoMayChangeTheItem) {
    Apply({Url("bob")});
    Receive("m01", Mail({kAnn, Request("r1")}));
    ASSERT_TRUE(Settle([&] { return Stored("r1") != nullptr; }));
    EXPECT_TRUE(InCur("bob", "m01"));
    ASSERT_NO_FATAL_FAILURE(AddOwnEvent(u"o1"));

    // Where the mail goes: left in new/, filed as read, or set aside.
    enum Place { kNew, kCur, kRefused };
    struct Case {
        const char* label;
        MailSpec mail;
        Place place;
        std::function<bool()> imported;  // what an import shows
        bool expectImported;
    };
    const std::string date = "Tue, 05 Mar 2024 09:00:00 +0000";
    const Case cases[] = {
        {"request from carl", {kCarl, Request("r2")}, kRefused, [&] { return Stored("r2") != nullptr; }, false},
        {"no title prefix", {kAnn, Request("r3"), "Planning"}, kNew, [&] { return Stored("r3") != nullptr; }, false},
        {"vCalendar part first", {kAnn, Request("r4"), "<!> x", date, MailSpec::kFirstPart},
         kCur, [&] { return Stored("r4") != nullptr; }, false},
        {"not multipart", {kAnn, Request("r5"), "<!> x", date, MailSpec::kSinglePart},
         kCur, [&] { return Stored("r5") != nullptr; }, false},
        {"reply from carl", {kCarl, Reply("o1", kCarl)}, kCur, [&] { return StateOf("o1", kCarl) == 2; }, true},
        {"reply from carl naming dave", {kCarl, Reply("o1", kDave)}, kRefused,
         [&] { return StateOf("o1", kDave) == 2; }, false},
        {"reply from carl into ann's item", {kCarl, Reply("r1", kCarl)}, kRefused,
         [&] { return StateOf("r1", kCarl) == 2; }, false},
        {"cancel from carl", {kCarl, Cancel("r1")}, kRefused, [&] { return Stored("r1") == nullptr; }, false},
        {"cancel from ann", {kAnn, Cancel("r1")}, kCur, [&] { return Stored("r1") == nullptr; }, true},
    };
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = "m1" + std::to_string(n++);
        Receive(name, Mail(c.mail), c.place == kNew);
        EXPECT_EQ(InNew("bob", name), c.place == kNew);
        EXPECT_EQ(InCur("bob", name), c.place == kCur);
        EXPECT_EQ(InRefused("bob", name), c.place == kRefused);
        // The calendar takes a change on a later turn.
        if (c.expectImported) {
            EXPECT_TRUE(Settle(c.imported));
        } else {
            EXPECT_FALSE(c.imported());
        }
    }
    // Each mail set aside is named with its sender and why.
    EXPECT_TRUE(Missed(std::string("a mail from ") + kCarl + " (" + Maildir("bob") + "/refused/m11)"))
        << ::testing::PrintToString(Receiver().GetMissedMail());
    EXPECT_TRUE(Missed("the organiser it names is not its sender")) << ::testing::PrintToString(Receiver().GetMissedMail());
    EXPECT_TRUE(Missed("a reply is taken only into an item you organise"))
        << ::testing::PrintToString(Receiver().GetMissedMail());
}

// Whatever a mail would change waits for the user's yes: the box names the
// change and the sender the mail claims; a no files the mail and changes
// nothing, a yes stores it.
TEST_F(ReceiverTest, WhatAMailWouldChangeIsAskedAndOnlyAYesStoresIt) {
    Apply({Url("bob")});
    ASSERT_NO_FATAL_FAILURE(AddOwnEvent(u"o1"));
    Receive("keep", Mail({kAnn, Request("k1")}));
    ASSERT_TRUE(Settle([&] { return Stored("k1") != nullptr; }));
    struct Case {
        const char* label;
        MailSpec mail;
        const char* asked;  // what the box names
        std::function<bool()> changed;
    };
    const std::string date = "Tue, 05 Mar 2024 09:30:00 +0000";
    const Case cases[] = {
        {"new item", {kAnn, Request("a1", "Offsite")}, "add \"Offsite\"", [&] { return Stored("a1") != nullptr; }},
        {"change", {kAnn, Request("k1", "Moved"), "<!> x", date}, "change \"Planning\"",
         [&] { return Stored("k1")->Title == UString(u"Moved"); }},
        {"cancel", {kAnn, Cancel("k1"), "<!> x", date}, "remove \"Moved\"", [&] { return Stored("k1") == nullptr; }},
        {"answer", {kCarl, Reply("o1", kCarl)}, "take the answer \"accepted\" of carl@example.org into \"Own\"",
         [&] { return StateOf("o1", kCarl) == 2; }},
    };
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const int16_t answer : {gui::kAnswerNo, gui::kAnswerYes}) {
            (void)gui::test::TakeMessageBoxLog();
            gui::test::AnswerMessageBox(answer);
            const std::string name = "y" + std::to_string(n++);
            Receive(name, Mail(c.mail));
            EXPECT_TRUE(InCur("bob", name));
            std::string shown;
            for (const gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) shown += box.text;
            EXPECT_NE(shown.find(c.asked), std::string::npos) << shown;
            EXPECT_NE(shown.find(std::string("says it is from ") + c.mail.from), std::string::npos) << shown;
            if (answer == gui::kAnswerYes) {
                EXPECT_TRUE(Settle(c.changed));
            } else {
                Drain();
                EXPECT_FALSE(c.changed());
            }
        }
    }
}

// A notification names the calendar it was sent to "<receiver>": the
// recipient's entry becomes the logged-in user's own calendar, named with
// the login as the server names its owner, so the user can answer in it.
TEST_F(ReceiverTest, AnInvitationsRecipientEntryIsTheUsersOwnCalendar) {
    Apply({Url("bob")});
    Receive("inv", Mail({kAnn, Vcs("i1", "REQUEST",
                                   std::string("ATTENDEE;ROLE=ORGANIZER:") + kAnn +
                                       "\r\nATTENDEE;ROLE=ATTENDEE;X-KEY=K1:\r\nX-CALENDARURL;X-KEY=K1:<receiver>\r\n"
                                       "X-UPDATECALENDAR;X-KEY=K1:TRUE\r\n")}));
    ASSERT_TRUE(Settle([&] { return Stored("i1") != nullptr; }));
    const TwEvent& event = *Stored("i1");
    ASSERT_EQ(event.Participants.Count(), 1u);
    const TwParticipant& entry = *event.Participants.At(0);
    ASSERT_TRUE(entry.ResourceUid.IsSet());
    UString host, port, user, path;
    ASSERT_TRUE(ParseScheduleUrl(*entry.ResourceUid.Get(), host, port, user, path))
        << binding::Narrow(*entry.ResourceUid.Get());
    const std::shared_ptr<const TwResource> login = view_.object->GetUser();
    ASSERT_TRUE(login);
    EXPECT_EQ(user, login->Login) << binding::Narrow(*entry.ResourceUid.Get());
}

// The From address counts only where Sender and Return-Path agree with it;
// a mail they contradict is set aside.
TEST_F(ReceiverTest, AForgedFromChangesNothing) {
    Apply({Url("bob")});
    Receive("m01", Mail({kAnn, Request("f1")}));
    ASSERT_TRUE(Settle([&] { return Stored("f1") != nullptr; }));
    const std::string date = "Tue, 05 Mar 2024 09:30:00 +0000";
    const auto withHeaders = [&](const std::string& vcs, const std::string& headers) {
        MailSpec spec{kAnn, vcs, "<!> x", date};
        spec.headers = headers;
        return Mail(spec);
    };
    const std::string mallory = "Return-Path: <mallory@example.net>\r\n";
    const auto titleIs = [&](const char16_t* title) {
        const TwEvent* event = Stored("f1");
        return event != nullptr && event->Title == UString(title);
    };
    struct Case {
        const char* label;
        std::string mail;
        std::function<bool()> changed;
        bool expectChanged;
    };
    const Case cases[] = {
        {"cancel with another Return-Path", withHeaders(Cancel("f1"), mallory), [&] { return Stored("f1") == nullptr; },
         false},
        {"update with another Sender", withHeaders(Request("f1", "Moved"), "Sender: mallory@example.net\r\n"),
         [&] { return titleIs(u"Moved"); }, false},
        {"update with a null Return-Path", withHeaders(Request("f1", "Moved"), "Return-Path: <>\r\n"),
         [&] { return titleIs(u"Moved"); }, false},
        {"update with a second, other Return-Path",
         withHeaders(Request("f1", "Moved"), "Return-Path: <ann@example.org>\r\n" + mallory),
         [&] { return titleIs(u"Moved"); }, false},
        {"new item with another Return-Path", withHeaders(Request("f2"), mallory),
         [&] { return Stored("f2") != nullptr; }, false},
        {"update whose headers agree", withHeaders(Request("f1", "Agreed"), "Return-Path: <ANN@Example.org>\r\n"
                                                                            "Sender: Ann <ann@example.org>\r\n"),
         [&] { return titleIs(u"Agreed"); }, true},
        {"cancel whose Return-Path agrees", withHeaders(Cancel("f1"), "Return-Path: <ann@example.org>\r\n"),
         [&] { return Stored("f1") == nullptr; }, true},
    };
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = "f1" + std::to_string(n++);
        Receive(name, c.mail);
        // A forged one is set aside, once, and named.
        EXPECT_EQ(InCur("bob", name), c.expectChanged);
        EXPECT_EQ(InRefused("bob", name), !c.expectChanged);
        if (c.expectChanged) {
            EXPECT_TRUE(Settle(c.changed));
        } else {
            Drain();
            EXPECT_FALSE(c.changed());
        }
    }
}

TEST_F(ReceiverTest, ADateFarAheadDoesNotHoldBackLaterVersions) {
    Apply({Url("bob")});
    // The clock says 10:00 on 5 March 2024.
    Receive("1", Mail({kAnn, Request("d1", "Pinned"), "<!> x", "Tue, 05 Mar 2099 10:00:00 +0000"}));
    ASSERT_TRUE(Settle([&] { return Stored("d1") != nullptr; }));
    Receive("2", Mail({kAnn, Request("d1", "Later"), "<!> x", "Tue, 05 Mar 2024 11:00:00 +0000"}));
    EXPECT_TRUE(Settle([&] { return Stored("d1")->Title == UString(u"Later"); }));
    // Less than a day ahead counts as written.
    Receive("3", Mail({kAnn, Request("d1", "Tomorrow"), "<!> x", "Wed, 06 Mar 2024 09:00:00 +0000"}));
    ASSERT_TRUE(Settle([&] { return Stored("d1")->Title == UString(u"Tomorrow"); }));
    Receive("4", Mail({kAnn, Request("d1", "Older"), "<!> x", "Tue, 05 Mar 2024 12:00:00 +0000"}));
    Drain();
    EXPECT_EQ(Stored("d1")->Title, UString(u"Tomorrow"));
}

// Times without a zone are the calendar's own: the client shows Tokyo time.
TEST_F(ReceiverTest, TimesWithoutAZoneAreTheCalendarsLocalTime) {
    ASSERT_NO_FATAL_FAILURE(test_support::ShowInTokyoTime(*view_.object));
    Apply({Url("bob")});
    int n = 1;
    for (const test_support::ForeignVCalendar& c : test_support::ForeignVCalendars()) {
        SCOPED_TRACE(c.what);
        const std::string uid = std::string("z-") + c.what;
        const std::string lines =
            "UID:" + uid + "\r\nX-METHOD:REQUEST\r\nATTENDEE;ROLE=ORGANIZER:" + std::string(kAnn) + "\r\n";
        Receive("z" + std::to_string(n++), Mail({kAnn, test_support::ForeignVCalendarText(c, lines)}));
        ASSERT_TRUE(Settle([&] { return Stored(uid) != nullptr; }));
        EXPECT_EQ(Stored(uid)->StartDate,
                  tools::DateTime(tools::Date(2026, 7, 5), tools::Time(static_cast<uint32_t>(c.utcHour), 0)));
    }
}

TEST_F(ReceiverTest, ImportsOnlyIntoTheUsersOwnCalendar) {
    TwOptions& options = TwClientSession::Get().GetOptions();
    TwEnvironmentOptions* environment = options.FindEnvironment(options.DefaultEnvironmentUid);
    ASSERT_NE(environment, nullptr);
    environment->CalendarUid = UString(u"ann");
    Apply({Url("bob")});
    Receive("1", Mail({kAnn, Request("o1")}));
    EXPECT_EQ(Stored("o1"), nullptr);
    EXPECT_TRUE(InCur("bob", "1"));
}

TEST_F(ReceiverTest, UnreadableFilesAreLeftAloneAndRefusedOnesSetAside) {
    Apply({Url("bob")});
    Receive("damaged", "<!>\x01\x02\r\n--\r\nContent-Type: multipart/mixed; boundary=\r\n\r\n--", true);
    Receive("big", "Subject: <!> big\r\n\r\n" + std::string(9u << 20, 'x'), true);
    // The shape that made a tree of its whole size: refused by a scan, once.
    std::string parts = "Subject: <!> parts\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    for (int i = 0; i < 20000; ++i) parts += "--b\r\n\r\n";
    const size_t parsed = mail::GetMimeParseCount();
    Receive("parts", parts, true);
    EXPECT_EQ(mail::GetMimeParseCount(), parsed);
    Deliver("a", "x", Mail({kAnn, Request("l1")}));
    // A link moved into new/ as a delivery would be.
    fs::create_symlink(Maildir("a") + "/new/x", Maildir("bob") + "/tmp/link");
    fs::rename(Maildir("bob") + "/tmp/link", Maildir("bob") + "/new/link");
    for (int i = 0; i < 3; ++i) Drain();
    for (const char* name : {"big", "parts"}) {
        EXPECT_FALSE(InNew("bob", name)) << name;
        EXPECT_TRUE(fs::exists(Maildir("bob") + "/refused/" + name)) << name;
    }
    EXPECT_TRUE(fs::is_symlink(Maildir("bob") + "/new/link"));
    EXPECT_EQ(Stored("l1"), nullptr);

    // Opened again, as at the next start: the refused ones are not read.
    Apply({});
    const size_t before = mail::GetMimeParseCount();
    Apply({Url("bob")});
    for (int i = 0; i < 3; ++i) Drain();
    EXPECT_LE(mail::GetMimeParseCount(), before + 1);  // at most "damaged", if it stays
}

// The largest message of the shape that once built a tree of its whole
// size (932k empty parts in 8 MiB) is refused by the scan alone, once: it
// is set aside, and neither a later start nor a copy set aside before
// makes anything read it again.
TEST_F(ReceiverTest, TheLargestHostileShapeIsRefusedOnceAndSetAside) {
    std::string parts = "Subject: <!> parts\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    while (parts.size() + 7 <= mail::kMaxMessageFileSize) parts += "--b\r\n\r\n";
    ASSERT_GT(parts.size() / 7, 930000u);
    fs::create_directories(Maildir("bob") + "/refused");
    std::ofstream(Maildir("bob") + "/refused/earlier", std::ios::binary) << parts;
    Deliver("bob", "parts", parts);
    const size_t parsed = mail::GetMimeParseCount();
    Apply({Url("bob")});
    ASSERT_TRUE(Settle([&] { return !InNew("bob", "parts") && Receiver().GetQueueLength() == 0; }));
    EXPECT_EQ(mail::GetMimeParseCount(), parsed);
    EXPECT_EQ(fs::file_size(Maildir("bob") + "/refused/parts"), parts.size());
    EXPECT_EQ(fs::file_size(Maildir("bob") + "/refused/earlier"), parts.size());
    EXPECT_EQ(Receiver().GetQueueLength(), 0u);

    // The next start finds nothing to read.
    Apply({});
    Apply({Url("bob")});
    for (int i = 0; i < 3; ++i) Drain();
    EXPECT_EQ(Receiver().GetQueueLength(), 0u);
    EXPECT_EQ(mail::GetMimeParseCount(), parsed);
    EXPECT_FALSE(InNew("bob", "parts"));
    EXPECT_TRUE(fs::exists(Maildir("bob") + "/refused/parts"));
}

// A message of 50,000 nested address groups overflowed the parser's stack
// at every start: it is refused with its reason, set aside, and the next
// start does not read it.
TEST_F(ReceiverTest, AMessageOfNestedGroupsIsRefusedAndTheNextStartSkipsIt) {
    std::string groups = "From: ann@example.org\r\nTo: ";
    for (int i = 0; i < 50000; ++i) groups += "g:";
    Deliver("bob", "groups", groups + "\r\nSubject: <!> groups\r\n\r\nbody\r\n");
    const size_t parsed = mail::GetMimeParseCount();
    Apply({Url("bob")});
    ASSERT_TRUE(Settle([&] { return InRefused("bob", "groups") && Receiver().GetQueueLength() == 0; }));
    EXPECT_FALSE(InNew("bob", "groups"));
    EXPECT_TRUE(Missed("address groups")) << ::testing::PrintToString(Receiver().GetMissedMail());
    EXPECT_EQ(mail::GetMimeParseCount(), parsed);

    Apply({});
    Apply({Url("bob")});
    for (int i = 0; i < 3; ++i) Drain();
    EXPECT_EQ(mail::GetMimeParseCount(), parsed);
    EXPECT_TRUE(InRefused("bob", "groups"));
}

// Mails inside every cap of the scan that took minutes of the parser, or
// crashed it: each ends only its reader process, is set aside with its
// reason and named once, and the schedule mail behind them is taken.
TEST_F(ReceiverTest, AMailThatEndsItsReaderIsSetAsideAndTheNextIsTaken) {
    std::string quadratic = "From: ann@example.org\r\nTo: ";
    for (int i = 0; i < 200000; ++i) quadratic += "a,";
    Deliver("bob", "1-slow", quadratic + "\r\nSubject: <!> slow\r\n\r\nbody\r\n");
    Deliver("bob", "2-good", Mail({kAnn, Request("after1")}));
    Apply({Url("bob")});
    ASSERT_TRUE(WaitFor([&] { return InRefused("bob", "1-slow") && InCur("bob", "2-good"); }, 300));
    EXPECT_TRUE(Missed("reading it takes")) << ::testing::PrintToString(Receiver().GetMissedMail());
    EXPECT_TRUE(Settle([&] { return Stored("after1") != nullptr; }));
    size_t named = 0;
    for (const std::string& line : Receiver().GetMissedMail()) named += line.find("1-slow") != std::string::npos;
    EXPECT_EQ(named, 1u);
}

// The in-tray's reader process, a child of this one other than except.
pid_t FindMailReader(pid_t except) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        const size_t close = text.rfind(')');
        if (close == std::string::npos || text.find("(tw_mailread)") == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        fields >> state >> parent;
        const auto pid = static_cast<pid_t>(std::stol(name));
        if (parent == ::getpid() && state != 'Z' && pid != except) return pid;
    }
    return 0;
}

// A reader killed from outside while it reads a mail (as an administrator
// or the kernel's out-of-memory killer would): the mail is not set aside
// but waits in new/ for the next start, and the user is told; the mail
// behind it is taken. A mail whose reader is killed so at two starts is set
// aside with that reason.
TEST_F(ReceiverTest, AMailWhoseReaderIsKilledFromOutsideIsReadAgainAtTheNextStart) {
    std::string slow = "From: ann@example.org\r\nTo: ";
    for (int i = 0; i < 200000; ++i) slow += "a,";
    Deliver("bob", "1-slow", slow + "\r\nSubject: <!> slow\r\n\r\nbody\r\n");
    Deliver("bob", "2-good", Mail({kAnn, Request("k1")}));
    pid_t reader = 0;
    const auto startAndKill = [&] {
        const size_t before = mail::GetMimeParseCount();
        const pid_t last = reader;
        Apply({Url("bob")});
        ASSERT_TRUE(WaitFor(
            [&] { return mail::GetMimeParseCount() > before && (reader = FindMailReader(last)) != 0; }, 120));
        ASSERT_EQ(::kill(reader, SIGKILL), 0);
    };
    startAndKill();
    ASSERT_TRUE(Settle([&] { return InCur("bob", "2-good") && Stored("k1") != nullptr; }));
    EXPECT_TRUE(InNew("bob", "1-slow"));
    EXPECT_FALSE(InRefused("bob", "1-slow"));
    EXPECT_TRUE(Missed("1-slow is left in new/ and read again at the next start: the mail reader was ended from "
                       "outside while reading it (signal 9)"))
        << ::testing::PrintToString(Receiver().GetMissedMail());

    Apply({});
    startAndKill();
    ASSERT_TRUE(Settle([&] { return InRefused("bob", "1-slow") && Receiver().GetQueueLength() == 0; }));
    EXPECT_FALSE(InNew("bob", "1-slow"));
    EXPECT_TRUE(Missed("set aside as " + Maildir("bob") + "/refused/1-slow: its mail reader was ended twice"))
        << ::testing::PrintToString(Receiver().GetMissedMail());
}

// A mail whose name cur/ holds already (an earlier mail of that name) is
// taken and filed under a new name, once: the next start reads nothing.
// A refused one whose name refused/ holds is set aside so too, and the
// missed mail names it where it is.
TEST_F(ReceiverTest, ANameTakenAlreadyIsFiledUnderANewNameOnce) {
    std::ofstream(Maildir("bob") + "/cur/dup:2,S") << "an earlier mail";
    fs::create_directories(Maildir("bob") + "/refused");
    std::ofstream(Maildir("bob") + "/refused/bad") << "an earlier refused mail";
    Deliver("bob", "dup", Mail({kAnn, Request("n1")}));
    std::string groups = "From: ann@example.org\r\nTo: ";
    for (int i = 0; i < 50000; ++i) groups += "g:";
    Deliver("bob", "bad", groups + "\r\nSubject: <!> groups\r\n\r\nbody\r\n");
    Apply({Url("bob")});
    ASSERT_TRUE(Settle([&] { return !InNew("bob", "dup") && !InNew("bob", "bad") && Stored("n1") != nullptr; }));
    EXPECT_TRUE(InCur("bob", "dup-2"));
    EXPECT_EQ(fs::file_size(Maildir("bob") + "/cur/dup:2,S"), 15u);
    EXPECT_TRUE(InRefused("bob", "bad-2"));
    EXPECT_TRUE(Missed("set aside as " + Maildir("bob") + "/refused/bad-2: "))
        << ::testing::PrintToString(Receiver().GetMissedMail());
    for (const std::string& line : Receiver().GetMissedMail()) EXPECT_EQ(line.find("/new/"), std::string::npos) << line;

    const size_t parsed = mail::GetMimeParseCount();
    Apply({});
    Apply({Url("bob")});
    for (int i = 0; i < 3; ++i) Drain();
    EXPECT_EQ(mail::GetMimeParseCount(), parsed);
}

// An in-tray named by a link to the user's own Maildir is read there; one
// the client cannot read (here more links deep than the system follows)
// is named to the user in a box with the reason, not only in the log.
TEST_F(ReceiverTest, AnInTrayNamedByALinkIsReadAndARefusedOneIsToldInABox) {
    fs::create_directory_symlink(Maildir("bob"), Maildir("link"));
    std::string next = Maildir("bob");
    for (int i = 0; i < mail::kMostInTrayLinks; ++i) {
        const std::string link = folder_.In("mail/far" + std::to_string(i));
        fs::create_directory_symlink(next, link);
        next = link;
    }
    fs::create_directory_symlink(next, Maildir("far"));
    Deliver("bob", "1", Mail({kAnn, Request("ln1")}));
    (void)gui::test::TakeMessageBoxLog();
    // bob's Maildir named twice, directly and by the link, is read once.
    Apply({Url("link"), Url("far"), Url("bob")});
    EXPECT_EQ(Receiver().GetInTrayCount(), 1u);
    ASSERT_TRUE(Settle([&] { return InCur("bob", "1") && Stored("ln1") != nullptr; }));
    Drain();
    std::string shown;
    for (const gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) shown += box.text;
    EXPECT_NE(shown.find("the in-tray " + Url("far") + " is not read: "), std::string::npos) << shown;
    EXPECT_NE(shown.find("more than 40 symbolic links"), std::string::npos) << shown;
    EXPECT_NE(shown.find("is the folder " + Maildir("bob") + " of the in-tray"), std::string::npos) << shown;
}

// An in-tray renamed while its mail is read is told to the user once,
// whichever of its messages finds it gone, not only in the log.
TEST_F(ReceiverTest, AnInTrayRenamedWhileItsMailIsReadIsTold) {
    Apply({Url("bob")});
    ASSERT_EQ(Receiver().GetInTrayCount(), 1u);
    (void)gui::test::TakeMessageBoxLog();
    Deliver("bob", "1", Mail({kAnn, Request("gone1")}));
    Deliver("bob", "2", Mail({kAnn, Request("gone2")}));
    fs::rename(Maildir("bob"), Maildir("bob-moved"));
    ASSERT_TRUE(Settle([&] { return Missed("was renamed or removed while its mail was read"); }));
    for (int i = 0; i < 4; ++i) Drain();
    std::string shown;
    for (const gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) shown += box.text;
    const std::string told = "the in-tray " + Maildir("bob") + " was renamed or removed";
    const size_t first = shown.find(told);
    EXPECT_NE(first, std::string::npos) << shown;
    EXPECT_EQ(shown.find(told, first + 1), std::string::npos) << shown;
}

// A mail that cannot be filed in cur/ is taken once: a name too long for
// cur/ with its flags is filed under a shorter one; one cur/ has no free
// name for stays in new/, is named to the user, and no later start takes
// it again.
TEST_F(ReceiverTest, AMailThatCannotBeFiledIsTakenOnce) {
    const std::string longName(253, 'n');
    Deliver("bob", longName, Mail({kAnn, Request("f1")}));
    for (int n = 1; n <= 1000; ++n) {
        std::ofstream(Maildir("bob") + "/cur/stuck" + (n == 1 ? "" : "-" + std::to_string(n)) + ":2,S") << "earlier";
    }
    Deliver("bob", "stuck", Mail({kAnn, Request("f2")}));
    Apply({Url("bob")});
    ASSERT_TRUE(Settle([&] {
        return !InNew("bob", longName) && Stored("f1") != nullptr && Stored("f2") != nullptr &&
               Receiver().GetQueueLength() == 0 && Missed("stuck");
    }));
    EXPECT_TRUE(fs::exists(Maildir("bob") + "/cur/" + std::string(246, 'n') + ":2,S"));
    EXPECT_TRUE(InNew("bob", "stuck"));
    EXPECT_TRUE(Missed("(" + Maildir("bob") + "/new/stuck) is taken into your calendar but cannot be filed in cur/ ("))
        << ::testing::PrintToString(Receiver().GetMissedMail());
    EXPECT_TRUE(Missed("it stays in new/ and is not read again")) << ::testing::PrintToString(Receiver().GetMissedMail());

    const size_t parsed = mail::GetMimeParseCount();
    Apply({});
    Apply({Url("bob")});
    for (int i = 0; i < 3; ++i) Drain();
    EXPECT_EQ(mail::GetMimeParseCount(), parsed);
    EXPECT_TRUE(InNew("bob", "stuck"));
}

// A refused mail that cannot be set aside (refused/ cannot be made) is
// told as refused and where it stays, never as set aside.
TEST_F(ReceiverTest, ARefusedMailThatCannotBeSetAsideIsToldWhereItStays) {
    std::ofstream(Maildir("bob") + "/refused") << "not a folder";
    std::string groups = "From: ann@example.org\r\nTo: ";
    for (int i = 0; i < 50000; ++i) groups += "g:";
    Deliver("bob", "groups", groups + "\r\nSubject: <!> groups\r\n\r\nbody\r\n");
    Apply({Url("bob")});
    ASSERT_TRUE(Settle([&] { return Missed("groups") && Receiver().GetQueueLength() == 0; }));
    EXPECT_TRUE(InNew("bob", "groups"));
    EXPECT_TRUE(Missed("a message is refused: ")) << ::testing::PrintToString(Receiver().GetMissedMail());
    EXPECT_TRUE(Missed("address groups")) << ::testing::PrintToString(Receiver().GetMissedMail());
    EXPECT_TRUE(Missed("it is in " + Maildir("bob") + "/new/groups, where it stays: it cannot be set aside ("))
        << ::testing::PrintToString(Receiver().GetMissedMail());
    EXPECT_TRUE(Missed("it is read again at the next start")) << ::testing::PrintToString(Receiver().GetMissedMail());
    EXPECT_FALSE(Missed("set aside as")) << ::testing::PrintToString(Receiver().GetMissedMail());
}

// A client that ended while its reader read a message (here on purpose, in
// a process of its own): the reader was not at fault, so the next start
// reads the message again and imports it with the rest, naming nothing.
// Only a second such end sets it aside, named as missed mail.
TEST_F(ReceiverTest, AMessageWhoseReadingEndedTheClientIsImportedAtTheNextStart) {
    Deliver("bob", "fatal", Mail({kAnn, Request("x1")}));
    Deliver("bob", "good", Mail({kAnn, Request("g1")}));
    ASSERT_TRUE(test_support::ReadMessageAndDie(Maildir("bob"), "fatal"));
    Apply({Url("bob")});
    ASSERT_TRUE(Settle([&] { return InCur("bob", "fatal") && InCur("bob", "good") && Stored("x1") != nullptr &&
                                    Stored("g1") != nullptr; }));
    EXPECT_TRUE(Receiver().GetMissedMail().empty()) << ::testing::PrintToString(Receiver().GetMissedMail());

    Apply({});
    Deliver("bob", "twice", Mail({kAnn, Request("t1")}));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(test_support::ReadMessageAndDie(Maildir("bob"), "twice"));
    Apply({Url("bob")});
    EXPECT_TRUE(InRefused("bob", "twice"));
    EXPECT_TRUE(Missed("twice is set aside as " + Maildir("bob") +
                       "/refused/twice: the client stopped twice while reading it"))
        << ::testing::PrintToString(Receiver().GetMissedMail());
    EXPECT_EQ(Stored("t1"), nullptr);
}

// A schedule mail of 2,000 events is parsed on a thread of its own and
// stored in slices whose syncs the GUI thread does not wait for: no tick of
// a 20 ms GUI timer comes more than 100 ms late, though each sync takes
// 150 ms. Time the thread spent waiting for a processor is not counted: a
// loaded machine makes every program late, and what this guards is the
// window waiting on the disk. The GUI thread's own work between two ticks
// is bounded the same way. Under AddressSanitizer one slice's items can cost more than
// the bound and slices shrink, so there the gaps are only printed and the
// syncs take what they take (small slices would wait out many slow syncs).
TEST_F(ReceiverTest, ALargeScheduleMailLeavesTheWindowResponsive) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool kBounded = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    constexpr bool kBounded = false;
#else
    constexpr bool kBounded = true;
#endif
#else
    constexpr bool kBounded = true;
#endif
    const auto threadMs = [] {
        timespec now{};
        (void)clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    };
    // The clock less the time this thread waited to be run.
    const auto wallMs = [] {
        const double now =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
        std::ifstream stat("/proc/thread-self/schedstat");
        unsigned long long running = 0;
        unsigned long long waiting = 0;
        if (!(stat >> running >> waiting)) return now;
        return now - static_cast<double>(waiting) / 1e6;
    };
    Apply({Url("bob")});
    Drain();
    const std::string mail = Mail({kAnn, ManyEvents("t", 2000)});
    struct SlowSyncs {
        explicit SlowSyncs(int ms) { g_syncDelayMs = ms; }
        ~SlowSyncs() { g_syncDelayMs = 0; }
    } slow(kBounded ? 150 : 0);
    double lastCpu = 0;
    double lastWall = 0;
    double busiest = 0;  // the GUI thread's most work between two ticks, in ms
    double latest = 0;   // the longest time between two ticks, in ms
    size_t ticks = 0;
    gui::Timer tick;
    tick.SetTimeout(20);
    tick.SetHandler([&] {
        const double cpu = threadMs();
        const double wall = wallMs();
        busiest = std::max(busiest, cpu - lastCpu);
        latest = std::max(latest, wall - lastWall);
        lastCpu = cpu;
        lastWall = wall;
        ++ticks;
        tick.Start();
    });
    lastCpu = threadMs();
    lastWall = wallMs();
    tick.Start();
    Deliver("bob", "many", mail);
    ASSERT_TRUE(WaitFor([&] { return InCur("bob", "many"); }, 600));
    tick.Stop();
    EXPECT_NE(Stored("t0"), nullptr);
    EXPECT_NE(Stored("t1999"), nullptr);
    EXPECT_GT(ticks, 20u);
    std::printf("longest gap between ticks: %.1f ms by the clock less waits for a processor, %.1f ms of GUI thread work\n", latest, busiest);
    if (kBounded) {
        EXPECT_LE(latest, 120.0);
        EXPECT_LE(busiest, 100.0);
    }
    EXPECT_FALSE(Receiver().IsImporting());
}

// Schedule mail past its caps is refused whole: set aside and named, with
// its sender (or, for a file too large to read, its file), as missed mail;
// nothing of it is stored.
TEST_F(ReceiverTest, ScheduleMailPastItsCapsIsRefusedAndNamed) {
    Apply({Url("bob")});
    const struct {
        const char* name;
        std::string bytes;
        std::string named;  // how the missed mail names it
        const char* why;
    } cases[] = {
        {"items", Mail({kAnn, ManyEvents("c", TwVCSReceiver::kMaxScheduleItems + 1)}),
         std::string("a mail from ") + kAnn + " (" + Maildir("bob") + "/refused/items)", "more than 10000 events"},
        {"bytes",
         Mail({kAnn, Vcs("c0", "REQUEST",
                         "DESCRIPTION:" + std::string(TwVCSReceiver::kMaxScheduleBytes, 'x') + "\r\n")}),
         Maildir("bob") + "/refused/bytes is larger than", "larger than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Deliver("bob", c.name, c.bytes);
        ASSERT_TRUE(WaitFor([&] { return InRefused("bob", c.name) && Receiver().GetQueueLength() == 0; }, 120));
        EXPECT_FALSE(InNew("bob", c.name));
        EXPECT_TRUE(Missed(c.named)) << ::testing::PrintToString(Receiver().GetMissedMail());
        EXPECT_TRUE(Missed(c.why)) << ::testing::PrintToString(Receiver().GetMissedMail());
        EXPECT_EQ(Stored("c0"), nullptr);
    }
}

// A vCalendar part larger than a few MB is no refusal: it is parsed off the
// window's thread and stored in slices like any other, and the mail is
// filed as read once every item is stored.
TEST_F(ReceiverTest, ALargeVCalendarPartIsStoredInSlices) {
    Apply({Url("bob")});
    std::string vcs = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    const std::string notes(15000, 'n');
    constexpr size_t kEvents = 300;
    for (size_t i = 0; i < kEvents; ++i) {
        vcs += "BEGIN:VEVENT\r\nUID:big" + std::to_string(i) +
               "\r\nX-METHOD:REQUEST\r\nSUMMARY:Item\r\nDESCRIPTION:" + notes +
               "\r\nDTSTART:20240306T100000Z\r\nDTEND:20240306T110000Z\r\nATTENDEE;ROLE=ORGANIZER:" + kAnn +
               "\r\nEND:VEVENT\r\n";
    }
    vcs += "END:VCALENDAR\r\n";
    ASSERT_GT(vcs.size(), 4500000u);
    Deliver("bob", "large", Mail({kAnn, vcs}));
    ASSERT_TRUE(WaitFor([&] { return !InNew("bob", "large") && Receiver().GetQueueLength() == 0; }, 600));
    EXPECT_TRUE(InCur("bob", "large")) << ::testing::PrintToString(Receiver().GetMissedMail());
    EXPECT_TRUE(Receiver().GetMissedMail().empty()) << ::testing::PrintToString(Receiver().GetMissedMail());
    for (const char* uid : {"big0", "big150", "big299"}) {
        const TwEvent* event = Stored(uid);
        ASSERT_NE(event, nullptr) << uid;
        EXPECT_EQ(static_cast<size_t>(event->Extra().Description.Length()), notes.size()) << uid;
    }
}

// The user sees each refused mail, with its sender, file and reason, in a
// box of its own turn; mails refused while a box is pending join it.
TEST_F(ReceiverTest, MissedMailIsShownToTheUser) {
    Apply({Url("bob")});
    std::string vcs = Request("c0");
    vcs.replace(vcs.find("VERSION:1.0"), 11, "VERSION:2.0");
    for (const char* name : {"big1", "big2"}) Deliver("bob", name, Mail({kAnn, vcs}));
    ASSERT_TRUE(WaitFor([&] { return InRefused("bob", "big2") && Receiver().GetQueueLength() == 0; }, 120));
    Drain();
    std::string shown;
    size_t boxes = 0;
    for (const gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) {
        ++boxes;
        EXPECT_NE(box.style & gui::kMessageWarning, 0u);
        shown += box.text;
    }
    EXPECT_GE(boxes, 1u);
    EXPECT_LE(boxes, 2u);
    for (const char* name : {"big1", "big2"}) {
        EXPECT_NE(shown.find(std::string("a mail from ") + kAnn + " (" + Maildir("bob") + "/refused/" + name + ")"),
                  std::string::npos)
            << shown;
    }
    EXPECT_NE(shown.find("version 2.0"), std::string::npos) << shown;
}

// A schedule mail of another vCalendar version is refused once: set aside,
// named to the user, and not read again at every start.
TEST_F(ReceiverTest, AScheduleMailOfAnotherVersionIsRefusedOnceAndNamed) {
    Apply({Url("bob")});
    std::string vcs = Request("v2");
    vcs.replace(vcs.find("VERSION:1.0"), 11, "VERSION:2.0");
    Deliver("bob", "v2", Mail({kAnn, vcs}));
    ASSERT_TRUE(WaitFor([&] { return InRefused("bob", "v2") && Receiver().GetQueueLength() == 0; }, 120));
    EXPECT_FALSE(InNew("bob", "v2"));
    EXPECT_TRUE(Missed(std::string("a mail from ") + kAnn + " (" + Maildir("bob") + "/refused/v2)"))
        << ::testing::PrintToString(Receiver().GetMissedMail());
    EXPECT_TRUE(Missed("version 2.0")) << ::testing::PrintToString(Receiver().GetMissedMail());
    EXPECT_EQ(Stored("v2"), nullptr);
}

// The log of a mail with lines left out counts the items it stored.
TEST_F(ReceiverTest, TheLogCountsTheItemsAMailStored) {
    Apply({Url("bob")});
    test_support::DiagnosticRecorder recorder;
    std::string vcs = Request("s1");
    vcs.insert(vcs.find("END:VEVENT"), "NO COLON HERE\r\n");
    Receive("skips", Mail({kAnn, vcs}));
    ASSERT_TRUE(Settle([&] { return Stored("s1") != nullptr; }));
    EXPECT_TRUE(recorder.Holds("Imported: 1 item.")) << ::testing::PrintToString(recorder.Take());
}

// A mail of an event and a task takes both kinds: its log names no item
// of either kind as left out.
TEST_F(ReceiverTest, AMailOfBothKindsLeavesNeitherKindOut) {
    Apply({Url("bob")});
    test_support::DiagnosticRecorder recorder;
    std::string vcs = Request("k1");
    vcs.insert(vcs.find("END:VCALENDAR"), std::string("BEGIN:VTODO\r\nUID:k2\r\nX-METHOD:REQUEST\r\n"
                                                      "SUMMARY:Call back\r\nATTENDEE;ROLE=ORGANIZER:") +
                                              kAnn + "\r\nEND:VTODO\r\n");
    vcs.insert(vcs.find("END:VEVENT"), "NO COLON HERE\r\n");  // a line left out, so the log tells the import
    Receive("both", Mail({kAnn, vcs}));
    ASSERT_TRUE(Settle([&] { return InCur("bob", "both") && Stored("k1") != nullptr; }));
    EXPECT_TRUE(recorder.Holds("a mail from ")) << ::testing::PrintToString(recorder.Take());
    EXPECT_FALSE(recorder.Holds("not imported")) << ::testing::PrintToString(recorder.Take());
}

// Missed mail is kept before the next mail is read: a start that ends
// before its box (here the next start comes at the very moment the first
// names the mail) still has it named.
TEST_F(ReceiverTest, MissedMailNotYetShownIsNamedByTheNextStart) {
    std::vector<std::string> named;
    bool inside = false;
    tools::DiagnosticSink previous = tools::SetDiagnosticSink(
        [&](tools::DiagnosticLevel, std::string_view, std::string_view text) {
            if (inside || text.find("refused and set aside") == std::string_view::npos) return;
            inside = true;
            TwVCSReceiver next;
            next.SetReceiveOptions(Options({Url("c")}));
            named = next.GetMissedMail();
        });
    Deliver("bob", "groups", "From: ann@example.org\r\nTo: " + std::string(4000, ':') + "\r\n\r\nbody\r\n");
    Apply({Url("bob")});
    const bool refused = Settle([&] { return InRefused("bob", "groups"); });
    Drain();
    tools::SetDiagnosticSink(std::move(previous));
    ASSERT_TRUE(refused);
    ASSERT_EQ(named.size(), 1u) << ::testing::PrintToString(named);
    EXPECT_NE(named[0].find(Maildir("bob") + "/refused/groups"), std::string::npos) << named[0];

    // Once a box has named it, no later start names it again.
    (void)gui::test::TakeMessageBoxLog();
    TwVCSReceiver later;
    later.SetReceiveOptions(Options({Url("c")}));
    EXPECT_TRUE(later.GetMissedMail().empty()) << ::testing::PrintToString(later.GetMissedMail());
}

// The first scan of a full in-tray only queues; each message is read on a
// worker and taken on its own turn, so no turn handles more than the one
// result posted for it (and one more posted meanwhile).
TEST_F(ReceiverTest, AFullInTrayIsTakenInTurns) {
    constexpr size_t kMessages = 100;
    for (size_t i = 0; i < kMessages; ++i) {
        Deliver("bob", std::to_string(10000 + i), "From: ann@example.org\r\nSubject: note\r\n\r\nhello\r\n");
    }
    const size_t start = mail::GetMimeParseCount();
    Apply({Url("bob")});
    size_t most = 0;      // messages taken in one pass
    size_t farthest = 0;  // messages read or being read ahead of those taken
    std::optional<size_t> last;
    // Asked after each pass of the event loop; the whole tray takes a
    // while.
    ASSERT_TRUE(WaitFor([&] {
        const size_t queued = Receiver().GetQueueLength();
        const size_t parsed = mail::GetMimeParseCount() - start;
        if (last && *last >= queued) most = std::max(most, *last - queued);
        // The queue is full from the first scan on.
        if (last || queued > 0) {
            last = queued;
            farthest = std::max(farthest, parsed - (kMessages - queued));
        }
        return parsed == kMessages && queued == 0;
    }, 300));
    EXPECT_LE(most, 2u);
    // The workers read ahead within the first queued messages only.
    EXPECT_LE(farthest, TwVCSReceiver::kReadAhead);
}

// While a schedule mail is imported (here held at its storage's first
// sync), the worker reads the next mails ahead: every one of a few short
// ones, but of large ones no more than its byte bound lets it keep.
// Released, every mail is taken once, in order.
TEST_F(ReceiverTest, MailsAreReadAheadWhileOneIsImportedWithinABound) {
    const auto note = [](size_t bytes) {
        return "From: ann@example.org\r\nSubject: note\r\n\r\n" + std::string(bytes, 'x') + "\r\n";
    };
    constexpr size_t kLarge = 3u << 19;  // 1.5 MiB
    const struct {
        const char* name;
        size_t mails;
        size_t bytes;
    } cases[] = {{"short", 6, 1000}, {"large", 12, kLarge}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Apply({Url("bob")}, false);
        const std::string uid = std::string("ahead-") + c.name;
        Deliver("bob", std::string(c.name) + "-0", Mail({kAnn, Request(uid)}));
        for (size_t i = 1; i <= c.mails; ++i) Deliver("bob", std::string(c.name) + "-" + std::to_string(i), note(c.bytes));
        struct Hold {
            Hold() { g_syncsHeld = true; }
            ~Hold() { g_syncsHeld = false; }
        } hold;
        Apply({Url("bob")});
        size_t bytes = 0;
        // The import stands still: the reads end once the bound is met.
        ASSERT_TRUE(Settle([&] {
            return Receiver().IsImporting() && Receiver().GetReadsUnderWay() == 0 &&
                   Receiver().GetReadAhead(bytes) > 0;
        }));
        const size_t ahead = Receiver().GetReadAhead(bytes);
        if (c.bytes < kLarge) {
            EXPECT_EQ(ahead, c.mails);
        } else {
            EXPECT_GT(ahead, 1u);
            EXPECT_LT(ahead, c.mails);
            EXPECT_LE(bytes, TwVCSReceiver::kReadAheadBytes + TwVCSReceiver::kReadsAsked * (kLarge + 4096));
        }
        EXPECT_TRUE(InNew("bob", std::string(c.name) + "-0"));
        g_syncsHeld = false;
        ASSERT_TRUE(Settle([&] { return Receiver().GetQueueLength() == 0 && !Receiver().IsImporting(); }));
        EXPECT_TRUE(InCur("bob", std::string(c.name) + "-0"));
        EXPECT_NE(Stored(uid), nullptr);
        for (size_t i = 1; i <= c.mails; ++i) EXPECT_TRUE(InNew("bob", std::string(c.name) + "-" + std::to_string(i)));
    }
}

TEST_F(ReceiverTest, NewerVersionsWinPerSender) {
    Apply({Url("bob")});
    // Both arrive together and are taken in name order.
    Deliver("bob", "1", Mail({kAnn, Request("v1", "Newer"), "<!> x", "Tue, 05 Mar 2024 10:00:00 +0000"}));
    Deliver("bob", "2", Mail({kAnn, Request("v1", "Older"), "<!> x", "Tue, 05 Mar 2024 09:00:00 +0000"}));
    ASSERT_TRUE(Settle([&] { return InCur("bob", "1") && InCur("bob", "2"); }));
    ASSERT_TRUE(Settle([&] { return Stored("v1") != nullptr; }));
    Drain();
    EXPECT_EQ(Stored("v1")->Title, UString(u"Newer"));

    Receive("3", Mail({kAnn, Request("v1", "Same time"), "<!> x", "Tue, 05 Mar 2024 10:00:00 +0000"}));
    EXPECT_TRUE(Settle([&] { return Stored("v1")->Title == UString(u"Same time"); }));

    ASSERT_NO_FATAL_FAILURE(AddOwnEvent(u"o1"));
    Deliver("bob", "4", Mail({kCarl, Reply("o1", kCarl)}));
    Deliver("bob", "5", Mail({kDave, Reply("o1", kDave)}));
    ASSERT_TRUE(Settle([&] { return InCur("bob", "4") && InCur("bob", "5"); }));
    EXPECT_TRUE(Settle([&] { return StateOf("o1", kCarl) == 2 && StateOf("o1", kDave) == 2; }));
}

TEST_F(ReceiverTest, MailsAreTakenOneAtATimeInOrder) {
    // Already there when the in-tray opens: reported in one turn.
    for (const char* name : {"1", "2", "3"}) Deliver("bob", name, Mail({kAnn, Request("q1", name)}));
    Apply({Url("bob")});
    size_t longest = 0;
    ASSERT_TRUE(Settle([&] {
        longest = std::max(longest, Receiver().GetQueueLength());
        return InCur("bob", "1") && InCur("bob", "2") && InCur("bob", "3");
    }));
    EXPECT_EQ(longest, 3u);
    EXPECT_TRUE(Settle([&] { return Stored("q1") != nullptr && Stored("q1")->Title == UString(u"3"); }));
}

TEST_F(ReceiverTest, ADroppedQueueLeavesItsMailsInNew) {
    for (const char* name : {"1", "2"}) Deliver("bob", name, Mail({kAnn, Request("p1", name)}));
    Apply({Url("bob")});
    ASSERT_TRUE(Settle([&] { return Receiver().GetQueueLength() == 2; }));
    Receiver().DropQueue();
    for (int i = 0; i < 3; ++i) Drain();
    EXPECT_TRUE(InNew("bob", "1"));
    EXPECT_TRUE(InNew("bob", "2"));
    EXPECT_EQ(Stored("p1"), nullptr);
}

TEST(ReceivedItemStampTest, AcceptIfNewerKeepsTheNewestPerItemAndSender) {
    TwVCSReceiver receiver;
    const auto at = [](uint32_t hour) { return tools::DateTime(tools::Date(2024, 3, 5), tools::Time(hour, 0)); };
    const struct {
        const char16_t* uid;
        const char16_t* sender;
        uint32_t hour;
        bool accepted;
    } cases[] = {
        {u"i", u"ann", 10, true}, {u"i", u"ann", 9, false},  {u"i", u"ann", 10, true},
        {u"i", u"carl", 9, true}, {u"j", u"ann", 8, true},   {u"i", u"ann", 11, true},
        {u"i", u"ann", 10, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(receiver.AcceptIfNewer(UString(c.uid), UString(c.sender), at(c.hour)), c.accepted)
            << binding::Narrow(UString(c.uid)) << " " << binding::Narrow(UString(c.sender)) << " " << c.hour;
    }
}

}  // namespace
