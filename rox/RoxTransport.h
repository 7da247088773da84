// A connection's byte stream with its handshake and framer. A client
// connects to a URL ("rox://host:port" over TCP, "local://name[:nouser]"
// over a local pipe, "java://class" to a Java component in this process)
// and sends the 12-byte handshake; a server is made
// around an accepted stream and answers it. Afterwards requests go out as
// one message each (one-way ones on the block path) and received messages
// come back as request records.
//
// A peer that stays silent for the silence limit (RoxLimits) during the
// handshake or inside a message is dropped, so it cannot hold the thread
// that serves it. A TCP connection made here writes through a send queue
// (RoxSendQueue), as a served one does, so a peer that stops reading holds
// no writer: its connection is closed within the queue's limits. Lock order: send lock, then the framer's send mutex; the
// busy lock (held by the receiving thread while a received block is taken
// apart) before the receive lock and the engine's queue mutex.
#pragma once

#include "platform/osl/mutex.h"
#include "rox/RoxFramer.h"
#include "rox/RoxMessage.h"
#include "rox/RoxMessagePort.h"
#include "rox/RoxStream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

class RoxRequestEngine;
struct RoxRequest;

class RoxTransport {
public:
    static constexpr uint32_t kMagic = 0x0524F580;
    static constexpr uint8_t kFirstVersion = 2;
    static constexpr uint8_t kProtocolVersion = 2;
    static constexpr uint16_t kClientValue = 127;

    // A client transport, not yet connected.
    RoxTransport() = default;
    // A server transport: answers the handshake on a stream in state kOpen.
    explicit RoxTransport(std::unique_ptr<RoxStream> accepted);
    ~RoxTransport();
    RoxTransport(const RoxTransport&) = delete;
    RoxTransport& operator=(const RoxTransport&) = delete;

    // Builds the stream for url and performs the client handshake; true
    // when the stream ends ready. With localOnly a TCP host other than
    // 127.0.0.1 is replaced by 127.0.0.1, so the connect never leaves the
    // machine.
    bool Connect(std::string_view url, bool localOnly);
    // The client handshake on a stream already connected.
    bool Handshake(std::unique_ptr<RoxStream> stream);
    // The server's side of the handshake on an accepted stream in state
    // kOpen: true with the stream ready; otherwise the stream is closed.
    static bool AnswerHandshake(RoxStream& stream);

    // Requests received are made for engine (its contexts and replies).
    void SetEngine(RoxRequestEngine* engine) { engine_ = engine; }
    RoxStream* GetStream() const { return stream_.get(); }
    bool IsUsable() const { return stream_ && stream_->IsUsable(); }

    // The request's header and parameter streams as one message; 0, or -1
    // when the stream is not usable or the write was short.
    int Send(RoxRequest& request);
    // Who receives: the connection's reader, or a thread waiting for its
    // reply, which hands any request it receives to the reader.
    enum class Receiver { kReader, kCaller };
    // The next received request record, or null when the stream ended or
    // the peer sent an empty message (the transport is closed then).
    // Throws the marshalling error of a request header that does not read.
    // A request that begins a block's requests takes the busy lock for its
    // receiver; a caller leaves it to HoldHandedBlock, on the reader.
    std::unique_ptr<RoxRequest> Receive(Receiver receiver = Receiver::kReader);
    // The reader's, for a request a caller handed it: takes the busy lock
    // when that request began a block's requests.
    void HoldHandedBlock();
    // Requests of a block received and not yet taken.
    bool HasBlockLeft() const { return blockLeft_.load(); }
    // Bytes received and not yet taken as requests (a block's, or the
    // stream's read-ahead); the watched descriptor does not show them.
    bool HasReadAhead() const { return blockLeft_.load() || (stream_ && stream_->HasReadAhead()); }
    // The descriptor to watch for the next message, or -1.
    int GetWaitHandle() const { return stream_ ? stream_->GetWaitHandle() : -1; }
    void EnterBlock();
    void LeaveBlock();
    // Sends what the block path holds; 0, or -1 when nothing could be sent.
    int FlushBlock();

    // Sends the close message when the stream is open or ready.
    void Shutdown();
    // Shutdown, then closes the stream.
    void Close();

    osl::Mutex& GetBusyLock() { return busyLock_; }

private:
    // A stream to the Java component className, connected; null when it
    // could not be.
    std::unique_ptr<RoxStream> OpenJava(std::string_view className);
    void ServerHandshake();
    void MakeFramer();
    // Receive's work under receiveLock_; takeBusy says the caller must take
    // the busy lock, a block's first request having come.
    std::unique_ptr<RoxRequest> TakeNext(Receiver receiver, bool* takeBusy);
    // Publishes whether a block is left; under receiveLock_.
    void NoteLeft();

    osl::Mutex busyLock_;
    bool busyHeld_ = false;  // guarded by receiveLock_
    bool busyOwed_ = false;  // guarded by receiveLock_; a caller began a block
    std::atomic<bool> blockLeft_{false};
    osl::Mutex sendLock_;
    osl::Mutex receiveLock_;
    std::unique_ptr<RoxStream> stream_;
    std::unique_ptr<RoxFramer> framer_;
    std::unique_ptr<RoxMessagePort> port_;
    RoxMessage incoming_;  // guarded by receiveLock_
    RoxRequestEngine* engine_ = nullptr;
};
