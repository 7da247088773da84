// The waits between a lost connection's attempts: each within its step,
// the steps doubling from half a second to a cap of half a minute, back to
// the start after a reset, and clients closed together drawing waits spread
// apart rather than one for all.
#include "client/session/TwReconnectBackoff.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace {

TEST(TwReconnectBackoffTest, EachWaitLiesInItsDoublingStepUpToTheCap) {
    // The step of each attempt: 0.5, 1, 2, 4, 8, 16 s, then 30 s on.
    constexpr uint32_t kSteps[] = {500, 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
    for (const uint32_t seed : {1u, 7u, 12345u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        TwReconnectBackoff backoff(seed);
        for (int round = 0; round < 2; ++round) {
            for (const uint32_t step : kSteps) {
                SCOPED_TRACE(step);
                const uint32_t wait = backoff.Next();
                EXPECT_GE(wait, step / 2);
                EXPECT_LE(wait, step);
            }
            // Connected again: the next loss starts at the first step.
            backoff.Reset();
        }
    }
}

TEST(TwReconnectBackoffTest, ClientsClosedTogetherWaitDifferentTimes) {
    // Ninety clients the server closed at once, each drawing its own
    // waits: their attempts do not come in one instant.
    std::set<uint32_t> first, fourth;
    for (uint32_t client = 0; client < 90; ++client) {
        TwReconnectBackoff backoff;
        first.insert(backoff.Next());
        (void)backoff.Next();
        (void)backoff.Next();
        fourth.insert(backoff.Next());
    }
    EXPECT_GE(first.size(), 30u);
    EXPECT_GE(fourth.size(), 30u);
}

}  // namespace
