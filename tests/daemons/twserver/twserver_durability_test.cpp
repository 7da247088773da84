// A write is acknowledged only once it is stored: sixteen clients log in at
// once and insert into their own calendars while the server, at its default
// settings, is killed (SIGKILL) at a random moment, five rounds over (and
// twenty more with writes sharing commits); after each restart every insert
// whose call returned is there. A copy from a template, a detached
// occurrence and new options, each followed at once by a kill under that
// load, are there after the restart too. A stop (SIGTERM) under the same
// load ends within the time a peer may stay silent and loses nothing
// acknowledged either.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/dataview/OccurrenceId.h"
#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwServerSettings.h"
#include "core/items/TwRecurrency.h"
#include "core/values/TwPropertyLists.h"
#include "platform/binding/property_set.h"
#include "platform/binding/exceptions.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

namespace {

namespace fs = std::filesystem;
using binding::Narrow;
using binding::UString;
using test_support::ServerProcess;
using twserver_test::Client;

constexpr int kClients = 16;
constexpr int kInserts = 500;
constexpr int kRounds = 5;
constexpr const char16_t* kEvents = u"Client.Rights.Events";
// The time a peer may stay silent, which a stop must not outlast.
constexpr auto kSilenceLimit = std::chrono::seconds(10);

UString Login(int client) { return binding::Wide("user" + std::to_string(client)); }
UString Uid(int client) { return binding::Wide("u" + std::to_string(client)); }
UString Password(int client) { return binding::Wide("pw" + std::to_string(client)); }

// The settings file of a server at its defaults. It names the password
// hash's two, at their default values, only so that the test helper adds
// no cheaper ones.
std::vector<std::pair<std::string, std::string>> DefaultSettings() {
    return {{"PasswordHashPasses", std::to_string(TwServerSettings::kDefaultPasswordHashPasses)},
            {"PasswordHashMemory", std::to_string(TwServerSettings::kDefaultPasswordHashMemoryKiB)}};
}

// Clients inserting until they are done or their server is gone; each
// keeps the uids whose call returned.
class Load {
public:
    Load(const std::string& url, const std::string& round, int inserts = kInserts) : acknowledged_(kClients) {
        for (int k = 0; k < kClients; ++k) {
            threads_.emplace_back([this, url, round, k, inserts] { Insert(url, round, k, inserts); });
        }
    }
    ~Load() { Join(); }
    void Join() {
        for (std::thread& t : threads_) {
            if (t.joinable()) t.join();
        }
    }
    const std::vector<std::string>& Acknowledged(int client) const { return acknowledged_[client]; }
    // Waits until count inserts were acknowledged, at most limit; whether so.
    bool AwaitAcknowledged(size_t count, std::chrono::milliseconds limit) const {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (acked_.load() < count) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    size_t Total() const {
        size_t n = 0;
        for (const auto& uids : acknowledged_) n += uids.size();
        return n;
    }

private:
    void Insert(const std::string& url, const std::string& round, int k, int inserts) {
        try {
            Client client = twserver_test::Connect(url);
            if (!client.view) return;
            client.view->login(Login(k), Password(k));
            for (int i = 0; i < inserts; ++i) {
                const std::string uid = round + "-" + std::to_string(k) + "-" + std::to_string(i);
                client.view->updateContainer(
                    UString(kEvents), Uid(k),
                    twserver_test::Change(TwContainerLayer::UpdateAdded, binding::Wide(uid),
                                          {{u"Title", twserver_test::Text(UString(u"load"))}}));
                acknowledged_[k].push_back(uid);
                ++acked_;
            }
        } catch (...) {
            // The server went away (a lost connection may come as the
            // runtime's own exception): what returned before counts.
        }
    }

    std::vector<std::vector<std::string>> acknowledged_;  // one list per client thread
    std::atomic<size_t> acked_{0};
    std::vector<std::thread> threads_;
};

class TwServerDurabilityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)binding::RemoteConnection::RegisterService(); }

    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        ASSERT_TRUE(fs::exists(test_support::ServerProgram()));
        ASSERT_NO_FATAL_FAILURE(twserver_test::MakeStorage(config(), data()));
        std::vector<twserver_test::UserRecord> users;
        for (int k = 0; k < kClients; ++k) users.push_back({Uid(k), Login(k), Password(k), {}});
        twserver_test::AddUsers(data(), users);
    }

    fs::path config() const { return scratch_.Path() / "config"; }
    fs::path data() const { return scratch_.Path() / "data"; }

    // After a restart: every acknowledged insert of load is in its calendar.
    void ExpectStored(const Load& load) {
        ServerProcess server(config(), data());
        ASSERT_TRUE(server.Ready()) << server.ReadAll();
        std::vector<std::vector<std::string>> acknowledged;
        for (int k = 0; k < kClients; ++k) acknowledged.push_back(load.Acknowledged(k));
        ExpectStoredOn(server, acknowledged);
        EXPECT_EQ(server.Stop(), 0) << server.Output();
    }

    // Each client's calendar on server holds every uid acknowledged to it.
    void ExpectStoredOn(ServerProcess& server, const std::vector<std::vector<std::string>>& acknowledged) {
        for (int k = 0; k < kClients; ++k) {
            Client client = twserver_test::Connect(server.Url());
            ASSERT_TRUE(client.view);
            client.view->login(Login(k), Password(k));
            TwPropertySetUpdateList found;
            client.view->query(found, UString(kEvents), Uid(k), TwPropertySetQuery(), twserver_test::Names({u"Title"}));
            std::set<std::string> stored;
            for (uint16_t i = 0; i < found.Count(); ++i) stored.insert(Narrow(found.At(i)->Uid));
            size_t missing = 0;
            for (const std::string& uid : acknowledged[k]) missing += stored.count(uid) == 0 ? 1 : 0;
            EXPECT_EQ(missing, 0u) << "client " << k << " of " << acknowledged[k].size() << " acknowledged";
        }
    }

    test_support::TempFolder scratch_{"tw_durable"};
};

