// Two twservers that notify each other: A (alice) and B (jdoe) on 127.0.0.1,
// each listing the other among its PeerServers and sharing one
// interoperability password. An event of alice's with jdoe as participant
// lands in jdoe's calendar on B, its cancel removes it there, and jdoe's
// answer comes back to alice's item on A; a stopped B is retried until it
// is back, and a message past its retries is dropped while the next one
// goes; a server that is not listed is never connected to; alice sees
// jdoe's busy ranges on B through A. What became of a failed delivery is
// there for alice to read on A until it goes through. A peer writes only
// copies of items its own users organise.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwDeliveryProblems.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/property_set.h"
#include "platform/tools/storage.h"
#include "rox/binding/remote_connection.h"
#include "tests/core/dataview/dataview_test_support.h"
#include "tests/core/dataview/query_recorder.h"
#include "tests/core/dataview/retry_options.h"
#include "tests/daemons/twserver/two_peers_test.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

namespace {

namespace fs = std::filesystem;
using binding::Narrow;
using binding::Reference;
using binding::UString;

using twserver_test::kPeerPassword;
constexpr const char16_t* kEvents = u"Client.Rights.Events";
constexpr const char16_t* kBusy = u"BusyRanges.Client.Rights.BusyRanges";
constexpr auto kDelivery = std::chrono::seconds(120);
constexpr auto kLimit = std::chrono::seconds(120);

using Listener = test_support::QueryRecorder;

using twserver_test::Attendees;
using twserver_test::Change;
using twserver_test::Client;
using twserver_test::Names;
using twserver_test::Organiser;
using twserver_test::StateOf;
using twserver_test::Text;

TwValueHolder At(uint32_t date, int32_t time) {
    TwValueHolder h;
    InsertDateTime(h, tools::DateTime(tools::Date(date), tools::Time(time)));
    return h;
}

// Busy ranges of 12 March 2026.
TwPropertySetQuery Day() { return dataview_test::BusyRangeQuery(20260312u, 20260313u); }

std::string Describe(const TwPropertySetUpdate& e) {
    std::string out = std::to_string(e.Type);
    for (const char16_t* name : {u"StartDate", u"EndDate"}) {
        tools::DateTime t;
        const TwValueHolder* h = FindPropertyValueByName(e.Values, UString(name));
        if (h != nullptr && ExtractDateTime(*h, t)) {
            out += " " + std::to_string(t.GetDate().GetDate()) + "/" + std::to_string(t.GetTime().GetTime());
        }
    }
    return out;
}

class TwServerPeersTest : public twserver_test::TwoPeersTest {
protected:
    TwServerPeersTest() : TwoPeersTest("tw_peers") {}

    void TearDown() override {
        if (alice_.view) Unwatch(alice_);
        TwoPeersTest::TearDown();
    }

    // What side has said so far (read for up to a moment), for failures.
    static std::string Said(Side& side) {
        if (!side.process) return "(stopped)";
        (void)side.process->ReadUntil("\x01", std::chrono::milliseconds(300));
        return side.process->Output();
    }

    // A live query on the events of uid; the listener hears what comes.
    // Ended by Unwatch before its client goes.
    Reference<Listener> Watch(const Client& client, const char16_t* uid) {
        Reference<Listener> listener(new Listener());
        const int32_t handle =
            client.view->createQuery(UString(kEvents), UString(uid), TwPropertySetQuery(),
                                     Names({u"Title", u"Participants"}), Reference<XQueryListener>(listener.get()));
        watched_.push_back({client.view.get(), handle, uid});
        return listener;
    }
    // Ends the live queries of client's view; the query after the releases
    // runs once they have, so the server lets go of the listeners first.
    void Unwatch(const Client& client) {
        for (auto it = watched_.begin(); it != watched_.end();) {
            if (it->view != client.view.get()) {
                ++it;
                continue;
            }
            client.view->coreReleaseQuery(it->handle);
            TwPropertySetUpdateList after;
            client.view->query(after, UString(kEvents), UString(it->uid), TwPropertySetQuery(), Names({u"Title"}));
            it = watched_.erase(it);
        }
    }

