// A running twserver against peers that stop in their connection set-up
// (the handshake sent, the server's question for their peer number never
// answered): however many come from one address, the server takes each on,
// closes the oldest of that address to make room and says so, and a user
// from another address logs in while the newest of them are still under
// way, so nothing waited for their silence limit. Against such peers that
// connect again as soon as they are closed, a user gets in as the server's
// documentation says: from another address at any number of them, from
// their own address while they number no more than the set-up and waiting
// places of an address less one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/binding/exceptions.h"
#include "rox/RoxBroker.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/support/set_up_flood.h"
#include "tests/support/stalled_set_up.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test_support::StalledSetUp;

constexpr const char* kDropReport = "closed in their set-up to make room";

long long Ms(Clock::duration d) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

class TwServerStalledSetUpsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)binding::RemoteConnection::RegisterService(); }

    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        ASSERT_TRUE(fs::exists(test_support::ServerProgram()));
        ASSERT_TRUE(test_support::WriteServerSettings(config(), {}));
        ASSERT_NO_FATAL_FAILURE(twserver_test::MakeStorage(config(), data()));
        twserver_test::AddUsers(data(), {{u"ann", u"ann", u"ann-pw", {}}});
        server_ = std::make_unique<test_support::ServerProcess>(config(), data());
        ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    }

    fs::path config() const { return scratch_.Path() / "config"; }
    fs::path data() const { return scratch_.Path() / "data"; }
    uint16_t Port() const { return static_cast<uint16_t>(std::stoi(server_->Port())); }

    test_support::TempFolder scratch_{"tw_stalled"};
    std::unique_ptr<test_support::ServerProcess> server_;
};

// 128 peers from 127.0.0.2 stop in their set-up, one after another; then a
// user from 127.0.0.1 connects, takes a data view and logs in. The set-up
// limit (10 s) counts from each peer's admission: the newest peers, still
// open once the user is in, show the login never waited for it.
TEST_F(TwServerStalledSetUpsTest, StalledSetUpsFromOneAddressKeepNoLoginOut) {
    constexpr size_t kStalled = 128;
    const Clock::time_point started = Clock::now();
    const Clock::time_point deadline = started + std::chrono::seconds(30);
    std::vector<std::unique_ptr<StalledSetUp>> stalled;
    size_t answered = 0;
    for (size_t i = 0; i < kStalled; ++i) {
        stalled.push_back(std::make_unique<StalledSetUp>());
        if (stalled.back()->Start("127.0.0.2", Port(), deadline) && stalled.back()->Answered(deadline)) ++answered;
    }
    EXPECT_EQ(answered, kStalled);

    const Clock::time_point connecting = Clock::now();
    bool in = false;
    {
        twserver_test::Client user = twserver_test::Connect(server_->Url());
        ASSERT_TRUE(user.view);
        try {
            user.view->login(u"ann", u"ann-pw");
            in = true;
        } catch (...) {
        }
    }
    const Clock::time_point loggedIn = Clock::now();
    EXPECT_TRUE(in);
    std::printf("  %zu stalled set-ups made in %lld ms; the user was in %lld ms after connecting\n", kStalled,
                Ms(connecting - started), Ms(loggedIn - connecting));
    for (size_t i = kStalled - RoxBroker::kMaxSetUpsPerAddress; i < kStalled; ++i) {
        EXPECT_FALSE(stalled[i]->Closed(Clock::now())) << "set-up " << i << " was waited out";
    }
    const Clock::time_point closing = Clock::now() + std::chrono::seconds(10);
    for (size_t i = 0; i < kStalled - RoxBroker::kMaxSetUpsPerAddress; ++i) {
        EXPECT_TRUE(stalled[i]->Closed(closing)) << "set-up " << i;
    }
    EXPECT_TRUE(server_->ReadUntil(std::string("from 127.0.0.2 ") + kDropReport, std::chrono::seconds(10)))
        << server_->Output();
    stalled.clear();
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
}

struct FloodCase {
    const char* name;
    const char* from;  // the flood's address; the user connects from 127.0.0.1
    size_t peers;
};

class TwServerSetUpFloodTest : public TwServerStalledSetUpsTest, public ::testing::WithParamInterface<FloodCase> {};

// The reconnecting peers take their address's set-up places and waiting
// places (8 and 16); 23 of them leave a waiting place for a client of their
// address, which waits its turn and is never closed for them.
constexpr size_t kOwnAddressMost = RoxBroker::kMaxSetUpsPerAddress + RoxBroker::kMaxWaitingPerAddress - 1;

const FloodCase kFloods[] = {
    {"SixteenFromTheLoginsAddress", "127.0.0.1", 16},
    {"AsManyAsLeaveAPlaceFromTheLoginsAddress", "127.0.0.1", kOwnAddressMost},
    {"TwentyFourFromAnotherAddress", "127.0.0.2", kOwnAddressMost + 1},
    {"OneHundredTwentyEightFromAnotherAddress", "127.0.0.2", 128},
};

// Once every peer has been closed and come again at least once (the flood
// holds its places), a user from 127.0.0.1 connects, takes a data view and
// logs in on that one connection.
TEST_P(TwServerSetUpFloodTest, TheRightLoginGetsInAsDocumented) {
    const FloodCase& c = GetParam();
    test_support::SetUpFlood flood(c.from, Port(), c.peers);
    const Clock::time_point started = Clock::now();
    const Clock::time_point limit = started + std::chrono::seconds(120);
    while (flood.Reconnections() < c.peers && Clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(flood.Reconnections(), c.peers) << "the flood never filled its places";

    const Clock::time_point connecting = Clock::now();
    std::string failure;
    {
        twserver_test::Client user = twserver_test::Connect(server_->Url());
        if (!user.view) {
            failure = "no data view";
        } else {
            try {
                user.view->login(u"ann", u"ann-pw");
            } catch (const binding::Exception& e) {
                failure = binding::Narrow(e.Message());
                if (failure.empty()) failure = "refused";
            }
        }
    }
    EXPECT_EQ(failure, "") << c.peers << " from " << c.from;
    std::printf("  %zu reconnecting set-ups from %s: the user was %s %lld ms after connecting\n", c.peers, c.from,
                failure.empty() ? "in" : "out", Ms(Clock::now() - connecting));
}

INSTANTIATE_TEST_SUITE_P(Floods, TwServerSetUpFloodTest, ::testing::ValuesIn(kFloods),
                         [](const ::testing::TestParamInfo<FloodCase>& info) { return std::string(info.param.name); });

}  // namespace
