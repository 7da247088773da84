#include "rox/RoxRequestEngine.h"

#include "platform/osl/socket_wait.h"
#include "rox/ORoxSystemException.h"
#include "rox/RoxExceptionRegistry.h"
#include "rox/RoxContextTable.h"
#include "rox/RoxFramer.h"
#include "rox/RoxHeldBytes.h"
#include "rox/RoxLimits.h"
#include "rox/RoxRequest.h"
#include "rox/RoxSocketStream.h"
#include "rox/RoxTransport.h"
#include "rox/RoxValueMarshal.h"
#include "tests/rox/RoxCalculator.h"
#include "tests/rox/RoxRecordingStream.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// An engine over one end of a socket pair (its writes recorded) and the
// other end's raw socket as its peer, both past the handshake.
// With readAhead the engine's stream is the TCP stream, which takes what
// one receive gives and keeps what it did not need yet; withHello is
// written by the peer with its handshake answer, in one write.
struct EngineOverPair {
    explicit EngineOverPair(bool readAhead = false, const Bytes& withHello = {}) {
        osl::StreamSocket mine, theirs;
        EXPECT_EQ(osl::StreamSocket::Pair(mine, theirs), 0);
        std::unique_ptr<RoxStream> stream;
        if (readAhead) {
            stream = std::make_unique<RoxSocketStream>(std::move(mine));
        } else {
            auto recorded = std::make_unique<RoxRecordingStream>(std::move(mine));
            recording = recorded.get();
            stream = std::move(recorded);
        }
        auto server = std::async(std::launch::async, [&] {
            peerStream = std::make_unique<RoxSocketStream>(std::move(theirs));
            Bytes hello(12);
            peerStream->Read(hello.data(), 12, RoxStream::kNoLimit);
            hello[8] = 2;
            hello.insert(hello.end(), withHello.begin(), withHello.end());
            peerStream->Write(hello.data(), hello.size());
        });
        auto transport = std::make_unique<RoxTransport>();
        EXPECT_TRUE(transport->Handshake(std::move(stream)));
        server.get();
        peerFramer = std::make_unique<RoxFramer>(*peerStream);
        engine = std::make_unique<RoxRequestEngine>(std::move(transport), &requests);
    }

    // The peer sends one message made of a request header
    // (extra bytes of arguments behind it).
    void PeerSends(uint32_t id, RoxThreadIdentity identity, uint32_t flags, RoxContextId context = {3, 1, 9},
                   uint16_t method = 4, size_t extra = 0) {
        ASSERT_EQ(peerFramer->Send(Message(id, identity, flags, context, method, extra), false), 0);
    }

    static RoxMessage Message(uint32_t id, RoxThreadIdentity identity, uint32_t flags,
                              RoxContextId context = {3, 1, 9}, uint16_t method = 4, size_t extra = 0) {
        RoxMarshalStream header;
        marshalULong(header, id);
        marshalULong(header, identity.origin);
        marshalULong(header, identity.thread);
        marshalContextId(header, context, nullptr);
        marshalUShort(header, method);
        marshalULong(header, flags);
        marshalBoolean(header, 0);
        RoxMessage message;
        message.streams.push_back(header);
        if (extra != 0) {
            const std::vector<uint8_t> arguments(extra, 0x55);
            message.streams.push_back(RoxMarshalStream::FromBytes(arguments.data(), uint32_t(extra)));
        }
        return message;
    }

    Bytes PeerReceives() {
        RoxMessage message;
        EXPECT_EQ(peerFramer->Receive(message), 0);
        if (message.streams.size() != 1) return {};
        const RoxMarshalStream& s = message.streams[0];
        return Bytes(s.GetData(), s.GetData() + s.GetLength());
    }

    osl::Semaphore requests;
    RoxRecordingStream* recording = nullptr;
    std::unique_ptr<RoxStream> peerStream;
    std::unique_ptr<RoxFramer> peerFramer;
    std::unique_ptr<RoxRequestEngine> engine;
};

// A call of method 4 on context {3, 1, 9} as thread {2, 1}; returns what
// the wait ended with ("" for a reply).
std::string Call(RoxRequestEngine& engine, uint32_t id) {
    RoxExceptionRegistry::SetThreadIdentity({2, 1}, true);
    RoxRequest request;
    request.engine = &engine;
    request.requestId = id;
    request.identity = {2, 1};
    request.SetContextId({3, 1, 9});
    request.methodIndex = 4;
    try {
        request.Execute();
    } catch (const ORoxSystemException& e) {
        return e.GetMessage();
    }
    return "";
}

