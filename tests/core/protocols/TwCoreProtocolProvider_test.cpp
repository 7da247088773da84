// The core send protocol in one process: which URLs get a target and which
// share a send thread, the peer allow-list, and delivery through a recording
// data view registered as this process's "kelvarn.schedule.DataView": the
// change records written, the failure table (a missing container drops one
// message, anything unexpected is a failure that is retried and then
// dropped), terminating a waiting or pausing thread, dispose while a
// delivery comes back to the provider, what a send thread tells of each
// message's end for its sender, and messages kept in a send queue on disk
// across a restart.
#include "core/protocols/TwCoreProtocolProvider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/protocols/MapValuesToItemClass.h"
#include "core/protocols/TwCoreProtocol.h"
#include "core/protocols/TwCoreSendThread.h"
#include "core/protocols/TwProtocolProvider.h"
#include "core/protocols/exService_getProvider.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/service_manager.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/ref.h"
#include "tests/support/test_support.h"

namespace {

using binding::Narrow;
using binding::Reference;
using binding::UString;
using binding::XInterface;

// Upper bound for the timed waits. A wait ends as soon as its condition holds, so the full time
// passes just in a failing test.
constexpr auto kLimit = std::chrono::seconds(20);

// A data view that knows every login but "stranger" (uid "u-" + login) and
// records each change written; the recipient "nobox" has no container,
// "boom" fails unexpectedly, "old" speaks another protocol version, "gate"
// waits until opened and then runs onGate.
class RecordingView final : public binding::RemoteObject, public XRemoteScheduleDataView {
public:
    bool queryInterface(binding::InterfaceKey key, Reference<XInterface>& out) override {
        if (key == GetRikXRemoteScheduleDataView()) {
            out.Set(static_cast<XRemoteScheduleDataView*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }

    void login(const UString&, const UString&) override {}
    // Kept as uid/password, so a test can check both who logged in and how often.
    void loginByUid(const UString& uid, const UString& password) override {
        std::lock_guard<std::mutex> hold(lock_);
        logins_.push_back(Narrow(uid) + "/" + Narrow(password));
    }
    void reflectType(const UString&, const UString&, TwPropertyInfxList&) override {}
    void setTimeZone(const UString& zone) override {
        std::lock_guard<std::mutex> hold(lock_);
        timeZone_ = Narrow(zone);
    }
    tools::DateTime convertFromTimeZone(const UString&, const tools::DateTime& t) override { return t; }
    tools::DateTime convertToTimeZone(const UString&, const tools::DateTime& t) override { return t; }
    bool lockObject(const UString&, const UString&, const UString&) override { return true; }
    void unlockObject(const UString&, const UString&, const UString&) override {}
    bool lockContainer(const UString&, const UString&) override { return true; }
    void unlockContainer(const UString&, const UString&) override {}
    uint16_t getAccessMode(const UString&, const UString&) override { return 0; }
    // Builds one text line from the changes before taking the lock, for example "Interop.Events
    // u-jdoe E1:2 Uid Title": path, recipient uid, then item uid, change type and property names
    // for each change. The uid then decides whether the call waits, throws or records the line.
    void updateContainer(const UString& path, const UString& uid, const TwPropertySetUpdateList& changes) override {
        std::string line = Narrow(path) + " " + Narrow(uid);
        for (uint16_t i = 0; i < changes.Count(); ++i) {
            const TwPropertySetUpdate* c = changes.At(i);
            line += " " + Narrow(c->Uid) + ":" + std::to_string(c->Type);
            for (uint16_t j = 0; j < c->Values.Count(); ++j) line += " " + Narrow(c->Values.At(j)->PropertyName);
        }
        if (uid == UString(u"u-gate")) {
            {
                std::unique_lock<std::mutex> hold(lock_);
                entered_ = true;
                changed_.notify_all();
                // wait_for gives lock_ back while it waits, so Open can take it and set open_. The
                // time limit keeps a failed test from holding the send thread for good.
                changed_.wait_for(hold, kLimit, [&] { return open_; });
            }
            // Runs with lock_ released, because the callback may go back into the provider while
            // the test thread reads this view.
            if (onGate) onGate();
        }
        std::lock_guard<std::mutex> hold(lock_);
        // Counted before the throws, so failed deliveries count as attempts too. A thread woken by
        // the notification can't go on before lock_ is released, and by then a successful line is
        // already in written_.
        ++attempts_;
        changed_.notify_all();
        // Each exception is handled differently by the send thread: a missing container drops this
        // message, the runtime_error is retried, and the protocol exception drops the whole queue.
        if (uid == UString(u"u-nobox")) throw binding::ContainerNotExistsException();
        if (uid == UString(u"u-boom")) throw std::runtime_error("disk on fire");
        if (uid == UString(u"u-old")) throw binding::IncompatibleProtocolException();
        written_.push_back(line);
    }
    void createFromTemplate(const UString&, const UString&, const UString&, const UString&, const UString&,
                            const TwPropertyValueList&) override {}
    int32_t createQuery(const UString&, const UString&, const TwPropertySetQuery&, const TwPropertyNameList&,
                        const Reference<XQueryListener>&) override {
        return -1;
    }
    void coreReleaseQuery(int32_t) override {}
    // Answers one question, which uid belongs to a login: it takes a query on Rights.Resources
    // with exactly one text condition and returns one record whose Uid is "u-" plus the login.
    // Other queries, and the login "stranger", leave out empty, which the sender takes as no such
    // user.
    void query(TwPropertySetUpdateList& out, const UString& path, const UString&, const TwPropertySetQuery& q,
               const TwPropertyNameList&) override {
        UString login;
        if (path != UString(u"Rights.Resources") || q.Query.Count() != 1 ||
            !ExtractUString(q.Query.At(0)->Value, login) || login == UString(u"stranger")) {
            return;
        }
        TwPropertySetUpdate* record = out.Append();
        TwValueHolder uid;
        InsertUString(uid, UString(u"u-") + login);
        AppendPropertyValue(record->Values, UString(u"Uid"), uid);
    }
    void removeRecurrency(const UString&, const UString&, const UString&, const UString&) override {}
    Reference<XRemoteScheduleDataView> clone() override { return {}; }
    binding::Sequence getOptions() override { return {}; }
    void setOptions(const binding::Sequence&) override {}

    // Whether n writes were attempted within the limit.
    bool WaitForAttempts(size_t n) {
        std::unique_lock<std::mutex> hold(lock_);
        // attempts_ counts from the start of the test, so a later call has to ask for the total,
        // not for the further attempts.
        return changed_.wait_for(hold, kLimit, [&] { return attempts_ >= n; });
    }
    bool WaitUntilEntered() {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, kLimit, [&] { return entered_; });
    }
    // The gate stays open afterwards; a later delivery to it goes straight through.
    void Open() {
        std::lock_guard<std::mutex> hold(lock_);
        open_ = true;
        changed_.notify_all();
    }
    std::vector<std::string> Written() {
        std::lock_guard<std::mutex> hold(lock_);
        return written_;
    }
    std::vector<std::string> Logins() {
        std::lock_guard<std::mutex> hold(lock_);
        return logins_;
    }
    std::string TimeZone() {
        std::lock_guard<std::mutex> hold(lock_);
        return timeZone_;
    }

    // Set before the first delivery.
    std::function<void()> onGate;

private:
    std::mutex lock_;
    std::condition_variable changed_;
    size_t attempts_ = 0;               // guarded by lock_
    bool entered_ = false;              // guarded by lock_
    bool open_ = false;                 // guarded by lock_
    std::string timeZone_;              // guarded by lock_
    std::vector<std::string> written_;  // guarded by lock_
    std::vector<std::string> logins_;   // guarded by lock_
};

binding::Sequence Pairs(std::initializer_list<std::pair<const char16_t*, const char16_t*>> texts) {
    binding::Sequence out(binding::PropertyValueType(), texts.size());
    size_t i = 0;
    for (const auto& [name, text] : texts) {
        auto& v = out.Element<binding::PropertyValue>(i++);
        v.name = UString(name);
        v.value.SetString(UString(text));
    }
    return out;
}

// Runs a provider with two listed peers, calsrv:5100 and calsrv:5200, against one RecordingView
// registered as this process's data view. Diagnostics go into log_, where tests look for outcomes
// the view can't show, such as a dropped message. Tests open targets or post with Send, then wait
// on the view's attempt count or on a log line before they compare, as delivery runs on other
// threads.
class TwCoreProtocolProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        view_ = tools::Make<RecordingView>();
        // The factory hands out the same view each time, so whatever a send thread looks up by
        // this service name is the object the tests read.
        ASSERT_TRUE(binding::ServiceManager::Instance().Register(
            UString(TwCoreSendThread::kDataViewService),
            [this] { return Reference<XInterface>(static_cast<XRemoteScheduleDataView*>(view_.get())); }));
        binding::ServiceManager::Factory factory;
        ASSERT_TRUE(exService_getProvider(TwCoreProtocolProvider::kImplementationName, factory));
        ASSERT_TRUE(factory);
        object_ = factory();
        // provider_ is a plain pointer into the object that object_ holds, so it is valid just as
        // long as object_ holds it.
        provider_ = binding::CastTo<TwCoreProtocolProvider>(object_.get());
        ASSERT_NE(provider_, nullptr);
        TwServerSettings settings;
        ASSERT_TRUE(settings.SetPeerServers("calsrv:5100, calsrv:5200"));
        ASSERT_TRUE(settings.SetInteroperabilityPassword(u"shared"));
        provider_->SetSettings(settings);
        // The sink runs on whichever thread reports, send threads included, which is why log_ has
        // its own lock.
        saved_ = tools::SetDiagnosticSink([this](tools::DiagnosticLevel, std::string_view, std::string_view text) {
            std::lock_guard<std::mutex> hold(logLock_);
            log_.emplace_back(text);
            logged_.notify_all();
        });
    }
    void TearDown() override {
        // Disposing first ends the send threads while the view and the sink are still there. The
        // sink captures this fixture, so the old one is put back before the fixture goes away.
        // Some tests have disposed the provider already, so a second dispose has to work.
        if (provider_ != nullptr) provider_->dispose();
        object_.Clear();
        tools::SetDiagnosticSink(saved_);
        EXPECT_TRUE(binding::ServiceManager::Instance().Unregister(UString(TwCoreSendThread::kDataViewService)));
    }

