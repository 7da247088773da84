// A running twserver against peers that misbehave on the wire: peers slow
// or silent in their connection set-up lock nobody out, nor do hundreds that
// finish it and never log in (they are closed at the login deadline), a
// header that announces a large message makes the server hold nothing it
// has not received, a message with nothing in it ends its connection and
// everything the server made for it, a failed call leaves nothing for the
// next answer, the server refuses logins past its client limit, and a
// stream of set-up connections from a user's own address, calling or not,
// closes no login: those calling anything but the provider go first, however
// many come after the user's.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/remote/XRemoteScheduleDataView.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/service_manager.h"
#include "platform/osl/socket_address.h"
#include "platform/osl/stream_socket.h"
#include "rox/Rik.h"
#include "rox/RoxContext.h"
#include "rox/RoxContextTable.h"
#include "rox/RoxEnvironment.h"
#include "rox/RoxInterfaceTable.h"
#include "rox/RoxRequest.h"
#include "rox/binding/remote_connection.h"
#include "rox/binding/remote_stub.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

namespace {

namespace fs = std::filesystem;
using binding::Reference;
using Clock = std::chrono::steady_clock;
using test_support::ServerProcess;

constexpr const char* kProviderName = "kelvarn.rox.InstanceProvider";
constexpr const char16_t* kDataViewService = u"kelvarn.schedule.DataView";
constexpr const char* kClientLeft = "twserver: a client left";
// The client's handshake record.
constexpr uint8_t kHello[12] = {0x0A, 0x05, 0x24, 0xF5, 0x80, 0x03, 0x02, 0x03, 0x02, 0x08, 0x00, 0x7F};

// Entries of a /proc folder of the server: its threads or its descriptors.
size_t CountEntries(const std::string& folder) {
    size_t count = 0;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') ++count;
        }
        ::closedir(dir);
    }
    return count;
}

