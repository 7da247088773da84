/*
 * Wraps one pthread key per slot; valid_ records whether creating it worked, and each later use of
 * key_ tests that first.
 */
#include "platform/osl/thread_local_slot.h"

namespace osl {

ThreadLocalSlot::ThreadLocalSlot(Cleanup cleanup) {
    valid_ = pthread_key_create(&key_, cleanup) == 0;
}

ThreadLocalSlot::~ThreadLocalSlot() {
    if (valid_) pthread_key_delete(key_);
}

bool ThreadLocalSlot::Set(void* value) {
    return valid_ && pthread_setspecific(key_, value) == 0;
}

void* ThreadLocalSlot::Get() const {
    return valid_ ? pthread_getspecific(key_) : nullptr;
}

}  // namespace osl
