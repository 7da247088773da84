/*
 * Maps exception type names to their type info and raise functions, and holds at most one pending
 * exception value for each thread. SetException copies a value into the calling thread's state;
 * from there HandleException passes it to a raise function, TakePendingException passes it to the
 * caller, or a replacement, a PendingScope or the thread's end drops it. The table is shared and
 * read or changed under lock_, while the thread state needs no lock. Type and raise functions are
 * called after lock_ is released, so they may use the registry themselves.
 */
#include "rox/RoxExceptionRegistry.h"

#include "rox/ORoxException.h"
#include "rox/ORoxSystemException.h"
#include "rox/ORoxUnknownException.h"
#include "rox/ORoxUserException.h"
#include "rox/RoxTypeRegistry.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

// The call state of one thread; its pending value is freed with the thread.
struct RoxThreadState {
    // Null means nothing is pending. The raise and type fields may then still hold what an earlier
    // value left, so they count only while this is set.
    void* pending = nullptr;  // a block of type->size holding the value
    std::array<RoxThrowFunction, 4> raise{};
    const RoxTypeInfo* type = nullptr;
    RoxThreadIdentity identity = {0, 0};

    ~RoxThreadState() { DropPending(); }

    // Calling initFunction with a null source, 0 and the type is the destroy form; SetException
    // uses the copy form. The block comes from malloc, hence free. Clearing pending makes a second
    // call do nothing.
    void DropPending() {
        if (!pending) return;
        if (type && type->initFunction) type->initFunction(pending, nullptr, 0, type);
        std::free(pending);
        pending = nullptr;
    }
};

thread_local RoxThreadState t_state;

// "a.b.Name" gives "Name", and a name without a dot comes back whole. The result points into the
// argument and lives no longer than it.
const char* ShortName(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot ? dot + 1 : name;
}

}  // namespace

RoxExceptionRegistry& RoxExceptionRegistry::Get() {
    // Never destroyed: a thread still running at exit may release or call
    // through it.
    alignas(RoxExceptionRegistry) static unsigned char storage[sizeof(RoxExceptionRegistry)];
    // A function-local static is initialized once even when threads race on the first call. Only
    // the pointer is a static object with an initializer here, so no registry destructor is run at
    // exit.
    static RoxExceptionRegistry* const registry = ::new (static_cast<void*>(storage)) RoxExceptionRegistry();
    return *registry;
}

// The caller must hold lock_. The pointer leads into the map, where a later registration can
// change the entry, so callers copy what they need before they let the lock go.
const RoxExceptionEntry* RoxExceptionRegistry::FindLocked(const char* key) const {
    if (!key) return nullptr;
    auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
}

int RoxExceptionRegistry::RegisterException(const RoxTypeInfo* type, uint8_t binding) {
    if (!type || !type->throwFunction || !type->name || binding >= kBindings) return 0;
    osl::Guard hold(lock_);
    // The key is the name in full, while SetException and FreeException look up only the part
    // after the last dot. A type registered with a dot in its name is therefore found by
    // FindExceptionType alone.
    RoxExceptionEntry& entry = entries_[type->name];
    // The first type registered under a name stays, but a later call replaces the raise function
    // of its binding.
    if (!entry.type) entry.type = type;
    entry.raise[binding] = type->throwFunction;
    return 1;
}

int RoxExceptionRegistry::SetException(const void* value, const char* name) {
    if (!name) return 0;
    RoxExceptionEntry entry;
    {
        osl::Guard hold(lock_);
        const RoxExceptionEntry* found = FindLocked(ShortName(name));
        // An unknown name leaves an earlier pending exception in place, unlike a known type that
        // cannot be copied, which drops it below.
        if (!found) return 0;
        entry = *found;
    }
    RoxThreadState& state = t_state;
    if (!entry.type || !entry.type->initFunction) {
        state.DropPending();
        return 0;
    }
    // Copied before the old value goes, so value may be the pending one.
    void* block = std::malloc(entry.type->size ? entry.type->size : 1);
    // A size of 0 asks for one byte, because malloc(0) may return null and would look like a
    // failed allocation.
    if (!block) throw std::bad_alloc();
    try {
        entry.type->initFunction(block, value, 1, nullptr);
    } catch (...) {
        std::free(block);
        throw;
    }
    // Must come before state.type changes, since the old value is destroyed through its own type.
    state.DropPending();
    state.raise = entry.raise;
    state.type = entry.type;
    state.pending = block;
    return 1;
}

