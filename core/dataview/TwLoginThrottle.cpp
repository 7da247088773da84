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

std::chrono::milliseconds TwLoginThrottle::DelayFor(const std::string& key, Clock::time_point now) {
    if (base_.count() <= 0) return std::chrono::milliseconds(0);
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = entries_.find(Bounded(key));
    if (found == entries_.end()) return std::chrono::milliseconds(0);
    if (now - found->second.last >= kForgetAfter) {
        entries_.erase(found);
        return std::chrono::milliseconds(0);
    }
    // Doubling stops long before the shift could overflow.
    const uint32_t doublings = std::min<uint32_t>(found->second.failures - 1, 20);
    return std::min(cap_, base_ * (int64_t{1} << doublings));
}

void TwLoginThrottle::Wait(const std::string& key) {
    const std::chrono::milliseconds delay = DelayFor(key);
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
}

void TwLoginThrottle::Failed(const std::string& key, Clock::time_point now) {
    if (base_.count() <= 0) return;
    const std::string kept = Bounded(key);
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
}

void TwLoginThrottle::Succeeded(const std::string& key) {
    const std::string kept = Bounded(key);
    std::lock_guard<std::mutex> hold(lock_);
    entries_.erase(kept);
}

size_t TwLoginThrottle::GetKeyCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_.size();
}

void TwLoginThrottle::DropOldestLocked() {
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->second.last < oldest->second.last) oldest = it;
    }
    if (oldest != entries_.end()) entries_.erase(oldest);
}
