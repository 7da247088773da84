// Slows the guessing of passwords without locking anyone out: after failed
// logins for one key (the login name or uid asked for, and the peer that
// asks, so one peer's guesses slow no other peer) the next attempt
// first waits, the base delay after one failure, doubling with each further
// one up to a cap. A success, or a quiet spell, forgets the failures. The
// attempt itself always runs once it has waited.
//
// Attempts for one key take turns (Enter ... Failed or Succeeded): the
// delay of each is chosen only when the one before it has counted, so
// guesses sent in parallel take as long as the same guesses one by one. At
// most kMaxWaiting attempts wait for one key; one more is refused unrun.
//
// Keys are bounded: a long one is kept as its start and a hash of the rest,
// and past kMaxKeys the one whose last failure is oldest goes.
//
// Threads: any; lock_ guards the entries; waits release it (turn_).
#pragma once

#include <chrono>
#include <condition_variable>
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
    static constexpr uint32_t kMaxWaiting = 8;

    // base: the wait after one failure; zero never waits. cap: the longest.
    TwLoginThrottle(std::chrono::milliseconds base, std::chrono::milliseconds cap);

    // How long an attempt for key waits before it runs.
    std::chrono::milliseconds DelayFor(const std::string& key, Clock::time_point now = Clock::now());
    // DelayFor, slept on the calling thread.
    void Wait(const std::string& key);
    // Waits for key's turn and then its delay. False (no turn taken) when
    // too many attempts wait for key or the throttle stopped; after true,
    // Failed or Succeeded ends the turn.
    bool Enter(const std::string& key);
    void Failed(const std::string& key, Clock::time_point now = Clock::now());
    void Succeeded(const std::string& key);
    // Ends a turn whose attempt neither failed nor succeeded (an error).
    void Abandoned(const std::string& key);
    // Ends every wait (Enter gives false from now on), so a server stops
    // while attempts wait.
    void Stop();

    size_t GetKeyCount() const;

private:
    struct Entry {
        uint32_t failures = 0;
        Clock::time_point last;
        bool busy = false;      // an attempt holds the turn
        uint32_t waiting = 0;   // attempts waiting for the turn
        bool InUse() const { return busy || waiting != 0; }
    };
    // key as it is kept: at most kMaxKeyBytes long.
    static std::string Bounded(const std::string& key);
    // Need lock_.
    void DropOldestLocked();
    std::chrono::milliseconds DelayLocked(Entry& entry, Clock::time_point now) const;

    const std::chrono::milliseconds base_;
    const std::chrono::milliseconds cap_;
    mutable std::mutex lock_;
    std::unordered_map<std::string, Entry> entries_;  // guarded by lock_
    std::condition_variable turn_;                    // with lock_
    bool stopped_ = false;                            // guarded by lock_
};