// At the server's default settings throughout: sixteen clients log in at
// once with nothing changed to let them. (Their records' password hashes are
// the cheapest, as every test's are: that is data, not a setting, and the
// default work would make each round's 32 logins most of its time.)
TEST_F(TwServerDurabilityTest, EveryAcknowledgedInsertSurvivesAKill) {
    ASSERT_TRUE(test_support::WriteServerSettings(config(), DefaultSettings()));
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(300, 1500);
    size_t total = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto server = std::make_unique<ServerProcess>(config(), data());
        ASSERT_TRUE(server->Ready()) << server->ReadAll();
        Load load(server->Url(), "r" + std::to_string(round));
        // Counted from the first acknowledged insert, so a slow machine (or
        // a build with ThreadSanitizer) still kills the server under load.
        ASSERT_TRUE(load.AwaitAcknowledged(1, std::chrono::seconds(20)));
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        ASSERT_TRUE(server->Signal(SIGKILL));
        server->Wait();
        server.reset();
        load.Join();
        total += load.Total();
        ExpectStored(load);
    }
    EXPECT_GT(total, 0u);
}

// Writes of sixteen clients share commits; the server is killed twenty
// times while they write, so groups are in flight, filling or being synced
// at each kill. Half the rounds use small groups (four writes, a long wait
// for writers still at work), so full groups and writers waiting for the
// next one are killed too. Each restart finds every insert acknowledged in
// any round so far.
TEST_F(TwServerDurabilityTest, EveryAcknowledgedInsertOfACommitGroupSurvivesTwentyKills) {
    constexpr int kKills = 20;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, 100);
    std::vector<std::vector<std::string>> acknowledged(kClients);
    size_t total = 0;
    for (int round = 0; round <= kKills; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool small = round % 2 == 1;
        ASSERT_TRUE(test_support::WriteServerSettings(
            config(), small ? std::vector<std::pair<std::string, std::string>>{{"CommitGroupWrites", "4"},
                                                                               {"CommitGroupDelay", "20"}}
                            : std::vector<std::pair<std::string, std::string>>{}));
        auto server = std::make_unique<ServerProcess>(config(), data());
        ASSERT_TRUE(server->Ready()) << server->ReadAll();
        ExpectStoredOn(*server, acknowledged);
        if (round == kKills) {
            EXPECT_EQ(server->Stop(), 0) << server->Output();
            break;
        }
        Load load(server->Url(), "k" + std::to_string(round), 100000);
        // Once writes flow (however loaded the machine is), at a random moment.
        EXPECT_TRUE(load.AwaitAcknowledged(kClients, std::chrono::seconds(20)));
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        ASSERT_TRUE(server->Signal(SIGKILL));
        server->Wait();
        server.reset();
        load.Join();
        for (int k = 0; k < kClients; ++k) {
            acknowledged[k].insert(acknowledged[k].end(), load.Acknowledged(k).begin(), load.Acknowledged(k).end());
        }
        total += load.Total();
    }
    EXPECT_GE(total, size_t{kKills * kClients});
}

