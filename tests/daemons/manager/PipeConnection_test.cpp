/*
 * Checks the message pipe between daemon clients and the manager over real sockets, in a temporary
 * runtime folder. Tests of whole conversations start a FakeManager, whose own thread accepts
 * connections, records the request types and answers through a callback. Tests of limits and
 * malformed bytes instead adopt one end of a socket pair as a PipeConnection and write to, or stay
 * silent on, the other. The connection pool and the time limit belong to the whole process, so the
 * fixture resets them around each test. A FakeManager ends its thread after a shut-down request,
 * so a test sends one before it joins.
 */
#include "daemons/manager/DaemonClient.h"
#include "daemons/manager/DaemonRegistration.h"
#include "daemons/manager/PipeConnection.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The pipe's short name. Its socket lies in the runtime folder as quorvel/PAL_PIPE_twtest, which
// the test of other users' peers spells out in full.
constexpr const char* kPipe = "twtest";

// Gives each test its own runtime folder, so the socket opened for kPipe is not that of a real
// manager or of an earlier test.
class PipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no pipe is opened in a folder
        // that was not made.
        ASSERT_TRUE(runtime_.IsValid());
        ::setenv("XDG_RUNTIME_DIR", runtime_.Text().c_str(), 1);
        // A pooled connection from an earlier test would lead to a manager that has ended; the
        // first Call has to open a new one.
        ClearPipeConnectionPool();
    }
    // Runs before runtime_ is destroyed, so pooled connections go while their folder still exists.
    void TearDown() override {
        ClearPipeConnectionPool();
        // Several tests lower the limit to 100 or 300 ms. Left that low, it could end an exchange
        // in a later test on a slow machine.
        PipeConnection::SetTimeLimitMs(PipeConnection::kDefaultTimeLimitMs);
    }

    test_support::TempFolder runtime_{"tw-pipe"};
};

// A stand-in for the manager: serves the connections it accepts one after
// the other with answer, and ends after a shut-down request.
class FakeManager {
public:
    using Answer = std::function<void(const DaemonMessage& request, DaemonMessage& reply)>;

    // The listener is opened on the caller's thread before Run starts, so a client may connect as
    // soon as the constructor returns: the connection queues until Run accepts it. When the open
    // fails no thread starts and IsListening is false.
    explicit FakeManager(Answer answer) : answer_(std::move(answer)) {
        listener_ = OpenPipeConnection(kPipe, PipeConnection::kServerEnd);
        if (listener_ != nullptr) thread_ = std::thread([this] { Run(); });
    }
    // Waits for Run and does not ask it to end. While no shut-down request has arrived, this
    // blocks.
    ~FakeManager() { Join(); }
    // Ask this before sending a shut-down request: Run moves the listener away on its own thread
    // as it ends.
    bool IsListening() const { return listener_ != nullptr; }
    // May be called more than once. After the first join the thread is no longer joinable, so the
    // destructor's call does nothing.
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

    std::vector<uint8_t> seen;  // the types of the requests, in order; read after Join

private:
    // The outer loop takes one connection at a time and the inner one reads it until a receive
    // fails or a shut-down arrives. A second client therefore waits in the queue until the first
    // has closed its connection.
    void Run() {
        for (bool shutDown = false; !shutDown;) {
            std::unique_ptr<PipeConnection> connection = AcceptPipeConnection(*listener_);
            if (connection == nullptr) break;
            std::unique_ptr<DaemonMessage> request;
            while (!shutDown && ReceiveDaemonMessage(connection.get(), request) == kResultDone) {
                // Recorded before the filter below, so messages that get no answer are counted as
                // well.
                seen.push_back(request->type);
                // A message already marked done is itself a reply, and a drop expects none.
                // Answering either would leave a reply in the pipe that the client would take for
                // the answer to its next request.
                if (request->done != 0 || request->type == kMessageDrop) continue;
                auto reply = NewDaemonMessage(request->type);
                // The reply starts out with the request's name, which the callback may overwrite.
                std::memcpy(reply->name, request->name, sizeof reply->name);
                reply->done = 1;
                // Types past the last known one are answered here and never reach answer_. Type 40
                // in the exchange test takes this way.
                if (request->type > kLastMessageType) {
                    reply->result = kResultMalformed;
                } else {
                    answer_(*request, *reply);
                }
                (void)SendDaemonMessage(connection.get(), *reply);
                // Set only after the reply has been sent, so the client that asked for the
                // shut-down still gets its answer.
                shutDown = request->type == kMessageShutDown;
            }
            // Closed before the next accept or the end of the thread, so once Join returns the
            // client's end has lost its peer.
            ClosePipeConnection(std::move(connection));
        }
        // With the listener gone new clients are refused, which is what lets IsManagerRunning turn
        // false after Join.
        ClosePipeConnection(std::move(listener_));
    }

