// A write is acknowledged only once it is stored: sixteen clients insert
// into their own calendars while the server is killed (SIGKILL) at a random
// moment, five rounds over; after each restart every insert whose call
// returned is there. A stop (SIGTERM) under the same load ends within the
// time a peer may stay silent and loses nothing acknowledged either.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/dataview/TwContainerLayer.h"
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

// Clients inserting until they are done or their server is gone; each
// keeps the uids whose call returned.
class Load {
public:
    Load(const std::string& url, const std::string& round) : acknowledged_(kClients) {
        for (int k = 0; k < kClients; ++k) {
            threads_.emplace_back([this, url, round, k] { Insert(url, round, k); });
        }
    }
    ~Load() { Join(); }
    void Join() {
        for (std::thread& t : threads_) {
            if (t.joinable()) t.join();
        }
    }
    const std::vector<std::string>& Acknowledged(int client) const { return acknowledged_[client]; }
    size_t Total() const {
        size_t n = 0;
        for (const auto& uids : acknowledged_) n += uids.size();
        return n;
    }

private:
    void Insert(const std::string& url, const std::string& round, int k) {
        try {
            Client client = twserver_test::Connect(url);
            if (!client.view) return;
            client.view->login(Login(k), Password(k));
            for (int i = 0; i < kInserts; ++i) {
                const std::string uid = round + "-" + std::to_string(k) + "-" + std::to_string(i);
                client.view->updateContainer(
                    UString(kEvents), Uid(k),
                    twserver_test::Change(TwContainerLayer::UpdateAdded, binding::Wide(uid),
                                          {{u"Title", twserver_test::Text(UString(u"load"))}}));
                acknowledged_[k].push_back(uid);
            }
        } catch (...) {
            // The server went away (a lost connection may come as the
            // runtime's own exception): what returned before counts.
        }
    }

    std::vector<std::vector<std::string>> acknowledged_;  // one list per client thread
    std::vector<std::thread> threads_;
};

class TwServerDurabilityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)binding::RemoteConnection::RegisterService(); }

    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        ASSERT_TRUE(fs::exists(test_support::ServerProgram()));
        fs::create_directories(config());
        {
            ServerProcess first(config(), data());
            ASSERT_TRUE(first.Ready()) << first.ReadAll();
            ASSERT_EQ(first.Stop(), 0) << first.Output();
        }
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
        for (int k = 0; k < kClients; ++k) {
            Client client = twserver_test::Connect(server.Url());
            ASSERT_TRUE(client.view);
            client.view->login(Login(k), Password(k));
            TwPropertySetUpdateList found;
            client.view->query(found, UString(kEvents), Uid(k), TwPropertySetQuery(), twserver_test::Names({u"Title"}));
            std::set<std::string> stored;
            for (uint16_t i = 0; i < found.Count(); ++i) stored.insert(Narrow(found.At(i)->Uid));
            size_t missing = 0;
            for (const std::string& uid : load.Acknowledged(k)) missing += stored.count(uid) == 0 ? 1 : 0;
            EXPECT_EQ(missing, 0u) << "client " << k << " of " << load.Acknowledged(k).size() << " acknowledged";
        }
        EXPECT_EQ(server.Stop(), 0) << server.Output();
    }

    test_support::TempFolder scratch_{"tw_durable"};
};

TEST_F(TwServerDurabilityTest, EveryAcknowledgedInsertSurvivesAKill) {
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
