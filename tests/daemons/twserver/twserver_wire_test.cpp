// A running twserver against peers that misbehave on the wire: peers slow
// or silent in their connection set-up lock nobody out, a message with
// nothing in it ends its connection and everything the server made for it,
// a failed call leaves nothing for the next answer, and the server refuses
// clients past its limit.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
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
    // Whether the server ended the stream (within ten seconds).
    bool Ended() {
        uint8_t byte;
        return Read(&byte, 1) == 0;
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

// Past its client limit the server closes a new client at once and says
// so; one that leaves makes room for the next.
TEST_F(TwServerWireTest, ClientsPastTheLimitAreRefused) {
    Start({{"MaxClients", "2"}});
    Reference<binding::XConnection> first, second, third;
    Reference<XRemoteScheduleDataView> one = DataView(first);
    Reference<XRemoteScheduleDataView> two = DataView(second);
    ASSERT_TRUE(one);
    ASSERT_TRUE(two);
    EXPECT_FALSE(DataView(third));
    EXPECT_TRUE(server_->ReadUntil("a client is refused: 2 clients are served already", std::chrono::seconds(10)))
        << server_->Output();
    one.Clear();
    first.Clear();
    ASSERT_TRUE(server_->ReadUntilCount(kClientLeft, 1, std::chrono::seconds(30))) << server_->Output();
    EXPECT_TRUE(DataView(third));
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
}

}  // namespace
