/*
 * Checks byte by byte how RoxFramer puts messages on a stream and reads them back. The fixture
 * joins two sockets: framer_ works on one through a stream that records each write, and the test
 * plays the peer on the other, either with raw bytes or with a framer of its own. The later tests
 * shrink the process-wide limits and fill the shared byte budget, to see how an announced payload
 * waits, gives up or goes through. Those limits, the budget and the diagnostic sink outlive a
 * test, so each test that changes them must put them back.
 */
#include "rox/RoxFramer.h"

#include "platform/tools/diagnostics.h"
#include "rox/RoxHeldBytes.h"
#include "rox/RoxLimits.h"
#include "tests/rox/RoxRecordingStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

RoxMarshalStream StreamOf(const std::string& text) {
    return RoxMarshalStream::FromBytes(text.data(), static_cast<uint32_t>(text.size()));
}

std::string TextOf(const RoxMarshalStream& s) {
    return std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetLength()));
}

class FramerTest : public ::testing::Test {
protected:
    void SetUp() override {
        osl::StreamSocket mine;
        ASSERT_EQ(osl::StreamSocket::Pair(mine, peer_), 0);
        stream_ = std::make_unique<RoxRecordingStream>(std::move(mine));
        framer_ = std::make_unique<RoxFramer>(*stream_);
    }
    // Tests shorten or stretch this process-wide limit, and the next one must start from the
    // default.
    void TearDown() override { RoxLimits::SetSilenceMs(RoxLimits::kDefaultSilenceMs); }

    // What the peer's own framer makes of the bytes that arrived.
    int PeerReceives(RoxMessage& message) {
        // The peer's socket moves into a stream that ends with this call, so a test can receive
        // this way once per SetUp.
        RoxRecordingStream peerStream(std::move(peer_));
        RoxFramer peerFramer(peerStream);
        const int result = peerFramer.Receive(message);
        peer_ = osl::StreamSocket();
        return result;
    }

    osl::StreamSocket peer_;
    // Declared before framer_, which is built on it, so that it is destroyed after it.
    std::unique_ptr<RoxRecordingStream> stream_;
    std::unique_ptr<RoxFramer> framer_;
};

TEST_F(FramerTest, ClosingTwiceSendsTheCloseMessageOnce) {
    framer_->Close();
    framer_->Close();
    // A bare header of 12 bytes: 10 and the total length, 10 and the header length, both as four
    // bytes with the highest first, then 2 and the kind. The kind is 4 for a close and 0 for an
    // ordinary message.
    EXPECT_EQ(stream_->Writes(), (std::vector<Bytes>{{10, 0, 0, 0, 12, 10, 0, 0, 0, 12, 2, 4}}));
}

TEST_F(FramerTest, AnEmptyPayloadAddsNothing) {
    RoxMessage empty;
    ASSERT_EQ(framer_->Send(empty, false), 0);
    // The header still goes out, with a total of 12 that leaves no payload; the peer reads it as a
    // success without streams.
    EXPECT_EQ(stream_->Writes(), (std::vector<Bytes>{{10, 0, 0, 0, 12, 10, 0, 0, 0, 12, 2, 0}}));
    RoxMessage got;
    ASSERT_EQ(PeerReceives(got), 0);
    EXPECT_TRUE(got.streams.empty());
}

TEST_F(FramerTest, ThreeBlockSendsLeaveAsOneWrite) {
    framer_->EnterBlock();
    for (const char* text : {"a", "bb", "ccc"}) {
        RoxMessage message;
        message.streams.push_back(StreamOf(text));
        ASSERT_EQ(framer_->Send(message, true), 0);
    }
    EXPECT_TRUE(stream_->Writes().empty());
    framer_->LeaveBlock();
    // The first message has a longer header of 22 bytes whose last number is the length of the
    // whole block: 22 + 1 for "a", 12 + 2 for "bb" and 12 + 3 for "ccc" make 23 + 14 + 15 = 52.
    // The messages after it keep the short header.
    const Bytes expected = {10, 0, 0, 0, 23, 10, 0, 0, 0, 22, 2, 0, 10, 0x10, 0, 0, 0, 10, 0, 0, 0, 52, 'a',
                            10, 0, 0, 0, 14, 10, 0, 0, 0, 12, 2, 0, 'b', 'b',
                            10, 0, 0, 0, 15, 10, 0, 0, 0, 12, 2, 0, 'c', 'c', 'c'};
    ASSERT_EQ(stream_->Writes(), std::vector<Bytes>{expected});

    RoxMessage got;
    ASSERT_EQ(PeerReceives(got), 0);
    // One Receive returns the whole block, with a stream for each message in it.
    ASSERT_EQ(got.streams.size(), 3u);
    EXPECT_EQ(TextOf(got.streams[0]), "a");
    EXPECT_EQ(TextOf(got.streams[1]), "bb");
    EXPECT_EQ(TextOf(got.streams[2]), "ccc");
}

