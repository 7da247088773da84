#include "rox/binding/remote_offer.h"

#include "platform/binding/exceptions.h"
#include "platform/binding/served_peer.h"
#include "platform/binding/service_manager.h"
#include "rox/binding/remote_connection.h"
#include "tests/rox/binding/test_echo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// Holds a login's call back until the test lets it go.
class LoginGate {
public:
    // Called by the login: says it is there and waits to be let go.
    void Hold() {
        std::unique_lock<std::mutex> hold(lock_);
        reached_ = true;
        changed_.notify_all();
        changed_.wait_for(hold, std::chrono::seconds(30), [&] { return released_; });
    }
    // Whether a login reached the gate within 30 s.
    bool WaitReached() {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(30), [&] { return reached_; });
    }
    void Release() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool released_ = false;
};

// Failed logins waiting for their answer.
LoginGate& FailedGate() {
    static LoginGate gate;
    return gate;
}

// Logins still being checked.
LoginGate& CheckGate() {
    static LoginGate gate;
    return gate;
}

// An echo that logs its peer in when asked to; "slow login" takes a while
// to answer, as a password check may; "failed login" fails and waits to be
// told until its gate lets it; "checked login" is checked until its gate
// lets it, and fails.
class LoginEcho : public TestEcho {
public:
    static constexpr auto kSlowLogin = std::chrono::milliseconds(1500);

    UString echo(const UString& text) override {
        if (text == UString(u"failed login")) {
            ServedPeerAnswersLogin();
            ServedPeerLoginFailed();
            FailedGate().Hold();
            return UString(u"refused");
        }
        if (text == UString(u"checked login")) {
            ServedPeerAnswersLogin();
            CheckGate().Hold();
            ServedPeerLoginFailed();
            return UString(u"refused");
        }
        if (text == UString(u"slow login")) {
            ServedPeerAnswersLogin();
            std::this_thread::sleep_for(kSlowLogin);
        } else if (text != UString(u"login")) {
            return text;
        }
        return UString(ServedPeerLoggedIn() ? u"in" : u"refused");
    }
};

