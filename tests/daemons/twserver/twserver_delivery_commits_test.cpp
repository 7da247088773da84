// A delivery follows its change's commit, between two twservers that list
// each other: A (alice, the organiser) and B (jdoe, her participant). A
// write A cannot store (its data folder full) delivers nothing and shows
// nothing waiting; a kill of A at each point between a change and its
// delivery (held on its way by a stopped B, and its commit refused) leaves
// the change and its delivery both or neither, as do kills at random moments
// of a burst, counted over rounds; and a request sent again after jdoe
// answered (its queue file put back, as a crash after the delivery leaves
// it) leaves his answer in place on both servers. Each storage is read back
// once its server has stopped.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwDeliveryProblems.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/storage.h"
#include "tests/core/dataview/retry_options.h"
#include "tests/daemons/twserver/two_peers_test.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

namespace {

namespace fs = std::filesystem;
using binding::Narrow;
using binding::UString;
using test_support::FileSizeLimit;
using twserver_test::Attendees;
using twserver_test::Client;
using twserver_test::StateOf;
using twserver_test::Names;
using twserver_test::Text;

constexpr const char16_t* kEvents = u"Client.Rights.Events";
constexpr auto kLimit = std::chrono::seconds(60);

using Uids = std::set<std::string>;

// Waits until ready holds, at most limit.
template <typename Ready>
bool Await(Ready ready, std::chrono::seconds limit = kLimit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class TwServerDeliveryCommitsTest : public twserver_test::TwoPeersTest {
protected:
    TwServerDeliveryCommitsTest() : TwoPeersTest("tw_commits") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TwoPeersTest::SetUp());
        // Retried for longer than any wait below.
        ASSERT_TRUE(test_support::SetRetries(*alice_.view, 1, 600));
    }

    void TearDown() override {
        alice_ = Client();
        // B first woken: A's stop waits for a delivery to it.
        for (Side* side : {&a_, &b_}) {
            if (side->process) side->process->Signal(SIGCONT);
        }
        TwoPeersTest::TearDown();
    }

    fs::path queue(const Side& side) const { return data(side) / "send-queue"; }

    // full: a write past its file size limit fails (with EFBIG) instead of
    // ending the server, as on a full disk.
    void Start(Side& side, bool full = false) {
        const auto oldHandler = full ? std::signal(SIGXFSZ, SIG_IGN) : SIG_DFL;
        TwoPeersTest::Start(side);
        if (full) std::signal(SIGXFSZ, oldHandler);
    }
    void Stop(Side& side) {
        if (&side == &a_) alice_ = Client();
        TwoPeersTest::Stop(side);
    }
    void Kill(Side& side) {
        if (&side == &a_) alice_ = Client();
        ASSERT_TRUE(side.process->Signal(SIGKILL));
        side.process->Wait();
        side.process.reset();
    }
    static std::string Said(const Side& side) { return side.process ? side.process->Output() : "(stopped)"; }

    // alice's event uid with jdoe invited, through view.
    void Invite(const Client& client, const std::string& uid) {
        client.view->updateContainer(UString(kEvents), UString(u"alice-uid"),
                                     twserver_test::Change(TwContainerLayer::UpdateAdded, binding::Wide(uid),
                                                           {{u"Title", Text(UString(u"Review"))},
                                                            {u"Participants", Attendees({Url(b_, u"jdoe")})}}));
    }
    void Invite(const std::string& uid) { Invite(alice_, uid); }

    // The uids of the events in uid's calendar, through client.
    static Uids Events(const Client& client, const char16_t* uid) {
        TwPropertySetUpdateList found;
        client.view->query(found, UString(kEvents), UString(uid), TwPropertySetQuery(), Names({u"Title"}));
        Uids out;
        for (uint16_t i = 0; i < found.Count(); ++i) out.insert(Narrow(found.At(i)->Uid));
        return out;
    }
    Uids JdoesEvents() {
        Client jdoe = Login(b_, u"jdoe", u"jdoe-pw");
        return jdoe.view ? Events(jdoe, u"jdoe-uid") : Uids{};
    }