TEST_F(FramerTest, ALargeMessageIsOneWrite) {
    const std::string payload(40000, 'x');
    RoxMessage message;
    message.streams.push_back(StreamOf(payload.substr(0, 10)));
    message.streams.push_back(StreamOf(payload.substr(10)));
    RoxMessage got;
    // Reads on another thread while the message is sent, so Send cannot get stuck on a socket
    // buffer smaller than the message.
    auto receiver = std::async(std::launch::async, [&] { return PeerReceives(got); });
    ASSERT_EQ(framer_->Send(message, false), 0);
    ASSERT_EQ(receiver.get(), 0);
    const auto writes = stream_->Writes();
    ASSERT_EQ(writes.size(), 1u);
    // 40000 bytes of payload and the header of 12. The two streams of 10 and 39990 bytes are one
    // message, so the peer gets them joined as a single stream.
    EXPECT_EQ(writes[0].size(), 40012u);
    ASSERT_EQ(got.streams.size(), 1u);
    EXPECT_EQ(TextOf(got.streams[0]), payload);
}

TEST_F(FramerTest, AnInnerCloseKindInABlockIsReadLikeAnyOther) {
    // The block length is 23 + 14 = 37. The second message has kind 4, which ends receiving when
    // it stands alone but not inside a block.
    const Bytes block = {10, 0, 0, 0, 23, 10, 0, 0, 0, 22, 2, 0, 10, 0x10, 0, 0, 0, 10, 0, 0, 0, 37, 'a',
                         10, 0, 0, 0, 14, 10, 0, 0, 0, 12, 2, 4, 'b', 'b'};
    ASSERT_EQ(peer_.Write(block.data(), block.size()), block.size());
    RoxMessage got;
    ASSERT_EQ(framer_->Receive(got), 0);
    ASSERT_EQ(got.streams.size(), 2u);
    EXPECT_EQ(TextOf(got.streams[1]), "bb");
}

