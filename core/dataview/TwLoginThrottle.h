// Slows the guessing of passwords without turning away a right one. Keys
// are an account (or the name asked for, when it names none) together with
// the peer that asks, so one peer's guesses slow no other peer.
//
// An attempt is checked at once: it waits only for one of kHashingPlaces
// places of its key (first come, first served) and for one of the
// process's kProcessHashingPlaces, which bound the password hashing that
// runs at once: the process's budget for hashes (TwPasswordCheckMemory)
// holds two of the configured cost, so at most one attempt past them waits
// for memory in a request worker; the rest wait here, holding none. A right password is answered as soon as
// it is checked. A failure is answered late: after the key's previous
// failure was answered plus the time this attempt spent checking, plus the
// failure's delay (the base delay for the first failure, doubling with each
// further one up to a cap). So guesses sent in parallel are answered no
// sooner than the same guesses one by one, while a right password among
// them waits only for the checks queued before it. A success, or a quiet
// spell, forgets the failures. Nothing is ever refused unchecked, except
// when the throttle stops or the attempt's peer has gone.
//
// Keys are bounded: a long one is kept as its start and a hash of the rest,
// and past kMaxKeys the one whose last failure is oldest goes.
//
// Threads: any; lock_ guards the entries; waits release it (changed_).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

class TwLoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    // Says whether the peer an attempt is for has gone; it then waits no more.
    using GoneCheck = std::function<bool()>;
    static constexpr size_t kMaxKeys = 4096;
    static constexpr size_t kMaxKeyBytes = 256;
    static constexpr auto kForgetAfter = std::chrono::minutes(15);
    static constexpr uint32_t kHashingPlaces = 2;
    static constexpr uint32_t kProcessHashingPlaces = 3;
    // How often a waiting attempt asks whether its peer has gone.
    static constexpr auto kGonePoll = std::chrono::milliseconds(50);

    // base: the delay of a key's first failure; zero never delays. cap: the longest.
    TwLoginThrottle(std::chrono::milliseconds base, std::chrono::milliseconds cap);

    // The delay key's latest failure got; zero when none is counted.
    std::chrono::milliseconds DelayFor(const std::string& key, Clock::time_point now = Clock::now());
    // Waits for one of key's hashing places. False (no place taken) when
    // the throttle stopped or gone said so first; after true, Succeeded,
    // Failed or Abandoned frees the place.
    bool Enter(const std::string& key, const GoneCheck& gone = {});
    // Frees the place and forgets key's failures (their answers already
    // due stay as they are).
    void Succeeded(const std::string& key);
    // Frees the place and counts a failure whose check took worked; returns
    // when it may be answered (WaitUntil).
    Clock::time_point Failed(const std::string& key, Clock::time_point now = Clock::now(),
                             Clock::duration worked = Clock::duration::zero());
    // Frees the place of an attempt that neither failed nor succeeded (an error).
    void Abandoned(const std::string& key);
    // Sleeps until when, the throttle's stop or gone, whichever comes first.
    void WaitUntil(Clock::time_point when, const GoneCheck& gone = {});
    // Ends every wait (Enter gives false from now on), so a server stops
    // while attempts wait.
    void Stop();

    size_t GetKeyCount() const;

private:
    struct Entry {
        uint32_t failures = 0;
        Clock::time_point last;      // the latest failure
        Clock::time_point answered;  // when the latest failure is answered
        uint32_t hashing = 0;        // attempts holding a place
        std::deque<const void*> waiting;  // attempts waiting for one, first first
        bool InUse() const { return hashing != 0 || !waiting.empty(); }
    };
    // key as it is kept: at most kMaxKeyBytes long.
    static std::string Bounded(const std::string& key);
    // Need lock_.
    bool MayHashLocked(const Entry& entry, const void* token) const;
    Entry& FindOrAddLocked(const std::string& kept);
    void DropOldestLocked();
    void FreePlaceLocked(const std::string& kept);
    std::chrono::milliseconds DelayLocked(Entry& entry, Clock::time_point now) const;

    const std::chrono::milliseconds base_;
    const std::chrono::milliseconds cap_;
    const uint32_t maxHashing_;  // places of the process
    mutable std::mutex lock_;
    std::unordered_map<std::string, Entry> entries_;  // guarded by lock_
    std::condition_variable changed_;                 // with lock_
    bool stopped_ = false;                            // guarded by lock_
    uint32_t hashing_ = 0;                            // guarded by lock_; places taken
};