    // Runs on the manager's thread, with a reply that already has its type, name and done mark.
    Answer answer_;
    std::unique_ptr<PipeConnection> listener_;
    std::thread thread_;
};

// Builds each answer from fields of the request where it can, so a check on the reply shows that
// the field travelled both ways. Types without a case keep the reply as Run made it.
void AnswerEveryType(const DaemonMessage& q, DaemonMessage& r) {
    switch (q.type) {
        case kMessageReadRecord:
            std::strcpy(r.record->identifier, q.name);
            std::strcpy(r.record->path, "/opt/quorvel/bin/qadmind");
            r.record->version = 5;
            break;
        case kMessageNameByIndex:
            r.SetName("qadmind");
            r.arg = q.arg;
            break;
        case kMessageCount:
        case kMessageRegister:
        case kMessageControl:
        case kMessageQueryState:
            // One more than was asked, so a reply that merely echoed the request would not pass:
            // 41 comes back as 42.
            r.arg = q.arg + 1;
            break;
        case kMessagePropertyCount:
            r.arg = 2;
            break;
        case kMessageGetProperties:
            r.properties = NewDaemonProperties(2);
            SetDaemonProperty(r.properties[0], DaemonProperty::kInteger, "port");
            r.properties[0].value = q.arg;
            SetDaemonProperty(r.properties[1], DaemonProperty::kTextList, "servers", 2);
            r.properties[1].texts = {"one", "two"};
            break;
        case kMessagePropertyRequest:
            r.data2 = static_cast<uint32_t>(q.properties.size());
            // at(0) needs a property in the request. With "verify" first, the text becomes "seen
            // verify".
            r.data3Text = std::string("seen ") + q.properties.at(0).name;
            break;
        case kMessageListSections:
            r.names = {"s1", "s2"};
            break;
        case kMessageListKeys:
            r.names = {q.argText + "-k"};
            break;
        case kMessageReadSetting:
            // Joins three separate fields, so a swapped or lost one shows in the text: "s", "k"
            // and "d" give "s/k/d".
            r.data2Text = q.argText + "/" + q.data1Text + "/" + q.data3Text;
            break;
        case kMessageAddRecord:
            // The result carries the verdict back: the request's record has to arrive with version
            // 9. The write of a setting below does the same with its value "v".
            r.result = q.record->version == 9 ? kResultDone : kResultMalformed;
            break;
        case kMessageWriteSetting:
            r.result = q.data2Text == "v" ? kResultDone : kResultMalformed;
            break;
        default:
            break;
    }
}