    // Passes one named option in a sequence of its own. flag chooses the value's type: Enable is a
    // bool, the retry options are 16-bit numbers.
    void SetOption(const char16_t* name, uint16_t value, bool flag = false) {
        binding::Sequence values(binding::PropertyValueType(), 1);
        auto& v = values.Element<binding::PropertyValue>(0);
        v.name = name;
        if (flag) {
            v.value.SetBool(value != 0);
        } else {
            v.value.SetUInt16(value);
        }
        provider_->SetValues(values);
    }
    Reference<XScheduleWriteContainer> Open(const std::u16string& url, const char16_t* container = u"Events") {
        Reference<XScheduleWriteContainer> out;
        provider_->GetWriteContainer(out, UString(url), UString(container));
        return out;
    }
    static TwCoreProtocol* Protocol(const Reference<XScheduleWriteContainer>& target) {
        return binding::CastTo<TwCoreProtocol>(target.get());
    }
    // The caller holds logLock_; the function doesn't lock, because WaitForLog calls it from a
    // wait condition where the mutex is already taken.
    bool HasLine(const std::string& part) {
        for (const std::string& line : log_) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }
    // Whether a diagnostic holding part came within the limit.
    bool WaitForLog(const std::string& part) {
        std::unique_lock<std::mutex> hold(logLock_);
        // The condition also looks at lines logged before the call, so a message that came early
        // is still found.
        return logged_.wait_for(hold, kLimit, [&] { return HasLine(part); });
    }
    // Posts to the local calendar of login.
    void Send(const std::u16string& login, uint16_t method, const char16_t* uid, const char16_t* container = u"Events") {
        const Reference<XScheduleWriteContainer> target = Open(u".schedule://" + login + u"@127.0.0.1/", container);
        ASSERT_TRUE(target);
        // The uid goes in twice, as the message's own and as the Uid property. Bogus is no
        // property of either item class, so it must be missing from the recorded line.
        target->Write(method, UString(uid), Pairs({{u"Title", u"Review"}, {u"Bogus", u"x"}, {u"Uid", uid}}));
    }

