/*
 * Keeps the process's callbacks in one locked list and offers each a record, newest first, until
 * one answers non-zero. SignalHandlerFunction builds its record from a fault number and walks with
 * the lock released, while RaiseUserSignal holds the lock for the whole walk. Both go over a copy,
 * so callbacks can change the list meanwhile.
 */
#include "daemons/manager/SignalCallbackList.h"

#include <unistd.h>

#include <array>
#include <utility>
#include <vector>

namespace {

struct FaultKind {
    uint32_t exceptionNumber;
    uint32_t kind;
};
constexpr std::array<FaultKind, 3> kFaultKinds{{
    {0xC0000005u, kSignalAccessViolation},
    {0xC000009Bu, kSignalDivideByZero},
    {0xC000009Fu, kSignalBreakpoint},
}};

}  // namespace

SignalCallbackList& SignalCallbackList::Get() {
    static SignalCallbackList list;
    return list;
}

SignalCallbackList::Node* SignalCallbackList::Add(SignalCallback callback, void* userData) {
    if (callback == nullptr) return nullptr;
    osl::Guard hold(lock_);
    nodes_.push_front({callback, userData});
    return &nodes_.front();
}

bool SignalCallbackList::Remove(Node* node) {
    osl::Guard hold(lock_);
    for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
        // Nodes are told apart by address, so a callback added twice is removed one registration
        // at a time, and null matches nothing.
        if (&*it == node) {
            nodes_.erase(it);
            return true;
        }
    }
    return false;
}

uint32_t SignalCallbackList::Walk(const SignalRecord& record) {
    std::vector<Node> snapshot;
    {
        osl::Guard hold(lock_);
        // Callbacks run after the lock is released, so one that another thread removes after this
        // copy can still be called; its user data must outlive the walk.
        snapshot.assign(nodes_.begin(), nodes_.end());
    }
    for (const Node& node : snapshot) {
        if (const uint32_t result = node.callback(node.userData, record); result != 0) return result;
    }
    return 0;
}

uint32_t SignalCallbackList::WalkLocked(const SignalRecord& record) {
    osl::Guard hold(lock_);
    // The lock is re-entrant: a callback of this thread may still change the
    // list, so the walk goes over a copy.
    const std::vector<Node> snapshot(nodes_.begin(), nodes_.end());
    for (const Node& node : snapshot) {
        if (const uint32_t result = node.callback(node.userData, record); result != 0) return result;
    }
    return 0;
}

bool SignalCallbackList::IsEmpty() const {
    osl::Guard hold(lock_);
    return nodes_.empty();
}

SignalCallbackList::Node* AddSignalCallback(SignalCallback callback, void* userData) {
    return SignalCallbackList::Get().Add(callback, userData);
}

bool RemoveSignalCallback(SignalCallbackList::Node* node) {
    return SignalCallbackList::Get().Remove(node);
}

uint32_t SignalKindOf(uint32_t exceptionNumber) {
    for (const FaultKind& fault : kFaultKinds) {
        if (fault.exceptionNumber == exceptionNumber) return fault.kind;
    }
    return 0;
}

uint32_t SignalHandlerFunction(uint32_t exceptionNumber) {
    const SignalRecord record{SignalKindOf(exceptionNumber), exceptionNumber, 0};
    // _exit skips atexit handlers, static destructors and the flushing of stdio buffers. Any other
    // non-zero answer merely ends the walk and is dropped.
    if (SignalCallbackList::Get().Walk(record) == kSignalEndProcess) ::_exit(kSignalExitCode);
    return 0;
}

uint32_t RaiseUserSignal(uint32_t value) {
    // Here kSignalEndProcess does not end the process; it is returned like any other result.
    return SignalCallbackList::Get().WalkLocked(SignalRecord{kSignalUser, value, 0});
}