// f run on a thread of its own: its result to come, and that thread.
template <class F>
std::pair<std::future<std::invoke_result_t<F>>, std::thread::id> OnThread(F f) {
    std::promise<std::thread::id> started;
    std::future<std::thread::id> thread = started.get_future();
    auto result = std::async(std::launch::async, [f = std::move(f), started = std::move(started)]() mutable {
        started.set_value(std::this_thread::get_id());
        return f();
    });
    return {std::move(result), thread.get()};
}

TEST(RequestEngine, ACallIsTheFiftyBytesOfItsHeader) {
    EngineOverPair pair;
    pair.engine->StartDispatch(true);
    auto caller = std::async(std::launch::async, [&] {
        RoxExceptionRegistry::SetThreadIdentity({2, 1}, true);
        RoxRequest request;
        request.engine = pair.engine.get();
        request.requestId = 1;
        request.SetContextId({3, 1, 9});
        request.methodIndex = 4;
        request.Execute();
    });
    EXPECT_FALSE(pair.PeerReceives().empty());
    pair.PeerSends(1, {2, 1}, RoxRequest::kReply);
    caller.get();
    const auto writes = pair.recording->Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1], (Bytes{0x0A, 0, 0, 0, 0x32, 0x0A, 0, 0, 0, 0x0C, 0x02, 0x00, 0x0A, 0, 0, 0, 0x01,
                                 0x0A, 0, 0, 0, 0x01, 0x0A, 0, 0, 0, 0x02, 0x15, 0x0A, 0, 0, 0, 0x03, 0x03,
                                 0x01, 0x0A, 0, 0, 0, 0x09, 0x08, 0x00, 0x04, 0x0A, 0, 0, 0, 0, 0x0F, 0x00}));
}

TEST(RequestEngine, AResendReplySendsTheIdenticalRequestAgain) {
    EngineOverPair pair;
    pair.engine->StartDispatch(true);
    auto caller = std::async(std::launch::async, [&] { return Call(*pair.engine, 7); });
    const Bytes first = pair.PeerReceives();
    ASSERT_EQ(first.size(), 38u);
    pair.PeerSends(7, {2, 1}, RoxRequest::kReply | RoxRequest::kResend);
    EXPECT_EQ(pair.PeerReceives(), first);
    pair.PeerSends(7, {2, 1}, RoxRequest::kReply);
    EXPECT_EQ(caller.get(), "");
}

TEST(RequestEngine, ACallBackRunsOnTheWaitingThreadWithItsIdentity) {
    EngineOverPair pair;
    pair.engine->StartDispatch(true);
    auto [caller, waiting] = OnThread([&] { return Call(*pair.engine, 1); });
    pair.PeerReceives();
    // The peer calls back as the waiting thread; its answer (an unknown
    // object here) leaves from that thread, under that identity.
    pair.PeerSends(40, {2, 1}, 0);
    const Bytes answer = pair.PeerReceives();
    ASSERT_GE(answer.size(), 15u);
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 15),
              (Bytes{0x0A, 0, 0, 0, 40, 0x0A, 0, 0, 0, 1, 0x0A, 0, 0, 0, 2}));
    EXPECT_EQ(pair.recording->Writers().back(), waiting);
    pair.PeerSends(1, {2, 1}, RoxRequest::kReply);
    EXPECT_EQ(caller.get(), "");
}

TEST(RequestEngine, TwoWaitersBothThrowWhenThePeerCloses) {
    EngineOverPair pair;
    pair.engine->StartDispatch(true);
    auto one = std::async(std::launch::async, [&] { return Call(*pair.engine, 1); });
    auto two = std::async(std::launch::async, [&] {
        RoxExceptionRegistry::SetThreadIdentity({5, 1}, true);
        RoxRequest request;
        request.engine = pair.engine.get();
        request.requestId = 2;
        request.identity = {5, 1};
        try {
            request.Execute();
        } catch (const ORoxSystemException& e) {
            return std::string(e.GetMessage());
        }
        return std::string();
    });
    pair.PeerReceives();
    pair.PeerReceives();
    pair.peerStream->Close();
    EXPECT_EQ(one.get(), kRoxLostWhileWaiting);
    EXPECT_EQ(two.get(), kRoxLostWhileWaiting);
    // A wait that starts after the loss fails at once.
    EXPECT_EQ(Call(*pair.engine, 3), kRoxLostWhileWaiting);
}

