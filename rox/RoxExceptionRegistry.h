// Knows each exception type by name: how to copy, free, marshal and raise
// its values, with up to four raise functions per type, one per binding
// (the runtime and its callers use binding 1). Beside it, each thread's call
// state: the pending exception the thread met (a value waiting to be raised
// or carried into a reply) and the thread's identity.
//
// Per-thread state is thread_local: a thread sees only its own, and it is
// freed when the thread ends (operating-system thread ids get reused, so
// nothing is kept by them). The registry is filled at library start; its
// mutex guards the entries.
#pragma once

#include "platform/osl/mutex.h"
#include "rox/RoxThreadIdentity.h"
#include "rox/RoxTypeInfo.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

// The type and raise functions known for one exception type name.
struct RoxExceptionEntry {
    std::array<RoxThrowFunction, 4> raise{};
    const RoxTypeInfo* type = nullptr;
};

class RoxExceptionRegistry {
public:
    static constexpr uint8_t kBindings = 4;

    // The process registry, made when it does not exist yet.
    static RoxExceptionRegistry& Get();

    RoxExceptionRegistry(const RoxExceptionRegistry&) = delete;
    RoxExceptionRegistry& operator=(const RoxExceptionRegistry&) = delete;

    // 0 for a null type or one without a raise function, or a binding
    // outside 0 to 3.
    int RegisterException(const RoxTypeInfo* type, uint8_t binding);
    // Makes a copy of value the calling thread's pending exception, freeing
    // the one it replaces. name is looked up by its text after the last ".".
    int SetException(const void* value, const char* name);
    // Raises the calling thread's pending exception through binding's raise
    // function (does not return), or returns 0.
    int HandleException(uint8_t binding);
    // Destroys value by its type (found by its name field) and frees it.
    int FreeException(void* value);

    // The type registered under exactly name, or null.
    const RoxTypeInfo* FindExceptionType(const char* name) const;

    // The calling thread's identity; without force one already set stays.
    static void SetThreadIdentity(const RoxThreadIdentity& identity, bool force);
    static RoxThreadIdentity GetThreadIdentity();
    static bool HasPendingException();
    // Hands the calling thread's pending exception to the caller, who then
    // owns the value (free it with ROX_freeException). False when none.
    static bool TakePendingException(void** value, const RoxTypeInfo** type);

    // While a thread serves a request, its pending exception is the
    // request's alone: one the thread had before is set aside, and what the
    // request leaves pending is dropped when the scope ends, so a failure
    // never travels in the next reply the thread sends.
    class PendingScope {
    public:
        PendingScope();
        ~PendingScope();
        PendingScope(const PendingScope&) = delete;
        PendingScope& operator=(const PendingScope&) = delete;

    private:
        void* value_ = nullptr;
        const RoxTypeInfo* type_ = nullptr;
        std::array<RoxThrowFunction, 4> raise_{};
    };

private:
    RoxExceptionRegistry() = default;
    const RoxExceptionEntry* FindLocked(const char* key) const;

    mutable osl::Mutex lock_;
    std::unordered_map<std::string, RoxExceptionEntry> entries_;  // guarded by lock_
};

ROX_EXPORT int ROX_registerException(const RoxTypeInfo* (*getter)(), uint8_t binding);
ROX_EXPORT int ROX_setException(const void* value, const char* name);
ROX_EXPORT int ROX_handleException(uint8_t binding);
ROX_EXPORT int ROX_freeException(void* value);

// Registers the runtime's three exception types (library start).
void RoxRegisterRuntimeExceptions();