template <class Condition>
bool PollFor(std::chrono::milliseconds limit, Condition condition) {
    const Clock::time_point end = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

using Bytes = std::vector<uint8_t>;

// A call to an object the server does not have: its failure comes back.
const Bytes kStrayCall = {10, 0, 0, 0, 1, 10, 0, 0, 0, 1, 10, 0, 0, 0, 1, 21, 10, 0, 0, 0, 5, 3, 1, 10, 0, 0, 0, 5,
                          8, 0, 4, 10, 0, 0, 0, 0, 15, 0};

// The resident memory of a process in KiB (0 when it cannot be read).
long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

// A client that speaks the wire by hand: the handshake, the answer to the
// server's question for its peer number, and whole messages.
class RawPeer {
public:
    // The request header offsets: flags at 32 (behind their tag) in a
    // header of 38 bytes whose context id has one word.
    static constexpr size_t kFlagsAt = 32;
    static constexpr size_t kHeaderSize = 38;

    bool Connect(const osl::SocketAddress& address) {
        if (osl::StreamSocket::Connect(address, socket_) != 0) return false;
        uint8_t answer[12];
        if (socket_.Write(kHello, sizeof kHello) != sizeof kHello || Read(answer, sizeof answer) != sizeof answer) {
            return false;
        }
        // The server asks for the peer number: the same header comes back
        // as the reply, with the number behind it.
        std::optional<Bytes> question = Receive();
        if (!question || question->size() < kHeaderSize) return false;
        Bytes reply(question->begin(), question->begin() + kHeaderSize);
        const uint32_t flags = RoxRequest::kReply;
        for (int i = 0; i < 4; ++i) reply[kFlagsAt + i] = static_cast<uint8_t>(flags >> (24 - 8 * i));
        reply.insert(reply.end(), {10, 0, 0, 0, 7});
        return Send(reply);
    }
    // Raw bytes, as they are.
    bool Write(const Bytes& bytes) { return socket_.Write(bytes.data(), bytes.size()) == bytes.size(); }
    // One message of payload.
    bool Send(const Bytes& payload) {
        const uint32_t total = static_cast<uint32_t>(payload.size() + 12);
        Bytes message = {10, uint8_t(total >> 24), uint8_t(total >> 16), uint8_t(total >> 8), uint8_t(total),
                         10, 0, 0, 0, 12, 2, 0};
        message.insert(message.end(), payload.begin(), payload.end());
        return socket_.Write(message.data(), message.size()) == message.size();
    }
    // The next message's payload; nothing for the close message, the end
    // of the stream or ten seconds of silence.
    std::optional<Bytes> Receive() {
        uint8_t header[12];
        if (Read(header, sizeof header) != sizeof header || (header[11] & 4) != 0) return std::nullopt;
        const uint32_t total = uint32_t{header[1]} << 24 | uint32_t{header[2]} << 16 | uint32_t{header[3]} << 8 |
                               header[4];
        if (total < 12 || total > (1u << 20)) return std::nullopt;
        Bytes payload(total - 12);
        if (Read(payload.data(), payload.size()) != payload.size()) return std::nullopt;
        return payload;
    }
    // Whether the server ended the stream (within ten seconds), after
    // whatever it sent before.
    bool Ended() {
        uint8_t bytes[4096];
        for (int i = 0; i < 64; ++i) {
            if (socket_.ReadSome(bytes, sizeof bytes, 10000) == 0) return true;
        }
        return false;
    }

private:
    size_t Read(void* buffer, size_t n) { return socket_.Read(buffer, n, 10000); }

    osl::StreamSocket socket_;
};

class TwServerWireTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)binding::RemoteConnection::RegisterService(); }

    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        fs::create_directories(config());
        ASSERT_TRUE(fs::exists(test_support::ServerProgram()));
    }
    void Start(const std::vector<std::pair<std::string, std::string>>& settings = {}) {
        ASSERT_TRUE(test_support::WriteServerSettings(config(), settings));
        server_ = std::make_unique<ServerProcess>(config(), data());
        ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    }

    fs::path config() const { return scratch_.Path() / "config"; }
    fs::path data() const { return scratch_.Path() / "data"; }
    std::string Proc(const char* what) const { return "/proc/" + std::to_string(server_->Pid()) + "/" + what; }
    osl::SocketAddress Address() const {
        return osl::SocketAddress::FromNumericHost("127.0.0.1", static_cast<uint16_t>(std::stoi(server_->Port())));
    }

    // A client that gets its own data view: null when the server did not
    // serve it (its connection lost, however that shows).
    Reference<XRemoteScheduleDataView> DataView(Reference<binding::XConnection>& connection) {
        connection = binding::QueryConnection(
            binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
        try {
            if (!connection || !connection->connect(binding::Wide(server_->Url()), u"", u"")) return {};
            Reference<binding::XInstanceProvider> provider = connection->getInstanceProvider();
            if (!provider) return {};
            Reference<XRemoteScheduleDataView> view;
            QueryXRemoteScheduleDataView(view, provider->getInstance(kDataViewService).get());
            return view;
        } catch (const binding::Exception&) {
            return {};
        }
    }

    // The runtime key of the instance provider.
    static Rik ProviderKey() {
        binding::RemoteStub::Register(binding::XInstanceProviderType());
        Rik key{};
        EXPECT_TRUE(binding::RemoteStub::KeyOf(binding::XInstanceProviderType(), key));
        return key;
    }

    test_support::TempFolder scratch_{"tw_wire"};
    std::unique_ptr<ServerProcess> server_;
};

