// The waits of a lost connection between its attempts to connect again: the
// first about kFirstWait, each later one up to twice the one before, never
// beyond kMaxWait. Each wait is drawn at random from the upper half of its
// step, so that clients a server closed together (a restart, a storm of
// logins) come back spread out rather than all in the same instant.
#pragma once

#include <cstdint>
#include <random>

class TwReconnectBackoff {
public:
    static constexpr uint32_t kFirstWait = 500;   // ms
    static constexpr uint32_t kMaxWait = 30000;   // ms

    // seed: the random draw's start; tests give a fixed one.
    explicit TwReconnectBackoff(uint32_t seed = std::random_device{}());

    // The wait before the next attempt (ms), in [step / 2, step]; the step
    // doubles after each call up to kMaxWait.
    uint32_t Next();
    // The connection is back: the next loss starts at kFirstWait again.
    void Reset() { step_ = kFirstWait; }

private:
    uint32_t step_ = kFirstWait;
    std::minstd_rand random_;
};
