/*
 * Tests the client side of the binding: a connection made by the service manager connects to a
 * URL, yields an instance provider, and that yields typed objects whose calls cross to the peer.
 * The fixture runs a real peer process for each test and expects it to exit with code 0. The tests
 * without the fixture use an in-process server that shakes hands and then stays silent, to show
 * that the silence limit or an abort ends a waiting call, or no server at all.
 */
#include "rox/binding/remote_connection.h"

#include "platform/binding/exceptions.h"
#include "platform/binding/service_manager.h"
#include "rox/RoxSocketStream.h"
#include "rox/RoxTransport.h"
#include "tests/rox/binding/test_echo.h"
#include "tests/rox/RoxPeerProcess.h"
#include "tests/rox/RoxSilenceLimit.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

using namespace testecho;

// 70,000 characters from Cyrillic, Greek, CJK and beyond the basic plane.
UString NonLatinText() {
    // Eight UTF-16 units but seven characters, as the one beyond the basic plane takes a surrogate
    // pair. 70,000 characters are thus 10,000 rounds and 80,000 units.
    const std::u16string pattern = u"ЖΩ漢字ü\U0001F600€";
    std::u16string text;
    size_t characters = 0;
    for (size_t i = 0; characters < 70000; ++i) {
        const char16_t unit = pattern[i % pattern.size()];
        text += unit;
        // A high surrogate is half of one character.
        if (unit < 0xD800 || unit > 0xDBFF) ++characters;
    }
    return UString(text.c_str());
}

class RemoteConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterTestEcho();
        (void)RemoteConnection::RegisterService();
    }

    void SetUp() override {
        // The ASSERTs leave SetUp at the first failure, and the test body is then skipped, so
        // tests can rely on provider_ being set.
        ASSERT_TRUE(peer_.IsStarted());
        const std::optional<std::string> line = peer_.ReadLine();
        ASSERT_TRUE(line && line->starts_with("port "));
        url_ = UString::FromBytes("rox://127.0.0.1:" + line->substr(5), UString::kCharsetUtf8);
        connection_ = QueryConnection(ServiceManager::Instance().CreateInstance(kConnectionService).get());
        ASSERT_TRUE(connection_);
        ASSERT_TRUE(connection_->connect(url_, u"", u""));
        provider_ = connection_->getInstanceProvider();
        ASSERT_TRUE(provider_);
    }

    // The peer ends cleanly once its client is gone (no leak, no crash).
    void TearDown() override {
        // The client's references go first, the provider before its connection, so that the peer
        // is stopped with no client left.
        provider_.Clear();
        connection_.Clear();
        if (!stopped_) StopPeer();
    }

    void StopPeer() {
        // Set before anything can fail: an ASSERT below returns early, and TearDown must not stop
        // the peer a second time.
        stopped_ = true;
        const std::optional<os2::ExitStatus> status = peer_.Stop();
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->exited);
        EXPECT_EQ(status->code, 0);
    }

    // A member, so each test gets a fresh peer on a port of its own.
    RoxPeerProcess peer_{TW_BINDING_TEST_BIN "/binding_test_peer"};
    UString url_;
    Reference<XConnection> connection_;
    Reference<XInstanceProvider> provider_;
    bool stopped_ = false;
};

TEST_F(RemoteConnectionTest, ACallCarriesStringsStructsSequencesCallBacksAndExceptions) {
    const Reference<XTestEcho> echo = AsEcho(provider_->getInstance(u"kelvarn.test.Echo"));
    ASSERT_TRUE(echo);

    const UString text = NonLatinText();
    // Makes sure that the text is longer than a 16-bit count can hold, so a length cut to 16 bits
    // would show in the comparison.
    ASSERT_GT(text.Length(), 65535);
    EXPECT_TRUE(echo->echo(text) == text);

    // The peer doubles the name and negates the number, so an unchanged copy coming back would not
    // pass.
    const TestPair mirrored = echo->mirror(TestPair{u"Ωμέγα", 41});
    EXPECT_TRUE(mirrored.name == UString(u"ΩμέγαΩμέγα"));
    EXPECT_EQ(mirrored.number, -41);

    Sequence numbers(Int32Type(), 1000);
    for (int32_t i = 0; i < 1000; ++i) numbers.Element<int32_t>(static_cast<size_t>(i)) = i;
    const Sequence reversed = echo->reverse(numbers);
    ASSERT_EQ(reversed.Length(), 1000u);
    EXPECT_EQ(reversed.Element<int32_t>(0), 999);
    EXPECT_EQ(reversed.Element<int32_t>(999), 0);

    // This object lives in the test's process. The peer calls it while the client still waits for
    // callBack to return, and its own counter shows that the call landed here.
    Reference<TestEcho> mine(new TestEcho());
    EXPECT_TRUE(echo->callBack(Reference<XTestEcho>(mine.get()), u"ping") == UString(u"ping!"));
    EXPECT_EQ(mine->calls.load(), 1);

    try {
        echo->fail(u"refusé: значение");
        ADD_FAILURE() << "nothing raised";
    } catch (const IllegalArgumentException& raised) {
        EXPECT_TRUE(raised.Message() == UString(u"refusé: значение"));
    }
    // The connection still serves after the exception.
    EXPECT_TRUE(echo->echo(u"после") == UString(u"после"));
}

TEST_F(RemoteConnectionTest, OnlyListedNamesGiveAnInstance) {
    // The peer has Hidden in its service manager but does not list it; it is refused just like an
    // unknown or an empty name, with a null reference and no exception.
    for (const char16_t* name : {u"kelvarn.test.Hidden", u"kelvarn.test.Nothing", u""}) {
        EXPECT_FALSE(provider_->getInstance(name));
    }
    EXPECT_TRUE(provider_->getInstance(u"kelvarn.test.Echo"));
}

