// Waits for bytes on a socket without reading them, or for another thread's
// Wake: how a thread watches a connection that other threads may read too.
// A Wake is kept until a wait returns, so one made before the wait begins
// is not lost.
#pragma once

namespace osl {

class SocketWait {
public:
    SocketWait();
    ~SocketWait();
    SocketWait(const SocketWait&) = delete;
    SocketWait& operator=(const SocketWait&) = delete;

    // False when the system gave no descriptor to wake with.
    bool IsValid() const { return wake_ >= 0; }

    // Sleeps until descriptor has bytes, its end or an error, or until Wake.
    void WaitForBytesOrWake(int descriptor);
    // Sleeps until Wake.
    void WaitForWake();
    void Wake();

    // True when descriptor has bytes, its end or an error now.
    static bool HasBytes(int descriptor);

private:
    // Sleeps on both descriptors (descriptor may be -1) and uses up a wake.
    void Wait(int descriptor);

    int wake_ = -1;
};

}  // namespace osl
