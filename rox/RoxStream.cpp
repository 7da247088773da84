#include "rox/RoxStream.h"

#include "rox/RoxHeldBytes.h"

void RoxStream::Close() {
    state_.store(kClosed);
    CloseObject();
    // A reader of it waiting for room gives up now, not when room comes.
    RoxHeldBytes::WakeWaiters();
}

bool RoxStream::IsUsable() const {
    const uint8_t state = state_.load();
    return state == kOpen || state == kReady;
}
