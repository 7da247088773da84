/*
 * Draws reconnect waits from a doubling, capped step: 250 to 500 ms, then 500 to 1000.
 */
#include "client/session/TwReconnectBackoff.h"

#include <algorithm>

TwReconnectBackoff::TwReconnectBackoff(uint32_t seed) : random_(seed) {}

uint32_t TwReconnectBackoff::Next() {
    const uint32_t step = step_;
    step_ = std::min(kMaxWait, step_ * 2);
    std::uniform_int_distribution<uint32_t> draw(step / 2, step);
    return draw(random_);
}
