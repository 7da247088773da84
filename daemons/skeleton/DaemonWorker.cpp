/*
 * Wraps one thread whose waits all hang on a single condition variable. Pause, Continue, Terminate
 * and Notify set a flag under lock_ and wake the thread, which looks at the flags in Wait or
 * Sleep. Starting and joining use a separate lock, so Terminate can get through while a Join
 * blocks.
 */
#include "daemons/skeleton/DaemonWorker.h"

#include <system_error>

DaemonWorker::~DaemonWorker() {
    Terminate();
    Join();
}

bool DaemonWorker::Start() {
    std::lock_guard<std::mutex> hold(joinLock_);
    if (thread_.joinable()) return false;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void DaemonWorker::Pause() {
    std::lock_guard<std::mutex> hold(lock_);
    paused_ = true;
    changed_.notify_all();
}

void DaemonWorker::Continue() {
    std::lock_guard<std::mutex> hold(lock_);
    paused_ = false;
    changed_.notify_all();
}

void DaemonWorker::Terminate() {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    changed_.notify_all();
}

void DaemonWorker::Join() {
    std::lock_guard<std::mutex> hold(joinLock_);
    // A thread that joined itself would wait forever, so a call from the worker's own thread skips
    // the join.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool DaemonWorker::IsPaused() const {
    std::lock_guard<std::mutex> hold(lock_);
    return paused_;
}

bool DaemonWorker::IsStopRequested() const {
    std::lock_guard<std::mutex> hold(lock_);
    return stopping_;
}

bool DaemonWorker::Wait(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> hold(lock_);
    // Time runs on during a pause. For Wait(100 ms), a pause lifted after 50 ms still returns at
    // 100, one lifted after 300 ms returns at 300.
    changed_.wait_for(hold, time, [this] { return stopping_; });
    changed_.wait(hold, [this] { return stopping_ || !paused_; });
    return !stopping_;
}

bool DaemonWorker::Sleep(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, time, [this] { return stopping_ || notified_; });
    // Used up here, so a Notify sent before the Sleep ends it at once, and several in a row count
    // as one.
    notified_ = false;
    return !stopping_;
}

void DaemonWorker::Notify() {
    std::lock_guard<std::mutex> hold(lock_);
    notified_ = true;
    changed_.notify_all();
}
