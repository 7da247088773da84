/*
 * Turns messages into single writes and cuts incoming bytes back into payload streams. Send either
 * queues a message in pending_ or flushes what is queued and writes the message at once, so the
 * order of calls is the order on the wire. The sending state is shared under sendLock_, while
 * Receive works without that lock on a buffer of its own. Receive checks each length before it
 * relies on it, and its subtractions depend on those earlier checks.
 */
#include "rox/RoxFramer.h"

#include "platform/tools/diagnostics.h"
#include "rox/RoxHeldBytes.h"
#include "rox/RoxLimits.h"
#include "rox/RoxStream.h"
#include "rox/RoxValueMarshal.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

constexpr uint8_t kTagULong = 10;
constexpr uint8_t kTagOneByte = 2;
// Laid out as Header::Parse reads it: total 12, header length 12, kind 4. Total and header length
// are equal, so no payload follows.
constexpr uint8_t kCloseMessage[12] = {10, 0, 0, 0, 12, 10, 0, 0, 0, 12, 2, 4};

// Most significant byte first: 0, 0, 1, 2 gives 258. The bytes are widened before the shift, as a
// byte of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t Be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A 12-byte header: total, header length, kind. False when a tag is wrong.
struct Header {
    uint32_t total = 0;
    uint32_t length = 0;
    uint8_t kind = 0;

    // Needs 12 readable bytes: tags at 0, 5 and 10, each followed by its value. The fields keep
    // their defaults when a tag is wrong.
    bool Parse(const uint8_t* p) {
        if (p[0] != kTagULong || p[5] != kTagULong || p[10] != kTagOneByte) return false;
        total = Be32(p + 1);
        length = Be32(p + 6);
        kind = p[11];
        return true;
    }
};

// What one message took from the process's budget, given back when it is
// handed on or refused.
struct HeldByMessage {
    // ReadGrowing raises this through a reference, so each way out of Receive gives back exactly
    // what was taken. Copying is deleted because a copy would release the same bytes twice.
    uint64_t bytes = 0;
    HeldByMessage() = default;
    HeldByMessage(const HeldByMessage&) = delete;
    HeldByMessage& operator=(const HeldByMessage&) = delete;
    ~HeldByMessage() {
        if (bytes != 0) RoxHeldBytes::Release(bytes);
    }
};

// Makes 12 bytes (5 + 5 + 2) whatever length says. For the first message of a block length is 22,
// and FlushLocked appends the other 10.
RoxMarshalStream MakeHeader(uint32_t total, uint32_t length, uint8_t kind) {
    RoxMarshalStream header;
    marshalULong(header, total);
    marshalULong(header, length);
    marshalOneByte(header, kind);
    return header;
}

}  // namespace

RoxFramer::RoxFramer(RoxStream& stream) : stream_(stream) {
    sendBuffer_.reserve(kBufferSize);
    receiveBuffer_.reserve(kBufferSize);
}

int RoxFramer::Send(const RoxMessage& message, bool block) {
    osl::Guard guard(sendLock_);
    uint64_t payload = 0;
    for (const RoxMarshalStream& s : message.streams) payload += static_cast<uint32_t>(s.GetLength());
    if (blockDepth_ > 0 && block) {
        // Payloads of 100 and 50 queue as totals 122 and 62, so pendingBytes_ is 184. It already
        // counts the 10 header bytes that are added only at the flush.
        const uint32_t length = pending_.empty() ? kBlockHeaderLength : kHeaderLength;
        pending_.push_back(MakeHeader(static_cast<uint32_t>(length + payload), length, message.kind));
        pending_.insert(pending_.end(), message.streams.begin(), message.streams.end());
        pendingBytes_ += static_cast<uint32_t>(length + payload);
        // Flushing at the threshold does not leave the block: pending_ is empty again, so the next
        // message gets a block header of its own.
        return pendingBytes_ >= kFlushThreshold ? FlushLocked() : 0;
    }
    // Whatever is pending went first and leaves first.
    if (FlushLocked() != 0) return -1;
    std::vector<RoxMarshalStream> parts;
    parts.reserve(message.streams.size() + 1);
    parts.push_back(MakeHeader(static_cast<uint32_t>(kHeaderLength + payload), kHeaderLength, message.kind));
    parts.insert(parts.end(), message.streams.begin(), message.streams.end());
    return WriteParts(parts, static_cast<uint32_t>(kHeaderLength + payload));
}