    tools::Ref<RecordingView> view_;
    Reference<XInterface> object_;
    TwCoreProtocolProvider* provider_ = nullptr;
    tools::DiagnosticSink saved_;
    std::mutex logLock_;
    std::condition_variable logged_;
    std::vector<std::string> log_;  // guarded by logLock_
};

TEST(ScheduleUrlTest, MadeUrlSplitsBackIntoItsParts) {
    UString url, host, port, user, path;
    // The path argument does not go into the URL, which ends behind the server; splitting the URL
    // gives an empty path.
    MakeScheduleUrl(url, u"calsrv", u"5100", u"jdoe", u"ignored");
    EXPECT_EQ(Narrow(url), ".schedule://jdoe@calsrv:5100/");
    ASSERT_TRUE(ParseScheduleUrl(url, host, port, user, path));
    EXPECT_EQ(Narrow(host), "calsrv");
    EXPECT_EQ(Narrow(port), "5100");
    EXPECT_EQ(Narrow(user), "jdoe");
    EXPECT_EQ(Narrow(path), "");
}

TEST_F(TwCoreProtocolProviderTest, OnlyLocalCalendarsAndListedPeersGetASendThread) {
    // An unlisted peer's target sends nothing: it tells the sender instead.
    struct Case {
        std::u16string url;
        bool enabled;
        bool target;
        bool sends;
    };
    // calsrv without a port counts as this server, so it keeps its target and thread even with
    // Enable off. For calsrv:5100, Enable off means no target at all. Another port, another host
    // or CALSRV in capitals is not on the list: there is a target, but without a thread. The
    // mailto and ftp addresses get no target.
    const Case cases[] = {
        {u".schedule://jdoe@calsrv/", true, true, true},         {u".schedule://jdoe@calsrv/", false, true, true},
        {u".schedule://jdoe@calsrv:5100/", true, true, true},    {u".schedule://jdoe@calsrv:5100/", false, false, false},
        {u".schedule://jdoe@calsrv:5300/", true, true, false},   {u".schedule://jdoe@10.0.0.9:5100/", true, true, false},
        {u".schedule://jdoe@CALSRV:5100/", true, true, false},   {u"mailto:jdoe@example.org", true, false, false},
        {u"ftp://jdoe@calsrv:5100/", true, false, false},
    };
    for (const Case& c : cases) {
        SetOption(u"Enable", c.enabled ? 1 : 0, true);
        // Released at the end of each turn, yet the provider still counts two threads after the
        // loop: it keeps them itself.
        const Reference<XScheduleWriteContainer> target = Open(c.url);
        EXPECT_EQ(static_cast<bool>(target), c.target) << Narrow(UString(c.url)) << " enabled " << c.enabled;
        if (target) EXPECT_EQ(Protocol(target)->GetSendThread() != nullptr, c.sends) << Narrow(UString(c.url));
    }
    // The local server and calsrv:5100 only: unlisted servers get no thread.
    EXPECT_EQ(provider_->GetSendThreadCount(), 2u);
    EXPECT_TRUE(WaitForLog("calsrv:5300 is not sent: that server is not among PeerServers"));
}

