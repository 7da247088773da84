// The mail send protocol end to end: writes queued, merged and filed,
// spooled and delivered over SMTP to a real sink on 127.0.0.1, one file per
// message. Waits poll the sink against deadlines; the times checked are
// between observed events.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/dataview/TwDeliveryGate.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwProtocolEvent.h"
#include "core/protocols/TwProtocolProvider.h"
#include "core/protocols/exService_getProvider.h"
#include "core/remote/TwPropertySet.h"
#include "platform/binding/service_manager.h"
#include "platform/mail/mail_system.h"
#include "platform/mail/smtp_delivery.h"
#include "tests/core/dataview/recurring_test_support.h"
#include "tests/platform/mail/mime_reader.h"
#include "tests/support/smtp_sink.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;
using binding::Reference;
using binding::UString;
using binding::XInterface;
using Clock = std::chrono::steady_clock;

constexpr char16_t kAnn[] = u"mailto:Ann.Lee@example.org";
constexpr char16_t kBob[] = u"mailto:bob@example.org";

// What a mail reader sees of a received message.
struct Seen {
    std::vector<std::string> lines;
    // Takes the first "part" line that mentions data.vcs and decodes its last tab-separated field,
    // two hex digits per byte, so "5631" gives "V1". An odd digit at the end is ignored. Without
    // such a part the result is empty, and a search for text in it then fails as it should.
    std::string Attachment() const {
        for (const std::string& l : mailtest::LinesStarting(lines, "part\t")) {
            if (l.find("data.vcs") == std::string::npos) continue;
            const std::string hex = l.substr(l.rfind('\t') + 1);
            std::string bytes;
            for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            return bytes;
        }
        return {};
    }
    // The 8 is the length of "subject" plus its tab, so only the value is left. A message without
    // a subject line gives an empty string.
    std::string Subject() const {
        const auto s = mailtest::LinesStarting(lines, "subject\t");
        return s.empty() ? std::string() : s[0].substr(8);
    }
};

Seen Read(const test_support::SinkMessage& m) { return Seen{mailtest::ReadWithPython(m.data)}; }

// One call of Send. The three texts are borrowed pointers and must stay valid until Send returns;
// a null replier means the event is written without participants.
struct Write {
    uint16_t method;
    const char16_t* receiver;
    const char16_t* title;
    const char16_t* replier = nullptr;
};

// Runs the real provider, spool and sink for each test. A write goes from Send into the provider's
// queue, a run composes it and files it in the spool folder, and delivery carries it to the sink,
// where the tests read it. A run starts when the collect timeout has passed, or at once through
// SendQueued or dispose.
class ProviderSmtpTest : public ::testing::Test {
protected:
    // The steps depend on each other: delivery needs its spool folder, the sink has to be started
    // before its address is handed to the provider, and the options can only be set once the
    // factory has given the provider.
    void SetUp() override {
        ASSERT_TRUE(root_.IsValid());
        mail::RegisterMailServices();
        mail::DeliverySettings settings;
        settings.spoolFolder = (root_.Path() / "mail-spool").string();
        // Short retry waits let a message refused by a stopped server go out soon after the server
        // returns, well inside the tests' 15 second deadlines.
        settings.firstRetry = 100ms;
        settings.maxRetry = 400ms;
        settings.timeout = 10s;
        std::string why;
        ASSERT_TRUE(mail::StartDelivery(settings, why)) << why;
        ASSERT_TRUE(sink_.Start());
        ASSERT_TRUE(exService_getProvider(TwProtocolProvider::kImplementationName, factory_));
        ASSERT_TRUE(binding::ServiceManager::Instance().Register(TwProtocolProvider::kServiceName, factory_));
        // The reference the factory returns is dropped at the end of this statement. The raw
        // pointer stays usable because the factory keeps hold of the same provider until it is
        // disposed.
        provider_ = binding::CastTo<TwProtocolProvider>(factory_().get());
        ASSERT_NE(provider_, nullptr);
        SetServer(sink_.Server());
        SetTimeout(600);  // runs started by hand unless a test says otherwise
    }
    // The provider is disposed first because disposing sends what is still queued, which needs
    // delivery running. provider_ is null if SetUp stopped early or if a test has disposed it
    // itself.
    void TearDown() override {
        if (provider_ != nullptr) provider_->dispose();
        (void)binding::ServiceManager::Instance().Unregister(TwProtocolProvider::kServiceName);
        factory_ = nullptr;
        mail::StopDelivery();
        // One test unregisters the mail services and would leave them so if an assertion ended it
        // early; registering them here gives the next test the usual start.
        mail::RegisterMailServices();
    }

