/*
 * Blocks a thread in poll on an eventfd that Wake adds to and, when one is given, on the caller's
 * descriptor, whose bytes are noticed but left unread.
 */
#include "platform/osl/socket_wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace osl {

SocketWait::SocketWait() : wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

SocketWait::~SocketWait() {
    if (wake_ >= 0) close(wake_);
}

void SocketWait::Wait(int descriptor) {
    pollfd waits[2] = {{wake_, POLLIN, 0}, {descriptor, POLLIN, 0}};
    const nfds_t count = descriptor >= 0 ? 2 : 1;
    while (poll(waits, count, -1) < 0 && errno == EINTR) {
    }
    if (waits[0].revents & POLLIN) {
        // The read resets the eventfd's counter to zero, so three wakes posted before a wait end
        // one wait, not three.
        uint64_t posted = 0;
        (void)!read(wake_, &posted, sizeof posted);
    }
}

void SocketWait::WaitForBytesOrWake(int descriptor) { Wait(descriptor); }

void SocketWait::WaitForWake() { Wait(-1); }

void SocketWait::Wake() {
    const uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
}

bool SocketWait::HasBytes(int descriptor) {
    pollfd wait{descriptor, POLLIN, 0};
    int ready;
    while ((ready = poll(&wait, 1, 0)) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

}  // namespace osl