TEST_F(TwCoreProtocolProviderTest, ProtocolsForOneServerShareItsThread) {
    const auto a = Open(u".schedule://jdoe@calsrv:5100/");
    const auto b = Open(u".schedule://ann@calsrv:5100/", u"Tasks");
    const auto c = Open(u".schedule://jdoe@calsrv:5200/");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(Protocol(a)->GetSendThread(), Protocol(b)->GetSendThread());
    EXPECT_NE(Protocol(a)->GetSendThread(), Protocol(c)->GetSendThread());
    EXPECT_EQ(Narrow(Protocol(c)->GetSendThread()->GetServerUrl()), "rox://calsrv:5200");
    EXPECT_EQ(provider_->GetSendThreadCount(), 2u);
    EXPECT_EQ(Protocol(a)->GetItems().Length(), 0u);
}

// Methods 1, 2 and 3 arrive as change types 2, 6 and 1 in the recipient's Interop container. Two
// of the six sends lead to no write, so the view sees four attempts. The messages go to one server
// and so through one thread, which fixes their order and lets it be compared.
TEST_F(TwCoreProtocolProviderTest, EachMethodBecomesItsChangeInTheRecipientsInteropContainer) {
    Send(u"jdoe", 1, u"E1");
    Send(u"jdoe", 2, u"T1", u"Tasks");
    Send(u"jdoe", 3, u"E1");
    Send(u"jdoe", 7, u"E2");      // no such method: nothing is sent
    Send(u"stranger", 1, u"E3");  // no such user: nothing is sent
    Send(u"ann", 1, u"E4");
    ASSERT_TRUE(view_->WaitForAttempts(4));
    // The known properties, last pair first; the interoperability login in UTC.
    EXPECT_EQ(view_->Written(), (std::vector<std::string>{"Interop.Events u-jdoe E1:2 Uid Title",
                                                          "Interop.Tasks u-jdoe T1:6 Uid Title",
                                                          "Interop.Events u-jdoe E1:1 Uid Title",
                                                          "Interop.Events u-ann E4:2 Uid Title"}));
    EXPECT_EQ(view_->Logins(), (std::vector<std::string>{"interoperability/shared"}));
    EXPECT_EQ(view_->TimeZone(), "UTC");
}