    void SetOption(const char16_t* name, const binding::Any& value) {
        binding::Sequence values(binding::PropertyValueType(), 1);
        values.Element<binding::PropertyValue>(0).name = name;
        values.Element<binding::PropertyValue>(0).value = value;
        provider_->SetValues(values);
    }
    void SetTimeout(uint16_t seconds) {
        binding::Any a;
        a.SetUInt16(seconds);
        SetOption(u"ChangeCollectTimeout", a);
    }
    void SetServer(const std::string& server) {
        binding::Any a;
        a.SetString(binding::Wide(server));
        SetOption(u"ServerName", a);
    }

    // Builds the values of an event as a write carries them, by filling a clone of the class's
    // default object and reading it back through a property wrapper. The uid is the same on each
    // call, so writes differ only in method, receiver, title and replier, which is what the
    // merging tests rely on.
    static binding::Sequence Values(const char16_t* title, const char16_t* replier) {
        auto item = TwProtocolEvent::Class()->GetDefaultObject()->Clone();
        auto& e = *static_cast<TwProtocolEvent*>(item.get());
        e.Uid = u"item-1";
        e.Title = title;
        e.Owner.Address = u"owner@example.org";
        e.Owner.ResourceUid.Set(UString(u".schedule://owner@calsrv/"));
        if (replier != nullptr) {
            TwParticipant* p = e.Participants.Append();
            p->Name = replier;
            p->Address = UString(replier) + UString(u"@example.org");
            p->ResourceUid.Set(UString(u".schedule://") + UString(replier) + UString(u"@calsrv/"));
        }
        Reference<binding::XPropertyAccessor> row;
        TwPropertySet::GetWrapper(row, static_cast<XInterface*>(nullptr), item.get(), 0);
        binding::Sequence values;
        TwPropertySet::CastTo(row.get())->GetPropertyValues(values, 1);
        return values;
    }

    // Goes through GetWriteContainer as a real caller would, so the receiver has to be one the
    // provider accepts. A failed assertion here leaves only this helper; the test itself carries
    // on and fails at its later checks.
    void Send(const Write& w) {
        Reference<XScheduleWriteContainer> target;
        provider_->GetWriteContainer(target, w.receiver, u"Events");
        ASSERT_TRUE(target);
        target->Write(w.method, u"item-1", Values(w.title, w.replier));
    }

    // Everything queued filed now and delivered: the spool is empty.
    bool Flushed() {
        // Starts a run and polls for up to 20 seconds. Both conditions are needed: an entry still
        // in the queue has no .msg file yet, and one that has been filed has left the queue but
        // may not be delivered. False means the deadline passed.
        provider_->SendQueued();
        const auto spool = root_.Path() / "mail-spool";
        return test_support::SmtpSink::WaitFor(
            [&] {
                for (const auto& e : std::filesystem::directory_iterator(spool)) {
                    if (e.path().extension() == ".msg") return false;
                }
                return provider_->GetQueuedCount() == 0;
            },
            20s);
    }

    test_support::TempFolder root_{"provider-smtp"};
    // Declared after root_ because its folder lies inside it; the sink is then also destroyed
    // before the folder goes.
    test_support::SmtpSink sink_{root_.Path() / "sink"};
    binding::ServiceManager::Factory factory_;
    TwProtocolProvider* provider_ = nullptr;
};