// Sixteen peers hold every place the server keeps for connections in their
// set-up: stopped in the handshake, silent after it, or sending a byte a
// second. A good client that comes a second later is still served within
// the set-up limit (10 s) and a second more, counted from the peers' start.
TEST_F(TwServerWireTest, PeersSlowOrSilentInTheirSetUpLockNobodyOut) {
    Start();
    enum Kind { kStopped, kSilentAfter, kDripping };
    for (const Kind kind : {kStopped, kSilentAfter, kDripping}) {
        SCOPED_TRACE(kind == kStopped ? "stopped in the handshake"
                                      : kind == kSilentAfter ? "silent after the handshake" : "a byte a second");
        const Clock::time_point started = Clock::now();
        std::vector<osl::StreamSocket> peers(16);
        for (osl::StreamSocket& peer : peers) {
            ASSERT_EQ(osl::StreamSocket::Connect(Address(), peer), 0);
            const size_t first = kind == kStopped ? 5 : kind == kSilentAfter ? sizeof kHello : 0;
            ASSERT_EQ(peer.Write(kHello, first), first);
        }
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
        std::thread drip([&] {
            std::unique_lock<std::mutex> hold(lock);
            for (size_t at = 0; kind == kDripping && at < sizeof kHello && !done; ++at) {
                for (osl::StreamSocket& peer : peers) (void)peer.Write(kHello + at, 1);
                changed.wait_for(hold, std::chrono::seconds(1), [&] { return done; });
            }
        });
        // A second later: the client's own wait for the server's answer to
        // its handshake (10 s) is not what is measured.
        std::this_thread::sleep_until(started + std::chrono::seconds(1));
        // Served: the server answers the client's lookup. (Its data view
        // then takes what making one takes.)
        Reference<binding::XConnection> connection = binding::QueryConnection(
            binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
        ASSERT_TRUE(connection);
        Reference<binding::XInstanceProvider> provider;
        if (connection->connect(binding::Wide(server_->Url()), u"", u"")) provider = connection->getInstanceProvider();
        const auto took = Clock::now() - started;
        const bool served = provider && provider->getInstance(kDataViewService);
        {
            std::lock_guard<std::mutex> hold(lock);
            done = true;
        }
        changed.notify_all();
        drip.join();
        EXPECT_TRUE(served);
        EXPECT_LT(took, std::chrono::seconds(11));
    }
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
}

// Each of 100 clients, served, sends a message with nothing in it: the
// server ends its connection, and everything it made for the client goes
// with it (no thread, no descriptor stays); SIGTERM then ends the server
// within the silence limit.
TEST_F(TwServerWireTest, EmptyMessagesLeaveNoThreadOrDescriptorBehind) {
    Start();
    // One client comes and goes first, so what the server makes once is
    // made.
    {
        Reference<binding::XConnection> connection;
        ASSERT_TRUE(DataView(connection));
    }
    ASSERT_TRUE(server_->ReadUntilCount(kClientLeft, 1, std::chrono::seconds(30))) << server_->Output();
    const size_t threads = CountEntries(Proc("task"));
    const size_t descriptors = CountEntries(Proc("fd"));
    ASSERT_GT(threads, 0u);

    // A call to an object the server does not have: its failure comes back
    // once the server serves the client.
    const Bytes call = {10, 0, 0, 0, 1, 10, 0, 0, 0, 1, 10, 0, 0, 0, 1, 21, 10, 0, 0, 0, 5, 3, 1, 10, 0, 0, 0, 5,
                        8, 0, 4, 10, 0, 0, 0, 0, 15, 0};
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        RawPeer peer;
        ASSERT_TRUE(peer.Connect(Address()));
        ASSERT_TRUE(peer.Send(call));
        ASSERT_TRUE(peer.Receive());
        ASSERT_TRUE(peer.Send({}));
        EXPECT_FALSE(peer.Receive());  // the close message
        EXPECT_TRUE(peer.Ended());
    }
    ASSERT_TRUE(server_->ReadUntilCount(kClientLeft, 101, std::chrono::seconds(30))) << server_->Output();
    EXPECT_TRUE(PollFor(std::chrono::seconds(10), [&] {
        return CountEntries(Proc("task")) <= threads && CountEntries(Proc("fd")) <= descriptors;
    }));
    EXPECT_LE(CountEntries(Proc("task")), threads);
    EXPECT_LE(CountEntries(Proc("fd")), descriptors);

    const Clock::time_point stopping = Clock::now();
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
    EXPECT_LT(Clock::now() - stopping, std::chrono::seconds(10));
}

// A one-way call that fails where it is served leaves nothing for the
// thread's next answer: the lookup after it finds the provider.
TEST_F(TwServerWireTest, ALookupAfterAFailedOneWayCallAnswersNormally) {
    Start();
    const Rik key = ProviderKey();
    RoxEnvironment* client = ROX_initialize(0);
    ASSERT_NE(client, nullptr);
    RoxConnection* server = ROX_registerServer(client, server_->Url().c_str());
    ASSERT_NE(server, nullptr);
    RoxIfc provider{nullptr, nullptr};
    ASSERT_EQ(ROX_createObject(client, server, kProviderName, &key, &provider), 1);
    // A proxy of an object the server does not have, on the same connection.
    RoxIfc nowhere{nullptr, nullptr};
    ASSERT_EQ(ROX_createRemoteContext({0x7FFFFFF0, 1, 1}, static_cast<RoxContext*>(provider.object), &key,
                                      ROX_getVmt(&key), &nowhere),
              1);
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        ASSERT_EQ(ROX_request(static_cast<RoxContext*>(nowhere.object), 4, RoxRequest::kOneWay, nullptr, nullptr, 0),
                  1);
        RoxIfc found{nullptr, nullptr};
        EXPECT_EQ(ROX_createObject(client, server, kProviderName, &key, &found), 1);
        if (found.object) RoxReleaseIfc(found);
    }
    RoxReleaseIfc(nowhere);
    RoxReleaseIfc(provider);
    EXPECT_EQ(ROX_destroy(client), 1);
}

