// The daemon's server host and the interface bindings, in one process: a
// controller of the test's own served by a host on 127.0.0.1 and called
// through the client helper over TCP.
#include "daemons/qadmind/AdminClient.h"
#include "daemons/qadmind/AdminObject.h"
#include "daemons/qadmind/AdminObjectFactory.h"
#include "daemons/qadmind/RoxServerHost.h"
#include "rox/ORoxException.h"
#include "rox/ORoxUnknownException.h"
#include "rox/RoxContext.h"
#include "rox/RoxRequest.h"
#include "tests/daemons/process_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using namespace admin;
using process_test::FreePort;

constexpr const char* kObjectName = "Controller.test";

// What the served controllers saw, shared by all of them.
struct Seen {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> calls;  // guarded by lock
    int inside = 0;                  // guarded by lock
    bool raise = false;
    bool meet = false;  // getStatus waits until two calls are inside

    // Notifies while holding the lock, so a waiting test checks the count only once the new entry
    // is complete.
    void Add(const std::string& call) {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(call);
        changed.notify_all();
    }
    // Returns false if count calls have not arrived within 20 seconds, so a lost call fails the
    // test and does not hang it.
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(20), [&] { return calls.size() >= count; });
    }
};

class TestController : public AdminObject<XDaemonController> {
public:
    explicit TestController(Seen& seen) : AdminObject(kXDaemonControllerDecl), seen_(seen) {}

    // Takes a reference before keeping the observer; the destructor gives it back. The cookie is
    // the new number of observers, so the first one gets 1.
    uint32_t addObserver(const RoxIfc& observer) override {
        RoxAcquireIfc(observer);
        observers_.push_back(observer);
        return static_cast<uint32_t>(observers_.size());
    }
    void removeObserver(uint32_t cookie) override { seen_.Add("remove " + std::to_string(cookie)); }
    uint32_t notifyObservers() override { return 7; }
    void start() override { seen_.Add("start"); }
    void pause() override { seen_.Add("pause"); }
    void resume() override { seen_.Add("resume"); }
    void stop() override { seen_.Add("stop"); }
    StatusOfDaemon getStatus() override {
        if (seen_.raise) throw std::runtime_error("ordinary failure");
        if (!seen_.meet) return kPaused;
        // Both calls have to be in here together. The first waits until the second raises inside
        // to 2; served one after the other, the first would time out after 20 seconds and return
        // kUnknown. The count is never lowered, so a call that leaves early cannot make the other
        // one wait again.
        std::unique_lock<std::mutex> hold(seen_.lock);
        ++seen_.inside;
        seen_.changed.notify_all();
        const bool met = seen_.changed.wait_for(hold, std::chrono::seconds(20), [&] { return seen_.inside >= 2; });
        return met ? kRunning : kUnknown;
    }
    std::vector<PropertyEntry> getProperties() override { return {{"port", kUnsigned, "8120"}, {"on", kBoolean, "1"}}; }
    bool verifyProperty(uint16_t, const PropertyEntry& property, uint16_t& code, std::string& message) override {
        seen_.Add("verify " + property.name + "=" + property.value);
        code = 2;
        message = "Port must not be 0";
        return false;
    }
    void setProperties(const std::vector<PropertyEntry>& properties) override {
        // Uses at(0), so an empty list raises an exception instead of reading past the end.
        seen_.Add("set " + std::to_string(properties.size()) + " " + properties.at(0).name);
    }

protected:
    ~TestController() override {
        for (RoxIfc& observer : observers_) AdminClient::Release(observer);
    }

private:
    Seen& seen_;
    std::vector<RoxIfc> observers_;
};

// An observer of the client's own, handed to the served controller.
// It outlives the test's connections: a release the daemon sends back may
// still be on its way when the client goes.
class TestObserver : public XObserver {
public:
    // Answers for its own interface and the base one. The reference is taken for the caller, who
    // has to release what it gets.
    int32_t queryInterface(const Rik* key, RoxIfc* out) override {
        if (!key || !out || !(*key == kXInterfaceKey || *key == kXObserverKey)) return 0;
        *out = Ifc();
        acquire();
        return 1;
    }
    int32_t acquire() override { return ++count_; }
    // Only counts and never deletes, as the observer is a static object. The count is atomic
    // because references may be taken and released from different threads.
    int32_t release() override { return --count_; }
    void notify(uint32_t) override {}
    // Pairs the object, as its base interface pointer, with the local method table of the observer
    // interface; callers need both halves.
    RoxIfc Ifc() { return RoxIfc{static_cast<XInterface*>(this), LocalTable(kXObserverDecl)}; }

private:
    std::atomic<int32_t> count_{0};
};

class RoxServerHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAdminInterfaces();
        port_ = FreePort();
        host_ = std::make_unique<RoxServerHost>("rox://127.0.0.1:" + std::to_string(port_) + ListenPath(),
                                                std::vector<std::string>{kObjectName});
        // Each request for the name makes a new controller, but they all write into the one seen_.
        auto* factory = new AdminObjectFactory(kObjectName, [this](const Rik* key, RoxIfc* out) {
            return TestController::Offer(new TestController(seen_), key, out);
        });
        factory->acquire();
        // The test holds a reference only while it registers the factory. Registration comes
        // before Start, so the name is known when the first client connects.
        ASSERT_TRUE(host_->RegisterFactory(kObjectName, factory->Ifc()));
        factory->release();
        ASSERT_TRUE(host_->Start());
    }
    void TearDown() override { host_.reset(); }

    // A connected client's controller.
    RoxIfc Connect(AdminClient& client) {
        // Tries up to 200 times with 20 milliseconds between, about four seconds, to give the host
        // time to begin listening. A client that never connected is not reported here; callers
        // check the returned object for null.
        for (int attempt = 0; attempt < 200 && !client.Connect("127.0.0.1", port_); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return client.CreateObject(kObjectName, kXDaemonControllerKey);
    }

    // Declared before host_ and therefore destroyed after it, which keeps it alive for controllers
    // that the host still serves.
    Seen seen_;
    uint32_t port_ = 0;
    std::unique_ptr<RoxServerHost> host_;
};

TEST_F(RoxServerHostTest, CallsReachTheServedObjectInOrder) {
    AdminClient client;
    RoxIfc controller = Connect(client);
    ASSERT_NE(controller.object, nullptr);

    EXPECT_EQ(AdminClient::GetStatus(controller), kPaused);
    AdminClient::Stop(controller);
    AdminClient::Start(controller);
    AdminClient::Pause(controller);
    AdminClient::Resume(controller);
    AdminClient::SetProperties(controller, {{"Port", kUnsigned, "9000"}});
    uint16_t code = 0;
    std::string message;
    EXPECT_FALSE(AdminClient::VerifyProperty(controller, {"Port", kUnsigned, "0"}, code, message));
    EXPECT_EQ(code, 2);
    EXPECT_EQ(message, "Port must not be 0");
    EXPECT_EQ(AdminClient::GetProperties(controller),
              (std::vector<PropertyEntry>{{"port", kUnsigned, "8120"}, {"on", kBoolean, "1"}}));
    // The one-way calls went first, on the one connection.
    ASSERT_TRUE(seen_.WaitFor(6));
    EXPECT_EQ(seen_.calls,
              (std::vector<std::string>{"stop", "start", "pause", "resume", "set 1 Port", "verify Port=0"}));
    AdminClient::Release(controller);
}

TEST_F(RoxServerHostTest, ObserversTravelAsReferences) {
    AdminClient client;
    RoxIfc controller = Connect(client);
    ASSERT_NE(controller.object, nullptr);
    // Static, so that it is still there for a release that arrives after this test has ended.
    static TestObserver observer;
    RoxIfc mine = observer.Ifc();
    uint32_t cookie = 0;
    // The arguments stand in the order of the declaration: the observer goes in, the cookie comes
    // out. The 1 shows that the served controller kept its first observer.
    void* add[] = {&mine, &cookie};
    ASSERT_EQ(CallMethod(kXDaemonControllerDecl, controller, kAddObserver, add), 1);
    EXPECT_EQ(cookie, 1u);
    uint32_t notified = 0;
    void* notify[] = {&notified};
    ASSERT_EQ(CallMethod(kXDaemonControllerDecl, controller, kNotifyObservers, notify), 1);
    EXPECT_EQ(notified, 7u);
    AdminClient::Release(controller);
}

TEST_F(RoxServerHostTest, AnOrdinaryErrorArrivesAsTheUnknownException) {
    AdminClient client;
    RoxIfc controller = Connect(client);
    ASSERT_NE(controller.object, nullptr);
    // Set only after the controller was created, so the failure comes from the call to getStatus
    // and nothing earlier.
    seen_.raise = true;
    try {
        (void)AdminClient::GetStatus(controller);
        ADD_FAILURE() << "no exception";
    } catch (const ORoxException& raised) {
        EXPECT_STREQ(raised.GetName(), ORoxUnknownException::kName);
    }
    AdminClient::Release(controller);
}