// The recurrence rules of item uid among found; none when it is not there.
const TwValueList* RulesOf(const TwPropertySetUpdateList& found, const char16_t* uid) {
    for (uint16_t i = 0; i < found.Count(); ++i) {
        if (found.At(i)->Uid != UString(uid)) continue;
        const TwValueHolder* held = FindPropertyValueByName(found.At(i)->Values, UString(u"Recurrencies"));
        return held != nullptr ? static_cast<const TwValueList*>(held->GetValue()) : nullptr;
    }
    return nullptr;
}

bool Holds(const TwPropertySetUpdateList& found, const char16_t* uid) {
    for (uint16_t i = 0; i < found.Count(); ++i) {
        if (found.At(i)->Uid == UString(uid)) return true;
    }
    return false;
}

// The RetryTimeout of the core send options among options; 0 without one.
uint16_t RetryTimeoutOf(const binding::Sequence& options) {
    for (size_t i = 0; i < options.Length(); ++i) {
        const auto& record = options.Element<binding::PropertyValue>(i);
        binding::Sequence core;
        if (record.name != UString(u"CoreSendOptions") || !record.value.GetSequence(core)) continue;
        for (size_t j = 0; j < core.Length(); ++j) {
            const auto& field = core.Element<binding::PropertyValue>(j);
            uint16_t value = 0;
            if (field.name == UString(u"RetryTimeout") && field.value.GetUInt16(value)) return value;
        }
    }
    return 0;
}

