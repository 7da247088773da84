/*
 * Runs a client environment against a real server over loopback TCP, both in this process, so a
 * test can read the server's counters and last requested name directly. A client registers the
 * server's URL, asks it for an object by service name and gets a proxy; calls on that proxy travel
 * over the connection to the served calculator or relay. The tests cover lookup, nested calls back
 * to the client, concurrent callers, locking during a lookup, which services a peer may find, and
 * a port where nobody listens. Clients end before the fixture's server does.
 */
#include "rox/RoxRemoteConnection.h"

#include "platform/osl/tcp_acceptor.h"
#include "rox/Rik.h"
#include "rox/RoxEnvironment.h"
#include "rox/RoxContextTable.h"
#include "rox/RoxInterfaceTable.h"
#include "rox/RoxRequest.h"
#include "tests/rox/RoxCalculator.h"
#include "tests/rox/RoxTestServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A served object whose method 4 calls the calculator it is handed (a
// reference of the caller's) to add two longs, and returns the sum.
struct RoxRelay {
    static constexpr uint16_t kRelay = 4;
    static constexpr Rik kKey = {0x5A1C0002, 0x0001, 0x0002, {9, 8, 7, 6, 5, 4, 3, 1}};
    static constexpr RoxParamDesc kCall[] = {
        {kRoxContextIdCode, 1, nullptr}, {kRoxLong, 1, nullptr}, {kRoxLong, 1, nullptr}, {kRoxLong, 2, nullptr}};
    // Mirrors kCall as seen from the server: entries with 2 are read by ROX_unmarshal and entries
    // with 1 are written by ROX_marshal. The caller's two addends therefore arrive here and only
    // the sum goes back. The order and types must match kCall, since both describe the same bytes.
    static constexpr RoxParamDesc kStub[] = {
        {kRoxContextIdCode, 2, nullptr}, {kRoxLong, 2, nullptr}, {kRoxLong, 2, nullptr}, {kRoxLong, 1, nullptr}};

    // Counts the relay's references; its calls go to Dispatch.
    RoxCalculator counts;
    RoxIfc Ifc() { return counts.Ifc(); }

    // Methods 2 and 3 go to the calculator's dispatcher, which counts them on the object behind
    // Ifc; an unknown index returns 0 without touching the request.
    static int Dispatch(RoxIfc* object, uint16_t methodIndex, RoxRequest* request) {
        if (methodIndex == 2 || methodIndex == 3) return RoxCalculator::Dispatch(object, methodIndex, request);
        if (methodIndex != kRelay) return 0;
        RoxContextId target = kRoxNullContextId;
        int32_t a = 0, b = 0, sum = 0;
        void* values[] = {&target, &a, &b, &sum};
        if (!ROX_unmarshal(request, values, kStub, 4)) return 1;
        RoxIfc calculator{nullptr, nullptr};
        // Turns the received id into a proxy for the caller's own calculator, so the ROX_request
        // below goes back over the connection this request came from.
        ROX_createVirtualContext(target, request, &RoxCalculator::kKey, RoxCalculator::kProxyTable, &calculator);
        // Points at the same a, b and sum as values, so the nested call's result is already in
        // place when the reply is marshalled: 30 and 12 arrive, 42 is stored in sum and sent.
        void* add[] = {&a, &b, &sum};
        ROX_request(static_cast<RoxContext*>(calculator.object), RoxCalculator::kAdd, 0, add,
                    RoxCalculator::kAddCall, 3);
        ROX_marshal(request, values, kStub, 4);
        ROX_executeRequest(request);
        return 1;
    }
};

class RoxRemoteConnectionTest : public ::testing::Test {
protected:
    // Runs once, before the first test. Client and server share the process, so one registration
    // of each interface serves both sides.
    static void SetUpTestSuite() {
        RoxCalculator::Register();
        ROX_registerInterface(&RoxRelay::kKey, RoxCalculator::kProxyTable, RoxRelay::Dispatch);
    }