TEST_F(RoxServerHostTest, AMethodBeyondTheInterfaceIsAnsweredWithAnException) {
    AdminClient client;
    RoxIfc controller = Connect(client);
    ASSERT_NE(controller.object, nullptr);
    // Method 15 of a controller: the stub does not serve it, and the caller
    // hears so rather than waiting.
    (void)ROX_request(static_cast<RoxContext*>(controller.object), 15, 0, nullptr, nullptr, 0);
    // The controller's methods run from 4 to 14, so 15 is the first number beyond them. The status
    // call that follows shows that the connection can still be used after the exception.
    EXPECT_THROW(ROX_handleException(1), ORoxException);
    EXPECT_EQ(AdminClient::GetStatus(controller), kPaused);
    AdminClient::Release(controller);
}

TEST_F(RoxServerHostTest, OnlyTheOfferedNameIsFound) {
    AdminClient client;
    // Makes sure that the null object below comes from the unknown name and not from a missing
    // connection.
    ASSERT_NE(Connect(client).object, nullptr) << "connected";
    RoxIfc other = client.CreateObject("Controller.other", kXDaemonControllerKey);
    EXPECT_EQ(other.object, nullptr);
}

TEST_F(RoxServerHostTest, TwoClientsAreServedAtOnce) {
    seen_.meet = true;
    StatusOfDaemon statuses[2] = {kUnknown, kUnknown};
    std::thread clients[2];
    for (int i = 0; i < 2; ++i) {
        // Each thread writes only its own element, and the results are read after both were
        // joined. A thread that gets no controller leaves kUnknown, which fails the checks below.
        clients[i] = std::thread([&, i] {
            AdminClient client;
            RoxIfc controller = Connect(client);
            if (!controller.object) return;
            statuses[i] = AdminClient::GetStatus(controller);
            AdminClient::Release(controller);
        });
    }
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(statuses[0], kRunning);
    EXPECT_EQ(statuses[1], kRunning);
}

TEST_F(RoxServerHostTest, StoppingWithAClientConnectedClosesItsConnection) {
    AdminClient client;
    RoxIfc controller = Connect(client);
    ASSERT_NE(controller.object, nullptr);
    EXPECT_EQ(AdminClient::GetStatus(controller), kPaused);
    // Waits until the host counts the client, so that the reset really happens with a connection
    // open.
    ASSERT_TRUE(process_test::PollUntil([&] { return host_->CountClients() == 1; }));
    host_.reset();
    // The call must end with an exception; a client left waiting for an answer would hang here.
    EXPECT_THROW((void)AdminClient::GetStatus(controller), ORoxException);
    AdminClient::Release(controller);
}

TEST(RoxServerHostAloneTest, AClientBeyondTheMostIsTurnedAway) {
    RegisterAdminInterfaces();
    const uint32_t port = FreePort();
    Seen seen;
    // The last argument lets in one client at a time.
    RoxServerHost host("rox://127.0.0.1:" + std::to_string(port) + ListenPath(), {kObjectName}, 1);
    auto* factory = new AdminObjectFactory(kObjectName, [&seen](const Rik* key, RoxIfc* out) {
        return TestController::Offer(new TestController(seen), key, out);
    });
    factory->acquire();
    ASSERT_TRUE(host.RegisterFactory(kObjectName, factory->Ifc()));
    factory->release();
    ASSERT_TRUE(host.Start());

    AdminClient first;
    ASSERT_TRUE(process_test::PollUntil([&] { return first.Connect("127.0.0.1", port); }));
    RoxIfc controller = first.CreateObject(kObjectName, kXDaemonControllerKey);
    ASSERT_NE(controller.object, nullptr);
    AdminClient second;
    // The second client may be refused while connecting or only afterwards. Both are accepted, as
    // long as it gets no object and the first client goes on being served.
    if (second.Connect("127.0.0.1", port)) {
        EXPECT_EQ(second.CreateObject(kObjectName, kXDaemonControllerKey).object, nullptr);
    }
    EXPECT_EQ(host.CountClients(), 1u);
    EXPECT_EQ(AdminClient::GetStatus(controller), kPaused);
    AdminClient::Release(controller);
}

TEST(RoxServerHostAloneTest, AHostThatCannotListenWaitsForItsStop) {
    // The port is taken: the broker cannot be made, and the host idles
    // until it is stopped rather than ending or spinning.
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is 0, so the system picks a free one, and getsockname reads back which
    // it was. The socket stays open until the host is gone, so the host cannot take the port in
    // the meantime.
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const uint32_t port = ntohs(address.sin_port);
    {
        RoxServerHost host("rox://127.0.0.1:" + std::to_string(port) + ListenPath(), {kObjectName});
        // Start succeeds even though the port is taken. Leaving the block destroys the host, and
        // the test passes only if that returns.
        ASSERT_TRUE(host.Start());
        EXPECT_EQ(host.CountClients(), 0u);
    }
    ::close(taken);
}

}  // namespace