    // The events stored in the calendar of uid on a side that is stopped.
    Uids StoredEvents(const Side& side, const char16_t* uid) {
        tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
        EXPECT_EQ(root->Open((data(side) / "schedule.cal").string(), tools::kStorageReadWrite), tools::kStorageOk);
        TwStoredContainer events(UString(u"Events"), root->OpenSubStorage("data")->OpenSubStorage(Narrow(UString(uid)) + "Events"),
                                 GetTwEventClass());
        EXPECT_EQ(events.GetLoadError(), 0u) << events.GetLoadErrorText();
        Uids out;
        const std::unique_ptr<TwContainerCursor> cursor = events.Query(TwPropertySetQuery());
        while (cursor->HasNext()) {
            const auto* event = dynamic_cast<const TwEvent*>(cursor->Next());
            if (event != nullptr && event->removed == 0) out.insert(Narrow(event->Uid));
        }
        return out;
    }

    // A full data folder for side's server: no file grows past the size its
    // storage's log has now, so no commit can be written (the log only
    // grows until a checkpoint, a thousand pages on), while a queue file,
    // smaller than that, still can.
    std::unique_ptr<FileSizeLimit> FullDisk(const Side& side) {
        const auto logged = fs::file_size(data(side) / "schedule.cal-wal");
        EXPECT_GT(logged, 8192u) << "a log too small to hold a queue file";
        auto full = std::make_unique<FileSizeLimit>(side.process->Pid(), static_cast<rlim_t>(logged));
        EXPECT_TRUE(full->IsSet());
        return full;
    }

    // The files of side's send queue with the suffix (with any of the
    // queue's two without one).
    size_t QueueFiles(const Side& side, const std::string& suffix = {}) const {
        size_t count = 0;
        for (const auto& entry : fs::directory_iterator(queue(side))) {
            const fs::path extension = entry.path().extension();
            count += suffix.empty() ? extension == ".msg" || extension == ".held" : extension == suffix;
        }
        return count;
    }

    // How many failed deliveries alice's server shows her.
    size_t Problems() {
        TwPropertySetUpdateList found;
        alice_.view->query(found, UString(TwDeliveryProblems::kPath), UString(), TwPropertySetQuery(), Names({}));
        return found.Count();
    }

};

// ann's data folder full and jdoe's server down: every invitation is
// refused, nothing of them waits or is shown as waiting, and once there is
// room again and jdoe's server is back, only what was stored arrives.
TEST_F(TwServerDeliveryCommitsTest, ARefusedWriteOnAFullDiskDeliversNothing) {
    Stop(a_);
    Start(a_, true);
    alice_ = Login(a_, u"alice", u"alice-pw");
    ASSERT_TRUE(alice_.view);
    Stop(b_);
    // Stored (and waiting for B), so the log holds more than a queue file.
    Invite("S0");
    Invite("S1");
    constexpr int kRefused = 5;
    {
        const auto full = FullDisk(a_);
        for (int i = 0; i < kRefused; ++i) {
            std::string reason = "(stored)";
            try {
                Invite("R" + std::to_string(i));
            } catch (const binding::Exception& refusal) {
                reason = Narrow(refusal.Message());
            }
            EXPECT_NE(reason.find("could not be stored"), std::string::npos) << reason;
        }
        // Each dropped once its change is known refused.
        ASSERT_TRUE(a_.process->ReadUntilCount("is not sent: the change that made it was not stored", kRefused, kLimit))
            << Said(a_);
        // Only the two stored ones wait, and are shown waiting (a refused
        // one's file goes just after its line is written).
        EXPECT_TRUE(Await([&] { return QueueFiles(a_, ".held") == 0u; })) << QueueFiles(a_, ".held");
        EXPECT_EQ(QueueFiles(a_, ".msg"), 2u);
        EXPECT_TRUE(Await([&] { return Problems() == 2; })) << Said(a_);
    }
    Invite("S2");
    Start(b_);
    const Uids stored{"S0", "S1", "S2"};
    ASSERT_TRUE(Await([&] { return JdoesEvents().size() == 3; })) << Said(a_);
    EXPECT_EQ(JdoesEvents(), stored);
    EXPECT_EQ(Events(alice_, u"alice-uid"), stored);
    EXPECT_TRUE(Await([&] { return Problems() == 0; })) << Said(a_);
    Stop(a_);
    Stop(b_);
    EXPECT_EQ(StoredEvents(a_, u"alice-uid"), stored);
    EXPECT_EQ(StoredEvents(b_, u"jdoe-uid"), stored);
}