    int Add(const RoxIfc& proxy, int32_t a, int32_t b, int32_t* sum) {
        void* values[] = {&a, &b, sum};
        return ROX_request(static_cast<RoxContext*>(proxy.object), RoxCalculator::kAdd, 0, values,
                           RoxCalculator::kAddCall, 3);
    }

    // A fresh server for each test, so call counts start from nothing; it outlives the locals of
    // the test body.
    RoxTestServer server_;
};

TEST_F(RoxRemoteConnectionTest, AnObjectOfThePeerIsFoundByNameAndCalled) {
    auto client = std::make_unique<RoxEnvironment>(RoxEnvironment::kLocalOnly);
    RoxConnection* connection = client->RegisterServer(server_.Url());
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(connection->IsOpen());  // a remote server stays connected after the probe
    EXPECT_EQ(client->HasAnyConnection(), 1);
    EXPECT_STREQ(client->GetLocalHostName(), "127.0.0.1");

    RoxIfc proxy{nullptr, nullptr};
    ASSERT_EQ(client->CreateObject(nullptr, "calc", &RoxCalculator::kKey, &proxy), 1);
    EXPECT_EQ(proxy.methodTable, RoxCalculator::kProxyTable);
    int32_t sum = 0;
    EXPECT_EQ(Add(proxy, 20, 22, &sum), 1);
    EXPECT_EQ(sum, 42);
    EXPECT_EQ(server_.GetFactory().calculator.calls, 1);
    EXPECT_EQ(server_.GetFactory().lastName, "calc");

    // An unknown name is reported through the result and leaves the interface empty; it does not
    // break the connection or throw.
    RoxIfc none{nullptr, nullptr};
    EXPECT_EQ(client->CreateObject(connection, "nothing", &RoxCalculator::kKey, &none), 0);
    EXPECT_EQ(none.object, nullptr);
    client.reset();
}

TEST_F(RoxRemoteConnectionTest, ACallBackReachesTheWaitingThread) {
    RoxRelay relay;
    server_.GetFactory().product = relay.Ifc();
    auto client = std::make_unique<RoxEnvironment>(RoxEnvironment::kLocalOnly);
    ASSERT_NE(client->RegisterServer(server_.Url()), nullptr);
    RoxIfc proxy{nullptr, nullptr};
    ASSERT_EQ(client->CreateObject(nullptr, "calc", &RoxRelay::kKey, &proxy), 1);

    // Nobody dispatches on the client: the server's call on the client's
    // calculator can only run on the thread that waits for the relay.
    RoxCalculator mine;
    // The request is built by hand instead of through Add because the context id for the client's
    // calculator must be created with this very request before the arguments are marshalled.
    std::unique_ptr<RoxRequest> request =
        RoxRequest::MakeOutgoing(static_cast<RoxContext*>(proxy.object), RoxRelay::kRelay, 0);
    const RoxIfc own = mine.Ifc();
    RoxContextId id = ROX_createContext(&own, RoxCalculator::Dispatch, RoxCalculator::kProxyTable, request.get());
    int32_t a = 30, b = 12, sum = 0;
    void* values[] = {&id, &a, &b, &sum};
    ASSERT_EQ(ROX_marshal(request.get(), values, RoxRelay::kCall, 4), 1);
    ASSERT_EQ(ROX_executeRequest(request.get()), 1);
    ASSERT_EQ(ROX_unmarshal(request.get(), values, RoxRelay::kCall, 4), 1);
    EXPECT_EQ(sum, 42);
    EXPECT_EQ(mine.calls, 1);
    // At the end of the scope mine would be destroyed before client, as it was declared later.
    // Ending the client here keeps the exported calculator alive for as long as the client may
    // refer to it.
    client.reset();
    // The server's clone releases the relay once the client has gone.
    server_.Finish();
    EXPECT_EQ(relay.counts.acquires, relay.counts.releases);
}