// Sends one request of each kind in the table through DaemonClient::Call and checks what comes
// back. The shut-down has to stay last in the table, since the manager answers nothing after it.
TEST_F(PipeTest, ClientExchangesEveryTypeWithTheManager) {
    FakeManager manager(AnswerEveryType);
    ASSERT_TRUE(manager.IsListening());
    // This probe must not leave a request behind, or the count of seen types at the end would
    // exceed the number of cases.
    EXPECT_TRUE(DaemonClient::IsManagerRunning(kPipe));

    // A null fill sends a request with nothing but its type and name. A null check means that the
    // reply only has to carry kResultDone, so a case that expects another result, like type 40,
    // needs a check of its own.
    struct Case {
        uint8_t type;
        std::function<void(DaemonMessage&)> fill;
        std::function<void(const DaemonMessage&)> check;
    };
    const std::vector<Case> cases{
        {kMessagePing, nullptr, nullptr},
        {kMessageDrop, nullptr, nullptr},
        {kMessageReadRecord, nullptr,
         [](const DaemonMessage& r) {
             EXPECT_STREQ(r.record->identifier, "qadmind");
             EXPECT_STREQ(r.record->path, "/opt/quorvel/bin/qadmind");
             EXPECT_EQ(r.record->version, 5);
         }},
        {kMessageCount, [](DaemonMessage& q) { q.arg = 1; }, [](const DaemonMessage& r) { EXPECT_EQ(r.arg, 2u); }},
        {kMessageNameByIndex, [](DaemonMessage& q) { q.arg = 0; },
         [](const DaemonMessage& r) { EXPECT_EQ(r.GetName(), "qadmind"); }},
        {kMessageRegister, [](DaemonMessage& q) { q.arg = 41; }, [](const DaemonMessage& r) { EXPECT_EQ(r.arg, 42u); }},
        {kMessageAddRecord, [](DaemonMessage& q) { q.record->version = 9; }, nullptr},
        {kMessageRemoveRecord, nullptr, nullptr},
        {kMessageControl, [](DaemonMessage& q) { q.arg = kCommandPause; },
         [](const DaemonMessage& r) { EXPECT_EQ(r.arg, kCommandPause + 1u); }},
        {kMessageQueryState, nullptr, [](const DaemonMessage& r) { EXPECT_EQ(r.arg, 1u); }},
        {kMessagePropertyCount, nullptr, [](const DaemonMessage& r) { EXPECT_EQ(r.arg, 2u); }},
        {kMessageGetProperties, [](DaemonMessage& q) { q.arg = 8120; },
         [](const DaemonMessage& r) {
             // A fatal failure leaves only this lambda, but that is enough to keep the indexes
             // below from reading past the list.
             ASSERT_EQ(r.properties.size(), 2u);
             // AnswerEveryType sets no arg for this type, so the 2 has to come with the two
             // properties.
             EXPECT_EQ(r.arg, 2u);
             EXPECT_EQ(r.properties[0].value, 8120u);
             EXPECT_EQ(r.properties[1].texts, (std::vector<std::string>{"one", "two"}));
         }},
        {kMessagePropertyRequest,
         [](DaemonMessage& q) {
             q.properties = NewDaemonProperties(2);
             SetDaemonProperty(q.properties[0], DaemonProperty::kText, "verify");
             SetDaemonProperty(q.properties[1], DaemonProperty::kText, "pingpong");
         },
         [](const DaemonMessage& r) {
             EXPECT_EQ(r.data2, 2u);
             EXPECT_EQ(r.data3Text, "seen verify");
         }},
        {kMessageListSections, nullptr,
         [](const DaemonMessage& r) { EXPECT_EQ(r.names, (std::vector<std::string>{"s1", "s2"})); }},
        {kMessageListKeys, [](DaemonMessage& q) { q.argText = "Server1"; },
         [](const DaemonMessage& r) { EXPECT_EQ(r.names, (std::vector<std::string>{"Server1-k"})); }},
        {kMessageReadSetting,
         [](DaemonMessage& q) {
             q.argText = "s";
             q.data1Text = "k";
             q.data3Text = "d";
         },
         [](const DaemonMessage& r) { EXPECT_EQ(r.data2Text, "s/k/d"); }},
        {kMessageWriteSetting,
         [](DaemonMessage& q) {
             q.argText = "s";
             q.data1Text = "k";
             q.data2Text = "v";
         },
         nullptr},
        {kMessageRemoveSetting, [](DaemonMessage& q) { q.data1Text = "k"; }, nullptr},
        {40, nullptr, [](const DaemonMessage& r) { EXPECT_EQ(r.result, kResultMalformed); }},
        {kMessageShutDown, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        auto request = NewDaemonMessage(c.type);
        ASSERT_TRUE(request->SetName("qadmind"));
        if (c.fill) c.fill(*request);
        std::unique_ptr<DaemonMessage> reply;
        ASSERT_EQ(DaemonClient::Call(*request, reply, kPipe), kResultDone);
        // A drop succeeds without a reply: Call returns kResultDone and leaves the pointer null,
        // so the checks below must not be reached.
        if (c.type == kMessageDrop) {
            EXPECT_EQ(reply, nullptr);
            continue;
        }
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->type, c.type);
        EXPECT_EQ(reply->done, 1);
        if (c.check) {
            c.check(*reply);
        } else {
            EXPECT_EQ(reply->result, kResultDone);
        }
    }
    // The manager's thread fills seen without a lock, so it may be read only after this join.
    manager.Join();
    // One connection carried them all, the drop included.
    EXPECT_EQ(manager.seen.size(), cases.size());
    EXPECT_FALSE(DaemonClient::IsManagerRunning(kPipe));
    auto ping = NewDaemonMessage(kMessagePing);
    std::unique_ptr<DaemonMessage> reply;
    // The manager has closed both its connection and its listener, so neither an old connection
    // nor a new one can carry the ping.
    EXPECT_EQ(DaemonClient::Call(*ping, reply, kPipe), kResultPipeFailed);
}

