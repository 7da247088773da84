/*
 * Drives transports through the handshake, the reading of messages and writing, with the test
 * playing the other end by raw bytes or a second transport. Constructing a RoxTransport over a
 * stream runs the server's side of the handshake, while Handshake and Connect run the client's;
 * the stream's state afterwards tells how it went. TransportServer gives each accepted socket a
 * thread, so a test can leave one connection hanging or broken and try another. The silence limit
 * and the log sink belong to the whole process, and its fixture puts them back.
 */
#include "rox/RoxTransport.h"

#include "platform/osl/local_pipe.h"
#include "platform/osl/tcp_acceptor.h"
#include "platform/tools/diagnostics.h"
#include "rox/RoxLastError.h"
#include "rox/RoxLimits.h"
#include "rox/RoxPipeStream.h"
#include "rox/RoxRequest.h"
#include "rox/RoxSocketStream.h"
#include "tests/rox/RoxRecordingStream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kClientHello = {0x0A, 0x05, 0x24, 0xF5, 0x80, 0x03, 0x02, 0x03, 0x02, 0x08, 0x00, 0x7F};

// Returns only when the stream has ended or failed, so getting past it already shows that the
// other side let go.
Bytes ReadAll(osl::StreamSocket& socket) {
    Bytes got;
    uint8_t c;
    while (socket.Read(&c, 1) == 1) got.push_back(c);
    return got;
}

TEST(TransportHandshake, ClientSendsTheRecordAndIsReadyOnTheEcho) {
    osl::StreamSocket mine, peer;
    ASSERT_EQ(osl::StreamSocket::Pair(mine, peer), 0);
    auto stream = std::make_unique<RoxRecordingStream>(std::move(mine));
    // Taken before the stream moves into the client, which owns it from then on; the pointer is
    // good as long as the client keeps the stream.
    RoxRecordingStream* recording = stream.get();
    // Both sides wait for each other's record, so the server's constructor needs a thread of its
    // own; run here, it would wait for a hello not yet sent.
    auto server = std::async(std::launch::async, [&] {
        return std::make_unique<RoxTransport>(std::make_unique<RoxSocketStream>(std::move(peer)));
    });
    RoxTransport client;
    EXPECT_TRUE(client.Handshake(std::move(stream)));
    // One entry in the list: the whole record has to leave in a single write.
    EXPECT_EQ(recording->Writes(), std::vector<Bytes>{kClientHello});
    EXPECT_EQ(server.get()->GetStream()->GetState(), RoxStream::kReady);
}

TEST(TransportHandshake, ServerEchoesMagicFirstByteAndValueWithProtocol2) {
    osl::StreamSocket mine, peer;
    ASSERT_EQ(osl::StreamSocket::Pair(mine, peer), 0);
    // Differs from kClientHello in the seventh byte, the version (9) and the last two bytes. The
    // answer must return 0x07 and 0x12, 0x34 as they came, but say 2 where the client said 9.
    const Bytes hello = {0x0A, 0x05, 0x24, 0xF5, 0x80, 0x03, 0x07, 0x03, 0x09, 0x08, 0x12, 0x34};
    // Written before the server exists: the socket holds the twelve bytes, so the constructor
    // finds them waiting and no second thread is needed.
    ASSERT_EQ(peer.Write(hello.data(), hello.size()), 12u);
    RoxTransport server(std::make_unique<RoxSocketStream>(std::move(mine)));
    EXPECT_EQ(server.GetStream()->GetState(), RoxStream::kReady);
    Bytes answer(12);
    ASSERT_EQ(peer.Read(answer.data(), 12), 12u);
    EXPECT_EQ(answer, (Bytes{0x0A, 0x05, 0x24, 0xF5, 0x80, 0x03, 0x07, 0x03, 0x02, 0x08, 0x12, 0x34}));
}

TEST(TransportHandshake, WrongMagicIsClosedWithoutAnAnswer) {
    osl::StreamSocket mine, peer;
    ASSERT_EQ(osl::StreamSocket::Pair(mine, peer), 0);
    Bytes hello = kClientHello;
    // Only the last byte of the magic changes, which shows that all four are compared.
    hello[4] = 0x81;
    ASSERT_EQ(peer.Write(hello.data(), hello.size()), 12u);
    RoxTransport server(std::make_unique<RoxSocketStream>(std::move(mine)));
    EXPECT_EQ(server.GetStream()->GetState(), RoxStream::kClosed);
    EXPECT_TRUE(ReadAll(peer).empty());
}