// A peer that answers and closes at once (a refused login, say): the
// answer is what the call gets, however the reader's delivery and its
// finding the loss fall against the waiting thread's checks.
TEST(RequestEngine, AReplyFollowedAtOnceByTheCloseIsStillTheAnswer) {
    for (int round = 0; round < 200; ++round) {
        EngineOverPair pair;
        pair.engine->StartDispatch(true);
        auto caller = std::async(std::launch::async, [&] { return Call(*pair.engine, 7); });
        pair.PeerReceives();
        pair.PeerSends(7, {2, 1}, RoxRequest::kReply);
        pair.peerStream->Close();
        ASSERT_EQ(caller.get(), "") << "round " << round;
    }
}

// A framed message that carries no request, or one whose request header
// does not read, is the peer breaking the protocol: the engine says why,
// says goodbye and closes, its reader ends, and a call made afterwards
// fails at once instead of waiting.
TEST(RequestEngine, AMessageWithoutAReadableRequestEndsTheConnection) {
    struct Case {
        const char* what;
        Bytes payload;
        const char* diagnostic;
    };
    const Case cases[] = {
        {"empty message", {}, "an empty message"},
        {"no request header", {0x55, 0x55}, "a request that does not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::DiagnosticRecorder diagnostics;
        EngineOverPair pair;
        pair.engine->StartDispatch(true);
        RoxMessage message;
        if (!c.payload.empty()) {
            message.streams.push_back(RoxMarshalStream::FromBytes(c.payload.data(), uint32_t(c.payload.size())));
        }
        ASSERT_EQ(pair.peerFramer->Send(message, false), 0);
        RoxMessage answer;
        EXPECT_EQ(pair.peerFramer->Receive(answer), -1);  // the close message
        uint8_t more = 0;
        EXPECT_EQ(pair.peerStream->Read(&more, 1, RoxStream::kNoLimit), 0u);
        EXPECT_EQ(Call(*pair.engine, 1), kRoxLostWhileWaiting);
        EXPECT_TRUE(diagnostics.Holds(c.diagnostic));
    }
}

TEST(RequestEngine, WithDispatchOffQueuedRequestsAreCounted) {
    EngineOverPair pair;
    for (uint32_t id = 1; id <= 3; ++id) pair.PeerSends(id, {8, 1}, RoxRequest::kOneWay);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(pair.engine->ReceiveOne());
    EXPECT_EQ(pair.engine->GetPendingCount(), 3u);
    // Nothing is offered to the dispatching threads before the switch.
    EXPECT_FALSE(pair.engine->IsRequestPending());
    EXPECT_EQ(pair.engine->DispatchOne(false), 0);
    EXPECT_EQ(pair.engine->DispatchPending(true), 0);
    EXPECT_EQ(pair.requests.Count(), 0u);
    pair.engine->StartDispatch(true);
    EXPECT_EQ(pair.requests.Count(), 3u);
    EXPECT_EQ(pair.engine->GetPendingCount(), 0u);
    EXPECT_TRUE(pair.engine->IsRequestPending());
    EXPECT_EQ(pair.engine->DispatchPending(true), 3);
    EXPECT_FALSE(pair.engine->IsRequestPending());
}

// A full queue pauses the reader: the next request is not read (the peer
// waits on its writes) until a dispatch makes room.
// Full by count or by bytes: either stops the reading.
TEST(RequestEngine, AFullQueuePausesTheReaderUntilADispatchMakesRoom) {
    const uint32_t keptCount = RoxLimits::GetQueuedRequests();
    const uint64_t keptBytes = RoxLimits::GetQueuedBytes();
    struct Case {
        const char* what;
        uint32_t count;
        uint64_t bytes;
        size_t extra;
    };
    // Counts of the environment's semaphore: one per request queued.
    const auto queuedReach = [](osl::Semaphore& requests, uint32_t count) {
        for (int i = 0; i < 20000 && requests.Count() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return requests.Count() == count;
    };
    for (const Case& c : {Case{"two requests", 2, RoxLimits::kDefaultQueuedBytes, 0},
                          Case{"two requests' bytes", 1000, 2 * 1000, 1000}}) {
        SCOPED_TRACE(c.what);
        RoxLimits::SetQueuedRequests(c.count);
        RoxLimits::SetQueuedBytes(c.bytes);
        EngineOverPair pair;
        pair.engine->StartDispatch(true);
        for (uint32_t id = 1; id <= 3; ++id) pair.PeerSends(id, {8, 1}, RoxRequest::kOneWay, {3, 1, 9}, 4, c.extra);
        ASSERT_TRUE(queuedReach(pair.requests, 2));
        // The queue is full: the third is not read, however long it waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(pair.requests.Count(), 2u);
        EXPECT_EQ(pair.engine->DispatchOne(false), 1);
        EXPECT_TRUE(queuedReach(pair.requests, 3));
        EXPECT_EQ(pair.engine->DispatchPending(true), 2);
    }
    RoxLimits::SetQueuedRequests(keptCount);
    RoxLimits::SetQueuedBytes(keptBytes);
}

// The peer's release is read but not yet run when the engine ends: the
// engine drops its contexts on its way out, and the queued release and the
// drop's each take one of the two references the peer held.
TEST(RequestEngine, AnEngineEndingWithAReleaseQueuedDropsItsContexts) {
    RoxCalculator calculator;
    RoxContextTable& table = RoxContextTable::Get();
    RoxContextId id = kRoxNullContextId;
    {
        EngineOverPair pair;
        RoxContext* context = nullptr;
        for (int i = 0; i < 2; ++i) {
            context = table.Export(calculator.Ifc(), RoxCalculator::Dispatch, RoxCalculator::kProxyTable,
                                   pair.engine.get());
        }
        id = context->contextId;
        pair.PeerSends(1, {8, 1}, RoxRequest::kOneWay, id, RoxContextTable::kReleaseMethod);
        ASSERT_TRUE(pair.engine->ReceiveOne());
        ASSERT_EQ(pair.engine->GetPendingCount(), 1u);
        pair.engine.reset();
    }
    EXPECT_EQ(table.Find(id), nullptr);
    EXPECT_EQ(calculator.releases, 1);
    while (RoxContext* left = table.Find(id)) table.Destroy(left);
}

// What a framer writes, kept so that several messages reach the engine with
// one write.
class KeptStream : public RoxStream {
public:
    std::string GetLocalUrl() const override { return "test://kept"; }
    std::string GetPeerUrl() const override { return "test://kept"; }
    size_t Read(void*, size_t, int) override { return 0; }
    size_t Write(const void* buffer, size_t n) override {
        const auto* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + n);
        return n;
    }
    Bytes bytes;

protected:
    void CloseObject() override {}
};

// True once one request was queued, within ten seconds.
bool OneRequestComes(const osl::Semaphore& requests) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (requests.Count() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return requests.Count() == 1;
}

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A call waits while the connection is quiet: its own thread reads the
// reply, and no other thread has to wake it. (On a busy machine the reader
// may find a reply first now and then; some round shows it.)
TEST(RequestEngine, AWaitingCallerReadsItsOwnReply) {
    bool readByCaller = false;
    for (int round = 0; round < 20 && !readByCaller; ++round) {
        EngineOverPair pair;
        pair.engine->StartDispatch(true);
        auto [caller, waiting] = OnThread([&] { return Call(*pair.engine, 1); });
        pair.PeerReceives();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pair.PeerSends(1, {2, 1}, RoxRequest::kReply);
        ASSERT_EQ(caller.get(), "");
        readByCaller = pair.recording->Readers().back() == waiting;
    }
    EXPECT_TRUE(readByCaller);
}

// A request the peer sent before the reply is routed before the call
// returns, whoever reads it: sent apart, in one write (the reply then waits
// in the stream's read-ahead) or as one block.
TEST(RequestEngine, ARequestBeforeTheReplyIsQueuedBeforeTheCallReturns) {
    enum class Sent { kApart, kOneWrite, kBlock };
    for (const Sent sent : {Sent::kApart, Sent::kOneWrite, Sent::kBlock}) {
        SCOPED_TRACE(int(sent));
        for (uint32_t round = 1; round <= 30; ++round) {
            EngineOverPair pair(sent == Sent::kOneWrite);
            pair.engine->StartDispatch(true);
            auto caller = std::async(std::launch::async, [&] { return Call(*pair.engine, 7); });
            pair.PeerReceives();
            const RoxMessage request = EngineOverPair::Message(round, {8, 1}, RoxRequest::kOneWay);
            const RoxMessage reply = EngineOverPair::Message(7, {2, 1}, RoxRequest::kReply);
            if (sent == Sent::kApart) {
                ASSERT_EQ(pair.peerFramer->Send(request, false), 0);
                ASSERT_EQ(pair.peerFramer->Send(reply, false), 0);
            } else {
                KeptStream kept;
                RoxFramer framer(kept);
                if (sent == Sent::kBlock) framer.EnterBlock();
                ASSERT_EQ(framer.Send(request, sent == Sent::kBlock), 0);
                ASSERT_EQ(framer.Send(reply, sent == Sent::kBlock), 0);
                if (sent == Sent::kBlock) ASSERT_EQ(framer.Flush(), 0);
                ASSERT_EQ(pair.peerStream->Write(kept.bytes.data(), kept.bytes.size()), kept.bytes.size());
            }
            ASSERT_EQ(caller.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "round " << round;
            ASSERT_EQ(caller.get(), "") << "round " << round;
            ASSERT_EQ(pair.requests.Count(), 1u) << "round " << round;
            // The block's reader let go of the busy lock.
            ASSERT_TRUE(pair.engine->IsRequestPending());
            ASSERT_EQ(pair.engine->DispatchOne(false), 1);
        }
    }
}

// The reply and a request behind it come with one receive: the caller
// takes its reply, and the request, read ahead, is still read and queued.
TEST(RequestEngine, ARequestReadAheadBehindTheReplyIsStillQueued) {
    EngineOverPair pair(true);
    pair.engine->StartDispatch(true);
    auto caller = std::async(std::launch::async, [&] { return Call(*pair.engine, 7); });
    pair.PeerReceives();
    KeptStream kept;
    RoxFramer framer(kept);
    ASSERT_EQ(framer.Send(EngineOverPair::Message(7, {2, 1}, RoxRequest::kReply), false), 0);
    ASSERT_EQ(framer.Send(EngineOverPair::Message(1, {8, 1}, RoxRequest::kOneWay), false), 0);
    ASSERT_EQ(pair.peerStream->Write(kept.bytes.data(), kept.bytes.size()), kept.bytes.size());
    EXPECT_EQ(caller.get(), "");
    EXPECT_TRUE(OneRequestComes(pair.requests));
}

// The peer's first request comes with its handshake answer: the handshake
// leaves it read ahead, and the reader still takes it.
TEST(RequestEngine, ARequestThatCameWithTheHandshakeIsRead) {
    KeptStream kept;
    RoxFramer framer(kept);
    ASSERT_EQ(framer.Send(EngineOverPair::Message(1, {8, 1}, RoxRequest::kOneWay), false), 0);
    EngineOverPair pair(true, kept.bytes);
    pair.engine->StartDispatch(true);
    EXPECT_TRUE(OneRequestComes(pair.requests));
}

// Callers on several threads wait at once while the peer answers in its own
// order with requests between the replies: each call gets its own reply and
// every request is queued once.
TEST(RequestEngine, CallersOnSeveralThreadsEachGetTheirReply) {
    constexpr uint32_t kThreads = 4, kCalls = 100;
    EngineOverPair pair(true);
    pair.engine->StartDispatch(true);
    std::vector<std::future<std::string>> callers;
    for (uint32_t t = 0; t < kThreads; ++t) {
        callers.push_back(std::async(std::launch::async, [&pair, t] {
            const RoxThreadIdentity identity{10 + t, 1};
            RoxExceptionRegistry::SetThreadIdentity(identity, true);
            for (uint32_t i = 0; i < kCalls; ++i) {
                RoxRequest request;
                request.engine = pair.engine.get();
                request.requestId = 1 + t * kCalls + i;
                request.identity = identity;
                request.SetContextId({3, 1, 9});
                request.methodIndex = 4;
                try {
                    request.Execute();
                } catch (const ORoxSystemException& e) {
                    return std::string(e.GetMessage());
                }
            }
            return std::string();
        }));
    }
    uint32_t notes = 0;
    for (uint32_t answered = 0; answered < kThreads * kCalls; ++answered) {
        const Bytes asked = pair.PeerReceives();
        ASSERT_GE(asked.size(), 15u);
        if (answered % 3 == 0) pair.PeerSends(100000 + notes++, {8, 1}, RoxRequest::kOneWay);
        pair.PeerSends(Be32(&asked[1]), {Be32(&asked[6]), Be32(&asked[11])}, RoxRequest::kReply);
    }
    for (auto& caller : callers) EXPECT_EQ(caller.get(), "");
    EXPECT_EQ(pair.requests.Count(), notes);
}

// The engine ends while a call is reading the connection for its reply:
// the call fails as lost and the end does not wait for a reply.
TEST(RequestEngine, RetiringWakesACallReadingTheConnection) {
    EngineOverPair pair;
    pair.engine->StartDispatch(true);
    auto caller = std::async(std::launch::async, [&] { return Call(*pair.engine, 1); });
    pair.PeerReceives();
    pair.engine->Retire();
    EXPECT_EQ(caller.get(), kRoxLostWhileWaiting);
}

// A thread dispatching while nothing is queued reads the next message
// itself: a request for the dispatching threads runs on it (its answer
// leaves from it); a system request goes to the reader, which runs it
// (answered "unknown" here); a wake ends the wait with nothing read.
TEST(RequestEngine, ADispatchingThreadRunsTheRequestItReads) {
    enum class Sent { kRequest, kSystemRequest, kNothing };
    struct Case {
        const char* what;
        Sent sent;
        RoxRequestEngine::Dispatched done;
    };
    const Case cases[] = {
        {"a request for the dispatching threads", Sent::kRequest, RoxRequestEngine::Dispatched::kRan},
        {"a system request", Sent::kSystemRequest, RoxRequestEngine::Dispatched::kCannot},
        {"a wake", Sent::kNothing, RoxRequestEngine::Dispatched::kOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reader reads what comes before the dispatching thread waits
        // (then queued); on a busy machine that may take a few rounds.
        bool shown = false;
        for (int round = 0; round < 20 && !shown; ++round) {
            EngineOverPair pair;
            pair.engine->StartDispatch(true);
            osl::SocketWait wake;
            auto [dispatcher, dispatcherThread] = OnThread([&] { return pair.engine->ReadAndDispatch(wake); });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (c.sent == Sent::kRequest) pair.PeerSends(40, {8, 1}, 0);
            Bytes answer;
            if (c.sent == Sent::kSystemRequest) {
                pair.PeerSends(41, {8, 1}, 0, kRoxNullContextId, 9);
                // A reader first runs it itself, and nothing more comes for
                // the dispatching thread: the wake ends its wait.
                answer = pair.PeerReceives();
                wake.Wake();
            }
            if (c.sent == Sent::kNothing) wake.Wake();
            const RoxRequestEngine::Dispatched done = dispatcher.get();
            if (pair.requests.Count() != 0) continue;  // the reader was first
            if (c.sent == Sent::kSystemRequest && done == RoxRequestEngine::Dispatched::kOther) continue;
            EXPECT_EQ(done, c.done);
            if (c.sent != Sent::kNothing) {
                if (c.sent == Sent::kRequest) answer = pair.PeerReceives();
                ASSERT_GE(answer.size(), 5u);
                EXPECT_EQ(answer[4], c.sent == Sent::kRequest ? 40 : 41);
                EXPECT_EQ(pair.recording->Writers().back() == dispatcherThread, c.sent == Sent::kRequest);
            }
            shown = true;
        }
        EXPECT_TRUE(shown);
    }
}

// With requests queued, or dispatch off, a dispatching thread takes them
// from the queue: it reads nothing and waits for none.
TEST(RequestEngine, ADispatchingThreadReadsNothingWhileRequestsWait) {
    for (const bool dispatchOn : {true, false}) {
        SCOPED_TRACE(dispatchOn ? "queued" : "dispatch off");
        EngineOverPair pair;
        pair.PeerSends(1, {8, 1}, RoxRequest::kOneWay);
        if (dispatchOn) {
            pair.engine->StartDispatch(true);
            ASSERT_TRUE(OneRequestComes(pair.requests));
        } else {
            pair.engine->StartDispatch(false);
        }
        osl::SocketWait wake;
        EXPECT_EQ(pair.engine->ReadAndDispatch(wake), RoxRequestEngine::Dispatched::kCannot);
    }
}

// The peer's next message, when it comes within ten seconds; none (and the
// peer's end closed) when it does not.
Bytes PeerReceivesSoon(EngineOverPair& pair) {
    auto answer = std::async(std::launch::async, [&] { return pair.PeerReceives(); });
    if (answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return answer.get();
    pair.peerStream->Close();  // ends the peer's wait
    (void)answer.get();
    return {};
}

// The process holds the most peers' bytes it allows while one lives: a
// reader started meanwhile reads nothing new off its socket.
struct ProcessHoldsItsMost {
    const uint64_t held = RoxLimits::GetHeldBytes();
    ProcessHoldsItsMost() { RoxHeldBytes::Add(held); }
    ~ProcessHoldsItsMost() { RoxHeldBytes::Release(held); }
    ProcessHoldsItsMost(const ProcessHoldsItsMost&) = delete;
    ProcessHoldsItsMost& operator=(const ProcessHoldsItsMost&) = delete;
};

// While the process holds the most peers' bytes it allows, a reader reads
// nothing new; what a dispatching thread took off the socket and left to
// it is in memory already and is routed at once: a system request handed
// over (answered "unknown" here), a request read ahead behind the one it
// ran, the stream's end.
TEST(RequestEngine, WhatADispatchingThreadLeftIsRoutedWhileTheProcessHoldsItsMost) {
    enum class Left { kHandedOver, kReadAhead, kEnd };
    struct Case {
        const char* what;
        Left left;
        RoxRequestEngine::Dispatched done;
        uint32_t queued;  // posts the reader makes: requests queued, or the loss
    };
    const Case cases[] = {
        {"a system request", Left::kHandedOver, RoxRequestEngine::Dispatched::kCannot, 0},
        {"a request read ahead", Left::kReadAhead, RoxRequestEngine::Dispatched::kRan, 1},
        {"the end", Left::kEnd, RoxRequestEngine::Dispatched::kCannot, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessHoldsItsMost full;
        EngineOverPair pair(true);
        // The reader waits for room from the start: the dispatching thread
        // is the one that reads.
        pair.engine->StartDispatch(true);
        switch (c.left) {
            case Left::kHandedOver:
                pair.PeerSends(41, {8, 1}, 0, kRoxNullContextId, 9);
                break;
            case Left::kReadAhead:
                // Both written before anything is read: one receive takes both.
                pair.PeerSends(42, {8, 1}, RoxRequest::kOneWay);
                pair.PeerSends(43, {8, 1}, RoxRequest::kOneWay);
                break;
            case Left::kEnd:
                pair.peerStream->Close();
                break;
        }
        osl::SocketWait wake;
        EXPECT_EQ(pair.engine->ReadAndDispatch(wake), c.done);
        if (c.left == Left::kHandedOver) {
            const Bytes answer = PeerReceivesSoon(pair);
            ASSERT_GE(answer.size(), 5u);
            EXPECT_EQ(answer[4], 41);
            continue;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pair.requests.Count() < c.queued && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(pair.requests.Count(), c.queued);
    }
}

// A block whose first request a dispatching thread reads goes to the
// reader whole, and its requests are queued in order, while the process
// holds its most too. The busy lock the block takes goes with its last
// request: a system request handed over later takes none with it, so a
// look at the queue (IsRequestPending takes that lock) does not wait for
// the reader's next message.
TEST(RequestEngine, ABlockADispatchingThreadReadsIsTakenApartByTheReader) {
    const ProcessHoldsItsMost full;
    EngineOverPair pair(true);
    pair.engine->StartDispatch(true);
    pair.peerFramer->EnterBlock();
    for (uint32_t id = 44; id < 47; ++id) {
        ASSERT_EQ(pair.peerFramer->Send(EngineOverPair::Message(id, {8, 1}, RoxRequest::kOneWay), true), 0);
    }
    pair.peerFramer->LeaveBlock();
    osl::SocketWait wake;
    EXPECT_EQ(pair.engine->ReadAndDispatch(wake), RoxRequestEngine::Dispatched::kCannot);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pair.requests.Count() < 3 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(pair.requests.Count(), 3u);
    while (pair.engine->DispatchOne(false) == 1) {
    }

    pair.PeerSends(41, {8, 1}, 0, kRoxNullContextId, 9);
    EXPECT_EQ(pair.engine->ReadAndDispatch(wake), RoxRequestEngine::Dispatched::kCannot);
    // The answer leaves once the reader has taken the request over.
    const Bytes answer = PeerReceivesSoon(pair);
    ASSERT_GE(answer.size(), 5u);
    EXPECT_EQ(answer[4], 41);
    osl::Mutex& busy = pair.engine->GetTransport()->GetBusyLock();
    const bool free = busy.TryAcquire();
    EXPECT_TRUE(free);
    if (free) (void)busy.Release();
}

}  // namespace