// Holds one client connection across two managers on the same pipe name. The send after the
// restart has to replace the dead socket by itself, and once no manager is left the single new try
// has to report the failure.
TEST_F(PipeTest, ClientEndReconnectsOnceAfterTheManagerRestarted) {
    // Goes through DaemonClient and not through the connection held below, so it depends on what
    // the pool hands out.
    auto shutDown = [] {
        auto request = NewDaemonMessage(kMessageShutDown);
        std::unique_ptr<DaemonMessage> reply;
        EXPECT_EQ(DaemonClient::Call(*request, reply, kPipe), kResultDone);
    };
    auto ping = NewDaemonMessage(kMessagePing);
    std::unique_ptr<DaemonMessage> reply;
    std::unique_ptr<PipeConnection> connection;
    {
        FakeManager first(AnswerEveryType);
        connection = OpenPipeConnection(kPipe, PipeConnection::kClientEnd);
        ASSERT_NE(connection, nullptr);
        ASSERT_EQ(SendDaemonMessage(connection.get(), *ping), kResultDone);
        ASSERT_EQ(ReceiveDaemonMessage(connection.get(), reply), kResultDone);
        // Sent on the same connection, because the first manager serves this one until it ends and
        // would not accept another client's shut-down.
        auto end = NewDaemonMessage(kMessageShutDown);
        ASSERT_EQ(SendDaemonMessage(connection.get(), *end), kResultDone);
        ASSERT_EQ(ReceiveDaemonMessage(connection.get(), reply), kResultDone);
        first.Join();  // its end of the connection is closed now
    }
    {
        FakeManager second(AnswerEveryType);
        ASSERT_TRUE(second.IsListening());
        // The socket still belongs to the first manager. The caller sees only kResultDone, since
        // the reconnect happens inside the send.
        EXPECT_EQ(SendDaemonMessage(connection.get(), *ping), kResultDone);
        ASSERT_EQ(ReceiveDaemonMessage(connection.get(), reply), kResultDone);
        EXPECT_EQ(reply->type, kMessagePing);
        // Kept in the pool, and found there by the next client.
        ClosePipeConnection(std::move(connection));
        shutDown();
        second.Join();
        // Exactly one ping: the send that reconnected did not deliver its message twice.
        EXPECT_EQ(second.seen, (std::vector<uint8_t>{kMessagePing, kMessageShutDown}));
    }
    // No manager: the one new try fails too.
    connection = OpenPipeConnection(kPipe, PipeConnection::kClientEnd);
    EXPECT_EQ(connection, nullptr);
    // A client end made without a socket. Its send has to connect first, and nobody listens.
    PipeConnection stale(PipeConnection::kClientEnd, kPipe);
    EXPECT_EQ(SendDaemonMessage(&stale, *ping), kResultPipeFailed);
    // A null connection gives the same result as a lost one.
    EXPECT_EQ(SendDaemonMessage(nullptr, *ping), kResultPipeFailed);
}

