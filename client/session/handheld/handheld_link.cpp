/*
 * Connects to the handheld's local socket and carries one synchronisation over it as framed
 * messages. StartListening opens the connection and waits for the user record, ReadUserId and
 * WriteUserId then read and replace the stored copy, and RunConduit sends the conduit record,
 * takes the result and closes the connection. They all share one static Link, so they have to run
 * in that order on one thread at a time. EndListening alone may come from elsewhere: it counts a
 * request and writes to a pipe that the waiting poll also watches.
 */
#include "client/session/handheld/handheld_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace handheld {

namespace {

// Results of the link; 0 lets a synchronisation proceed.
constexpr int32_t kOk = 0;
constexpr int32_t kBadArguments = 1;
constexpr int32_t kNoPort = 2;
constexpr int32_t kEnded = 3;
constexpr int32_t kPeerFailed = 4;
constexpr int32_t kNoConnection = 5;

// A handheld that goes silent inside a frame or an exchange is dropped.
constexpr int kMessageTimeLimitMs = 10000;
// The handheld answers the conduit once it has gone through its databases.
constexpr int kConduitTimeLimitMs = 120000;
constexpr int kUnbounded = -1;

enum class Wait { kReady, kTimeout, kEnded, kFailed };

// The one link of the process. fd is used only by the thread inside
// StartListening, ReadUserId, WriteUserId or RunConduit (the listener runs
// them in turn); EndListening, from any thread, only counts a request and
// wakes the waiter through the pipe, so it never closes a descriptor
// another thread is using.
struct Link {
    Link() {
        // Non-blocking at both ends: draining stops at an empty pipe, and EndListening never
        // stalls on a full one. Without a pipe both ends stay -1, and waits watch the socket
        // alone.
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
    }
    ~Link() {
        CloseConnection();
        for (int end : wake)
            if (end >= 0) ::close(end);
    }
    void CloseConnection() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // True when an end was requested and not yet taken; takes it.
    bool TakeEndRequest() {
        // Taking a request takes all counted so far: three calls of EndListening before a wait end
        // one wait, not three. The pipe only wakes the poll; the counters decide.
        std::lock_guard<std::mutex> hold(lock);
        char drained[64];
        while (wake[0] >= 0 && ::read(wake[0], drained, sizeof drained) > 0) {
        }
        if (endRequests == endsTaken) return false;
        endsTaken = endRequests;
        return true;
    }

