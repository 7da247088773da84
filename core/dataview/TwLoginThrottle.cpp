#include "core/dataview/TwLoginThrottle.h"

#include <algorithm>
#include <functional>
#include <thread>

TwLoginThrottle::TwLoginThrottle(std::chrono::milliseconds base, std::chrono::milliseconds cap)
    : base_(base), cap_(std::max(base, cap)) {}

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

void TwLoginThrottle::Wait(const std::string& key) {
    const std::chrono::milliseconds delay = DelayFor(key);
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
}

bool TwLoginThrottle::Enter(const std::string& key) {
    if (base_.count() <= 0) return true;
    const std::string kept = Bounded(key);
    std::unique_lock<std::mutex> hold(lock_);
    if (stopped_) return false;
    auto found = entries_.find(kept);
    if (found == entries_.end()) {
        if (entries_.size() >= kMaxKeys) DropOldestLocked();
        found = entries_.emplace(kept, Entry{}).first;
    }
    // Held entries are never erased, so the reference stays good.
    Entry& entry = found->second;
    if (entry.waiting >= kMaxWaiting) return false;
    ++entry.waiting;
    turn_.wait(hold, [&] { return stopped_ || !entry.busy; });
    --entry.waiting;
    if (!stopped_) {
        entry.busy = true;
        const std::chrono::milliseconds delay = DelayLocked(entry, Clock::now());
        if (delay.count() > 0) turn_.wait_for(hold, delay, [&] { return stopped_; });
        if (!stopped_) return true;
        entry.busy = false;
    }
    if (entry.failures == 0 && !entry.InUse()) entries_.erase(kept);
    turn_.notify_all();
    return false;
}

void TwLoginThrottle::Failed(const std::string& key, Clock::time_point now) {
    if (base_.count() <= 0) return;
    const std::string kept = Bounded(key);
    {
        std::lock_guard<std::mutex> hold(lock_);
        auto found = entries_.find(kept);
        if (found == entries_.end()) {
            if (entries_.size() >= kMaxKeys) DropOldestLocked();
            found = entries_.emplace(kept, Entry{}).first;
        } else if (now - found->second.last >= kForgetAfter) {
            found->second.failures = 0;
        }
        if (found->second.failures < UINT32_MAX) ++found->second.failures;
        found->second.last = now;
        found->second.busy = false;
    }
    turn_.notify_all();
}

void TwLoginThrottle::Succeeded(const std::string& key) {
    const std::string kept = Bounded(key);
    {
        std::lock_guard<std::mutex> hold(lock_);
        const auto found = entries_.find(kept);
        if (found == entries_.end()) return;
        found->second.failures = 0;
        found->second.busy = false;
        if (!found->second.InUse()) entries_.erase(found);
    }
    turn_.notify_all();
}

void TwLoginThrottle::Abandoned(const std::string& key) {
    const std::string kept = Bounded(key);
    {
        std::lock_guard<std::mutex> hold(lock_);
        const auto found = entries_.find(kept);
        if (found == entries_.end()) return;
        found->second.busy = false;
        if (found->second.failures == 0 && !found->second.InUse()) entries_.erase(found);
    }
    turn_.notify_all();
}

void TwLoginThrottle::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopped_ = true;
    }
    turn_.notify_all();
}

size_t TwLoginThrottle::GetKeyCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_.size();
}

void TwLoginThrottle::DropOldestLocked() {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->second.InUse()) continue;
        if (oldest == entries_.end() || it->second.last < oldest->second.last) oldest = it;
    }
    if (oldest != entries_.end()) entries_.erase(oldest);
}
