// The owner under which remote wrappers of objects and lists are made. Every
// wrapper of one object graph takes the owner's lock around each access, so a
// whole graph is guarded by one recursive lock; an owner offers its lock by
// implementing TwWrapperContext. Plain values convert without an owner and
// share one process-wide lock.
#pragma once

#include "platform/binding/reference.h"
#include "platform/osl/mutex.h"

class TwWrapperContext : public virtual binding::XInterface {
public:
    // Recursive: listeners and conversions call back into wrappers under it.
    virtual osl::Lockable& GetWrapperLock() = 0;
};

// The context's lock, or the process-wide wrapper lock when the context is
// null or offers none.
osl::Lockable& TwWrapperLockOf(binding::XInterface* context);

// A context object over a lock that the caller keeps alive at least as long
// as every wrapper made for the context.
binding::Reference<binding::XInterface> MakeTwWrapperContext(osl::Lockable& lock);