// Threads that call over one connection at once, each waiting for its own
// replies while the others' arrive: every call gets its own answer, and no
// caller sleeps through the wake-up its reply brings.
TEST_F(RoxRemoteConnectionTest, CallersOnSeveralThreadsEachGetTheirOwnReplies) {
    constexpr int kThreads = 4;
    constexpr int kCalls = 300;
    auto client = std::make_unique<RoxEnvironment>(RoxEnvironment::kLocalOnly);
    ASSERT_NE(client->RegisterServer(server_.Url()), nullptr);
    RoxIfc proxy{nullptr, nullptr};
    ASSERT_EQ(client->CreateObject(nullptr, "calc", &RoxCalculator::kKey, &proxy), 1);
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                int32_t sum = -1;
                // Each sum names its thread and call: thread 2, call 5 expects 200005. As i stays
                // below 300, no two calls share a sum, so a reply given to the wrong caller shows.
                // Each thread counts in its own element, read only after the join.
                if (Add(proxy, t * 100000, i, &sum) != 1 || sum != t * 100000 + i) ++wrong[t];
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
    EXPECT_EQ(server_.GetFactory().calculator.calls, kThreads * kCalls);
    client.reset();
}

// The server's hook holds back the answer until another thread has registered a factory with the
// waiting client. If CreateObject kept a lock that RegisterFactory needs, neither could finish and
// the test would hang.
TEST_F(RoxRemoteConnectionTest, NoLockIsHeldWhileThePeerIsAsked) {
    auto client = std::make_unique<RoxEnvironment>(RoxEnvironment::kLocalOnly);
    ASSERT_NE(client->RegisterServer(server_.Url()), nullptr);
    RoxTestFactory local;
    int registered = -1;
    // Runs in the server while the client waits for the peer's answer.
    server_.GetFactory().hook = [&] {
        std::thread other([&] {
            const RoxIfc factory = local.Ifc();
            registered = client->RegisterFactory("local", &factory, nullptr);
        });
        other.join();
    };
    RoxIfc proxy{nullptr, nullptr};
    ASSERT_EQ(client->CreateObject(nullptr, "calc", &RoxCalculator::kKey, &proxy), 1);
    EXPECT_EQ(registered, 1);
    // The client must be gone before the count is checked, because it holds a reference to the
    // local factory while that is registered.
    client.reset();
    EXPECT_EQ(local.Held(), 0);
}

TEST_F(RoxRemoteConnectionTest, APeerFindsOnlyTheServicesOffered) {
    RoxEnvironment& served = server_.GetServed();
    const RoxIfc factory = server_.GetFactory().Ifc();
    RoxConnection* self = served.RegisterSelfAsServer();
    // Registered with the served environment's own connection, and deregistered below with the
    // same name and connection.
    ASSERT_EQ(served.RegisterFactory("private", &factory, self), 1);
    served.SetOfferedServices({"calc"});
    RoxEnvironment client(RoxEnvironment::kLocalOnly);
    RoxConnection* connection = client.RegisterServer(server_.Url());
    ASSERT_NE(connection, nullptr);
    RoxIfc proxy{nullptr, nullptr};
    EXPECT_EQ(client.CreateObject(connection, "private", &RoxCalculator::kKey, &proxy), 0);
    EXPECT_EQ(client.CreateObject(connection, "calc", &RoxCalculator::kKey, &proxy), 1);
    // In its own process the service stays available.
    RoxIfc local{nullptr, nullptr};
    ASSERT_EQ(served.CreateObject(nullptr, "private", &RoxCalculator::kKey, &local), 1);
    RoxReleaseIfc(local);
    EXPECT_EQ(served.DeregisterFactory("private", self), 0);
}

TEST_F(RoxRemoteConnectionTest, NobodyListeningMakesNoServer) {
    RoxEnvironment client(0);
    // Port 0 lets the system choose a free port. The acceptor is started only to learn that
    // number, then stopped, so the URL names a port where nobody listens.
    osl::TcpAcceptor closed;
    ASSERT_EQ(closed.Start(osl::SocketAddress::FromNumericHost("127.0.0.1", 0), 1,
                           [](osl::StreamSocket, const osl::SocketAddress&) {}),
              0);
    const std::string url = "rox://127.0.0.1:" + std::to_string(closed.Address().Port());
    closed.Stop();
    EXPECT_EQ(client.RegisterServer(url), nullptr);
    EXPECT_EQ(client.HasAnyConnection(), 0);
}

}  // namespace