// total must equal the sum of the parts' lengths, because it sizes the buffer that the copies
// fill. The caller holds sendLock_, which guards sendBuffer_.
int RoxFramer::WriteParts(const std::vector<RoxMarshalStream>& parts, uint32_t total) {
    // The preallocated buffer holds most messages; a larger one gets its own.
    std::vector<uint8_t> large;
    std::vector<uint8_t>& buffer = total <= kBufferSize ? sendBuffer_ : large;
    buffer.resize(total);
    uint32_t at = 0;
    for (const RoxMarshalStream& s : parts) {
        const auto n = static_cast<uint32_t>(s.GetLength());
        // memcpy must not be given a null pointer even for 0 bytes, so empty streams are skipped.
        if (n != 0) std::memcpy(buffer.data() + at, s.GetData(), n);
        at += n;
    }
    return stream_.Write(buffer.data(), total) == total ? 0 : -1;
}

int RoxFramer::Flush() {
    osl::Guard guard(sendLock_);
    return FlushLocked();
}

// The caller holds sendLock_. The queue is emptied even when the write was short, so a failed
// block is not sent again.
int RoxFramer::FlushLocked() {
    if (pendingBytes_ == 0) return 0;
    RoxMarshalStream& first = pending_.front();
    // The block fields belong right behind the 12 bytes MakeHeader wrote, so the position goes to
    // the end first. Each marshalULong adds a tag and 4 bytes, which brings the header to 22.
    first.SetPosition(static_cast<uint32_t>(first.GetLength()));
    marshalULong(first, kBlockFollows);
    marshalULong(first, pendingBytes_);
    const int result = WriteParts(pending_, pendingBytes_);
    pending_.clear();
    pendingBytes_ = 0;
    return result;
}

void RoxFramer::EnterBlock() {
    osl::Guard guard(sendLock_);
    ++blockDepth_;
}

void RoxFramer::LeaveBlock() {
    osl::Guard guard(sendLock_);
    // Blocks nest: only the outermost leave flushes, and a leave without an enter changes nothing.
    if (blockDepth_ > 0 && --blockDepth_ == 0) (void)FlushLocked();
}

void RoxFramer::Close() {
    osl::Guard guard(sendLock_);
    if (closed_) return;
    // Set before the writes, so a second call sends nothing. The pending block goes out ahead of
    // the close message because a receiver stops reading there.
    closed_ = true;
    (void)FlushLocked();
    stream_.Write(kCloseMessage, sizeof kCloseMessage);
}

// Only reports and gives the -1 that Receive returns; it does not touch the stream. An end between
// messages or a close message returns -1 without a diagnostic.
int RoxFramer::Refuse(const char* why) {
    tools::Diagnose(tools::DiagnosticLevel::kWarning, "rox", std::string("connection closed: ") + why);
    return -1;
}

// A short read counts as failure, whether the time ran out or the stream ended. The silence limit
// applies to each call, not to a whole message.
bool RoxFramer::ReadBody(uint8_t* into, uint32_t n) {
    return stream_.Read(into, n, RoxLimits::GetSilenceMs()) == n;
}

// The stream must start empty, as its position counts the progress. For 200 KiB the steps are 64,
// 128 and 8 KiB; larger bodies double the step up to 1 MiB.
const char* RoxFramer::ReadGrowing(RoxMarshalStream& into, uint32_t n, uint64_t& held, const char* silent) {
    const std::chrono::milliseconds wait(RoxLimits::GetSilenceMs());
    uint32_t step = kFirstStep;
    while (into.GetPosition() < n) {
        const uint32_t take = std::min(step, n - into.GetPosition());
        // Room is taken before the buffer grows. The callback ends the wait when the stream
        // closes, and the state is then read again to tell that from a timeout.
        if (!RoxHeldBytes::Acquire(take, wait, [this] { return stream_.GetState() == RoxStream::kClosed; })) {
            if (stream_.GetState() == RoxStream::kClosed) return "closed while its message waited for room";
            return "the process held the most bytes of peers' messages for too long";
        }
        // Counted before the read, so a failed read still has this step given back.
        held += take;
        // A large block grows by remapping, so what arrived is never copied.
        if (!ReadBody(into.Reserve(take), take)) return silent;
        step = std::min(step * 2, kLastStep);
    }
    return nullptr;
}

