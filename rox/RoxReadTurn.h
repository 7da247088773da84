// Who reads a connection's socket: its reader thread, or a thread waiting
// for a reply, which then takes the reply off the socket itself instead of
// being woken by the reader. One thread holds the turn at a time. The
// reader watches the socket without the turn and takes it to read; a caller
// takes it only while it is free and gives it back after one message, or
// hands it to the reader with a message the reader must route first.
#pragma once

#include "platform/osl/socket_wait.h"

#include <atomic>
#include <functional>

class RoxReadTurn {
public:
    // What the reader's wait ended with.
    enum class Next { kRead, kHandedOver, kStop };

    // socket: the descriptor the turn's readers read.
    explicit RoxReadTurn(int socket) : socket_(socket) {}

    bool IsValid() const { return wait_.IsValid(); }

    // A caller's: true with the turn when it is free, or comes free after
    // the reader's short look at the socket; false while another holds it.
    bool TryTake();
    // A caller's: the turn back. readAhead says bytes were taken off the
    // socket and are not yet read as messages: the reader reads them.
    void Release(bool readAhead);
    // A caller's: the turn goes to the reader, which routes what the caller
    // handed it before anything read after it.
    void HandToReader();
    // A caller handed the turn over and the reader has not taken it yet.
    bool IsHandedOver() const { return state_.load() == kHanded; }

    // The reader's: returns with the turn when there is something to read
    // (the socket has bytes, or readAhead() is true) or the turn was handed
    // over; kStop, without it, after Stop.
    Next ReaderTake(const std::function<bool()>& readAhead);
    void ReaderRelease() { state_.store(kFree); }
    // Ends the reader's waits for good.
    void Stop();

private:
    enum State { kFree, kReader, kCaller, kHanded };

    // Returns once no caller holds the turn, or a wake came.
    void WaitForCaller();

    const int socket_;
    osl::SocketWait wait_;
    std::atomic<int> state_{kFree};
    std::atomic<bool> readerWaits_{false};
    std::atomic<bool> stopped_{false};
};