// A manager listens on the very pipe name the accepted end carries, so a reconnect would succeed
// if it were tried. The failure therefore comes from the mode and not from a missing listener.
TEST_F(PipeTest, ServerEndsNeverReconnect) {
    FakeManager manager(AnswerEveryType);
    osl::StreamSocket a, b;
    ASSERT_EQ(osl::StreamSocket::Pair(a, b), 0);
    auto accepted = PipeConnection::Adopt(std::move(b), PipeConnection::kAccepted, kPipe);
    // With its peer closed, the next write on the accepted end has to fail.
    a.Close();
    auto ping = NewDaemonMessage(kMessagePing);
    EXPECT_EQ(SendDaemonMessage(accepted.get(), *ping), kResultPipeFailed);
    EXPECT_FALSE(accepted->HasPipe());

    auto shutDown = NewDaemonMessage(kMessageShutDown);
    std::unique_ptr<DaemonMessage> reply;
    EXPECT_EQ(DaemonClient::Call(*shutDown, reply, kPipe), kResultDone);
    manager.Join();
    // Only the shut-down arrived, so the ping did not reach the manager by another way.
    EXPECT_EQ(manager.seen, std::vector<uint8_t>{kMessageShutDown});
}

using test_support::Bytes;

// Leaves a space after each byte, the last one too, so that pieces can be joined as they are: two
// times "00" gives "00 00 ".
std::string Repeat(const char* hexByte, size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += std::string(hexByte) + " ";
    return text;
}

