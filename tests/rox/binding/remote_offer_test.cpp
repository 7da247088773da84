#include "rox/binding/remote_offer.h"

#include "platform/binding/exceptions.h"
#include "platform/binding/served_peer.h"
#include "platform/binding/service_manager.h"
#include "rox/binding/remote_connection.h"
#include "tests/rox/binding/test_echo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace testecho;

// An echo whose callBack keeps the reference it is handed, so that a
// thread of the server can call it after its client has left.
class KeepingEcho : public TestEcho {
public:
    UString callBack(const Reference<XTestEcho>& other, const UString& text) override {
        std::lock_guard<std::mutex> hold(lock_);
        kept_ = other;
        return text;
    }

    Reference<XTestEcho> Take() {
        std::lock_guard<std::mutex> hold(lock_);
        Reference<XTestEcho> kept = kept_;
        kept_.Clear();
        return kept;
    }

private:
    std::mutex lock_;
    Reference<XTestEcho> kept_;
};

KeepingEcho* Keeper() {
    static KeepingEcho* const keeper = [] {
        auto* made = new KeepingEcho();
        made->acquire();  // the process keeps it
        return made;
    }();
    return keeper;
}

Reference<XConnection> Connect(uint16_t port) {
    Reference<XConnection> connection =
        QueryConnection(ServiceManager::Instance().CreateInstance(kConnectionService).get());
    const std::string url = "rox://127.0.0.1:" + std::to_string(port);
    if (!connection || !connection->connect(UString::FromBytes(url, UString::kCharsetUtf8), u"", u"")) return {};
    return connection;
}

// A server thread calls a client's object over and over while the client
// leaves and the offer frees what it made for it: the calls end with a
// system exception, never on freed memory.
TEST(RemoteOfferTest, ACallBackUsedWhileItsClientLeavesFailsCleanly) {
    RegisterTestEcho();
    (void)RemoteConnection::RegisterService();
    ASSERT_TRUE(ServiceManager::Instance().Register(
        u"kelvarn.test.Keeper", [] { return Reference<XInterface>(static_cast<XTestEcho*>(Keeper())); }));
    std::unique_ptr<RemoteOffer> offer =
        RemoteOffer::Start("rox://127.0.0.1:0", {{u"kelvarn.test.Keeper", TestEchoType()}});
    ASSERT_TRUE(offer);

    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Reference<XConnection> connection = Connect(offer->GetPort());
        ASSERT_TRUE(connection);
        Reference<XTestEcho> keeper = AsEcho(connection->getInstanceProvider()->getInstance(u"kelvarn.test.Keeper"));
        ASSERT_TRUE(keeper);
        Reference<TestEcho> mine(new TestEcho());
        ASSERT_TRUE(keeper->callBack(Reference<XTestEcho>(mine.get()), u"keep") == UString(u"keep"));
        Reference<XTestEcho> kept = Keeper()->Take();
        ASSERT_TRUE(kept);

        std::atomic<bool> ended{false};
        std::thread server([&] {
            try {
                for (;;) (void)kept->echo(u"still there?");
            } catch (const RbSystemException&) {
                ended = true;
            }
        });
        while (mine->calls.load() < 1 + round % 5) std::this_thread::yield();
        keeper.Clear();
        connection.Clear();
        server.join();
        EXPECT_TRUE(ended);
        kept.Clear();
    }
    offer.reset();
}

// An echo that answers with the peer its serving thread names.
class PeerEcho : public TestEcho {
public:
    UString echo(const UString&) override { return UString::FromBytes(ServedPeer(), UString::kCharsetUtf8); }
};

// A client's calls know where the client is; nothing else does.
TEST(RemoteOfferTest, ACallIsToldWhichPeerItServes) {
    RegisterTestEcho();
    (void)RemoteConnection::RegisterService();
    ASSERT_TRUE(ServiceManager::Instance().Register(
        u"kelvarn.test.PeerEcho", [] { return Reference<XInterface>(static_cast<XTestEcho*>(new PeerEcho())); }));
    std::unique_ptr<RemoteOffer> offer =
        RemoteOffer::Start("rox://127.0.0.1:0", {{u"kelvarn.test.PeerEcho", TestEchoType()}});
    ASSERT_TRUE(offer);
    Reference<XConnection> connection = Connect(offer->GetPort());
    ASSERT_TRUE(connection);
    Reference<XTestEcho> echo = AsEcho(connection->getInstanceProvider()->getInstance(u"kelvarn.test.PeerEcho"));
    ASSERT_TRUE(echo);
    EXPECT_TRUE(echo->echo(u"") == UString(u"127.0.0.1"));
    EXPECT_TRUE(ServedPeer().empty());
    {
        const ServedPeerScope outer("10.0.0.1");
        {
            const ServedPeerScope inner("10.0.0.2");
            EXPECT_EQ(ServedPeer(), "10.0.0.2");
        }
        EXPECT_EQ(ServedPeer(), "10.0.0.1");
    }
    EXPECT_TRUE(ServedPeer().empty());
    echo.Clear();
    connection.Clear();
    offer.reset();
}

}  // namespace