TEST_F(TwCoreProtocolProviderTest, AMissingContainerDropsOnlyItsMessage) {
    Send(u"nobox", 1, u"E1");
    Send(u"jdoe", 1, u"E2");
    // The failed write to "nobox" is attempt 1 and the good one attempt 2; a missing container is
    // not retried.
    ASSERT_TRUE(view_->WaitForAttempts(2));
    EXPECT_EQ(view_->Written(), (std::vector<std::string>{"Interop.Events u-jdoe E2:2 Uid Title"}));
    EXPECT_TRUE(WaitForLog("about E1 to .schedule://nobox@127.0.0.1/ dropped: the recipient has no such container"));
}

TEST_F(TwCoreProtocolProviderTest, AnotherProtocolVersionDropsTheWholeQueue) {
    // Queued behind the gate, so all three wait while the first is delivered.
    Send(u"gate", 1, u"E0");
    // Waits until the thread is held inside the first delivery. Without this, E1 could be taken
    // and dropped before E2 is queued, and the logged count of 2 would not be certain.
    ASSERT_TRUE(view_->WaitUntilEntered());
    Send(u"old", 1, u"E1");
    Send(u"jdoe", 1, u"E2");
    view_->Open();
    // E0 and E1 are the two attempts; E2 is dropped without one.
    ASSERT_TRUE(view_->WaitForAttempts(2));
    ASSERT_TRUE(WaitForLog("another protocol version; 2 queued notification(s) dropped"));
    // The thread waits for new messages and delivers them.
    Send(u"jdoe", 1, u"E3");
    ASSERT_TRUE(view_->WaitForAttempts(3));
    EXPECT_EQ(view_->Written(), (std::vector<std::string>{"Interop.Events u-gate E0:2 Uid Title",
                                                          "Interop.Events u-jdoe E3:2 Uid Title"}));
}

TEST_F(TwCoreProtocolProviderTest, AnUnexpectedFailureIsRetriedThenDroppedAndTheThreadGoesOn) {
    // One retry after one second: E1 is attempted twice and E2 once, which makes the three
    // attempts waited for. That total does not depend on whether E2 goes before or after the
    // retry.
    SetOption(u"RetryTimeout", 1);
    SetOption(u"NumberOfRetries", 1);
    Send(u"boom", 1, u"E1");
    Send(u"jdoe", 1, u"E2");
    // One attempt, a pause, the second attempt drops it; then the next one.
    ASSERT_TRUE(view_->WaitForAttempts(3));
    EXPECT_EQ(view_->Written(), (std::vector<std::string>{"Interop.Events u-jdoe E2:2 Uid Title"}));
    // An attempt is counted before the view throws, so the thread may not have logged its failure
    // yet and the test has to wait for the line.
    EXPECT_TRUE(WaitForLog("about E1 to .schedule://boom@127.0.0.1/ failed (unexpected failure: disk on fire)"));
    EXPECT_TRUE(WaitForLog("dropped after 2 failed attempt(s)"));
}