// Bytes a peer sends that are no message: the receive fails, the pipe is
// closed (the peer sees the end), and nothing after them is read.
TEST_F(PipeTest, MalformedInputClosesTheConnection) {
    // The cases that fall silent end only through this limit, so it is kept short.
    PipeConnection::SetTimeLimitMs(100);
    // The start the well-formed headers share; the cases add a payload length of four bytes to it.
    const std::string head = "DA EF 37 B1 00 00 00 01 ";
    // Sixteen payload bytes. With the four bytes of a property count they make the 20 that the
    // length 00 00 00 14 announces, so that case is refused for its count and not for its length.
    const std::string request = "00 00 00 00 00 00 00 00 00 00 00 0D 00 00 00 00 ";
    struct Case {
        const char* what;
        std::string hex;
        // Ends the peer's writing after the bytes, so a short payload meets the end of the stream
        // and not the time limit.
        bool closeAfter;
        uint32_t result;
    };
    const Case cases[] = {
        {"version 2", "DA EF 37 B1 00 00 00 02 00 00 00 10 " + Repeat("00", 16), false, kResultMalformed},
        {"wrong magic", "B1 37 EF DA 00 00 00 01 00 00 00 10 " + Repeat("00", 16), false, kResultMalformed},
        {"name of 64 characters", head + "00 00 00 50 00 00 00 40 " + Repeat("78", 64) + Repeat("00", 12), false,
         kResultMalformed},
        {"record text over its limit",
         head + "00 00 00 6C " + "00 00 00 00 00 00 00 00 00 00 00 07 00 00 00 00 " + "00 00 00 40 " +
             Repeat("69", 64) + Repeat("00", 24),
         false, kResultMalformed},
        {"property count beyond the payload", head + "00 00 00 14 " + request + "00 00 01 00", false,
         kResultMalformed},
        {"length 0xFFFFFFFF", head + "FF FF FF FF " + Repeat("00", 16), false, kResultMalformed},
        {"payload cut short", head + "00 00 00 14 " + request, true, kResultPipeFailed},
        {"header then silence", head + "00 00 00 14", false, kResultPipeFailed},
        {"part of a header then silence", head, false, kResultPipeFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        osl::StreamSocket peer, mine;
        ASSERT_EQ(osl::StreamSocket::Pair(peer, mine), 0);
        auto connection = PipeConnection::Adopt(std::move(mine), PipeConnection::kAccepted, kPipe);
        std::vector<uint8_t> bytes = Bytes(c.hex);
        // A good message behind the bad one is never taken for a new start.
        const std::vector<uint8_t> ping = Bytes(head + "00 00 00 10 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00 00");
        // Only malformed cases get the extra ping. Behind input that is merely short, its bytes
        // would be taken for the missing part and change the case.
        if (!c.closeAfter && c.result == kResultMalformed) bytes.insert(bytes.end(), ping.begin(), ping.end());
        // Written in full before anything reads, on one thread; that works because these few bytes
        // fit in the socket's buffer.
        ASSERT_EQ(peer.Write(bytes.data(), bytes.size()), bytes.size());
        // Shuts the writing side only, as the peer still reads at the end of the loop.
        if (c.closeAfter) ::shutdown(peer.Descriptor(), SHUT_WR);
        std::unique_ptr<DaemonMessage> message;
        EXPECT_EQ(ReceiveDaemonMessage(connection.get(), message), c.result);
        EXPECT_EQ(message, nullptr);
        EXPECT_FALSE(connection->HasPipe());
        // The ping is still unread in the malformed cases, yet the second receive finds no pipe
        // and reports that, not a message.
        EXPECT_EQ(ReceiveDaemonMessage(connection.get(), message), kResultPipeFailed);
        char byte;
        EXPECT_EQ(peer.Read(&byte, 1), 0u);
    }
}

TEST_F(PipeTest, ReplyOnADaemonsConnectionIsAwaitedWithinTheLimit) {
    PipeConnection::SetTimeLimitMs(100);
    // The peer stays open and silent until the test ends, so nothing but the limit can end the
    // wait.
    osl::StreamSocket peer, mine;
    ASSERT_EQ(osl::StreamSocket::Pair(peer, mine), 0);
    auto connection = PipeConnection::Adopt(std::move(mine), PipeConnection::kAccepted, kPipe);
    std::unique_ptr<DaemonMessage> reply;
    EXPECT_EQ(ReceiveDaemonReply(connection.get(), reply), kResultPipeFailed);
    EXPECT_FALSE(connection->HasPipe());
}

TEST_F(PipeTest, SendToAPeerThatTakesNothingGivesUp) {
    PipeConnection::SetTimeLimitMs(100);
    osl::StreamSocket peer, mine;
    ASSERT_EQ(osl::StreamSocket::Pair(peer, mine), 0);
    auto connection = PipeConnection::Adopt(std::move(mine), PipeConnection::kAccepted, kPipe);
    // More than the socket buffers hold, less than a message may carry.
    auto request = NewDaemonMessage(kMessagePropertyRequest);
    request->properties = NewDaemonProperties(1);
    // The last argument is the number of texts. Filled to kMaxDaemonText each, 900 of them stay
    // below the size of a message and 1100 go beyond it.
    ASSERT_TRUE(SetDaemonProperty(request->properties[0], DaemonProperty::kTextList, "big", 900));
    for (std::string& text : request->properties[0].texts) text.assign(kMaxDaemonText, 'b');
    // Nobody reads the other end, so the write stalls once the buffers are full and gives up at
    // the limit.
    EXPECT_EQ(SendDaemonMessage(connection.get(), *request), kResultPipeFailed);
    // Part of the message is already out. A further one on this pipe would be read as the rest of
    // it, so the pipe has to go.
    EXPECT_FALSE(connection->HasPipe());

    // Beyond what a message may carry: refused before anything is sent.
    osl::StreamSocket peer2, mine2;
    ASSERT_EQ(osl::StreamSocket::Pair(peer2, mine2), 0);
    auto second = PipeConnection::Adopt(std::move(mine2), PipeConnection::kAccepted, kPipe);
    ASSERT_TRUE(SetDaemonProperty(request->properties[0], DaemonProperty::kTextList, "big", 1100));
    for (std::string& text : request->properties[0].texts) text.assign(kMaxDaemonText, 'b');
    EXPECT_EQ(SendDaemonMessage(second.get(), *request), kResultMalformed);
    // Not a byte was written, so the connection is still in step and stays usable.
    EXPECT_TRUE(second->HasPipe());
}

// A connection the manager serves brings a whole request within the limit,
// counted from when the manager waits: saying nothing, or a byte now and
// then, loses it. A daemon's end waits for the manager's next request as
// long as it takes.
TEST_F(PipeTest, AServedConnectionBringsAWholeRequestWithinTheLimit) {
    using Clock = std::chrono::steady_clock;
    PipeConnection::SetTimeLimitMs(300);
    const std::vector<uint8_t> ping =
        Bytes("DA EF 37 B1 00 00 00 01 00 00 00 10 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00 00");
    struct Case {
        const char* what;
        PipeConnection::Mode mode;
        std::chrono::milliseconds before;  // silence before the first byte
        std::chrono::milliseconds between;  // and between the bytes
        uint32_t result;
    };
    // The ping has 28 bytes. At 50 ms apart the last one leaves after 27 pauses, 1350 ms, although
    // no single pause comes near 300 ms: a limit counted anew for each byte would let this case
    // through. The daemon's end starts at 600 ms, twice the limit, and still succeeds.
    const Case cases[] = {
        {"served, silent", PipeConnection::kAccepted, std::chrono::milliseconds(2000), {}, kResultPipeFailed},
        {"served, a byte now and then", PipeConnection::kAccepted, {}, std::chrono::milliseconds(50),
         kResultPipeFailed},
        {"served, at once", PipeConnection::kAccepted, {}, {}, kResultDone},
        {"daemon's end, late", PipeConnection::kClientEnd, std::chrono::milliseconds(600), {}, kResultDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        osl::StreamSocket peer, mine;
        ASSERT_EQ(osl::StreamSocket::Pair(peer, mine), 0);
        auto connection = PipeConnection::Adopt(std::move(mine), c.mode, kPipe);
        connection->KeepPeer();
        // Writes from its own thread because the receive blocks this one. It uses the loop's
        // locals by reference, so it must be joined before the round ends.
        std::thread writer([&] {
            std::this_thread::sleep_for(c.before);
            for (uint8_t byte : ping) {
                if (peer.Write(&byte, 1) != 1) return;
                std::this_thread::sleep_for(c.between);
            }
        });
        const Clock::time_point start = Clock::now();
        std::unique_ptr<DaemonMessage> message;
        EXPECT_EQ(ReceiveDaemonMessage(connection.get(), message), c.result);
        if (c.result == kResultPipeFailed) {
            // Leaves a slow machine 700 ms beyond the limit, yet stays below the 1350 and 2000 ms
            // that waiting for the peer would take.
            EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
        }
        // Makes a later write fail, so the writer returns early. In the silent case the join still
        // waits out the 2000 ms sleep.
        peer.Shutdown();
        writer.join();
    }
}

// Sends a message of more than 1000 bytes one byte at a time, so the receive has to gather both
// header and payload from many short reads.
TEST_F(PipeTest, MessageInPiecesArrivesWhole) {
    osl::StreamSocket peer, mine;
    ASSERT_EQ(osl::StreamSocket::Pair(peer, mine), 0);
    auto connection = PipeConnection::Adopt(std::move(mine), PipeConnection::kAccepted, kPipe);
    auto request = NewDaemonMessage(kMessageReadSetting);
    request->argText = std::string(1000, 's');
    request->data1Text = "key";
    MessageBuffer payload;
    // The payload is encoded first because the header carries its length.
    ASSERT_EQ(EncodeDaemonMessage(*request, payload), kResultDone);
    uint8_t header[kDaemonMessageHeaderSize];
    EncodeDaemonHeader(static_cast<uint32_t>(payload.GetLength()), header);
    std::vector<uint8_t> wire(header, header + sizeof header);
    wire.insert(wire.end(), payload.GetBytes().begin(), payload.GetBytes().end());
    std::thread writer([&] {
        for (uint8_t byte : wire) ASSERT_EQ(peer.Write(&byte, 1), 1u);
    });
    std::unique_ptr<DaemonMessage> message;
    // Not a fatal check: leaving the test with the writer still joinable would end the whole
    // program.
    EXPECT_EQ(ReceiveDaemonMessage(connection.get(), message), kResultDone);
    writer.join();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->argText, request->argText);
    EXPECT_EQ(message->data1Text, "key");
}

}  // namespace