// Whether the client's connection ends (its calls fail) within limit.
bool Ends(const Reference<XTestEcho>& echo, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        try {
            (void)echo->echo(u"x");
        } catch (const RbSystemException&) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Clients not logged in are closed at the deadline and, past the places
// kept for them, the oldest of their address makes room, whatever it has
// called; logged-in clients stay, up to their own limit.
TEST(RemoteOfferTest, SetUpClientsHavePlacesAndADeadlineOfTheirOwn) {
    RegisterTestEcho();
    (void)RemoteConnection::RegisterService();
    ASSERT_TRUE(ServiceManager::Instance().Register(
        u"kelvarn.test.LoginEcho", [] { return Reference<XInterface>(static_cast<XTestEcho*>(new LoginEcho())); }));
    std::unique_ptr<RemoteOffer> offer =
        RemoteOffer::Start("rox://127.0.0.1:0", {{u"kelvarn.test.LoginEcho", TestEchoType()}});
    ASSERT_TRUE(offer);
    offer->SetMaxClients(1);
    offer->SetMaxSetUpClients(8, 2);
    struct Peer {
        Reference<XConnection> connection;
        Reference<XTestEcho> echo;
    };
    auto open = [&] {
        Peer peer;
        peer.connection = Connect(offer->GetPort());
        if (peer.connection) peer.echo = AsEcho(peer.connection->getInstanceProvider()->getInstance(u"kelvarn.test.LoginEcho"));
        return peer;
    };
    Peer in = open();
    ASSERT_TRUE(in.echo);
    EXPECT_TRUE(in.echo->echo(u"login") == UString(u"in"));
    // Two places per address: a third set-up client closes the first, though
    // the first made the more calls.
    Peer first = open();
    ASSERT_TRUE(first.echo);
    EXPECT_TRUE(first.echo->echo(u"busy") == UString(u"busy"));
    Peer second = open();
    Peer third = open();
    ASSERT_TRUE(second.echo && third.echo);
    EXPECT_TRUE(Ends(first.echo, std::chrono::seconds(5)));
    // The one logged-in place is taken: the login is refused and its
    // connection closed.
    EXPECT_TRUE(second.echo->echo(u"login") == UString(u"refused"));
    EXPECT_TRUE(Ends(second.echo, std::chrono::seconds(5)));
    // The deadline closes what is left set up, and only that.
    offer->SetLoginDeadline(std::chrono::milliseconds(100));
    EXPECT_TRUE(Ends(third.echo, std::chrono::seconds(5)));
    EXPECT_TRUE(in.echo->echo(u"still") == UString(u"still"));
    for (Peer* peer : {&in, &first, &second, &third}) {
        peer->echo.Clear();
        peer->connection.Clear();
    }
    offer.reset();
}

// A login being answered keeps its connection: neither a new client of its
// address (which finds no place, waits for one and is closed unserved at
// the deadline) nor the login deadline, passing while it is answered, cuts
// it off.
TEST(RemoteOfferTest, ALoginBeingAnsweredGetsItsAnswer) {
    RegisterTestEcho();
    (void)RemoteConnection::RegisterService();
    (void)ServiceManager::Instance().Register(
        u"kelvarn.test.LoginEcho", [] { return Reference<XInterface>(static_cast<XTestEcho*>(new LoginEcho())); });
    std::unique_ptr<RemoteOffer> offer =
        RemoteOffer::Start("rox://127.0.0.1:0", {{u"kelvarn.test.LoginEcho", TestEchoType()}});
    ASSERT_TRUE(offer);
    offer->SetMaxSetUpClients(8, 1);
    offer->SetLoginDeadline(std::chrono::milliseconds(500));
    const auto open = [&](Reference<XConnection>& connection) {
        Reference<XTestEcho> echo;
        try {
            connection = Connect(offer->GetPort());
            const Reference<XInstanceProvider> provider =
                connection ? connection->getInstanceProvider() : Reference<XInstanceProvider>();
            if (provider) echo = AsEcho(provider->getInstance(u"kelvarn.test.LoginEcho"));
        } catch (const RbSystemException&) {
        }
        return echo;
    };
    Reference<XConnection> slowConnection;
    Reference<XTestEcho> slow = open(slowConnection);
    ASSERT_TRUE(slow);
    bool lateServed = true;
    Reference<XConnection> lateConnection;
    std::thread late([&] {
        std::this_thread::sleep_for(LoginEcho::kSlowLogin / 3);
        Reference<XTestEcho> echo = open(lateConnection);
        lateServed = echo && !Ends(echo, std::chrono::milliseconds(200));
        echo.Clear();
    });
    EXPECT_TRUE(slow->echo(u"slow login") == UString(u"in"));
    late.join();
    EXPECT_FALSE(lateServed);
    // Logged in, it stays past the deadline.
    EXPECT_TRUE(slow->echo(u"still") == UString(u"still"));
    slow.Clear();
    slowConnection.Clear();
    lateConnection.Clear();
    offer.reset();
}

// A failed login waiting for its answer holds no place: a new client of its
// address is served meanwhile. Told, the failed one finds the address's one
// place taken and is closed.
TEST(RemoteOfferTest, AFailedLoginWaitingForItsAnswerLeavesItsPlace) {
    RegisterTestEcho();
    (void)RemoteConnection::RegisterService();
    (void)ServiceManager::Instance().Register(
        u"kelvarn.test.LoginEcho", [] { return Reference<XInterface>(static_cast<XTestEcho*>(new LoginEcho())); });
    std::unique_ptr<RemoteOffer> offer =
        RemoteOffer::Start("rox://127.0.0.1:0", {{u"kelvarn.test.LoginEcho", TestEchoType()}});
    ASSERT_TRUE(offer);
    offer->SetMaxSetUpClients(8, 1);
    const auto open = [&](Reference<XConnection>& connection) {
        connection = Connect(offer->GetPort());
        return connection ? AsEcho(connection->getInstanceProvider()->getInstance(u"kelvarn.test.LoginEcho"))
                          : Reference<XTestEcho>();
    };
    Reference<XConnection> guessingConnection;
    Reference<XTestEcho> guessing = open(guessingConnection);
    ASSERT_TRUE(guessing);
    UString answer;
    std::thread guess([&] { answer = guessing->echo(u"failed login"); });
    const bool failed = FailedGate().WaitReached();
    Reference<XConnection> nextConnection;
    Reference<XTestEcho> next;
    if (failed) next = open(nextConnection);
    FailedGate().Release();
    guess.join();
    ASSERT_TRUE(failed);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->echo(u"served") == UString(u"served"));
    EXPECT_TRUE(answer == UString(u"refused"));
    EXPECT_TRUE(Ends(guessing, std::chrono::seconds(5)));
    EXPECT_TRUE(next->echo(u"still") == UString(u"still"));
    for (Reference<XTestEcho>* echo : {&guessing, &next}) echo->Clear();
    guessingConnection.Clear();
    nextConnection.Clear();
    offer.reset();
}

