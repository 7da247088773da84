// A process-wide slot holding one pointer per thread. Slots are made as
// static objects (created at load, destroyed at unload); every thread sees
// null until it sets its own value, and slots are independent of each other.
#pragma once

#include <pthread.h>

namespace osl {

class ThreadLocalSlot {
public:
    // Called at a thread's exit with its value when that is not null, so a
    // slot can own per-thread records. Not called for values left when the
    // slot itself is destroyed.
    using Cleanup = void (*)(void*);

    explicit ThreadLocalSlot(Cleanup cleanup = nullptr);
    ~ThreadLocalSlot();
    ThreadLocalSlot(const ThreadLocalSlot&) = delete;
    ThreadLocalSlot& operator=(const ThreadLocalSlot&) = delete;

    // False when the system ran out of slots; Set then fails and Get gives null.
    bool IsValid() const { return valid_; }

    [[nodiscard]] bool Set(void* value);
    void* Get() const;

private:
    pthread_key_t key_{};
    bool valid_ = false;
};

}  // namespace osl
