// Cuts a stream into messages and writes messages into it. A message is a
// 12-byte header (tag 10 total length, tag 10 header length, tag 2 kind)
// and its payload; a block packs several messages into one write, its first
// header 22 bytes long (plus tag 10 0x10000000, tag 10 the block's bytes).
//
// Every message leaves with one write, and so does every block: the pending
// block is flushed when it reaches kFlushThreshold (the send buffer's size,
// so a flushed block normally needs no temporary buffer), at leave-block,
// before any message sent outside the block, and at close.
//
// Bytes from the peer are untrusted. A malformed header (tags, a header
// length other than 12 or 22, a total below its header length, a block
// whose count disagrees with its messages, an inner header length other
// than 12) ends the stream with a diagnostic, and a length above the
// message limit (RoxLimits) is refused before anything is allocated. Once a
// message has begun, the peer may stay silent only for the silence limit.
// A large message's buffer grows as its bytes arrive, in steps taken from
// the process's budget for peers' messages (RoxHeldBytes), never by what its
// header announces; it is the stream handed on, mapped memory the system
// gets back when the message goes (RoxMarshalStream).
#pragma once

#include "platform/osl/mutex.h"
#include "rox/RoxMarshalStream.h"
#include "rox/RoxMessage.h"

#include <cstdint>
#include <vector>

class RoxStream;

class RoxFramer {
public:
    static constexpr uint32_t kBufferSize = 0x7fff;
    static constexpr uint32_t kFlushThreshold = kBufferSize;
    static constexpr uint32_t kHeaderLength = 12;
    static constexpr uint32_t kBlockHeaderLength = 22;
    static constexpr uint32_t kBlockFollows = 0x10000000;
    // Steps by which a large message's buffer grows.
    static constexpr uint32_t kFirstStep = 64u << 10;
    static constexpr uint32_t kLastStep = 1u << 20;

    explicit RoxFramer(RoxStream& stream);
    virtual ~RoxFramer() = default;
    RoxFramer(const RoxFramer&) = delete;
    RoxFramer& operator=(const RoxFramer&) = delete;

    // 0, or -1 when the write was short.
    virtual int Send(const RoxMessage& message, bool block);
    // Appends the payload streams of one message, or of every message of a
    // block; 0, or -1 when the stream ended, failed, was malformed or the
    // peer closed.
    virtual int Receive(RoxMessage& message);
    virtual void EnterBlock();
    virtual void LeaveBlock();
    // 0, or -1 when the write was short.
    virtual int Flush();
    // Flushes and sends the close message, once.
    virtual void Close();

private:
    int FlushLocked();
    int WriteParts(const std::vector<RoxMarshalStream>& parts, uint32_t total);
    int Refuse(const char* why);
    bool ReadBody(uint8_t* into, uint32_t n);
    // Reads n bytes into the stream, grown as they arrive; held counts what
    // was taken from the budget. Null, or why the connection ends (silent
    // for a silence).
    const char* ReadGrowing(RoxMarshalStream& into, uint32_t n, uint64_t& held, const char* silent);

    RoxStream& stream_;
    osl::Mutex sendLock_;
    int32_t blockDepth_ = 0;                  // guarded by sendLock_
    bool closed_ = false;                     // guarded by sendLock_
    std::vector<RoxMarshalStream> pending_;   // guarded by sendLock_
    uint32_t pendingBytes_ = 0;               // guarded by sendLock_
    std::vector<uint8_t> sendBuffer_;         // guarded by sendLock_
    // Used only by the one receiving thread (the transport's receive lock).
    std::vector<uint8_t> receiveBuffer_;
};