namespace {

// The id that the last test also expects for the user name nobody.
constexpr uid_t kOtherUser = 65534;

TEST_F(PipeTest, PeersOfOtherUsersAreSkipped) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    std::unique_ptr<PipeConnection> listener = OpenPipeConnection(kPipe, PipeConnection::kServerEnd);
    ASSERT_NE(listener, nullptr);
    const std::string path = runtime_.Text() + "/quorvel/PAL_PIPE_twtest";
    // The ids are changed in a child so that the test process stays root. The child leaves through
    // _exit, which runs none of the test program's clean-up.
    const pid_t child = ::fork();
    if (child == 0) {
        // seteuid changes the user for file access too. The setfsuid after it takes root's back,
        // so the child can reach the socket file while it still connects as the other user.
        if (::seteuid(kOtherUser) != 0) ::_exit(2);
        ::setfsuid(0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The one extra byte is the terminating null.
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ::_exit(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : 3);
    }
    int status = 0;
    // Once the child has ended, its connection already waits at the listener, ahead of the client
    // opened below.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    test_support::DiagnosticRecorder diagnostics;
    std::unique_ptr<PipeConnection> client = OpenPipeConnection(kPipe, PipeConnection::kClientEnd);
    ASSERT_NE(client, nullptr);
    // Has to pass over the first connection in the queue and return the second within the same
    // call.
    std::unique_ptr<PipeConnection> accepted = AcceptPipeConnection(*listener);
    ASSERT_NE(accepted, nullptr);
    EXPECT_TRUE(diagnostics.Holds("refused a peer of another user"));
    auto ping = NewDaemonMessage(kMessagePing);
    // The ping proves that the accepted connection is the client's and not the other user's.
    ASSERT_EQ(SendDaemonMessage(client.get(), *ping), kResultDone);
    std::unique_ptr<DaemonMessage> got;
    EXPECT_EQ(ReceiveDaemonMessage(accepted.get(), got), kResultDone);
}

TEST_F(PipeTest, RootLooksForTheManagersUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "runs as root";
    test_support::TempFolder home("tw-pipe-home");
    ASSERT_TRUE(home.IsValid());
    ::setenv("QUORHOME", home.Text().c_str(), 1);
    EXPECT_EQ(GetManagerUser(), 0u);  // no profile: root's own
    const std::string profile = home.Write("qdaemon.ini", "[qdaemon]\r\nManagerUser=nobody\r\n");
    // The file belongs to root here, so the name in the profile decides before the owner does.
    EXPECT_EQ(GetManagerUser(), kOtherUser);
    // The same file without a ManagerUser entry: now the owner of the profile gives the user,
    // hence the chown.
    home.Write("qdaemon.ini", "[daemons]\r\n");
    ASSERT_EQ(::chown(profile.c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_EQ(GetManagerUser(), kOtherUser);
    ::unsetenv("QUORHOME");
}

}  // namespace
