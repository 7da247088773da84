// Slows the guessing of passwords without locking anyone out: after failed
// logins for one key (the login name or uid asked for, and the peer that
// asks, so one peer's guesses slow no other peer) the next attempt
// first waits, the base delay after one failure, doubling with each further
// one up to a cap. A success, or a quiet spell, forgets the failures. The
// attempt itself always runs once it has waited.
//
// Keys are bounded: a long one is kept as its start and a hash of the rest,
// and past kMaxKeys the one whose last failure is oldest goes.
//
// Threads: any; lock_ guards the entries, and nobody waits while holding it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

class TwLoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kMaxKeys = 4096;
    static constexpr size_t kMaxKeyBytes = 256;
    static constexpr auto kForgetAfter = std::chrono::minutes(15);

    // base: the wait after one failure; zero never waits. cap: the longest.
    TwLoginThrottle(std::chrono::milliseconds base, std::chrono::milliseconds cap);

    // How long an attempt for key waits before it runs.
    std::chrono::milliseconds DelayFor(const std::string& key, Clock::time_point now = Clock::now());
    // DelayFor, slept on the calling thread.
    void Wait(const std::string& key);
    void Failed(const std::string& key, Clock::time_point now = Clock::now());
    void Succeeded(const std::string& key);

    size_t GetKeyCount() const;

private:
    struct Entry {
        uint32_t failures = 0;
        Clock::time_point last;
    };
    // key as it is kept: at most kMaxKeyBytes long.
    static std::string Bounded(const std::string& key);
    // Needs lock_.
    void DropOldestLocked();

    const std::chrono::milliseconds base_;
    const std::chrono::milliseconds cap_;
    mutable std::mutex lock_;
    std::unordered_map<std::string, Entry> entries_;  // guarded by lock_
};