    // alice's event uid with jdoe (and whoever else) invited.
    void Invite(const char16_t* uid, std::vector<UString> attendees) {
        alice_.view->updateContainer(UString(kEvents), UString(u"alice-uid"),
                                     Change(TwContainerLayer::UpdateAdded, uid,
                                            {{u"Title", Text(UString(u"Review"))},
                                             {u"StartDate", At(20260312, 9000000)},
                                             {u"EndDate", At(20260312, 10000000)},
                                             {u"Participants", Attendees(attendees)}}));
    }

    // Sets A's retry options through alice (an administrator there).
    void SetRetries(uint16_t timeout, uint16_t retries) {
        ASSERT_TRUE(test_support::SetRetries(*alice_.view, timeout, retries));
    }

    // alice's failed deliveries on A, one line each: item, recipient,
    // title, reason, given up or retried, attempts.
    std::vector<std::string> Problems() {
        TwPropertySetUpdateList found;
        alice_.view->query(found, UString(TwDeliveryProblems::kPath), UString(), TwPropertySetQuery(), Names({}));
        std::vector<std::string> out;
        for (uint16_t i = 0; i < found.Count(); ++i) {
            const TwPropertySetUpdate& record = *found.At(i);
            std::string line = Narrow(record.Uid);
            for (const char16_t* name : {TwDeliveryProblems::kRecipient, TwDeliveryProblems::kTitle,
                                         TwDeliveryProblems::kReason}) {
                UString text;
                const TwValueHolder* held = FindPropertyValueByName(record.Values, UString(name));
                line += " | " + (held != nullptr && ExtractUString(*held, text) ? Narrow(text) : "-");
            }
            bool givenUp = false;
            uint16_t attempts = 0;
            const TwValueHolder* held = FindPropertyValueByName(record.Values, UString(TwDeliveryProblems::kGivenUp));
            line += held != nullptr && ExtractBool(*held, givenUp) && givenUp ? " | given up" : " | retried";
            held = FindPropertyValueByName(record.Values, UString(TwDeliveryProblems::kAttempts));
            if (held != nullptr) (void)ExtractUInt16(*held, attempts);
            out.push_back(line + " | " + std::to_string(attempts));
        }
        return out;
    }
    // Polls until alice's failed deliveries read want.
    bool AwaitProblems(const std::vector<std::string>& want) {
        const auto end = std::chrono::steady_clock::now() + kLimit;
        while (Problems() != want) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // Polls until alice's failed deliveries start as want does, one each.
    bool AwaitProblemsStartingWith(const std::vector<std::string>& want) {
        const auto end = std::chrono::steady_clock::now() + kLimit;
        for (;;) {
            const std::vector<std::string> seen = Problems();
            bool match = seen.size() == want.size();
            for (size_t i = 0; match && i < seen.size(); ++i) match = seen[i].starts_with(want[i]);
            if (match) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // Messages side keeps on disk for its next start.
    size_t QueuedFiles(const Side& side) const {
        size_t count = 0;
        for (const auto& entry : fs::directory_iterator(data(side) / "send-queue")) {
            if (entry.path().extension() == ".msg") ++count;
        }
        return count;
    }

    struct Watched {
        XRemoteScheduleDataView* view;
        int32_t handle;
        const char16_t* uid;
    };

    std::vector<Watched> watched_;
};

TEST_F(TwServerPeersTest, InvitationCancelAndReplyTravelBetweenTheServers) {
    Client jdoe = Login(b_, u"jdoe", u"jdoe-pw");
    ASSERT_TRUE(jdoe.view);
    Reference<Listener> onB = Watch(jdoe, u"jdoe-uid");
    Reference<Listener> onA = Watch(alice_, u"alice-uid");

    Invite(u"E1", {Url(b_, u"jdoe")});
    ASSERT_TRUE(onB->WaitFor({TwContainerLayer::UpdateAdded, "E1"}, std::nullopt, kDelivery)) << Said(a_);

    // jdoe accepts in his copy on B: alice's item on A hears his answer.
    jdoe.view->updateContainer(UString(kEvents), UString(u"jdoe-uid"),
                               Change(TwContainerLayer::UpdateChanged, u"E1",
                                      {{u"Participants", Attendees({Url(b_, u"jdoe")}, TwParticipantState::kAccepted)}}));
    ASSERT_TRUE(onA->WaitFor({TwContainerLayer::UpdateChanged, "E1"}, std::nullopt, kDelivery)) << Said(b_);
    TwPropertySetUpdateList item;
    alice_.view->query(item, UString(kEvents), UString(u"alice-uid"), TwPropertySetQuery(), Names({u"Participants"}));
    ASSERT_EQ(item.Count(), 1u);
    EXPECT_EQ(StateOf(item.At(0)->Values, Url(b_, u"jdoe")), TwParticipantState::kAccepted);

    // jdoe taken off the list: the item goes from his calendar.
    alice_.view->updateContainer(UString(kEvents), UString(u"alice-uid"),
                                 Change(TwContainerLayer::UpdateChanged, u"E1", {{u"Participants", Attendees({})}}));
    ASSERT_TRUE(onB->WaitFor({TwContainerLayer::UpdateRemoved, "E1"}, std::nullopt, kDelivery)) << Said(a_);
    TwPropertySetUpdateList left;
    jdoe.view->query(left, UString(kEvents), UString(u"jdoe-uid"), TwPropertySetQuery(), Names({u"Title"}));
    EXPECT_EQ(left.Count(), 0u);
    Unwatch(jdoe);
}

TEST_F(TwServerPeersTest, AStoppedPeerIsRetriedAndAMessagePastItsRetriesIsDropped) {
    // Retries for longer than B may take to start again on a busy machine
    // (seconds), so the message is still there when B is.
    SetRetries(1, 60);
    Stop(b_);
    Invite(u"E2", {Url(b_, u"jdoe")});
    // At least one failed attempt and a pause before B is back.
    ASSERT_TRUE(a_.process->ReadUntil("about E2", kLimit)) << Said(a_);
    Start(b_);
    Client jdoe = Login(b_, u"jdoe", u"jdoe-pw");
    ASSERT_TRUE(jdoe.view);
    Reference<Listener> onB = Watch(jdoe, u"jdoe-uid");
    ASSERT_TRUE(onB->WaitFor({TwContainerLayer::UpdateAdded, "E2"}, std::nullopt, kLimit)) << Said(a_);

    // With no retry left the first failure drops the message.
    Unwatch(jdoe);
    jdoe = Client();
    onB.Clear();
    SetRetries(1, 0);
    Stop(b_);
    Invite(u"E3", {Url(b_, u"jdoe")});
    ASSERT_TRUE(a_.process->ReadUntil("about E3 to", kLimit));
    ASSERT_TRUE(a_.process->ReadUntil("dropped after 1 failed attempt(s): the server could not be reached", kLimit))
        << Said(a_);
    Start(b_);
    jdoe = Login(b_, u"jdoe", u"jdoe-pw");
    ASSERT_TRUE(jdoe.view);
    onB = Watch(jdoe, u"jdoe-uid");
    Invite(u"E4", {Url(b_, u"jdoe")});
    ASSERT_TRUE(onB->WaitFor({TwContainerLayer::UpdateAdded, "E4"}, std::nullopt, kLimit)) << Said(a_);
    EXPECT_FALSE(onB->Has({TwContainerLayer::UpdateAdded, "E3"}));
    Unwatch(jdoe);
    // Failures were reported; the password never is.
    EXPECT_EQ(Said(a_).find(kPeerPassword), std::string::npos);
}

// The sender reads what became of a delivery the server retries or gives up
// on, until it goes through; the server log is not all there is.
TEST_F(TwServerPeersTest, AFailedDeliveryIsKeptForItsSenderUntilItGoesThrough) {
    // Retried long enough for the look below, then the peer comes back.
    SetRetries(1, 600);
    Stop(b_);
    Invite(u"E2", {Url(b_, u"jdoe")});
    const std::string to = Narrow(Url(b_, u"jdoe"));
    const auto end = std::chrono::steady_clock::now() + kLimit;
    std::vector<std::string> seen;
    while ((seen = Problems()).empty() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(seen.size(), 1u) << Said(a_);
    EXPECT_TRUE(seen[0].starts_with("E2 | " + to + " | Review | the server could not be reached | retried | "))
        << seen[0];
    Start(b_);
    EXPECT_TRUE(AwaitProblems({})) << Said(a_);

    // Given up: kept, with the number of attempts made.
    SetRetries(1, 0);
    Stop(b_);
    Invite(u"E3", {Url(b_, u"jdoe")});
    EXPECT_TRUE(AwaitProblems({"E3 | " + to + " | Review | the server could not be reached | given up | 1"}))
        << Said(a_);
}

// A delivery waiting for a stopped peer survives a stop and start of its
// own server: shown to its sender all along, then delivered once.
TEST_F(TwServerPeersTest, ADeliveryWaitingAcrossARestartOfItsServerArrivesOnceAndIsShownMeanwhile) {
    SetRetries(1, 600);
    Stop(b_);
    Invite(u"E6", {Url(b_, u"jdoe")});
    const std::string waiting = "E6 | " + Narrow(Url(b_, u"jdoe")) + " | Review | the server could not be reached | retried";
    ASSERT_TRUE(AwaitProblemsStartingWith({waiting})) << Said(a_);

    Unwatch(alice_);
    alice_ = Client();
    Stop(a_);
    Start(a_);
    ASSERT_TRUE(a_.process->ReadUntil("1 queued notification(s) taken up", kLimit)) << Said(a_);
    alice_ = Login(a_, u"alice", u"alice-pw");
    ASSERT_TRUE(alice_.view);
    EXPECT_TRUE(AwaitProblemsStartingWith({waiting})) << Said(a_);

    Start(b_);
    ASSERT_TRUE(a_.process->ReadUntil("about E6 to " + Narrow(Url(b_, u"jdoe")) + " delivered after", kLimit))
        << Said(a_);
    EXPECT_TRUE(AwaitProblems({})) << Said(a_);
    Client jdoe = Login(b_, u"jdoe", u"jdoe-pw");
    ASSERT_TRUE(jdoe.view);
    TwPropertySetUpdateList found;
    jdoe.view->query(found, UString(kEvents), UString(u"jdoe-uid"), TwPropertySetQuery(), Names({u"Title"}));
    ASSERT_EQ(found.Count(), 1u);
    EXPECT_EQ(Narrow(found.At(0)->Uid), "E6");
    // Nothing is left to be sent again at the next start.
    EXPECT_EQ(QueuedFiles(a_), 0u);
}

// Each waiting delivery is shown and counted on its own: those posted while
// others wait for their next try are tried and given up on their own clocks.
TEST_F(TwServerPeersTest, DeliveriesWaitingForAStoppedServerAreAllShownAndGivenUpEachOnItsOwn) {
    SetRetries(600, 1);
    Stop(b_);
    const std::string to = " | " + Narrow(Url(b_, u"jdoe")) + " | Review | the server could not be reached | ";
    std::vector<std::string> want;
    for (const char16_t* uid : {u"F1", u"F2", u"F3", u"F4", u"F5"}) {
        Invite(uid, {Url(b_, u"jdoe")});
        want.push_back(Narrow(UString(uid)) + to + "retried | 1");
    }
    ASSERT_TRUE(AwaitProblems(want)) << Said(a_);
    // No retry left: each new one is given up at its first failure while
    // the five above still wait.
    SetRetries(600, 0);
    for (const char16_t* uid : {u"G1", u"G2", u"G3", u"G4", u"G5"}) {
        Invite(uid, {Url(b_, u"jdoe")});
        want.push_back(Narrow(UString(uid)) + to + "given up | 1");
    }
    EXPECT_TRUE(AwaitProblems(want)) << Said(a_);
    EXPECT_EQ(QueuedFiles(a_), 5u);
}

TEST_F(TwServerPeersTest, AServerOutsidePeerServersIsNeverConnectedTo) {
    // A listener where an unlisted participant's URL points.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    UString stranger;
    MakeScheduleUrl(stranger, UString(u"127.0.0.1"), binding::Wide(std::to_string(ntohs(address.sin_port))),
                    UString(u"mallory"), UString());

    Client jdoe = Login(b_, u"jdoe", u"jdoe-pw");
    ASSERT_TRUE(jdoe.view);
    Reference<Listener> onB = Watch(jdoe, u"jdoe-uid");
    // The stranger is turned away before jdoe's message is even queued.
    Invite(u"E5", {stranger, Url(b_, u"jdoe")});
    ASSERT_TRUE(onB->WaitFor({TwContainerLayer::UpdateAdded, "E5"}, std::nullopt, kDelivery)) << Said(a_);
    EXPECT_TRUE(a_.process->ReadUntil("is not among PeerServers", kLimit)) << Said(a_);
    // Its busy ranges are not asked for either.
    TwPropertySetUpdateList ranges;
    EXPECT_THROW(alice_.view->query(ranges, UString(kBusy), stranger, Day(), Names({u"StartDate", u"EndDate"})),
                 binding::ContainerNotExistsException);
    const int accepted = ::accept(fd, nullptr, nullptr);
    EXPECT_LT(accepted, 0) << "A connected to an unlisted server";
    if (accepted >= 0) ::close(accepted);
    ::close(fd);
    Unwatch(jdoe);
}

TEST_F(TwServerPeersTest, BusyRangesOfAPeersUserComeThroughTheOwnServer) {
    Client jdoe = Login(b_, u"jdoe", u"jdoe-pw");
    ASSERT_TRUE(jdoe.view);
    jdoe.view->updateContainer(UString(kEvents), UString(u"jdoe-uid"),
                               Change(TwContainerLayer::UpdateAdded, u"J1",
                                      {{u"Title", Text(UString(u"Dentist"))},
                                       {u"StartDate", At(20260312, 14000000)},
                                       {u"EndDate", At(20260312, 15300000)}}));
    const UString url = Url(b_, u"jdoe");
    const TwPropertyNameList names = Names({u"StartDate", u"EndDate", u"BusyType"});
    TwPropertySetUpdateList direct;
    jdoe.view->query(direct, UString(kBusy), url, Day(), names);
    ASSERT_EQ(direct.Count(), 1u);

    TwPropertySetUpdateList forwarded;
    alice_.view->query(forwarded, UString(kBusy), url, Day(), names);
    ASSERT_EQ(forwarded.Count(), 1u);
    EXPECT_EQ(Describe(*forwarded.At(0)), Describe(*direct.At(0)));

    // A live query there: its handle marks it as held by the other server.
    Reference<Listener> listener(new Listener());
    const int32_t handle =
        alice_.view->createQuery(UString(kBusy), url, Day(), names, Reference<XQueryListener>(listener.get()));
    EXPECT_EQ(handle, 0x8000);
    ASSERT_TRUE(listener->WaitFor({TwContainerLayer::UpdateAdded, ""}, std::nullopt, kDelivery));
    EXPECT_EQ(Describe(listener->Received().front()), Describe(*direct.At(0)));
    alice_.view->coreReleaseQuery(handle);
    // Runs once the release has: B has let go of the listener.
    TwPropertySetUpdateList after;
    alice_.view->query(after, UString(kBusy), url, Day(), names);
    EXPECT_EQ(after.Count(), 1u);
}

// A peer writes only copies of items its own users organise: alice on A
// reusing the uid of jdoe's own item is refused on B and told to her as
// given up, with B's reason; a client logged in as the peer, as a hostile
// peer would, can neither change jdoe's items nor pass off an item as
// organised by B's user or by a server it is not. B's storage keeps them.
TEST_F(TwServerPeersTest, APeerWritesOnlyCopiesOfItsOwnUsersItems) {
    Client jdoe = Login(b_, u"jdoe", u"jdoe-pw");
    ASSERT_TRUE(jdoe.view);
    jdoe.view->updateContainer(UString(kEvents), UString(u"jdoe-uid"),
                               Change(TwContainerLayer::UpdateAdded, u"J1",
                                      {{u"Title", Text(UString(u"Dentist"))},
                                       {u"StartDate", At(20260312, 14000000)},
                                       {u"EndDate", At(20260312, 15300000)}}));
    Reference<Listener> onB = Watch(jdoe, u"jdoe-uid");
    Invite(u"E1", {Url(b_, u"jdoe")});
    ASSERT_TRUE(onB->WaitFor({TwContainerLayer::UpdateAdded, "E1"}, std::nullopt, kDelivery)) << Said(a_);

    Invite(u"J1", {Url(b_, u"jdoe")});
    const std::string reason = "the item is organised in this calendar";
    ASSERT_TRUE(b_.process->ReadUntil("a delivery about \"J1\" into the calendar of \"jdoe-uid\" from 127.0.0.1 is "
                                      "refused: " + reason,
                                      kLimit))
        << Said(b_);
    const auto end = std::chrono::steady_clock::now() + kLimit;
    std::vector<std::string> seen;
    while ((seen = Problems()).empty() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(seen.size(), 1u) << Said(a_);
    EXPECT_TRUE(seen[0].starts_with("J1 | " + Narrow(Url(b_, u"jdoe")) + " | Review | " + reason)) << seen[0];
    EXPECT_TRUE(seen[0].ends_with("| given up | 1")) << seen[0];

    Client peer = twserver_test::Connect(b_.process->Url());
    ASSERT_TRUE(peer.view);
    peer.view->loginByUid(UString(u"interoperability"), binding::Wide(kPeerPassword));
    UString unlisted;
    MakeScheduleUrl(unlisted, UString(u"127.0.0.1"), UString(u"9"), UString(u"mallory"), UString());
    struct Case {
        const char* what;
        const char16_t* uid;
        UString owner;
    };
    const Case cases[] = {
        {"jdoe's own item, as alice's", u"J1", Url(a_, u"alice")},
        {"alice's meeting, as another of A's users", u"E1", Url(a_, u"mallory")},
        {"a new item, as jdoe's", u"X1", Url(b_, u"jdoe")},
        {"a new item, as a user of a server not listed", u"X2", unlisted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(peer.view->updateContainer(UString(u"Interop.Events"), UString(u"jdoe-uid"),
                                                Change(TwContainerLayer::UpdateAdded, c.uid,
                                                       {{u"Title", Text(UString(u"Hijacked"))},
                                                        {u"Owner", Organiser(c.owner)}})),
                     binding::AccessDeniedException);
    }
    // Nor answer for a participant who is not its user: one of B's, or of a
    // server not listed.
    for (const UString& replier : {Url(b_, u"kim"), unlisted}) {
        SCOPED_TRACE(Narrow(replier));
        EXPECT_THROW(peer.view->updateContainer(UString(u"Interop.Events"), UString(u"jdoe-uid"),
                                                Change(6, u"J1",
                                                       {{u"Participants",
                                                         Attendees({replier}, TwParticipantState::kAccepted)}})),
                     binding::AccessDeniedException);
    }
    peer = Client();
    Unwatch(jdoe);
    jdoe = Client();
    onB.Clear();
    Stop(b_);

    tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
    ASSERT_EQ(root->Open((data(b_) / "schedule.cal").string(), tools::kStorageReadWrite), tools::kStorageOk);
    TwStoredContainer events(UString(u"Events"), root->OpenSubStorage("data")->OpenSubStorage("jdoe-uidEvents"),
                             GetTwEventClass());
    ASSERT_EQ(events.GetLoadError(), 0u) << events.GetLoadErrorText();
    std::map<std::string, std::string> titles;
    const std::unique_ptr<TwContainerCursor> cursor = events.Query(TwPropertySetQuery());
    while (cursor->HasNext()) {
        const auto* event = dynamic_cast<const TwEvent*>(cursor->Next());
        if (event != nullptr && event->removed == 0) titles[Narrow(event->Uid)] = Narrow(event->Title);
    }
    const std::map<std::string, std::string> want = {{"J1", "Dentist"}, {"E1", "Review"}};
    EXPECT_EQ(titles, want);
}

}  // namespace