int RoxFramer::Receive(RoxMessage& message) {
    uint8_t bytes[kBlockHeaderLength];
    // Between messages a peer may be idle as long as it likes; once a
    // message has begun, the rest must come without a long silence.
    if (stream_.Read(bytes, 1, RoxStream::kNoLimit) != 1) return -1;
    if (!ReadBody(bytes + 1, kHeaderLength - 1)) return Refuse("the peer went silent inside a message header");
    Header header;
    if (!header.Parse(bytes)) return Refuse("a message header with wrong tags");
    if (header.length != kHeaderLength && header.length != kBlockHeaderLength) {
        return Refuse("a message header length other than 12 or 22");
    }
    // Keeps total minus length, used below for the payload size, from wrapping below zero.
    if (header.total < header.length) return Refuse("a message shorter than its header");
    const uint32_t limit = RoxLimits::GetMessageBytes();
    if (header.total > limit) return Refuse("a message above the size limit");
    uint32_t blockBytes = 0;
    if (header.length == kBlockHeaderLength) {
        if (!ReadBody(bytes + kHeaderLength, kBlockHeaderLength - kHeaderLength)) {
            return Refuse("the peer went silent inside a message header");
        }
        if (bytes[12] != kTagULong || bytes[17] != kTagULong) return Refuse("a message header with wrong tags");
        // A 22-byte header without this flag is accepted as a single message, and its block count
        // is ignored.
        if (Be32(bytes + 13) & kBlockFollows) {
            blockBytes = Be32(bytes + 18);
            if (blockBytes > limit) return Refuse("a block above the size limit");
            // The count covers the first message with its header, so after this check blockBytes
            // minus the header length cannot wrap either.
            if (blockBytes < header.total) return Refuse("a block count that disagrees with its messages");
        }
    }
    if (header.kind & RoxMessage::kClose) return -1;

    HeldByMessage held;
    if (blockBytes == 0) {
        const uint32_t n = header.total - header.length;
        // A message of only a header succeeds and adds no stream.
        if (n == 0) return 0;
        // Small bodies pass through the reused buffer and are copied out by FromBytes, without
        // drawing on the process's budget.
        if (n <= kBufferSize) {
            receiveBuffer_.resize(n);
            if (!ReadBody(receiveBuffer_.data(), n)) return Refuse("the peer went silent inside a message");
            message.streams.push_back(RoxMarshalStream::FromBytes(receiveBuffer_.data(), n));
            return 0;
        }
        // The stream read into is the one handed on.
        RoxMarshalStream stream;
        if (const char* why = ReadGrowing(stream, n, held.bytes, "the peer went silent inside a message")) {
            return Refuse(why);
        }
        message.streams.push_back(stream);
        return 0;
    }

    // Only the first header is taken off; the inner ones are still in the body. A block of 184
    // leaves 162: 100 of payload, then 12 and 50.
    const uint32_t n = blockBytes - header.length;
    RoxMarshalStream large;
    const uint8_t* body = nullptr;
    if (n <= kBufferSize) {
        receiveBuffer_.resize(n);
        if (!ReadBody(receiveBuffer_.data(), n)) return Refuse("the peer went silent inside a block");
        body = receiveBuffer_.data();
    } else {
        if (const char* why = ReadGrowing(large, n, held.bytes, "the peer went silent inside a block")) {
            return Refuse(why);
        }
        body = large.GetData();
    }
    // Checked in full before any stream is handed on, so a malformed block
    // adds nothing.
    std::vector<RoxMarshalStream> found;
    uint32_t at = 0;
    uint32_t size = header.total - header.length;
    // With those 162 bytes, the first round takes 100, reads the inner header at 100 and moves to
    // 112 with size 50; the second ends at 162, which is n. Running out anywhere else is refused.
    for (;;) {
        // Compared by subtraction because at never exceeds n, while at + size could overflow with
        // a huge inner total.
        if (size > n - at) return Refuse("a block count that disagrees with its messages");
        if (size != 0) found.push_back(RoxMarshalStream::FromBytes(body + at, size));
        at += size;
        if (at == n) break;
        if (n - at < kHeaderLength) return Refuse("a block count that disagrees with its messages");
        Header inner;
        if (!inner.Parse(body + at)) return Refuse("a message header with wrong tags");
        if (inner.length != kHeaderLength) return Refuse("an inner message header length other than 12");
        if (inner.total < kHeaderLength) return Refuse("a message shorter than its header");
        at += kHeaderLength;
        size = inner.total - kHeaderLength;
    }
    message.streams.insert(message.streams.end(), found.begin(), found.end());
    return 0;
}
