#include "platform/osl/thread.h"

#include <cassert>
#include <system_error>

namespace osl {

namespace {

std::atomic<uint32_t> g_nextId{1};
thread_local uint32_t t_currentId = 0;

uint32_t NextId() {
    uint32_t id;
    do {
        id = g_nextId.fetch_add(1, std::memory_order_relaxed);
    } while (id == 0);  // 0 means "no thread" after a wrap
    return id;
}

}  // namespace

Thread::~Thread() {
    std::thread finishing;
    {
        std::lock_guard<std::mutex> hold(control_);
        if (!thread_.joinable()) return;
        if (thread_.get_id() == std::this_thread::get_id()) {
            // Deleted from its own OnTerminated: nobody is left to join.
            thread_.detach();
            return;
        }
        // Finished but not joined is harmless; still running is the owner's fault.
        assert(!(state_ && state_->running.load(std::memory_order_acquire)) && "join a thread before destroying it");
        stop_.store(true, std::memory_order_release);
        finishing = std::move(thread_);
    }
    finishing.join();
}

bool Thread::Start() {
    std::lock_guard<std::mutex> hold(control_);
    if (thread_.joinable()) return false;
    auto state = std::make_shared<State>();
    const uint32_t id = NextId();
    stop_.store(false, std::memory_order_release);
    id_.store(id, std::memory_order_release);
    try {
        thread_ = std::thread([this, state, id] {
            t_currentId = id;
            Run();
            OnTerminated();
            // `this` may be gone now; only the shared state is touched.
            state->running.store(false, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        return false;
    }
    state_ = std::move(state);
    return true;
}

void Thread::Terminate() {
    stop_.store(true, std::memory_order_release);
}

bool Thread::Schedule() const {
    return !stop_.load(std::memory_order_acquire);
}

bool Thread::Join() {
    std::thread finishing;
    {
        std::lock_guard<std::mutex> hold(control_);
        if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return false;
        finishing = std::move(thread_);
    }
    // Joined outside the lock so IsRunning stays answerable meanwhile.
    finishing.join();
    return true;
}

bool Thread::IsRunning() const {
    std::lock_guard<std::mutex> hold(control_);
    return state_ && state_->running.load(std::memory_order_acquire);
}

uint32_t Thread::GetIdentifier() const {
    return id_.load(std::memory_order_acquire);
}

uint32_t Thread::CurrentId() {
    if (t_currentId == 0) t_currentId = NextId();
    return t_currentId;
}

void Thread::Wait(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void Thread::Wait(std::chrono::nanoseconds time) {
    std::this_thread::sleep_for(time);
}

void Thread::Yield() {
    std::this_thread::yield();
}

}  // namespace osl