// Each message's end is told with its sender (the owner, or for an answer
// the one participant it carries), title and reason.
TEST_F(TwCoreProtocolProviderTest, TheEndOfEachMessageIsToldForItsSender) {
    TwCoreSendProtocolOptions options;
    options.RetryTimeout = 1;
    options.NumberOfRetries = 1;
    osl::Mutex optionsLock;
    std::mutex toldLock;
    std::condition_variable toldChanged;
    std::vector<std::string> told;  // guarded by toldLock
    // The thread gets pointers to the options and their lock, and its callback refers to told and
    // toldLock. These are declared first so that they outlive the thread.
    TwCoreSendThread thread(&options, &optionsLock, UString(), UString(u"shared"), {},
                            [&](const TwDeliveryProblem& p, bool solved) {
                                // Turns a report into one line: item uid, sender, title,
                                // recipient, then either delivered, or the reason followed by
                                // given up or by the seconds until the next try.
                                std::lock_guard<std::mutex> hold(toldLock);
                                told.push_back(Narrow(p.ItemUid) + " " + Narrow(p.SenderUrl) + " " + Narrow(p.Title) +
                                               " " + Narrow(p.Recipient) + ": " +
                                               (solved ? std::string("delivered")
                                                       : Narrow(p.Reason) + (p.GivenUp ? ", given up"
                                                                                      : ", again in " +
                                                                                            std::to_string(p.RetryTimeout))));
                                toldChanged.notify_all();
                            });
    ASSERT_TRUE(thread.Start());
    struct Case {
        const char16_t* login;
        uint16_t method;
        const char16_t* uid;
    };
    const Case cases[] = {{u"jdoe", 1, u"E1"}, {u"stranger", 1, u"E2"}, {u"nobox", 3, u"E3"},
                          {u"boom", 1, u"E4"}, {u"jdoe", 2, u"E5"}};
    for (const Case& c : cases) {
        auto message = std::make_unique<TwCoreSendMessage>();
        message->Method = c.method;
        message->Url = UString(u".schedule://") + UString(c.login) + UString(u"@127.0.0.1/");
        message->Container = UString(u"Events");
        message->Uid = UString(c.uid);
        // As the distribution sends it.
        TwPropertyValueList values;
        TwValueHolder title;
        InsertUString(title, UString(u"Review"));
        AppendPropertyValue(values, UString(u"Title"), title);
        TwParticipant who;
        // An answer, method 2, carries its sender as the one entry of Participants; the other
        // methods carry it as Owner. This is where the SenderUrl told to the callback comes from.
        who.ResourceUid.Set(UString(c.method == 2 ? u".schedule://jdoe@127.0.0.1/" : u".schedule://ann@127.0.0.1/"));
        TwValueHolder held;
        if (c.method == 2) {
            TwParticipantList list;
            list.Append(who);
            InsertParticipantList(held, list);
        } else {
            InsertParticipant(held, who);
        }
        AppendPropertyValue(values, UString(c.method == 2 ? u"Participants" : u"Owner"), held);
        binding::Sequence sequence;
        // Puts the typed values into the sequence form a message holds. The event class describes
        // them, because the container is Events.
        PropertyValuesToRox(values, sequence, GetTwEventClass());
        message->Values = std::make_shared<const binding::Sequence>(std::move(sequence));
        thread.Post(std::move(message));
    }
    {
        std::unique_lock<std::mutex> hold(toldLock);
        // Five messages give six reports, because E4 is reported once for the retry and once when
        // given up.
        ASSERT_TRUE(toldChanged.wait_for(hold, kLimit, [&] { return told.size() >= 6; })) << told.size();
    }
    // After Join no more reports can come, so told is read below without its lock.
    thread.Terminate();
    (void)thread.Join();
    const std::string ann = " .schedule://ann@127.0.0.1/ Review .schedule://";
    EXPECT_EQ(told, (std::vector<std::string>{
                        "E1" + ann + "jdoe@127.0.0.1/: delivered",
                        "E2" + ann + "stranger@127.0.0.1/: the server has no user of that name, given up",
                        "E3" + ann + "nobox@127.0.0.1/: the recipient has no such container, given up",
                        "E4" + ann + "boom@127.0.0.1/: unexpected failure: disk on fire, again in 1",
                        // E4's wait for its retry holds nothing else back.
                        "E5 .schedule://jdoe@127.0.0.1/ Review .schedule://jdoe@127.0.0.1/: delivered",
                        "E4" + ann + "boom@127.0.0.1/: unexpected failure: disk on fire, given up"}));
}

TEST_F(TwCoreProtocolProviderTest, AWaitingOrPausingThreadEndsAtOnce) {
    // The local thread waits for messages; calsrv's pauses an hour after it
    // found no data view there (this process offers no connections).
    ASSERT_TRUE(Open(u".schedule://ann@127.0.0.1/"));
    auto peer = Open(u".schedule://jdoe@calsrv:5100/");
    ASSERT_TRUE(peer);
    peer->Write(1, u"E1", Pairs({{u"Title", u"Review"}}));
    ASSERT_TRUE(WaitForLog("failed (the server could not be reached); trying again in 3600 s"));
    const auto before = std::chrono::steady_clock::now();
    provider_->dispose();
    // The pause still had about an hour to run, so ending within 20 seconds means dispose woke the
    // thread instead of waiting the pause out.
    EXPECT_LT(std::chrono::steady_clock::now() - before, kLimit);
    EXPECT_EQ(provider_->GetSendThreadCount(), 0u);
    peer.Clear();  // the last hold on its thread
    EXPECT_TRUE(WaitForLog("1 notification(s) not delivered: the send thread stopped"));
    // The interoperability password is a secret: no diagnostic shows it.
    std::lock_guard<std::mutex> hold(logLock_);
    EXPECT_FALSE(HasLine("shared"));
}