TEST_F(ProviderSmtpTest, TenQuickRequestsArriveAsOneMessageAfterTheQuietTime) {
    SetTimeout(2);
    Clock::time_point last;
    for (int i = 1; i <= 10; ++i) {
        if (i > 1) std::this_thread::sleep_for(500ms);  // the pace of the writes, not a wait for a result
        const std::u16string title = std::u16string(u"v") + std::u16string(binding::Wide(std::to_string(i)).View());
        Send({TwSendKind::kRequest, kAnn, title.c_str()});
        last = Clock::now();
    }
    ASSERT_TRUE(sink_.WaitForCount(1, 15s));
    const auto elapsed = Clock::now() - last;
    // Measured from the last write: at least the full quiet time, and at most three seconds more
    // for composing and delivery.
    EXPECT_GE(elapsed, 2s);
    EXPECT_LE(elapsed, 5s);
    // One message has arrived, but a second could still be on its way. Emptying the queue and the
    // spool first makes the count of one conclusive.
    ASSERT_TRUE(Flushed());
    const auto got = sink_.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].to, std::vector<std::string>{"Ann.Lee@example.org"});  // the case as written
    EXPECT_EQ(got[0].from, "owner@example.org");
    const Seen seen = Read(got[0]);
    // The merged message has to carry the last title. Looking for v10 rather than v1 matters,
    // since v1 is also found inside v10.
    EXPECT_NE(seen.Subject().find(": v10"), std::string::npos) << seen.Subject();
    EXPECT_NE(seen.Attachment().find("SUMMARY:v10"), std::string::npos) << seen.Attachment();
}

// Writes for the same item and receiver become one message with the latest content, and replies
// are also kept apart by participant. A merged entry keeps its first place: bob, ann, bob gives
// bob's message before ann's.
TEST_F(ProviderSmtpTest, QueuedWritesMergeByItemAndReceiver) {
    struct Case {
        const char* name;
        std::vector<Write> writes;
        std::vector<std::string> receivers;  // one per message, in order
        const char* method;                  // in the first message's attachment
    };
    const Case cases[] = {
        {"request then cancel",
         {{TwSendKind::kRequest, kAnn, u"a"}, {TwSendKind::kCancel, kAnn, u"a"}},
         {"Ann.Lee@example.org"},
         "X-METHOD:CANCEL"},
        {"two receivers",
         {{TwSendKind::kRequest, kBob, u"a"}, {TwSendKind::kRequest, kAnn, u"a"}, {TwSendKind::kRequest, kBob, u"b"}},
         {"bob@example.org", "Ann.Lee@example.org"},
         "X-METHOD:REQUEST"},
        {"replies of one participant",
         {{TwSendKind::kReply, kAnn, u"a", u"carl"}, {TwSendKind::kReply, kAnn, u"a", u"carl"}},
         {"Ann.Lee@example.org"},
         "X-METHOD:REPLY"},
        {"replies of two participants",
         {{TwSendKind::kReply, kAnn, u"a", u"carl"}, {TwSendKind::kReply, kAnn, u"a", u"dora"}},
         {"Ann.Lee@example.org", "Ann.Lee@example.org"},
         "X-METHOD:REPLY"},
    };
    // The sink keeps the messages of earlier cases, so each case looks only at those from this
    // index on. The totals after the four cases are 1, 3, 4 and 6.
    size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Write& w : c.writes) Send(w);
        ASSERT_TRUE(Flushed());
        const auto got = sink_.Messages();
        ASSERT_EQ(got.size(), before + c.receivers.size());
        for (size_t i = 0; i < c.receivers.size(); ++i) {
            EXPECT_EQ(got[before + i].to, std::vector<std::string>{c.receivers[i]});
        }
        EXPECT_NE(Read(got[before]).Attachment().find(c.method), std::string::npos);
        before = got.size();
    }
    // A reply is sent as the participant, from the address his record gave.
    EXPECT_EQ(sink_.Messages().back().from, "dora@example.org");
}

