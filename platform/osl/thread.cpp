/*
 * Runs a subclass's work on a pthread: Start creates it, and Enter calls Run and OnTerminated on
 * it, then clears the running flag. That flag sits in a State shared by object and thread, because
 * OnTerminated may delete the object. control_ guards the join bookkeeping, so either Join or the
 * destructor takes the handle, and the join itself happens outside the lock. stop_ is atomic,
 * which lets Run poll Schedule without locking.
 */
#include "platform/osl/thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <thread>

namespace osl {

namespace {

std::atomic<uint32_t> g_nextId{1};
thread_local uint32_t t_currentId = 0;

// Relaxed order is enough because only the number's uniqueness matters. After 4294967295 the
// counter wraps to 0, which is skipped, and the next id is 1.
uint32_t NextId() {
    uint32_t id;
    do {
        id = g_nextId.fetch_add(1, std::memory_order_relaxed);
    } while (id == 0);  // 0 means "no thread" after a wrap
    return id;
}

}  // namespace

// What the new thread needs; it owns this from its first instruction.
struct Thread::Launch {
    Thread* thread;
    std::shared_ptr<State> state;
    uint32_t id;
};

void* Thread::Enter(void* launch) noexcept {
    const std::unique_ptr<Launch> owned(static_cast<Launch*>(launch));
    t_currentId = owned->id;
    owned->thread->Run();
    owned->thread->OnTerminated();
    // The object may be gone now; only the shared state is touched.
    owned->state->running.store(false, std::memory_order_release);
    return nullptr;
}

Thread::~Thread() {
    pthread_t finishing;
    {
        std::lock_guard<std::mutex> hold(control_);
        if (!joinable_) return;
        joinable_ = false;
        if (::pthread_equal(thread_, ::pthread_self()) != 0) {
            // Deleted from its own OnTerminated: nobody is left to join.
            (void)::pthread_detach(thread_);
            return;
        }
        // Finished but not joined is harmless; still running is the owner's fault.
        assert(!(state_ && state_->running.load(std::memory_order_acquire)) && "join a thread before destroying it");
        stop_.store(true, std::memory_order_release);
        finishing = thread_;
    }
    (void)::pthread_join(finishing, nullptr);
}

void Thread::SetStackSize(size_t bytes) {
    std::lock_guard<std::mutex> hold(control_);
    stackBytes_ = bytes;
}

bool Thread::Start() {
    std::lock_guard<std::mutex> hold(control_);
    if (joinable_) return false;
    auto state = std::make_shared<State>();
    const uint32_t id = NextId();
    // Cleared before the thread exists, so a Terminate made while it starts still counts, but one
    // made before Start is forgotten.
    stop_.store(false, std::memory_order_release);
    id_.store(id, std::memory_order_release);
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return false;
    bool made = stackBytes_ == 0 || ::pthread_attr_setstacksize(&attributes, stackBytes_) == 0;
    auto launch = std::make_unique<Launch>(Launch{this, state, id});
    // control_ is still held here, so a thread that finishes at once and deletes its object waits
    // in the destructor until joinable_ and state_ are set.
    if (made) made = ::pthread_create(&thread_, &attributes, &Thread::Enter, launch.get()) == 0;
    ::pthread_attr_destroy(&attributes);
    if (!made) return false;
    (void)launch.release();  // the thread's now
    joinable_ = true;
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
    pthread_t finishing;
    {
        std::lock_guard<std::mutex> hold(control_);
        if (!joinable_ || ::pthread_equal(thread_, ::pthread_self()) != 0) return false;
        // Claimed under the lock, so a second Join returns false at once instead of joining the
        // same handle twice.
        joinable_ = false;
        finishing = thread_;
    }
    // Joined outside the lock so IsRunning stays answerable meanwhile.
    return ::pthread_join(finishing, nullptr) == 0;
}

bool Thread::IsRunning() const {
    std::lock_guard<std::mutex> hold(control_);
    return state_ && state_->running.load(std::memory_order_acquire);
}

uint32_t Thread::GetIdentifier() const {
    return id_.load(std::memory_order_acquire);
}

uint32_t Thread::CurrentId() {
    // A thread that did not come through Enter has no id yet and takes one on its first call.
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

bool Thread::LowerCurrentPriority(int steps) {
    const auto self = static_cast<id_t>(::gettid());
    // -1 is also a valid nice value, so only errno, cleared first, tells it from a failure.
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, self);
    if (now == -1 && errno != 0) return false;
    // Negative steps count as 0 and the sum stops at 19: 10 steps lead from 5 to 15, but from 15
    // to 19.
    return ::setpriority(PRIO_PROCESS, self, std::min(19, now + std::max(steps, 0))) == 0;
}

}  // namespace osl