// What waits at a stop is taken up by the next provider on the same queue,
// routed by its settings: a server no longer listed is not sent to, and its
// message is set aside with the reason.
TEST_F(TwCoreProtocolProviderTest, QueuedMessagesOutliveTheProviderAndFollowTheNewPeerList) {
    test_support::TempFolder scratch("tw_core_queue");
    ASSERT_TRUE(scratch.IsValid());
    const std::filesystem::path folder = scratch.Path() / "send-queue";
    std::string why;
    ASSERT_TRUE(provider_->OpenQueue(folder.string(), why)) << why;
    // An hour's pause keeps either message from being tried again during the test.
    SetOption(u"RetryTimeout", 3600);
    auto kept = Open(u".schedule://jdoe@calsrv:5100/");
    auto dropped = Open(u".schedule://bob@calsrv:5200/");
    ASSERT_TRUE(kept && dropped);
    kept->Write(1, u"E1", Pairs({{u"Title", u"Review"}}));
    dropped->Write(1, u"E2", Pairs({{u"Title", u"Lunch"}}));
    ASSERT_TRUE(WaitForLog("about E2 to .schedule://bob@calsrv:5200/ failed"));
    provider_->dispose();
    // Each target holds its send thread, so both are released before the threads' closing lines
    // are expected.
    kept.Clear();
    dropped.Clear();
    ASSERT_TRUE(WaitForLog("1 notification(s) wait in the send queue for the next start"));
    {
        std::lock_guard<std::mutex> hold(logLock_);
        // A message kept on disk is not reported as lost: the line expected after a stop without a
        // queue must not appear here.
        EXPECT_FALSE(HasLine("not delivered"));
        // From here on only what the next provider says.
        log_.clear();
    }

    binding::ServiceManager::Factory factory;
    ASSERT_TRUE(exService_getProvider(TwCoreProtocolProvider::kImplementationName, factory));
    const Reference<XInterface> next = factory();
    auto* restarted = binding::CastTo<TwCoreProtocolProvider>(next.get());
    ASSERT_NE(restarted, nullptr);
    TwServerSettings settings;
    // calsrv:5200 is left out, so E2, which was addressed there, has to be set aside while E1 goes
    // on.
    ASSERT_TRUE(settings.SetPeerServers("calsrv:5100"));
    restarted->SetSettings(settings);
    ASSERT_TRUE(restarted->OpenQueue(folder.string(), why)) << why;
    // Counts the messages taken up again for sending: E1 alone.
    EXPECT_EQ(restarted->ResumeQueued(), 1u);
    EXPECT_TRUE(WaitForLog("about E2 to .schedule://bob@calsrv:5200/ is not sent: that server is not among PeerServers"));
    EXPECT_TRUE(WaitForLog("message 1 about E1 to .schedule://jdoe@calsrv:5100/ failed (the server could not be reached)"));
    std::vector<std::string> failed;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "failed")) {
        failed.push_back(entry.path().extension().string());
    }
    // A directory lists its entries in no fixed order. One message set aside makes two files, the
    // message and its reason.
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed, (std::vector<std::string>{".msg", ".reason"}));
    // TearDown disposes the first provider alone; this one's threads have to end here, while the
    // sink still points to the fixture.
    restarted->dispose();
}

TEST_F(TwCoreProtocolProviderTest, DisposeJoinsOutsideTheLockAndLaterTargetsAreEmpty) {
    // The delivery comes back to the provider, as a local one does through
    // the distribution, while dispose waits for its thread.
    bool answered = true;
    view_->onGate = [&] {
        Reference<XScheduleWriteContainer> again;
        provider_->GetWriteContainer(again, u".schedule://ann@127.0.0.1/", u"Events");
        answered = static_cast<bool>(again);
    };
    Send(u"gate", 1, u"E1");
    ASSERT_TRUE(view_->WaitUntilEntered());
    // dispose waits for the send thread, which is held at the gate, so it needs a thread of its
    // own; the test thread has to open the gate.
    std::thread disposer([this] { provider_->dispose(); });
    // Once this line is logged the provider is already stopping, so the callback behind the gate
    // must get an empty target. Opening the gate earlier could let it get a real one.
    ASSERT_TRUE(WaitForLog("stopping 1 send thread(s)"));
    view_->Open();
    disposer.join();
    // Reaching this point shows that dispose holds no lock that GetWriteContainer needs while it
    // joins; otherwise the callback and dispose would wait for each other. The delivery under way
    // is still completed.
    EXPECT_FALSE(answered);
    EXPECT_EQ(view_->Written(), (std::vector<std::string>{"Interop.Events u-gate E1:2 Uid Title"}));
    EXPECT_FALSE(Open(u".schedule://ann@127.0.0.1/"));
    EXPECT_EQ(provider_->GetSendThreadCount(), 0u);
}