// Three interruptions in turn: no mail system, so the entry stays in the queue; no server, so the
// message stays in the spool; and the provider's own end, which sends what is left. Each has to
// add exactly one message to the sink.
TEST_F(ProviderSmtpTest, NothingIsLostWhileTheMailSystemOrTheServerIsAway) {
    test_support::DiagnosticRecorder diagnostics;
    SetTimeout(1);
    mail::UnregisterMailServices();
    Send({TwSendKind::kRequest, kAnn, u"while away"});
    // Waiting for the report proves that a run was tried and failed. Without it, a queue count of
    // 1 could just mean that no run had started yet.
    ASSERT_TRUE(test_support::SmtpSink::WaitFor(
        [&] {
            for (const auto& line : diagnostics.Take()) {
                if (line.find("kept for the next run") != std::string::npos) return true;
            }
            return false;
        },
        10s));
    EXPECT_EQ(provider_->GetQueuedCount(), 1u);
    mail::RegisterMailServices();
    // SendQueued is not called here, so the kept entry has to go out by a later run that the
    // provider starts itself.
    ASSERT_TRUE(sink_.WaitForCount(1, 15s));

    // The server down: the spooled message waits until it listens again.
    const uint16_t port = sink_.Port();
    sink_.Stop();
    // With the long timeout, the SendQueued below is what files this message, while the server is
    // down.
    SetTimeout(600);
    Send({TwSendKind::kRequest, kBob, u"server down"});
    provider_->SendQueued();
    // Up again on the same port, which nobody took meanwhile.
    ASSERT_TRUE(sink_.Start());
    // The provider still has the old server address, so the waiting message can only arrive if the
    // sink listens on the same port.
    EXPECT_EQ(sink_.Port(), port);
    ASSERT_TRUE(sink_.WaitForCount(2, 15s));

    // Disposing sends what is queued.
    Send({TwSendKind::kRequest, kBob, u"at the end"});
    provider_->dispose();
    // Keeps TearDown from disposing a provider that may no longer exist.
    provider_ = nullptr;
    ASSERT_TRUE(sink_.WaitForCount(3, 15s));
    EXPECT_NE(Read(sink_.Messages()[2]).Subject().find("at the end"), std::string::npos);
}

// Writes come about every 500 ms against a quiet time of 1 second, so the quiet time never runs
// out. Mail still has to arrive within 12 seconds of the first write, which needs a limit on the
// total wait. The loop's own 15 second bound ends the test if nothing comes.
TEST_F(ProviderSmtpTest, SteadyWritesCannotHoldTheMailBackForEver) {
    SetTimeout(1);
    const Clock::time_point first = Clock::now();
    bool arrived = false;
    while (!arrived && Clock::now() - first < 15s) {
        Send({TwSendKind::kRequest, kAnn, u"busy"});
        arrived = sink_.WaitForCount(1, 500ms);  // also the pace of the writes
    }
    ASSERT_TRUE(arrived);
    EXPECT_LE(Clock::now() - first, 12s);
}

// The title holds a line break followed by a Bcc line. The envelope recipients and the parsed
// headers are checked separately, because an added recipient could show up in either.
TEST_F(ProviderSmtpTest, ATitleCannotAddHeadersOrRecipients) {
    Send({TwSendKind::kRequest, kAnn, u"Plan\r\nBcc: x@y"});
    ASSERT_TRUE(Flushed());
    const auto got = sink_.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].to, std::vector<std::string>{"Ann.Lee@example.org"});
    const Seen seen = Read(got[0]);
    EXPECT_EQ(mailtest::LinesStarting(seen.lines, "header\tSubject\t").size(), 1u);
    EXPECT_TRUE(mailtest::LinesStarting(seen.lines, "header\tBcc").empty());
}

TEST_F(ProviderSmtpTest, AnEntryThatCannotBeComposedIsDroppedAlone) {
    test_support::DiagnosticRecorder diagnostics;
    // Enqueued directly because GetWriteContainer gives no container for an address list, so this
    // entry could not come in through Send.
    provider_->Enqueue(u"mailto:a@b,c@d", u"Events", TwSendKind::kRequest, u"bad", Values(u"x", nullptr));
    Send({TwSendKind::kRequest, kAnn, u"good"});
    // Also shows that the bad entry has left the queue: had it been kept for another run, the
    // queued count would not reach zero.
    ASSERT_TRUE(Flushed());
    ASSERT_EQ(sink_.Messages().size(), 1u);
    bool reported = false;
    for (const auto& line : diagnostics.Take()) reported = reported || line.find("was dropped") != std::string::npos;
    EXPECT_TRUE(reported);
}