// The answers a client can get and what each leaves behind.
TEST(TransportHandshake, ClientJudgesTheServersProtocol) {
    struct Case {
        const char* what;
        uint8_t version;
        uint32_t magic;
        uint8_t state;
        // 0 means the handshake left the error as the loop reset it.
        int lastError;
    };
    // Only protocol 2 makes Handshake succeed. The failures differ in what they leave: protocol 3
    // closes the stream and sets an error, another magic closes it without one, and protocol 0
    // leaves it open but not ready.
    const Case cases[] = {
        {"protocol 2", 2, RoxTransport::kMagic, RoxStream::kReady, 0},
        {"protocol 3", 3, RoxTransport::kMagic, RoxStream::kClosed, RoxLastError::kIncompatibleProtocol},
        {"protocol 0", 0, RoxTransport::kMagic, RoxStream::kOpen, 0},
        {"another magic", 2, 0x0524F581, RoxStream::kClosed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared each round, or the error of the protocol 3 case would still be there for the
        // next.
        RoxLastError::Set(0);
        osl::StreamSocket mine, peer;
        ASSERT_EQ(osl::StreamSocket::Pair(mine, peer), 0);
        // The magic goes high byte first and the version is the ninth byte; the rest is as in
        // kClientHello.
        const Bytes answer = {0x0A, uint8_t(c.magic >> 24), uint8_t(c.magic >> 16), uint8_t(c.magic >> 8),
                              uint8_t(c.magic), 0x03, 0x02, 0x03, c.version, 0x08, 0x00, 0x7F};
        ASSERT_EQ(peer.Write(answer.data(), answer.size()), 12u);
        RoxTransport client;
        EXPECT_EQ(client.Handshake(std::make_unique<RoxSocketStream>(std::move(mine))), c.state == RoxStream::kReady);
        EXPECT_EQ(client.GetStream()->GetState(), c.state);
        EXPECT_EQ(RoxLastError::Get(), c.lastError);
    }
}

// A server on 127.0.0.1: every accepted connection gets its own thread that
// answers the handshake and reads requests until the stream ends.
class TransportServer {
public:
    TransportServer() {
        const int started = acceptor_.Start(osl::SocketAddress::FromNumericHost("127.0.0.1"), 8,
                                            [this](osl::StreamSocket socket, const osl::SocketAddress&) {
                                                // Guards threads_ while accepted sockets add to it.
                                                std::lock_guard<std::mutex> lock(lock_);
                                                // The callback only hands the socket over, so a
                                                // client that stalls in its handshake does not keep
                                                // the next one from being accepted.
                                                threads_.emplace_back(&TransportServer::Serve, std::move(socket));
                                            });
        EXPECT_EQ(started, 0);
    }
    // Accepting stops first, because the list is then walked without the lock. The joins wait
    // until each Serve has seen its stream end.
    ~TransportServer() {
        acceptor_.Stop();
        for (std::thread& t : threads_) t.join();
    }
    std::string Url() const { return "rox://127.0.0.1:" + std::to_string(acceptor_.Address().Port()); }
    // A bare socket that has sent nothing, for tests that write the handshake and what follows
    // byte by byte.
    osl::StreamSocket RawClient() {
        osl::StreamSocket socket;
        EXPECT_EQ(osl::StreamSocket::Connect(acceptor_.Address(), socket), 0);
        return socket;
    }

private:
    static void Serve(osl::StreamSocket socket) {
        // Answers the handshake on this thread; if that fails the transport is not usable and the
        // loop never starts.
        RoxTransport transport(std::make_unique<RoxSocketStream>(std::move(socket)));
        // A Receive that throws does not end the loop by itself; the thread stops once the
        // transport is no longer usable.
        while (transport.IsUsable()) {
            try {
                (void)transport.Receive();
            } catch (const std::exception&) {
            }
        }
    }

    osl::TcpAcceptor acceptor_;
    std::mutex lock_;
    std::list<std::thread> threads_;
};

class TransportServerTest : public ::testing::Test {
protected:
    void TearDown() override {
        RoxLimits::SetSilenceMs(RoxLimits::kDefaultSilenceMs);
        tools::SetDiagnosticSink(nullptr);
    }
    TransportServer server_;
};

TEST_F(TransportServerTest, EachMalformedHeaderClosesItsConnection) {
    // Takes the diagnostics and drops them, so that the refusals provoked here do not fill the
    // test's output.
    tools::SetDiagnosticSink([](tools::DiagnosticLevel, std::string_view, std::string_view) {});
    const std::vector<Bytes> headers = {
        {10, 0, 0, 0, 13, 10, 0, 0, 0, 13, 2, 0, 0},
        {10, 0, 0, 0, 11, 10, 0, 0, 0, 12, 2, 0},
        {10, 0, 0, 0, 23, 10, 0, 0, 0, 22, 2, 0, 10, 0x10, 0, 0, 0, 10, 0, 0, 0, 26, 'a', 1, 2, 3},
        {10, 0, 0, 0, 23, 10, 0, 0, 0, 22, 2, 0, 10, 0x10, 0, 0, 0, 10, 0, 0, 0, 35, 'a', 10, 0, 0, 0, 12, 10, 0,
         0, 0, 22, 2, 0},
        {10, 0x7f, 0, 0, 0, 10, 0, 0, 0, 12, 2, 0},
        // A message, and a block, that carry nothing.
        {10, 0, 0, 0, 12, 10, 0, 0, 0, 12, 2, 0},
        {10, 0, 0, 0, 22, 10, 0, 0, 0, 22, 2, 0, 10, 0x10, 0, 0, 0, 10, 0, 0, 0, 22},
    };
    // Each header needs a connection of its own, since the server ends the one it came on.
    for (const Bytes& header : headers) {
        SCOPED_TRACE(header.size());
        osl::StreamSocket raw = server_.RawClient();
        // A proper handshake comes first, or the server would refuse the client before reading a
        // message header.
        ASSERT_EQ(raw.Write(kClientHello.data(), 12), 12u);
        Bytes answer(12);
        ASSERT_EQ(raw.Read(answer.data(), 12), 12u);
        ASSERT_EQ(raw.Write(header.data(), header.size()), header.size());
        // The server says goodbye and ends the stream.
        EXPECT_EQ(ReadAll(raw), (Bytes{10, 0, 0, 0, 12, 10, 0, 0, 0, 12, 2, 4}));
    }
    // After all the refusals a new client still gets in: each bad header cost only its own
    // connection.
    RoxTransport fresh;
    EXPECT_TRUE(fresh.Connect(server_.Url(), true));
}

TEST_F(TransportServerTest, HalfAHeaderThenSilenceIsDroppedWhileOthersConnect) {
    // Lowered before the client connects, so that the wait for the rest of the header is short.
    RoxLimits::SetSilenceMs(200);
    osl::StreamSocket raw = server_.RawClient();
    ASSERT_EQ(raw.Write(kClientHello.data(), 12), 12u);
    Bytes answer(12);
    ASSERT_EQ(raw.Read(answer.data(), 12), 12u);
    // Five bytes and then nothing, with the socket left open: the server cannot tell this from a
    // slow client until the limit has passed.
    ASSERT_EQ(raw.Write(kClientHello.data(), 5), 5u);
    RoxTransport fresh;
    // Connects while the other client's thread may still be waiting for its header.
    EXPECT_TRUE(fresh.Connect(server_.Url(), false));
    EXPECT_EQ(ReadAll(raw), (Bytes{10, 0, 0, 0, 12, 10, 0, 0, 0, 12, 2, 4}));
    EXPECT_TRUE(fresh.IsUsable());
}

TEST_F(TransportServerTest, SilenceInTheHandshakeIsDropped) {
    RoxLimits::SetSilenceMs(50);
    osl::StreamSocket raw = server_.RawClient();
    // No goodbye here, unlike after half a header: a client that never finished the handshake gets
    // no bytes at all.
    EXPECT_TRUE(ReadAll(raw).empty());
}

TEST(TransportConnect, LocalOnlyNeverLeavesTheMachineAndBadUrlsFail) {
    osl::TcpAcceptor acceptor;
    // A promise takes one value only, so the acceptor must see exactly one connection.
    std::promise<std::string> peer;
    ASSERT_EQ(acceptor.Start(osl::SocketAddress::FromNumericHost("127.0.0.1"), 4,
                             [&](osl::StreamSocket socket, const osl::SocketAddress& from) {
                                 peer.set_value(from.GetHostName());
                                 // Lives only as long as the callback; its constructor answers the
                                 // handshake, which is all that Connect waits for.
                                 RoxTransport server(std::make_unique<RoxSocketStream>(std::move(socket)));
                             }),
              0);
    const std::string port = std::to_string(acceptor.Address().Port());
    RoxTransport client;
    // A documentation-range host stands for a remote machine.
    EXPECT_TRUE(client.Connect("rox://192.0.2.7:" + port, true));
    EXPECT_EQ(peer.get_future().get(), "127.0.0.1");
    // In turn: no port, a port that is no number, no scheme, and a scheme that is not known.
    for (const char* bad : {"rox://127.0.0.1", "rox://127.0.0.1:x", "nothing", "ftp://127.0.0.1:1"}) {
        SCOPED_TRACE(bad);
        RoxTransport other;
        EXPECT_FALSE(other.Connect(bad, true));
    }
}

// The client's settings take "localhost" for this machine; the connect
// reaches it there, by any case of the name.
TEST(TransportConnect, LocalhostIsThisMachine) {
    osl::TcpAcceptor acceptor;
    std::promise<void> reached;
    ASSERT_EQ(acceptor.Start(osl::SocketAddress::FromNumericHost("127.0.0.1"), 4,
                             [&](osl::StreamSocket socket, const osl::SocketAddress&) {
                                 RoxTransport server(std::make_unique<RoxSocketStream>(std::move(socket)));
                                 reached.set_value();
                             }),
              0);
    RoxTransport client;
    // The false allows other machines too, so it is the name itself that has to lead here.
    ASSERT_TRUE(client.Connect("rox://LocalHost:" + std::to_string(acceptor.Address().Port()), false));
    reached.get_future().get();
}

// A connection made here writes as a served one does: once the peer has
// answered the handshake and reads no more, no write waits for it, and the
// write past twice the send queue's bound finds the connection closed.
TEST(TransportConnect, APeerThatStopsReadingHoldsNoWriterHere) {
    osl::TcpAcceptor acceptor;
    // Carries the server's transport out of the callback, so that it stays alive after the
    // handshake while nobody reads from it.
    std::promise<std::unique_ptr<RoxTransport>> served;
    ASSERT_EQ(acceptor.Start(osl::SocketAddress::FromNumericHost("127.0.0.1"), 4,
                             [&](osl::StreamSocket socket, const osl::SocketAddress&) {
                                 served.set_value(std::make_unique<RoxTransport>(
                                     std::make_unique<RoxSocketStream>(std::move(socket))));
                             }),
              0);
    RoxTransport client;
    ASSERT_TRUE(client.Connect("rox://127.0.0.1:" + std::to_string(acceptor.Address().Port()), false));
    std::unique_ptr<RoxTransport> peer = served.get_future().get();
    ASSERT_TRUE(peer->IsUsable());

    // The writes run on another thread so that one that blocks fails the test by the time limit
    // instead of hanging it.
    std::future<uint64_t> writes = std::async(std::launch::async, [&client] {
        const Bytes block(64 * 1024, 7);
        uint64_t taken = 0;
        for (int i = 0; i < 1000; ++i) {
            const size_t n = client.GetStream()->Write(block.data(), block.size());
            taken += n;
            // A short count means the connection was closed, so further writes would add nothing.
            if (n != block.size()) break;
        }
        return taken;
    });
    // A generous limit: the writes take no time unless one waits for the peer.
    const bool done = writes.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // A write that waits is let go by the peer's end.
    peer.reset();
    // The peer is let go before this check on purpose: the future of std::async waits for its task
    // when destroyed, so leaving here with a blocked writer would hang.
    ASSERT_TRUE(done) << "a write waited for the peer to read";
    const uint64_t taken = writes.get();
    EXPECT_GE(taken, 2 * RoxLimits::GetSendQueueBytes());
    // Less than all 1000 blocks of 64 KiB, which proves that a write was refused and the loop did
    // not just run out.
    EXPECT_LT(taken, uint64_t{1000} * 64 * 1024);
}

// A local pipe carries the same handshake: a client connects by pipe name,
// the server's transport answers over its pipe stream, and both are usable;
// a name that is no plain name fails.
TEST(TransportConnect, APipeCarriesTheHandshake) {
    // The process number keeps test runs at the same time from using one pipe name.
    const std::string name = "tw-transport-" + std::to_string(getpid());
    osl::LocalPipe pipe;
    // Created before the thread and the client start, so that the connect finds the pipe.
    ASSERT_EQ(pipe.Create(name, true), 0);
    std::promise<bool> served;
    std::thread server([&] {
        osl::StreamSocket socket;
        if (pipe.Accept(socket) != 0) {
            // The promise needs a value on this path too, or the get() below would throw instead
            // of reporting false.
            served.set_value(false);
            return;
        }
        RoxTransport transport(std::make_unique<RoxPipeStream>(std::move(socket)));
        served.set_value(transport.IsUsable());
    });
    RoxTransport client;
    EXPECT_TRUE(client.Connect("local://" + name, true));
    EXPECT_TRUE(served.get_future().get());
    EXPECT_TRUE(client.IsUsable());
    // The thread uses pipe, so it has to end before the pipe is closed.
    server.join();
    pipe.Close();
    // A path that climbs out of its folder, a name with a slash, and an empty name.
    for (const char* bad : {"local://../x", "local://a/b", "local://"}) {
        SCOPED_TRACE(bad);
        RoxTransport other;
        EXPECT_FALSE(other.Connect(bad, true));
    }
}

}  // namespace