// Malformed messages of many kinds, each on a connection of its own and ten
// times over, end their connections and leave nothing behind: the server
// still serves, and ends cleanly (under the leak checker, nothing it made
// for them is left at exit).
TEST_F(TwServerWireTest, MalformedMessagesLeaveNothingBehind) {
    Start();
    const Bytes call = {10, 0, 0, 0, 1, 10, 0, 0, 0, 1, 10, 0, 0, 0, 1, 21, 10, 0, 0, 0, 5, 3, 1, 10, 0, 0, 0, 5,
                        8, 0, 4, 10, 0, 0, 0, 0, 15, 0};
    Bytes manyWords = call;
    manyWords[20] = 0xFF;
    Bytes typeless = call;
    typeless.back() = 0x7F;
    struct Kind {
        const char* what;
        Bytes frame;  // written as it is
    };
    auto message = [](const Bytes& payload) {
        const auto total = static_cast<uint32_t>(payload.size() + 12);
        Bytes out = {10, uint8_t(total >> 24), uint8_t(total >> 16), uint8_t(total >> 8), uint8_t(total),
                     10, 0, 0, 0, 12, 2, 0};
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    };
    const std::vector<Kind> kinds = {
        {"wrong tag", {11, 0, 0, 0, 12, 10, 0, 0, 0, 12, 2, 0}},
        {"header length 13", {10, 0, 0, 0, 13, 10, 0, 0, 0, 13, 2, 0, 0}},
        {"shorter than its header", {10, 0, 0, 0, 5, 10, 0, 0, 0, 12, 2, 0}},
        {"above the size limit", {10, 0x7F, 0xFF, 0xFF, 0xFF, 10, 0, 0, 0, 12, 2, 0}},
        {"block count below its message",
         {10, 0, 0, 0, 30, 10, 0, 0, 0, 22, 2, 0, 10, 0x10, 0, 0, 0, 10, 0, 0, 0, 22, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"block with a bad inner header",
         {10, 0, 0, 0, 22, 10, 0, 0, 0, 22, 2, 0, 10, 0x10, 0, 0, 0, 10, 0, 0, 0, 34,
          11, 0, 0, 0, 12, 10, 0, 0, 0, 12, 2, 0}},
        {"a request header cut short", message({10, 0, 0, 0, 1, 10})},
        {"a context id of too many words", message(manyWords)},
        {"an argument of no known type", message(typeless)},
        {"bytes of no request", message(Bytes(64, 0xEE))},
    };
    for (int round = 0; round < 10; ++round) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(kind.what) + ", round " + std::to_string(round));
            RawPeer peer;
            ASSERT_TRUE(peer.Connect(Address()));
            ASSERT_TRUE(peer.Write(kind.frame));
            // A kind the server answers is followed by an empty message,
            // which ends any connection.
            (void)peer.Send({});
            EXPECT_TRUE(peer.Ended());
        }
    }
    Reference<binding::XConnection> connection;
    EXPECT_TRUE(DataView(connection));
    connection.Clear();
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
}

// Past its client limit the server refuses a login and closes its
// connection, and says so; one that leaves makes room for the next. Clients
// not logged in take no logged-in client's place.
TEST_F(TwServerWireTest, LoginsPastTheClientLimitAreRefused) {
    ASSERT_TRUE(test_support::WriteServerSettings(config(), {}));
    ASSERT_NO_FATAL_FAILURE(twserver_test::MakeStorage(config(), data()));
    twserver_test::AddUsers(data(), {{u"ann", u"ann", u"ann-pw", {}}});
    Start({{"MaxClients", "2"}});
    std::vector<twserver_test::Client> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(twserver_test::Connect(server_->Url()));
        ASSERT_TRUE(clients.back().view);
    }
    clients[0].view->login(u"ann", u"ann-pw");
    clients[1].view->login(u"ann", u"ann-pw");
    EXPECT_THROW(clients[2].view->login(u"ann", u"ann-pw"), binding::AccessDeniedException);
    EXPECT_TRUE(server_->ReadUntil("a client is refused: 2 clients are served already", std::chrono::seconds(10)))
        << server_->Output();
    ASSERT_TRUE(server_->ReadUntilCount(kClientLeft, 1, std::chrono::seconds(30))) << server_->Output();
    clients[0].Drop();
    ASSERT_TRUE(server_->ReadUntilCount(kClientLeft, 2, std::chrono::seconds(30))) << server_->Output();
    EXPECT_NO_THROW(clients[3].view->login(u"ann", u"ann-pw"));
    clients.clear();
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
}