// ann's server killed while a delivery is at each point on its way: sent and
// unanswered (E1, its queue file waiting), stored and not yet let go (E2,
// held behind E1), written but refused (E3, held and refused). jdoe's server
// is stopped (SIGSTOP) so nothing moves on meanwhile. After the restart
// each change is in both calendars, or in neither.
TEST_F(TwServerDeliveryCommitsTest, AKillAtEachPointBetweenAChangeAndItsDeliveryLeavesBothOrNeither) {
    Stop(a_);
    Start(a_, true);
    alice_ = Login(a_, u"alice", u"alice-pw");
    ASSERT_TRUE(alice_.view);
    // A connection to B that works, then B stops answering.
    Invite("W0");
    ASSERT_TRUE(Await([&] { return JdoesEvents().count("W0") == 1; })) << Said(a_);
    // And B's answer to it taken in: A's send thread is free when B stops.
    ASSERT_TRUE(Await([&] { return QueueFiles(a_) == 0; })) << Said(a_);
    ASSERT_TRUE(b_.process->Signal(SIGSTOP));
    Invite("E1");
    ASSERT_TRUE(Await([&] { return QueueFiles(a_, ".msg") == 1; }));
    Invite("E2");
    ASSERT_TRUE(Await([&] { return QueueFiles(a_) == 2; }));
    {
        const auto full = FullDisk(a_);
        EXPECT_THROW(Invite("E3"), binding::DatabaseException);
        EXPECT_EQ(QueueFiles(a_, ".held"), 2u) << "E2 stored and E3 refused wait behind E1";
        Kill(a_);
    }
    ASSERT_TRUE(b_.process->Signal(SIGCONT));
    Start(a_);
    EXPECT_TRUE(a_.process->ReadUntil(
        "a queued notification about E3 to " + Narrow(Url(b_, u"jdoe")) +
            " is not sent: the change that made it was not stored",
        kLimit))
        << Said(a_);
    alice_ = Login(a_, u"alice", u"alice-pw");
    ASSERT_TRUE(alice_.view);
    // E3 is not among what A sends after its start: once the others and a
    // later one are there, nothing more comes.
    Invite("C1");
    const Uids both{"C1", "E1", "E2", "W0"};
    ASSERT_TRUE(Await([&] {
        const Uids there = JdoesEvents();
        return there.count("C1") + there.count("E1") + there.count("E2") == 3 && QueueFiles(a_) == 0;
    })) << Said(a_);
    EXPECT_EQ(JdoesEvents(), both);
    EXPECT_EQ(Events(alice_, u"alice-uid"), both);
    Stop(a_);
    Stop(b_);
    EXPECT_EQ(StoredEvents(a_, u"alice-uid"), both);
    EXPECT_EQ(StoredEvents(b_, u"jdoe-uid"), both);
}

// ann's server killed at random moments of a burst of invitations from three
// clients, over rounds, half of them with small commit groups: after the
// last restart every invitation stored at A is at B and nothing else is.
TEST_F(TwServerDeliveryCommitsTest, KillsDuringABurstLeaveEachInvitationStoredAndDeliveredOrNeither) {
    constexpr int kRounds = 8;
    constexpr int kWriters = 3;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, 300);
    size_t acknowledged = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round > 0) {
            const bool small = round % 2 == 1;
            auto settings = twserver_test::PeerSettings(b_.port);
            settings.insert(settings.end(),
                            {{"CommitGroupWrites", small ? "4" : "64"}, {"CommitGroupDelay", small ? "20" : "2"}});
            ASSERT_TRUE(test_support::WriteServerSettings(config(a_), settings));
            Start(a_);
        }
        std::atomic<size_t> answered{0};
        std::atomic<bool> stop{false};
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w) {
            writers.emplace_back([&, w] {
                try {
                    Client client = Login(a_, u"alice", u"alice-pw");
                    for (int i = 0; client.view && !stop; ++i) {
                        Invite(client, "k" + std::to_string(round) + "-" + std::to_string(w) + "-" + std::to_string(i));
                        ++answered;
                    }
                } catch (...) {
                    // The server went: what was answered before counts.
                }
            });
        }
        ASSERT_TRUE(Await([&] { return answered.load() > 0; })) << Said(a_);
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        Kill(a_);
        stop = true;
        for (std::thread& t : writers) t.join();
        acknowledged += answered;
    }
    Start(a_);
    alice_ = Login(a_, u"alice", u"alice-pw");
    ASSERT_TRUE(alice_.view);
    const Uids stored = Events(alice_, u"alice-uid");
    EXPECT_GE(stored.size(), acknowledged);
    // Every delivery of the rounds goes now, in a few seconds.
    EXPECT_TRUE(Await([&] { return JdoesEvents() == stored; }, std::chrono::minutes(3)))
        << stored.size() << " stored at A, " << JdoesEvents().size() << " at B";
    Stop(a_);
    Stop(b_);
    const Uids atA = StoredEvents(a_, u"alice-uid");
    const Uids atB = StoredEvents(b_, u"jdoe-uid");
    size_t undelivered = 0;
    size_t unstored = 0;
    for (const std::string& uid : atA) undelivered += atB.count(uid) == 0;
    for (const std::string& uid : atB) unstored += atA.count(uid) == 0;
    EXPECT_EQ(undelivered, 0u) << "of " << atA.size() << " stored";
    EXPECT_EQ(unstored, 0u) << "of " << atB.size() << " delivered";
}

