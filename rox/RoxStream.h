// The byte stream under a transport: its state, the URLs of both ends and
// reads and writes of n bytes. Kinds: RoxSocketStream (TCP) and
// RoxPipeStream (local pipes), each made around an already connected
// operating-system object, in state kOpen; and RoxJavaStream, to a Java
// peer in this process.
//
// Close may come from any thread: it wakes a reader blocked on the stream;
// the object itself is released only when the stream is destroyed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class RoxStream {
public:
    // States: connected, handshake done, its owner announced the end, closed.
    static constexpr uint8_t kOpen = 1;
    static constexpr uint8_t kReady = 2;
    static constexpr uint8_t kShuttingDown = 3;
    static constexpr uint8_t kClosed = 4;
    // A read with no limit on the peer's silence.
    static constexpr int kNoLimit = -1;

    RoxStream() = default;
    virtual ~RoxStream() = default;
    RoxStream(const RoxStream&) = delete;
    RoxStream& operator=(const RoxStream&) = delete;

    // Sets kClosed and closes the operating-system object.
    void Close();
    uint8_t GetState() const { return state_.load(); }
    void SetState(uint8_t state) { state_.store(state); }
    // Open or ready: the states in which the stream is used.
    bool IsUsable() const;

    virtual std::string GetLocalUrl() const = 0;
    virtual std::string GetPeerUrl() const = 0;
    // Exactly n bytes, or fewer when the stream ended, failed, was closed or
    // the peer stayed silent for silenceMs; the count read.
    virtual size_t Read(void* buffer, size_t n, int silenceMs) = 0;
    // n bytes with one write; the count written.
    virtual size_t Write(const void* buffer, size_t n) = 0;
    // The descriptor a thread can watch for the stream's next bytes; -1 when
    // there is none.
    virtual int GetWaitHandle() const { return -1; }
    // Bytes taken off the descriptor and not yet read; asked by the thread
    // that reads.
    virtual bool HasReadAhead() const { return false; }

protected:
    virtual void CloseObject() = 0;

private:
    std::atomic<uint8_t> state_{kOpen};
};