// 300 peers finish their set-up and never log in: a user still logs in
// before the deadline frees any place (not by waiting for it), and every
// one of them is closed, those past the places kept for them to make room
// and the rest at the login deadline.
TEST_F(TwServerWireTest, PeersThatNeverLogInLockNobodyOutAndAreClosedAtTheDeadline) {
    ASSERT_TRUE(test_support::WriteServerSettings(config(), {}));
    ASSERT_NO_FATAL_FAILURE(twserver_test::MakeStorage(config(), data()));
    twserver_test::AddUsers(data(), {{u"ann", u"ann", u"ann-pw", {}}});
    Start({{"LoginDeadline", "10000"}});
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 300; ++i) {
        peers.push_back(std::make_unique<RawPeer>());
        // A peer closed to make room may be closed before it is answered.
        (void)peers.back()->Connect(Address());
    }
    twserver_test::Client user = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(user.view);
    EXPECT_NO_THROW(user.view->login(u"ann", u"ann-pw"));
    EXPECT_FALSE(server_->ReadUntil("closed: no login within", std::chrono::milliseconds(1)))
        << "the user got in only once the deadline freed places";
    for (size_t i = 0; i < peers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(peers[i]->Ended());
    }
    EXPECT_TRUE(server_->ReadUntil("closed: no login within 10000 ms", std::chrono::seconds(30))) << server_->Output();
    // The user, logged in, stays past the deadline.
    EXPECT_NO_THROW(user.view->getAccessMode(binding::UString(u"Client.Rights.Events"), binding::UString(u"ann")));
    user.Drop();
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
}