// Each header is refused with a diagnostic and adds nothing.
TEST_F(FramerTest, MalformedFramingIsRefused) {
    // Keeps the two cases that stop halfway short: one sends 5 of the 12 header bytes, the other 1
    // of 8 payload bytes.
    RoxLimits::SetSilenceMs(20);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The block cases each break one sum. A block of 23 cannot hold its first message of 24; 26
    // leaves 3 bytes, too few for a header; 35 leaves 12, but the inner message there claims a
    // header of 22 or a total of 13.
    const Case cases[] = {
        {"header length 13", {10, 0, 0, 0, 13, 10, 0, 0, 0, 13, 2, 0, 0}},
        {"total below header", {10, 0, 0, 0, 11, 10, 0, 0, 0, 12, 2, 0}},
        {"wrong tag", {9, 0, 0, 0, 12, 10, 0, 0, 0, 12, 2, 0}},
        {"above the limit", {10, 0x7f, 0, 0, 0, 10, 0, 0, 0, 12, 2, 0}},
        {"block below its first message", {10, 0, 0, 0, 24, 10, 0, 0, 0, 22, 2, 0, 10, 0x10, 0, 0, 0, 10, 0, 0,
                                           0, 23, 'a'}},
        {"block with a stray tail", {10, 0, 0, 0, 23, 10, 0, 0, 0, 22, 2, 0, 10, 0x10, 0, 0, 0, 10, 0, 0, 0, 26,
                                     'a', 1, 2, 3}},
        {"inner header length 22", {10, 0, 0, 0, 23, 10, 0, 0, 0, 22, 2, 0, 10, 0x10, 0, 0, 0, 10, 0, 0, 0, 35,
                                    'a', 10, 0, 0, 0, 12, 10, 0, 0, 0, 22, 2, 0}},
        {"inner message past the block", {10, 0, 0, 0, 23, 10, 0, 0, 0, 22, 2, 0, 10, 0x10, 0, 0, 0, 10, 0, 0, 0,
                                          35, 'a', 10, 0, 0, 0, 13, 10, 0, 0, 0, 12, 2, 0}},
        {"silent inside the header", {10, 0, 0, 0}},
        {"silent inside the payload", {10, 0, 0, 0, 20, 10, 0, 0, 0, 12, 2, 0, 1}},
    };
    int reports = 0;
    tools::SetDiagnosticSink([&](tools::DiagnosticLevel, std::string_view, std::string_view) { ++reports; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new pair for each case, so that bytes left over from a refused one are not read as the
        // start of the next.
        SetUp();
        ASSERT_EQ(peer_.Write(c.bytes.data(), c.bytes.size()), c.bytes.size());
        RoxMessage got;
        const int before = reports;
        EXPECT_EQ(framer_->Receive(got), -1);
        EXPECT_TRUE(got.streams.empty());
        // Exactly one report per refusal: neither silence nor a second message for the same fault.
        EXPECT_EQ(reports, before + 1);
    }
    tools::SetDiagnosticSink(nullptr);
}

// A stream that notes, at every read, what the process's budget holds.
class HeldNotingStream : public RoxRecordingStream {
public:
    using RoxRecordingStream::RoxRecordingStream;
    // Notes the budget before passing the read on, so bytes counted ahead of a read that then gets
    // nothing are seen too.
    size_t Read(void* buffer, size_t n, int silenceMs) override {
        most_ = std::max(most_, RoxHeldBytes::GetHeld());
        return RoxRecordingStream::Read(buffer, n, silenceMs);
    }
    uint64_t Most() const { return most_; }

private:
    uint64_t most_ = 0;
};

// A header that announces 16,000,000 bytes, followed by a few: the framer
// holds one step of its growth, not the announced size, and gives it back
// when the peer falls silent.
TEST_F(FramerTest, AnnouncedBytesAreHeldOnlyAsTheyArrive) {
    RoxLimits::SetSilenceMs(50);
    osl::StreamSocket mine;
    osl::StreamSocket peer;
    ASSERT_EQ(osl::StreamSocket::Pair(mine, peer), 0);
    HeldNotingStream stream(std::move(mine));
    RoxFramer framer(stream);
    const uint32_t total = 16000000;
    const Bytes bytes = {10, uint8_t(total >> 24), uint8_t(total >> 16), uint8_t(total >> 8), uint8_t(total),
                         10, 0, 0, 0, 12, 2, 0, 1, 2, 3};
    ASSERT_EQ(peer.Write(bytes.data(), bytes.size()), bytes.size());
    const uint64_t before = RoxHeldBytes::GetHeld();
    tools::SetDiagnosticSink([](tools::DiagnosticLevel, std::string_view, std::string_view) {});
    RoxMessage got;
    EXPECT_EQ(framer.Receive(got), -1);
    tools::SetDiagnosticSink(nullptr);
    // Most() includes what was held at the start, so the difference is the framer's own share.
    EXPECT_LE(stream.Most() - before, RoxFramer::kFirstStep);
    EXPECT_EQ(RoxHeldBytes::GetHeld(), before);
}

// While the process's budget is spent a large message waits for room; with
// none in the silence limit its connection ends, and once there is room the
// message is read whole.
TEST_F(FramerTest, ALargeMessageWaitsForRoomInTheBudget) {
    RoxLimits::SetSilenceMs(50);
    const uint64_t budget = RoxLimits::GetHeldBytes();
    // The budget is one step and the next line takes all of it, so no room is left.
    RoxLimits::SetHeldBytes(RoxFramer::kFirstStep);
    RoxHeldBytes::Add(RoxFramer::kFirstStep);
    const std::string payload(RoxFramer::kBufferSize + 1, 'x');
    RoxMessage message;
    message.streams.push_back(StreamOf(payload));
    int reports = 0;
    tools::SetDiagnosticSink([&](tools::DiagnosticLevel, std::string_view, std::string_view) { ++reports; });
    {
        // A separate framer on stream_ that ends with this block, before SetUp replaces the
        // stream.
        RoxFramer sender(*stream_);
        ASSERT_EQ(sender.Send(message, false), 0);
        RoxMessage got;
        EXPECT_EQ(PeerReceives(got), -1);
        EXPECT_TRUE(got.streams.empty());
        EXPECT_GE(reports, 2);  // the pause and the end
    }
    RoxHeldBytes::Release(RoxFramer::kFirstStep);
    // The first receive used up the peer's socket, so the second round needs a new pair.
    SetUp();
    ASSERT_EQ(framer_->Send(message, false), 0);
    RoxMessage got;
    EXPECT_EQ(PeerReceives(got), 0);
    ASSERT_EQ(got.streams.size(), 1u);
    EXPECT_EQ(TextOf(got.streams[0]), payload);
    tools::SetDiagnosticSink(nullptr);
    RoxLimits::SetHeldBytes(budget);
}

// A message waiting for room in a spent budget gives up as soon as its
// connection is closed, not at the silence limit (set far off here), so
// whoever closes and then joins the connection's reader waits for nothing
// that other peers hold.
TEST_F(FramerTest, ClosingTheStreamEndsAWaitForRoom) {
    RoxLimits::SetSilenceMs(120000);
    const uint64_t budget = RoxLimits::GetHeldBytes();
    RoxLimits::SetHeldBytes(RoxFramer::kFirstStep);
    RoxHeldBytes::Release(0);  // a pause said before is over
    RoxHeldBytes::Add(RoxFramer::kFirstStep);
    // The reader says it pauses just before it waits.
    std::promise<void> pausing;
    // A promise can be set only once and throws the second time, so a repeated report must not
    // reach it.
    bool said = false;
    tools::SetDiagnosticSink([&](tools::DiagnosticLevel, std::string_view, std::string_view text) {
        if (!said && text.find("pauses") != std::string_view::npos) {
            said = true;
            pausing.set_value();
        }
    });
    // Announces kBufferSize + 1 bytes of payload after the 12 of the header, and sends none of
    // them. The header below writes only the two low bytes of the total, so it must stay under
    // 65536.
    const uint32_t total = RoxFramer::kBufferSize + 13;
    const uint8_t header[12] = {10, 0, 0, uint8_t(total >> 8), uint8_t(total), 10, 0, 0, 0, 12, 2, 0};
    ASSERT_EQ(peer_.Write(header, sizeof header), sizeof header);
    std::future<int> received = std::async(std::launch::async, [&] {
        RoxMessage got;
        return framer_->Receive(got);
    });
    // Closing before the reader waits would not test the wait. The 30 seconds only keep a failure
    // from hanging.
    ASSERT_EQ(pausing.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    stream_->Close();
    const bool ended = received.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // The outcome was noted first, so this release cannot be what ended the wait. It comes before
    // get() so that a reader still waiting for room can go on.
    RoxHeldBytes::Release(RoxFramer::kFirstStep);
    EXPECT_TRUE(ended);
    EXPECT_EQ(received.get(), -1);
    tools::SetDiagnosticSink(nullptr);
    RoxLimits::SetHeldBytes(budget);
}

TEST_F(FramerTest, ACloseMessageOrTheEndOfTheStreamEndsReceiving) {
    const uint8_t close[12] = {10, 0, 0, 0, 12, 10, 0, 0, 0, 12, 2, 4};
    ASSERT_EQ(peer_.Write(close, 12), 12u);
    // The close message is already in the socket, so the first Receive meets it and the second
    // meets the end of the stream.
    peer_.Close();
    RoxMessage got;
    EXPECT_EQ(framer_->Receive(got), -1);
    EXPECT_EQ(framer_->Receive(got), -1);
}

}  // namespace