// A request of alice's sent again after jdoe accepted it (its queue file put
// back, as a crash between the delivery and the file's removal leaves it)
// is older than his copy: his answer stays in his copy and in her item.
TEST_F(TwServerDeliveryCommitsTest, AReplayedOlderRequestLeavesTheNewerAnswerOnBothServers) {
    Stop(b_);
    Invite("E1");
    ASSERT_TRUE(Await([&] { return QueueFiles(a_, ".msg") == 1; }));
    const fs::path kept = scratch_.Path() / "kept";
    fs::create_directories(kept);
    fs::path file;
    for (const auto& entry : fs::directory_iterator(queue(a_))) {
        if (entry.path().extension() == ".msg") file = entry.path();
    }
    ASSERT_FALSE(file.empty());
    fs::copy_file(file, kept / file.filename());
    Start(b_);
    ASSERT_TRUE(Await([&] { return JdoesEvents().count("E1") == 1; })) << Said(a_);

    Client jdoe = Login(b_, u"jdoe", u"jdoe-pw");
    ASSERT_TRUE(jdoe.view);
    const UString jdoeUrl = Url(b_, u"jdoe");
    jdoe.view->updateContainer(UString(kEvents), UString(u"jdoe-uid"),
                               twserver_test::Change(TwContainerLayer::UpdateChanged, UString(u"E1"),
                                                     {{u"Participants",
                                                       Attendees({jdoeUrl}, TwParticipantState::kAccepted)}}));
    const auto stateAt = [&](const Client& client, const char16_t* uid) {
        TwPropertySetUpdateList found;
        client.view->query(found, UString(kEvents), UString(uid), TwPropertySetQuery(), Names({u"Participants"}));
        return found.Count() == 1 ? StateOf(found.At(0)->Values, jdoeUrl) : -1;
    };
    ASSERT_TRUE(Await([&] { return stateAt(alice_, u"alice-uid") == TwParticipantState::kAccepted; })) << Said(b_);
    // Everything alice's server sends about it has gone.
    ASSERT_TRUE(Await([&] { return QueueFiles(a_, ".msg") + QueueFiles(a_, ".held") == 0; })) << Said(a_);

    Stop(a_);
    fs::copy_file(kept / file.filename(), file);
    Start(a_);
    ASSERT_TRUE(b_.process->ReadUntil("a delivery about \"E1\" into the calendar of \"jdoe-uid\"", kLimit))
        << Said(a_);
    ASSERT_TRUE(Await([&] { return QueueFiles(a_, ".msg") == 0; })) << Said(a_);
    EXPECT_NE(Said(b_).find("is older than the copy there"), std::string::npos) << Said(b_);
    alice_ = Login(a_, u"alice", u"alice-pw");
    ASSERT_TRUE(alice_.view);
    EXPECT_EQ(stateAt(jdoe, u"jdoe-uid"), TwParticipantState::kAccepted);
    EXPECT_EQ(stateAt(alice_, u"alice-uid"), TwParticipantState::kAccepted);
}

}  // namespace
