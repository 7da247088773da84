#include "rox/RoxStream.h"

void RoxStream::Close() {
    state_.store(kClosed);
    CloseObject();
}

bool RoxStream::IsUsable() const {
    const uint8_t state = state_.load();
    return state == kOpen || state == kReady;
}