// While every place of its address holds a login being checked, a new
// client waits for one, rather than being closed unserved: a check may
// fail, and the new client may carry the right password. As many wait as
// the address has places; one more closes the older waiting one.
TEST(RemoteOfferTest, ANewClientWaitsForAPlaceWhileEveryPlaceHoldsALoginBeingChecked) {
    RegisterTestEcho();
    (void)RemoteConnection::RegisterService();
    (void)ServiceManager::Instance().Register(
        u"kelvarn.test.LoginEcho", [] { return Reference<XInterface>(static_cast<XTestEcho*>(new LoginEcho())); });
    std::unique_ptr<RemoteOffer> offer =
        RemoteOffer::Start("rox://127.0.0.1:0", {{u"kelvarn.test.LoginEcho", TestEchoType()}});
    ASSERT_TRUE(offer);
    offer->SetMaxSetUpClients(8, 1);
    const auto echoOf = [](const Reference<XConnection>& connection) {
        Reference<XTestEcho> echo;
        try {
            const Reference<XInstanceProvider> provider =
                connection ? connection->getInstanceProvider() : Reference<XInstanceProvider>();
            if (provider) echo = AsEcho(provider->getInstance(u"kelvarn.test.LoginEcho"));
        } catch (const RbSystemException&) {
        }
        return echo;
    };
    Reference<XConnection> checkedConnection = Connect(offer->GetPort());
    Reference<XTestEcho> checked = echoOf(checkedConnection);
    ASSERT_TRUE(checked);
    UString answer;
    std::thread check([&] { answer = checked->echo(u"checked login"); });
    const bool checking = CheckGate().WaitReached();
    // Two more clients, whichever the offer takes first: the first waits for
    // the place and is closed for the second, which waits in its stead.
    struct Waiter {
        Reference<XConnection> connection;
        Reference<XTestEcho> echo;
        std::atomic<bool> answered{false};
    };
    Waiter waiters[2];
    std::vector<std::thread> threads;
    for (Waiter& w : waiters) {
        threads.emplace_back([&, at = &w, checking] {
            if (checking) at->connection = Connect(offer->GetPort());
            at->echo = echoOf(at->connection);
            at->answered = true;
        });
    }
    const auto answers = [&] { return (waiters[0].answered ? 1 : 0) + (waiters[1].answered ? 1 : 0); };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answers() == 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Neither is served while the check lasts.
    const bool servedEarly = (waiters[0].answered && waiters[0].echo) || (waiters[1].answered && waiters[1].echo);
    const int answeredEarly = answers();
    CheckGate().Release();
    check.join();
    for (std::thread& t : threads) t.join();
    ASSERT_TRUE(checking);
    EXPECT_FALSE(servedEarly);
    EXPECT_EQ(answeredEarly, 1);
    const int served = (waiters[0].echo ? 1 : 0) + (waiters[1].echo ? 1 : 0);
    EXPECT_EQ(served, 1);
    for (Waiter& w : waiters) {
        if (w.echo) EXPECT_TRUE(w.echo->echo(u"served") == UString(u"served"));
    }
    EXPECT_TRUE(answer == UString(u"refused"));
    checked.Clear();
    checkedConnection.Clear();
    for (Waiter& w : waiters) {
        w.echo.Clear();
        w.connection.Clear();
    }
    offer.reset();
}

// A client that has sent nothing yet keeps its place for the silence
// patience, however many newer clients of its address come: a login's
// client may not have asked for the provider before they do. Past it, it
// gives way to the one waiting, with no other event to wake the offer.
TEST(RemoteOfferTest, AFreshSilentClientKeepsItsPlaceForNewerOnesUntilItsPatienceEnds) {
    RegisterTestEcho();
    (void)RemoteConnection::RegisterService();
    (void)ServiceManager::Instance().Register(
        u"kelvarn.test.LoginEcho", [] { return Reference<XInterface>(static_cast<XTestEcho*>(new LoginEcho())); });
    std::unique_ptr<RemoteOffer> offer =
        RemoteOffer::Start("rox://127.0.0.1:0", {{u"kelvarn.test.LoginEcho", TestEchoType()}});
    ASSERT_TRUE(offer);
    // Two places: the silent one has one newer, all a silent one needs.
    offer->SetMaxSetUpClients(8, 2);
    const auto echoOf = [](const Reference<XConnection>& connection) {
        Reference<XTestEcho> echo;
        try {
            const Reference<XInstanceProvider> provider =
                connection ? connection->getInstanceProvider() : Reference<XInstanceProvider>();
            if (provider) echo = AsEcho(provider->getInstance(u"kelvarn.test.LoginEcho"));
        } catch (const RbSystemException&) {
        }
        return echo;
    };
    // Before the silent client's handshake, so its patience ends after.
    const auto before = std::chrono::steady_clock::now();
    Reference<XConnection> silentConnection = Connect(offer->GetPort());
    ASSERT_TRUE(silentConnection);
    Reference<XConnection> reachedConnection = Connect(offer->GetPort());
    Reference<XTestEcho> reached = echoOf(reachedConnection);
    ASSERT_TRUE(reached);
    // The third finds both places taken: it is served only once the silent
    // one has waited out its patience.
    Reference<XConnection> newerConnection = Connect(offer->GetPort());
    Reference<XTestEcho> newer = echoOf(newerConnection);
    const auto served = std::chrono::steady_clock::now();
    ASSERT_TRUE(newer);
    EXPECT_GE(served - before, std::chrono::milliseconds(500));
    EXPECT_TRUE(newer->echo(u"served") == UString(u"served"));
    EXPECT_FALSE(echoOf(silentConnection));
    EXPECT_TRUE(reached->echo(u"still") == UString(u"still"));
    reached.Clear();
    newer.Clear();
    for (Reference<XConnection>* c : {&silentConnection, &reachedConnection, &newerConnection}) c->Clear();
    offer.reset();
}

}  // namespace