// A write made while its change may still be refused waits for it: the
// mail of a refused change is never filed, that of a stored one goes once
// its change is known stored.
TEST_F(ProviderSmtpTest, AMailWaitsForItsChangeAndARefusedChangeMailsNothing) {
    test_support::DiagnosticRecorder diagnostics;
    const auto refused = std::make_shared<TwDeliveryGate>();
    const auto stored = std::make_shared<TwDeliveryGate>();
    {
        // A write made while this Use is in scope is tied to its gate and stays tied after the
        // scope ends, until Settle decides what becomes of it.
        const TwDeliveryGate::Use use(refused);
        Send({TwSendKind::kRequest, kBob, u"refused"});
    }
    {
        const TwDeliveryGate::Use use(stored);
        Send({TwSendKind::kRequest, kAnn, u"stored"});
    }
    // An explicit run must not file entries whose gates are still open, so both are still counted
    // afterwards.
    provider_->SendQueued();
    EXPECT_EQ(provider_->GetQueuedCount(), 2u) << "both wait";
    refused->Settle(false);
    stored->Settle(true);
    ASSERT_TRUE(Flushed());
    const auto got = sink_.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].to, std::vector<std::string>{"Ann.Lee@example.org"});
    bool told = false;
    for (const auto& line : diagnostics.Take()) {
        told = told || line.find("to mailto:bob@example.org is not sent: the change that made it was not stored") !=
                           std::string::npos;
    }
    EXPECT_TRUE(told);
}

}  // namespace

namespace rights_test {
namespace {

// An event with a mailto participant, inserted through a server whose mail
// options name the sink, reaches it.
class ServerMailTest : public RecurringFixture {
protected:
    // The base fixture is set up last, so the mail protocol is registered and the sink is
    // listening before the server is used. TearDown takes the base down first for the same reason.
    void SetUp() override {
        ASSERT_TRUE(root_.IsValid());
        mail::RegisterMailServices();
        mail::DeliverySettings settings;
        settings.spoolFolder = (root_.Path() / "mail-spool").string();
        settings.firstRetry = 100ms;
        std::string why;
        ASSERT_TRUE(mail::StartDelivery(settings, why)) << why;
        ASSERT_TRUE(sink_.Start());
        ASSERT_TRUE(exService_getProvider(TwProtocolProvider::kImplementationName, factory_));
        ASSERT_TRUE(binding::ServiceManager::Instance().Register(TwProtocolProvider::kServiceName, factory_));
        RecurringFixture::SetUp();
    }
    void TearDown() override {
        RecurringFixture::TearDown();
        if (auto* p = binding::CastTo<TwProtocolProvider>(factory_().get())) p->dispose();
        (void)binding::ServiceManager::Instance().Unregister(TwProtocolProvider::kServiceName);
        factory_ = nullptr;
        mail::StopDelivery();
    }

    test_support::TempFolder root_{"server-mail"};
    test_support::SmtpSink sink_{root_.Path() / "sink"};
    binding::ServiceManager::Factory factory_;
};

TEST_F(ServerMailTest, AnInvitationByMailReachesTheSink) {
    TwServerOptions* options = server_->GetServerOptions();
    options->EMailSendOptions.ServerName = binding::Wide(sink_.Server());
    // No run is started by hand in this test; with a timeout of 0 the mail has to go out by itself
    // after the insert.
    options->EMailSendOptions.ChangeCollectTimeout = 0;
    (void)server_->ApplyServerOptions();

    TwParticipant zed = Participant(UString(u"mailto:Zed@example.org"), TwParticipantRole::kAttendee,
                                    TwParticipantState::kNeedsAction);
    zed.UpdateCalendar = 1;
    TwParticipantList list;
    list.Append(zed);
    TwValueHolder participants;
    InsertParticipantList(participants, list);
    ASSERT_NE(Insert(stack_->client, Values({{u"Title", Text(u"Review")},
                                             {u"StartDate", Time(20240304, 9000000)},
                                             {u"EndDate", Time(20240304, 10000000)},
                                             {u"Participants", participants}})),
              nullptr);
    ASSERT_TRUE(sink_.WaitForCount(1, 20s));
    const auto got = sink_.Messages();
    EXPECT_EQ(got[0].to, std::vector<std::string>{"Zed@example.org"});
    // The inserted values name no sender, so this address has to come from the server's side. The
    // envelope and the From header are separate values, and both must agree.
    EXPECT_EQ(got[0].from, "alice@example.org");
    const auto seen = mailtest::ReadWithPython(got[0].data);
    EXPECT_EQ(mailtest::LinesStarting(seen, "header\tFrom\t"),
              std::vector<std::string>{"header\tFrom\t'alice@example.org'"});
}

}  // namespace
}  // namespace rights_test