    std::mutex lock;
    uint64_t endRequests = 0;  // guarded by lock
    uint64_t endsTaken = 0;    // guarded by lock
    int wake[2] = {-1, -1};
    int fd = -1;
    uint8_t record[kUserRecordSize] = {};
};

// Built on first use, which C++ guards against two threads arriving together, so EndListening may
// be the first call of all.
Link& TheLink() {
    static Link link;
    return link;
}

Wait WaitReadable(Link& link, int timeoutMs, bool watchEnd) {
    pollfd fds[2] = {{link.fd, POLLIN, 0}, {link.wake[0], POLLIN, 0}};
    const nfds_t count = watchEnd && link.wake[0] >= 0 ? 2 : 1;
    for (;;) {
        const int ready = ::poll(fds, count, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Wait::kFailed;
        if (ready == 0) return Wait::kTimeout;
        // The end is checked before the socket, so it wins when both are ready. A wake byte whose
        // request was already taken is drained by TakeEndRequest and the loop goes on waiting.
        if (count == 2 && (fds[1].revents & POLLIN) != 0 && link.TakeEndRequest()) return Wait::kEnded;
        // Any event counts, a hang-up or error too: the recv that follows then reports it.
        if (fds[0].revents != 0) return Wait::kReady;
    }
}

// Reads size bytes. The first byte may be waited for without limit
// (firstUnbounded); everything after it must come within the time limit.
Wait Receive(Link& link, uint8_t* out, size_t size, bool firstUnbounded, int limitMs, bool watchEnd) {
    size_t got = 0;
    while (got < size) {
        const Wait wait = WaitReadable(link, firstUnbounded && got == 0 ? kUnbounded : limitMs, watchEnd);
        if (wait != Wait::kReady) return wait;
        const ssize_t n = ::recv(link.fd, out + got, size - got, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return Wait::kFailed;  // the handheld hung up
        got += static_cast<size_t>(n);
    }
    return Wait::kReady;
}

// A payload may go out in several pieces, so each part is sent until its full size is gone. False
// means part of a frame may already be out, and both callers then close the connection.
bool Send(Link& link, uint8_t kind, const void* data, size_t size) {
    uint8_t header[kFrameHeaderSize];
    EncodeFrameHeader(kind, static_cast<uint32_t>(size), header);
    const uint8_t* parts[2] = {header, static_cast<const uint8_t*>(data)};
    const size_t sizes[2] = {sizeof header, size};
    for (int i = 0; i < 2; ++i) {
        size_t sent = 0;
        while (sent < sizes[i]) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a
            // SIGPIPE that would end the process.
            const ssize_t n = ::send(link.fd, parts[i] + sent, sizes[i] - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
    }
    return true;
}

uint32_t ReadBigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

// The length is checked before a caller uses it; kind and length are already filled in when
// kTooLong is returned.
DecodeStatus DecodeFrameHeader(const uint8_t* data, size_t size, uint8_t& kind, uint32_t& length) {
    if (data == nullptr || size < kFrameHeaderSize) return DecodeStatus::kShort;
    kind = data[0];
    length = ReadBigEndian32(data + 1);
    if (length > kMaxFrameLength) return DecodeStatus::kTooLong;
    return DecodeStatus::kOk;
}

DecodeStatus DecodeUserRecordFrame(const uint8_t* data, size_t size, uint8_t (&record)[kUserRecordSize]) {
    uint8_t kind = 0;
    uint32_t length = 0;
    const DecodeStatus header = DecodeFrameHeader(data, size, kind, length);
    if (header != DecodeStatus::kOk) return header;
    if (kind != kUserFrame) return DecodeStatus::kWrongKind;
    if (length != kUserRecordSize) return DecodeStatus::kWrongSize;
    // The subtraction can't wrap, since the header check above has refused sizes below
    // kFrameHeaderSize. The record is written only after every check has passed.
    if (size - kFrameHeaderSize < length) return DecodeStatus::kShort;
    if (size - kFrameHeaderSize > length) return DecodeStatus::kWrongSize;
    std::memcpy(record, data + kFrameHeaderSize, kUserRecordSize);
    return DecodeStatus::kOk;
}

// Big-endian: a conduit record's 1189 is 0x04A5 and goes out as 00 00 04 A5 after the kind.
void EncodeFrameHeader(uint8_t kind, uint32_t length, uint8_t (&out)[kFrameHeaderSize]) {
    out[0] = kind;
    out[1] = static_cast<uint8_t>(length >> 24);
    out[2] = static_cast<uint8_t>(length >> 16);
    out[3] = static_cast<uint8_t>(length >> 8);
    out[4] = static_cast<uint8_t>(length);
}

int32_t StartListening(const char* port, const char* rate) {
    Link& link = TheLink();
    if (port == nullptr || rate == nullptr) return kBadArguments;
    // An end that came before this wait began still ends it.
    if (link.TakeEndRequest()) return kEnded;
    link.CloseConnection();
    // A wait that fails leaves zeros here, so ReadUserId never hands out the record of an earlier
    // session.
    std::memset(link.record, 0, sizeof link.record);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t length = std::strlen(port);
    // A path as long as sun_path is refused too, which keeps the closing zero from the cleared
    // address.
    if (length == 0 || length >= sizeof address.sun_path) return kBadArguments;
    std::memcpy(address.sun_path, port, length);
    link.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (link.fd < 0) return kNoPort;
    if (::connect(link.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        link.CloseConnection();
        return kNoPort;
    }
    // Bounds each blocking send; when it runs out, send fails and Send returns false.
    const timeval sendLimit{kMessageTimeLimitMs / 1000, 0};
    (void)::setsockopt(link.fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);

    // The handheld opens with its user record.
    uint8_t frame[kFrameHeaderSize + kUserRecordSize];
    Wait wait = Receive(link, frame, kFrameHeaderSize, true, kMessageTimeLimitMs, true);
    uint8_t kind = 0;
    uint32_t size = 0;
    // The header is judged before the payload is read: only a length of exactly 156 fits the rest
    // of frame.
    if (wait == Wait::kReady &&
        (DecodeFrameHeader(frame, kFrameHeaderSize, kind, size) != DecodeStatus::kOk || kind != kUserFrame ||
         size != kUserRecordSize)) {
        wait = Wait::kFailed;
    }
    if (wait == Wait::kReady) wait = Receive(link, frame + kFrameHeaderSize, size, false, kMessageTimeLimitMs, true);
    if (wait != Wait::kReady || DecodeUserRecordFrame(frame, sizeof frame, link.record) != DecodeStatus::kOk) {
        link.CloseConnection();
        return wait == Wait::kEnded ? kEnded : kPeerFailed;
    }
    return kOk;
}

void ReadUserId(void* record) {
    if (record != nullptr) std::memcpy(record, TheLink().record, kUserRecordSize);
}

void WriteUserId(const void* record) {
    Link& link = TheLink();
    if (record == nullptr || link.fd < 0) return;
    // Stored before sending, so ReadUserId gives the new record from here on. If the send fails
    // the connection is closed, and RunConduit then returns kNoConnection.
    std::memcpy(link.record, record, kUserRecordSize);
    if (!Send(link, kWrittenFrame, record, kUserRecordSize)) link.CloseConnection();
}

int32_t RunConduit(int32_t (*progress)(int32_t), void* record) {
    Link& link = TheLink();
    if (record == nullptr) return kBadArguments;
    if (link.fd < 0) return kNoConnection;
    if (progress != nullptr) (void)progress(0);
    int32_t result = kPeerFailed;
    uint8_t header[kFrameHeaderSize];
    uint8_t kind = 0;
    uint32_t size = 0;
    uint8_t answer[4];
    // These waits don't watch for an end: a request made meanwhile stays counted and ends the next
    // StartListening.
    if (Send(link, kConduitFrame, record, kConduitRecordSize) &&
        Receive(link, header, sizeof header, false, kConduitTimeLimitMs, false) == Wait::kReady &&
        DecodeFrameHeader(header, sizeof header, kind, size) == DecodeStatus::kOk && kind == kResultFrame &&
        size == sizeof answer && Receive(link, answer, sizeof answer, false, kMessageTimeLimitMs, false) == Wait::kReady) {
        // The result is little-endian, unlike the frame length: 02 00 00 00 reads as 2.
        result = static_cast<int32_t>(uint32_t{answer[0]} | (uint32_t{answer[1]} << 8) | (uint32_t{answer[2]} << 16) |
                                      (uint32_t{answer[3]} << 24));
    }
    if (progress != nullptr) (void)progress(100);
    // The handheld's session ends with its conduit.
    link.CloseConnection();
    return result;
}

void EndListening() {
    Link& link = TheLink();
    std::lock_guard<std::mutex> hold(link.lock);
    // Counted before the byte is written and under the lock, so a woken waiter finds the request.
    // If the write fails on a full pipe, the pipe is readable anyway.
    ++link.endRequests;
    if (link.wake[1] >= 0) {
        const char byte = 1;
        (void)!::write(link.wake[1], &byte, 1);
    }
}

}  // namespace handheld