TEST_F(RemoteConnectionTest, ACallOnAGonePeerIsASystemException) {
    const Reference<XTestEcho> echo = AsEcho(provider_->getInstance(u"kelvarn.test.Echo"));
    ASSERT_TRUE(echo);
    // Stops the peer while echo and provider_ are still held, so both are used on a connection
    // whose other end has gone.
    StopPeer();
    EXPECT_THROW(echo->echo(u"anyone?"), RbSystemException);
    EXPECT_THROW(provider_->getInstance(u"kelvarn.test.Echo"), RbSystemException);
}

// A server stuck before it serves anything: it answers the handshake of
// each connection on 127.0.0.1, reads what comes and never answers. Counts
// the bytes read past the handshake and the connections the client ended.
class MuteServer {
public:
    MuteServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        // The port is left at 0, so the system picks a free one and getsockname reads it back. If
        // a step fails, port_ stays 0 and no thread is started.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                // One client is served at a time; another waits in the listen queue until the
                // present one has ended its connection.
                const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (peer < 0) return;  // the listener was shut down
                RoxSocketStream stream{osl::StreamSocket(peer)};
                if (!RoxTransport::AnswerHandshake(stream)) continue;
                char buffer[256];
                // Reads single bytes, so read_ rises as soon as the first one arrives. With no
                // time limit, only the end of the connection leaves this loop.
                for (size_t got; (got = stream.Read(buffer, 1, osl::StreamSocket::kNoLimit)) > 0;) read_ += got;
                ended_.fetch_add(1);
            }
        });
    }
    // The order matters: shutdown wakes the thread from accept, join waits for it, and only then
    // is the descriptor closed, so the thread never uses a closed or reused number. A client still
    // connected keeps the thread reading and the join waiting; the tests declare the server before
    // the connection, which is therefore destroyed first.
    ~MuteServer() {
        if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }
    UString Url() const { return UString::FromBytes("rox://127.0.0.1:" + std::to_string(port_), UString::kCharsetUtf8); }
    size_t Read() const { return read_.load(); }
    int Ended() const { return ended_.load(); }

private:
    int listener_ = -1;
    uint16_t port_ = 0;
    // Atomic because the server's thread writes these while the test's thread polls them.
    std::atomic<size_t> read_{0};
    std::atomic<int> ended_{0};
    std::thread thread_;
};

Reference<XConnection> NewConnection() {
    (void)RemoteConnection::RegisterService();
    return QueryConnection(ServiceManager::Instance().CreateInstance(kConnectionService).get());
}

// A server that took the first call and never answers it: the call gives up
// at the silence limit, the connection is ended, and no later call waits.
TEST(RemoteConnectionAloneTest, AServerThatNeverAnswersGivesNoProviderPastTheSilenceLimit) {
    MuteServer server;
    const Reference<XConnection> connection = NewConnection();
    ASSERT_TRUE(connection);
    {
        const RoxSilenceLimit limit(300);
        // Connecting succeeds because the handshake is answered; asking for the provider is the
        // first thing to meet silence.
        ASSERT_TRUE(connection->connect(server.Url(), u"", u""));
        EXPECT_FALSE(connection->getInstanceProvider());
    }
    EXPECT_GT(server.Read(), 0u);  // the call was sent and read
    // IsConnected is reached through the implementation class, so the cast holds only for a
    // connection that this service made.
    EXPECT_FALSE(static_cast<RemoteConnection*>(connection.get())->IsConnected());
    EXPECT_FALSE(connection->getInstanceProvider());
}

// Another thread ends a first call in progress long before the silence
// limit, and a connect after that makes no connection.
TEST(RemoteConnectionAloneTest, AbortEndsAFirstCallInProgress) {
    const RoxSilenceLimit limit(90000);
    MuteServer server;
    const Reference<XConnection> connection = NewConnection();
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->connect(server.Url(), u"", u""));
    std::promise<bool> answered;
    std::future<bool> outcome = answered.get_future();
    // The call blocks, so it runs on its own thread and hands its outcome over through the
    // promise, which can be waited for with a time limit.
    std::thread caller([&] { answered.set_value(static_cast<bool>(connection->getInstanceProvider())); });
    // Waits up to 6000 times 10 ms, or 60 s, for the first byte, so that the abort meets a call
    // already sent.
    for (int i = 0; i < 6000 && server.Read() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // EXPECT rather than ASSERT: leaving the test here would destroy a thread not yet joined,
    // which ends the whole program.
    EXPECT_GT(server.Read(), 0u);
    static_cast<RemoteConnection*>(connection.get())->Abort();
    // Well inside the limit: without the abort the call waits all of it.
    EXPECT_EQ(outcome.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    caller.join();
    EXPECT_FALSE(outcome.get());
    // The server still listens, so the refusal comes from the aborted connection object itself.
    EXPECT_FALSE(connection->connect(server.Url(), u"", u""));
}

TEST(RemoteConnectionAloneTest, NoPeerNoProvider) {
    (void)RemoteConnection::RegisterService();
    Reference<XConnection> connection =
        QueryConnection(ServiceManager::Instance().CreateInstance(kConnectionService).get());
    ASSERT_TRUE(connection);
    // Asked before any connect, the provider is null; a URL of another scheme makes connect return
    // false. Neither throws.
    EXPECT_FALSE(connection->getInstanceProvider());
    EXPECT_FALSE(connection->connect(u"ftp://127.0.0.1:1", u"", u""));
}

}  // namespace
