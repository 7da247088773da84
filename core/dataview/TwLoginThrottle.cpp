/*
 * Queues password checks per key and works out when a failed one may be answered. Enter puts a
 * token into the key's entry and, at its turn, swaps it for a taken place; Succeeded, Failed or
 * Abandoned later gives that place back through FreePlaceLocked and wakes the waiters. The time
 * Failed returns is meant for WaitUntil. The entries, the count of places and the stop flag share
 * lock_, which methods ending in Locked expect to be held.
 */
#include "core/dataview/TwLoginThrottle.h"

#include <algorithm>
#include <functional>

TwLoginThrottle::TwLoginThrottle(std::chrono::milliseconds base, std::chrono::milliseconds cap)
    : base_(base), cap_(std::max(base, cap)), maxHashing_(kProcessHashingPlaces) {}

// The token must still be queued, since front() of an empty deque is undefined. Only the head may
// go, and only while key and process both have a place free.
bool TwLoginThrottle::MayHashLocked(const Entry& entry, const void* token) const {
    return entry.waiting.front() == token && entry.hashing < kHashingPlaces && hashing_ < maxHashing_;
}

std::string TwLoginThrottle::Bounded(const std::string& key) {
    if (key.size() <= kMaxKeyBytes) return key;
    // A login from a peer may be megabytes long; its start and a hash do.
    constexpr size_t kKept = kMaxKeyBytes / 2;
    return key.substr(0, kKept) + "#" + std::to_string(std::hash<std::string>{}(key));
}

std::chrono::milliseconds TwLoginThrottle::DelayLocked(Entry& entry, Clock::time_point now) const {
    if (entry.failures == 0) return std::chrono::milliseconds(0);
    if (now - entry.last >= kForgetAfter) {
        entry.failures = 0;
        return std::chrono::milliseconds(0);
    }
    // Doubling stops long before the shift could overflow.
    const uint32_t doublings = std::min<uint32_t>(entry.failures - 1, 20);
    // With a base of 500 ms the fourth failure gives 500 * 8 = 4000 ms, or cap_ if that is less.
    return std::min(cap_, base_ * (int64_t{1} << doublings));
}

std::chrono::milliseconds TwLoginThrottle::DelayFor(const std::string& key, Clock::time_point now) {
    if (base_.count() <= 0) return std::chrono::milliseconds(0);
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = entries_.find(Bounded(key));
    if (found == entries_.end()) return std::chrono::milliseconds(0);
    const std::chrono::milliseconds delay = DelayLocked(found->second, now);
    if (found->second.failures == 0 && !found->second.InUse()) entries_.erase(found);
    return delay;
}

TwLoginThrottle::Entry& TwLoginThrottle::FindOrAddLocked(const std::string& kept) {
    auto found = entries_.find(kept);
    if (found == entries_.end()) {
        // When every entry is in use nothing is dropped, and the map grows past kMaxKeys rather
        // than lose a waiting attempt.
        if (entries_.size() >= kMaxKeys) DropOldestLocked();
        found = entries_.emplace(kept, Entry{}).first;
    }
    return found->second;
}

bool TwLoginThrottle::Enter(const std::string& key, const GoneCheck& gone) {
    const std::string kept = Bounded(key);
    std::unique_lock<std::mutex> hold(lock_);
    if (stopped_) return false;
    // Entries in use are never erased, so the reference stays good.
    Entry& entry = FindOrAddLocked(kept);
    // Only the address matters: it differs from that of every other call now waiting, and stays
    // valid until this call leaves the queue.
    const int token = 0;
    entry.waiting.push_back(&token);
    bool left = false;
    for (;;) {
        if (stopped_) {
            left = true;
            break;
        }
        if (MayHashLocked(entry, &token)) break;
        (void)changed_.wait_for(hold, kGonePoll);
        if (gone && !stopped_ && !MayHashLocked(entry, &token)) {
            // Asked outside the lock: whoever answers may take locks of its own.
            hold.unlock();
            left = gone();
            // The token stayed queued meanwhile, so entry still stands; the stop flag and the
            // places are tested afresh on the next turn.
            hold.lock();
            if (left) break;
        }
    }
    entry.waiting.erase(std::find(entry.waiting.begin(), entry.waiting.end(), &token));
    if (!left) {
        ++entry.hashing;
        ++hashing_;
    }
    // Counted failures outlive a peer that leaves, so hanging up does not reset the delay.
    if (left && entry.failures == 0 && !entry.InUse()) entries_.erase(kept);
    hold.unlock();
    changed_.notify_all();
    return !left;
}

void TwLoginThrottle::FreePlaceLocked(const std::string& kept) {
    const auto found = entries_.find(kept);
    if (found == entries_.end()) return;
    if (found->second.hashing > 0) {
        --found->second.hashing;
        --hashing_;
    }
    if (found->second.failures == 0 && !found->second.InUse()) entries_.erase(found);
}

TwLoginThrottle::Clock::time_point TwLoginThrottle::Failed(const std::string& key, Clock::time_point now,
                                                         Clock::duration worked) {
    const std::string kept = Bounded(key);
    Clock::time_point answer = now;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (base_.count() > 0) {
            Entry& entry = FindOrAddLocked(kept);
            // Must come before last is set to now, after which DelayLocked sees no quiet spell.
            if (now - entry.last >= kForgetAfter) entry.failures = 0;
            if (entry.failures < UINT32_MAX) ++entry.failures;
            entry.last = now;
            // After the failure answered before it and this one's own check,
            // as if they had come one by one.
            answer = std::max(now, entry.answered + worked) + DelayLocked(entry, now);
            // With a base of 1 s and a high cap, two failures at 10 s that each took 0.2 s are
            // answered at 10 + 1 = 11 s and at 11.2 + 2 = 13.2 s.
            entry.answered = answer;
        }
        FreePlaceLocked(kept);
    }
    changed_.notify_all();
    return answer;
}

void TwLoginThrottle::Succeeded(const std::string& key) {
    const std::string kept = Bounded(key);
    {
        std::lock_guard<std::mutex> hold(lock_);
        const auto found = entries_.find(kept);
        if (found == entries_.end()) return;
        found->second.failures = 0;
        found->second.answered = Clock::time_point();
        // Drops the entry only if its failures are already cleared; found must not be used after
        // this.
        FreePlaceLocked(kept);
    }
    changed_.notify_all();
}

void TwLoginThrottle::Abandoned(const std::string& key) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        FreePlaceLocked(Bounded(key));
    }
    changed_.notify_all();
}

void TwLoginThrottle::WaitUntil(Clock::time_point when, const GoneCheck& gone) {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (stopped_ || now >= when) return;
        const auto step = std::min<Clock::duration>(when - now, kGonePoll);
        if (changed_.wait_for(hold, step, [&] { return stopped_; })) return;
        if (gone) {
            hold.unlock();
            const bool left = gone();
            hold.lock();
            if (left) return;
        }
    }
}

void TwLoginThrottle::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Set under lock_, so no waiter can miss it between testing stopped_ and going to sleep.
        stopped_ = true;
    }
    changed_.notify_all();
}

size_t TwLoginThrottle::GetKeyCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_.size();
}

void TwLoginThrottle::DropOldestLocked() {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        // Attempts in Enter hold references to such entries, and the places taken are counted in
        // them.
        if (it->second.InUse()) continue;
        if (oldest == entries_.end() || it->second.last < oldest->second.last) oldest = it;
    }
    if (oldest != entries_.end()) entries_.erase(oldest);
}
