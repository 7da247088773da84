/*
 * Lists the thread of each use, so a thread can wait until only its own remain.
 */
#include "rox/RoxEngineUses.h"

#include <algorithm>

void RoxEngineUses::Enter() {
    std::lock_guard<std::mutex> hold(lock_);
    holders_.push_back(std::this_thread::get_id());
}

void RoxEngineUses::Leave(std::thread::id holder) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = std::find(holders_.begin(), holders_.end(), holder);
    // One entry goes per call: a thread entered twice needs two leaves.
    if (found != holders_.end()) holders_.erase(found);
    gone_.notify_all();
}

void RoxEngineUses::WaitForOthers() {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> hold(lock_);
    // Own entries are ignored, or a waiter inside a use would block itself.
    gone_.wait(hold, [&] {
        return std::all_of(holders_.begin(), holders_.end(), [&](std::thread::id holder) { return holder == self; });
    });
}