TEST(MapValuesToItemClassTest, KnownPropertiesOfTheContainersClassInReverseOrder) {
    // Nope belongs to neither class and is dropped; Location belongs to events but not to tasks.
    // For Groups nothing is mapped. The result runs backwards: Title, given first, comes out last.
    const binding::Sequence values = Pairs({{u"Title", u"a"}, {u"Nope", u"b"}, {u"Location", u"c"}, {u"Uid", u"d"}});
    struct Case {
        const char16_t* container;
        std::string names;
    };
    for (const Case& c : {Case{u"Events", "Uid Location Title"}, Case{u"Tasks", "Uid Title"}, Case{u"Groups", ""}}) {
        TwPropertyValueList out;
        MapValuesToItemClass(values, UString(c.container), out);
        std::string names;
        for (uint16_t i = 0; i < out.Count(); ++i) names += (i ? " " : "") + Narrow(out.At(i)->PropertyName);
        EXPECT_EQ(names, c.names) << Narrow(UString(c.container));
    }
}

// Both providers answer their class record: a cast without one gives the
// provider (so its record can be read), with it the provider, and their
// class tables list it.
TEST(ExServiceTest, BothProvidersAnswerTheirClassRecord) {
    struct Case {
        const char16_t* implementation;
        const binding::ClassRecord* record;
    };
    for (const Case& c : {Case{TwCoreProtocolProvider::kImplementationName, TwCoreProtocolProvider::GetStaticClassInfo()},
                          Case{u"kelvarn.schedule.ScheduleSendProtocol.mailto.V10", TwProtocolProvider::GetStaticClassInfo()}}) {
        SCOPED_TRACE(Narrow(UString(c.implementation)));
        binding::ServiceManager::Factory factory;
        ASSERT_TRUE(exService_getProvider(c.implementation, factory));
        ASSERT_TRUE(factory);
        const Reference<XInterface> object = factory();
        ASSERT_TRUE(object);
        EXPECT_EQ(binding::ClassRecordOf(object.get()), c.record);
        binding::RemoteObject* cast = object->castTo(c.record);
        ASSERT_NE(cast, nullptr);
        EXPECT_EQ(object->castTo(nullptr), cast);
        const binding::Sequence classes = cast->GetClasses();
        ASSERT_EQ(classes.Length(), 1u);
        EXPECT_EQ(classes.Element<const binding::ClassRecord*>(0), c.record);
        cast->dispose();
    }
}

TEST(ExServiceTest, RegistryEntriesNameBothImplementationsAndTheirServices) {
    // Stands in for the registry: each key, at whatever depth, adds the names created under it to
    // the same list, which the test owns and which must outlive the keys.
    struct Key final : XRegistryKey {
        std::vector<std::string>* made;
        explicit Key(std::vector<std::string>* m) : made(m) {}
        std::unique_ptr<XRegistryKey> CreateKey(const UString& name) override {
            made->push_back(Narrow(name));
            return std::make_unique<Key>(made);
        }
    };
    std::vector<std::string> made;
    Key root(&made);
    EXPECT_TRUE(exService_writeRegEntry(root));
    EXPECT_EQ(made, (std::vector<std::string>{
                        "/kelvarn.schedule.ScheduleSendProtocol.tw.V10/ROX/SERVICES/"
                        "kelvarn.one.schedule.ScheduleSendProtocol.schedule",
                        "/kelvarn.schedule.ScheduleSendProtocol.mailto.V10/ROX/SERVICES/"
                        "kelvarn.one.schedule.ScheduleSendProtocol.mailto"}));
    binding::ServiceManager::Factory factory;
    // An implementation name that isn't known is no failure: the call returns true and leaves the
    // factory empty, so a caller has to look at both.
    EXPECT_TRUE(exService_getProvider(u"kelvarn.schedule.Other.V10", factory));
    EXPECT_FALSE(factory);
}

}  // namespace