int RoxExceptionRegistry::HandleException(uint8_t binding) {
    if (binding >= kBindings) return 0;
    RoxThreadState& state = t_state;
    RoxThrowFunction raise = state.raise[binding];
    if (!state.pending || !raise) return 0;
    void* value = state.pending;
    // Cleared first because raise leaves by throwing and frees the value; a pointer left here
    // would be freed again by DropPending.
    state.pending = nullptr;
    raise(value);  // frees the value and throws
    return 0;
}

int RoxExceptionRegistry::FreeException(void* value) {
    if (!value) return 0;
    // The value must begin as an ORoxException, and its name has to be read before the destroy
    // call ends its members. When no type is found under that name, only the block itself is
    // freed.
    const char* name = ROX_getString(static_cast<ORoxException*>(value)->name);
    const RoxTypeInfo* type = nullptr;
    if (name) {
        osl::Guard hold(lock_);
        if (const RoxExceptionEntry* entry = FindLocked(ShortName(name))) type = entry->type;
    }
    if (type && type->initFunction) type->initFunction(value, nullptr, 0, type);
    std::free(value);
    return 1;
}

const RoxTypeInfo* RoxExceptionRegistry::FindExceptionType(const char* name) const {
    osl::Guard hold(lock_);
    const RoxExceptionEntry* entry = FindLocked(name);
    return entry ? entry->type : nullptr;
}

void RoxExceptionRegistry::SetThreadIdentity(const RoxThreadIdentity& identity, bool force) {
    RoxThreadState& state = t_state;
    if (!force && state.identity.IsSet()) return;
    state.identity = identity;
}

RoxThreadIdentity RoxExceptionRegistry::GetThreadIdentity() { return t_state.identity; }

bool RoxExceptionRegistry::HasPendingException() { return t_state.pending != nullptr; }

RoxExceptionRegistry::PendingScope::PendingScope() {
    RoxThreadState& state = t_state;
    value_ = std::exchange(state.pending, nullptr);
    type_ = state.type;
    raise_ = state.raise;
}

// What the scope left is dropped while state.type still describes it, and then the three saved
// fields return together. The scope must end on the thread that began it, as t_state here is that
// of the running thread.
RoxExceptionRegistry::PendingScope::~PendingScope() {
    RoxThreadState& state = t_state;
    state.DropPending();
    state.pending = value_;
    state.type = type_;
    state.raise = raise_;
}

bool RoxExceptionRegistry::TakePendingException(void** value, const RoxTypeInfo** type) {
    RoxThreadState& state = t_state;
    if (!state.pending) return false;
    *value = state.pending;
    *type = state.type;
    // Ownership has moved to the caller, so the thread's end must not free the value too. On false
    // the two outputs are left untouched.
    state.pending = nullptr;
    return true;
}

ROX_EXPORT int ROX_registerException(const RoxTypeInfo* (*getter)(), uint8_t binding) {
    if (!getter) return 0;
    return RoxExceptionRegistry::Get().RegisterException(getter(), binding);
}

ROX_EXPORT int ROX_setException(const void* value, const char* name) {
    return RoxExceptionRegistry::Get().SetException(value, name);
}

ROX_EXPORT int ROX_handleException(uint8_t binding) { return RoxExceptionRegistry::Get().HandleException(binding); }

ROX_EXPORT int ROX_freeException(void* value) { return RoxExceptionRegistry::Get().FreeException(value); }

void RoxRegisterRuntimeExceptions() {
    // Only this slot is filled, so HandleException(0) with one of these types pending returns 0
    // and keeps the value, unless binding 0 is registered as well.
    constexpr uint8_t kRuntimeBinding = 1;
    ROX_registerException(ROX_ORoxUserException_getTypeInfo, kRuntimeBinding);
    ROX_registerException(ROX_ORoxUnknownException_getTypeInfo, kRuntimeBinding);
    ROX_registerException(ROX_ORoxSystemException_getTypeInfo, kRuntimeBinding);
    ROX_registerType(ROX_ORoxUserException_getTypeInfo());
    ROX_registerType(ROX_ORoxSystemException_getTypeInfo());
    ROX_registerType(ROX_ORoxUnknownException_getTypeInfo());
}