TEST_F(TwServerDurabilityTest, OtherWritesOfAPeerSurviveAKillRightAfterTheirCall) {
    twserver_test::AddUsers(data(), {{u"boss", u"boss", u"boss-pw", {{u"IsSuperAdministrator", true}}}});
    const UString events(kEvents);
    const UString boss(u"boss");
    const tools::DateTime third(tools::Date(20260107), tools::Time(9000000));
    {
        // A template and a daily series from 5 January 2026 in boss's calendar.
        ServerProcess server(config(), data());
        ASSERT_TRUE(server.Ready()) << server.ReadAll();
        Client client = twserver_test::Connect(server.Url());
        ASSERT_TRUE(client.view);
        client.view->login(boss, UString(u"boss-pw"));
        client.view->updateContainer(events, boss,
                                     twserver_test::Change(TwContainerLayer::UpdateAdded, UString(u"T"),
                                                           {{u"Title", twserver_test::Text(UString(u"Template"))}}));
        TwRecurrencyList rules;
        rules.Append(TwRecurrency());
        TwValueHolder daily;
        InsertRecurrencyList(daily, rules);
        TwValueHolder start, end;
        InsertDateTime(start, tools::DateTime(tools::Date(20260105), tools::Time(9000000)));
        InsertDateTime(end, tools::DateTime(tools::Date(20260105), tools::Time(10000000)));
        client.view->updateContainer(events, boss,
                                     twserver_test::Change(TwContainerLayer::UpdateAdded, UString(u"S"),
                                                           {{u"StartDate", start}, {u"EndDate", end},
                                                            {u"Recurrencies", daily}}));
        client = Client();
        ASSERT_EQ(server.Stop(), 0) << server.Output();
    }

    struct Case {
        const char* what;
        std::function<void(XRemoteScheduleDataView&)> write;
        std::function<void(XRemoteScheduleDataView&)> check;
    };
    const Case cases[] = {
        {"options",
         [](XRemoteScheduleDataView& view) {
             binding::Sequence options = view.getOptions();
             for (size_t i = 0; i < options.Length(); ++i) {
                 auto& record = options.Element<binding::PropertyValue>(i);
                 binding::Sequence core;
                 if (record.name != UString(u"CoreSendOptions") || !record.value.GetSequence(core)) continue;
                 for (size_t j = 0; j < core.Length(); ++j) {
                     auto& field = core.Element<binding::PropertyValue>(j);
                     if (field.name == UString(u"RetryTimeout")) field.value.SetUInt16(1234);
                 }
                 record.value.SetSequence(core);
             }
             view.setOptions(options);
         },
         [](XRemoteScheduleDataView& view) { EXPECT_EQ(RetryTimeoutOf(view.getOptions()), 1234); }},
        {"copy",
         [&](XRemoteScheduleDataView& view) {
             TwPropertyValueList values;
             AppendPropertyValue(values, UString(u"Uid"), twserver_test::Text(UString(u"copy")));
             view.createFromTemplate(events, boss, events, boss, UString(u"T"), values);
         },
         [&](XRemoteScheduleDataView& view) {
             TwPropertySetUpdateList found;
             view.query(found, events, boss, TwPropertySetQuery(), twserver_test::Names({u"Title"}));
             EXPECT_TRUE(Holds(found, u"copy"));
         }},
        {"occurrence",
         [&](XRemoteScheduleDataView& view) {
             view.removeRecurrency(UString(u"Recurring.Client.Rights.Events"), boss,
                                   BuildOccurrenceId(UString(u"S"), third), UString(u"single"));
         },
         [&](XRemoteScheduleDataView& view) {
             TwPropertySetUpdateList found;
             view.query(found, events, boss, TwPropertySetQuery(), twserver_test::Names({u"Recurrencies"}));
             EXPECT_TRUE(Holds(found, u"single"));
             const TwValueList* rules = RulesOf(found, u"S");
             ASSERT_TRUE(rules != nullptr && rules->Count() == 1);
             EXPECT_EQ(static_cast<const TwRecurrency*>(rules->GetObject(0))->Exceptions.Count(), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto server = std::make_unique<ServerProcess>(config(), data());
        ASSERT_TRUE(server->Ready()) << server->ReadAll();
        {
            Client client = twserver_test::Connect(server->Url());
            ASSERT_TRUE(client.view);
            client.view->login(boss, UString(u"boss-pw"));
            // Sixteen clients keep the server's requests queued.
            Load load(server->Url(), c.what);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            c.write(*client.view);
            ASSERT_TRUE(server->Signal(SIGKILL));
            server->Wait();
            server.reset();
            load.Join();
        }
        ServerProcess restarted(config(), data());
        ASSERT_TRUE(restarted.Ready()) << restarted.ReadAll();
        Client client = twserver_test::Connect(restarted.Url());
        ASSERT_TRUE(client.view);
        client.view->login(boss, UString(u"boss-pw"));
        c.check(*client.view);
        client = Client();
        EXPECT_EQ(restarted.Stop(), 0) << restarted.Output();
    }
}

TEST_F(TwServerDurabilityTest, AStopUnderLoadEndsInTimeAndKeepsWhatItAcknowledged) {
    ServerProcess server(config(), data());
    ASSERT_TRUE(server.Ready()) << server.ReadAll();
    Load load(server.Url(), "stop");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(server.Stop(), 0) << server.Output();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, kSilenceLimit) << server.Output();
    load.Join();
    ExpectStored(load);
}

}  // namespace