// A stream of connections from the user's own address that finish their
// set-up and never log in keeps the address's places full, so each new one
// closes the oldest. Whatever the stream's connections call (nothing, or a
// call each), a real client of that address gets in every time of ten: it
// has sixteen newer connections' time to send its login. At ten a second
// that is 1.6 s, room for a person's pause before the password; at seventy
// a second 0.23 s, so that client logs in at once.
TEST_F(TwServerWireTest, AStreamOfSetUpConnectionsFromTheSameAddressClosesNoLogin) {
    ASSERT_TRUE(test_support::WriteServerSettings(config(), {}));
    ASSERT_NO_FATAL_FAILURE(twserver_test::MakeStorage(config(), data()));
    twserver_test::AddUsers(data(), {{u"ann", u"ann", u"ann-pw", {}}});
    Start();
    struct Case {
        const char* what;
        bool calls;       // each connection of the stream makes a call
        int perSecond;    // connections of the stream
        std::chrono::milliseconds pause;  // from the client's data view to its login
    };
    const Case cases[] = {{"silent, ten a second", false, 10, std::chrono::milliseconds(600)},
                          {"calling, seventy a second", true, 70, std::chrono::milliseconds(0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> stop{false};
        std::atomic<int> made{0};
        std::vector<std::thread> stream;
        constexpr int kThreads = 2;
        const auto period = std::chrono::microseconds(1000000 * kThreads / c.perSecond);
        for (int t = 0; t < kThreads; ++t) {
            stream.emplace_back([&] {
                // Kept open until the server closes them; the oldest are let go
                // here only long after it has.
                std::vector<std::unique_ptr<RawPeer>> open;
                Clock::time_point next = Clock::now();
                while (!stop) {
                    auto peer = std::make_unique<RawPeer>();
                    if (peer->Connect(Address()) && (!c.calls || (peer->Send(kStrayCall) && peer->Receive()))) ++made;
                    open.push_back(std::move(peer));
                    if (open.size() > 64) open.erase(open.begin());
                    next = std::max(next + period, Clock::now());
                    std::this_thread::sleep_until(next);
                }
            });
        }
        // The address's sixteen places are taken before the first login.
        EXPECT_TRUE(PollFor(std::chrono::seconds(30), [&] { return made.load() >= 32; }));
        int in = 0;
        std::string failures;
        for (int i = 0; i < 10; ++i) {
            const Clock::time_point started = Clock::now();
            const auto failed = [&](const std::string& why) {
                const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
                failures += "login " + std::to_string(i) + ": " + why + " after " + std::to_string(took.count()) +
                            " ms\n";
            };
            try {
                twserver_test::Client user = twserver_test::Connect(server_->Url());
                if (!user.view) {
                    failed("no data view");
                    continue;
                }
                std::this_thread::sleep_for(c.pause);
                user.view->login(u"ann", u"ann-pw");
                ++in;
            } catch (const binding::Exception& e) {
                failed(binding::Narrow(e.Message()));
            }
        }
        stop = true;
        for (std::thread& t : stream) t.join();
        EXPECT_EQ(in, 10) << failures << server_->Output();
    }
    EXPECT_TRUE(server_->ReadUntil("closed to make room", std::chrono::seconds(1))) << server_->Output();
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
}

// Fifty peers announce a message of 16,000,000 bytes each and send nothing
// of it: the server holds no more than it received, and its memory is what
// it was once they leave.
TEST_F(TwServerWireTest, AnnouncedMessagesTakeNoMemoryUntilTheirBytesCome) {
    Start({{"MaxSetUpClients", "64"}, {"MaxSetUpClientsPerAddress", "64"}});
    {
        Reference<binding::XConnection> connection;
        ASSERT_TRUE(DataView(connection));
    }
    ASSERT_TRUE(server_->ReadUntilCount(kClientLeft, 1, std::chrono::seconds(30))) << server_->Output();
    const long before = ResidentKb(server_->Pid());
    ASSERT_GT(before, 0);
    constexpr uint32_t kAnnounced = 16000000;
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 50; ++i) {
        peers.push_back(std::make_unique<RawPeer>());
        ASSERT_TRUE(peers.back()->Connect(Address()));
        ASSERT_TRUE(peers.back()->Write({10, uint8_t(kAnnounced >> 24), uint8_t(kAnnounced >> 16),
                                         uint8_t(kAnnounced >> 8), uint8_t(kAnnounced), 10, 0, 0, 0, 12, 2, 0, 1}));
    }
    // What it would take shows within a second or two; nothing should.
    constexpr long kLimitKb = 50 * 1024;
    (void)PollFor(std::chrono::seconds(2), [&] { return ResidentKb(server_->Pid()) - before > kLimitKb; });
    const long during = ResidentKb(server_->Pid());
    EXPECT_LT(during - before, kLimitKb) << "before " << before << " KiB, with the peers " << during << " KiB";
    peers.clear();
    EXPECT_TRUE(PollFor(std::chrono::seconds(10), [&] { return ResidentKb(server_->Pid()) - before < kLimitKb / 2; }))
        << "before " << before << " KiB, after " << ResidentKb(server_->Pid()) << " KiB";
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
}

// A client that has taken its data view, then 40 connections from its
// address, one after another, each making a call to something else: each
// past the address's places closes the oldest of those, never the client,
// however many come after it. It then logs in.
TEST_F(TwServerWireTest, ConnectionsCallingAnythingButTheProviderGiveWayBeforeAClientThatAskedForIt) {
    ASSERT_TRUE(test_support::WriteServerSettings(config(), {}));
    ASSERT_NO_FATAL_FAILURE(twserver_test::MakeStorage(config(), data()));
    twserver_test::AddUsers(data(), {{u"ann", u"ann", u"ann-pw", {}}});
    Start();
    twserver_test::Client user = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(user.view);
    std::vector<std::unique_ptr<RawPeer>> stream;
    for (int i = 0; i < 40; ++i) {
        stream.push_back(std::make_unique<RawPeer>());
        // One closed to make room before its answer came counts as well.
        (void)(stream.back()->Connect(Address()) && stream.back()->Send(kStrayCall) && stream.back()->Receive());
    }
    EXPECT_NO_THROW(user.view->login(u"ann", u"ann-pw")) << server_->Output();
    EXPECT_TRUE(server_->ReadUntil("closed to make room", std::chrono::seconds(10))) << server_->Output();
    stream.clear();
    user.Drop();
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
}

}  // namespace
