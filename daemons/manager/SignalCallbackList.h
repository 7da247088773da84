// The list of signal callbacks: newest first, each with its user data. A
// walk hands every callback a signal record until one answers non-zero.
//
// No fault signal is routed here: the handler function maps a fault number
// to a kind and walks the list when called, but nothing installs it, so a
// crash stays a crash instead of running code in a broken process. The
// list's lock lives as long as the list rather than only while it holds
// callbacks: a lock made and closed with the contents would race with a
// walk that is under way.
#pragma once

#include "platform/osl/mutex.h"

#include <cstdint>
#include <list>

struct SignalRecord {
    uint32_t kind = 0;
    uint32_t exceptionNumber = 0;
    uint32_t reserved = 0;
};

// 0 lets the next callback run; anything else ends the walk as its result.
using SignalCallback = uint32_t (*)(void* userData, const SignalRecord& record);

class SignalCallbackList {
public:
    struct Node {
        SignalCallback callback;
        void* userData;
    };

    // The process's one list.
    static SignalCallbackList& Get();

    // The new node (the list's head); null for a null callback.
    Node* Add(SignalCallback callback, void* userData);
    // True when node was in the list.
    bool Remove(Node* node);
    // Calls the callbacks newest first. A callback may add or remove
    // callbacks; the walk goes on over the ones present when it began.
    uint32_t Walk(const SignalRecord& record);
    // The same, holding the list's lock throughout, so no other thread adds
    // or removes a callback while it runs.
    uint32_t WalkLocked(const SignalRecord& record);
    bool IsEmpty() const;

private:
    mutable osl::Mutex lock_;
    std::list<Node> nodes_;  // guarded by lock_; newest first, nodes never move
};

// Kinds of fault the handler knows.
inline constexpr uint32_t kSignalAccessViolation = 2;
inline constexpr uint32_t kSignalDivideByZero = 3;
inline constexpr uint32_t kSignalBreakpoint = 5;
// The kind of a signal a program raises itself, its value in the record's
// exceptionNumber.
inline constexpr uint32_t kSignalUser = 6;
// A walk result that ends the process, and the exit code it ends with.
inline constexpr uint32_t kSignalEndProcess = 3;
inline constexpr int kSignalExitCode = 255;

SignalCallbackList::Node* AddSignalCallback(SignalCallback callback, void* userData);
bool RemoveSignalCallback(SignalCallbackList::Node* node);
// The kind a fault number stands for (0 for any other number).
uint32_t SignalKindOf(uint32_t exceptionNumber);
// Walks the list with the fault's kind; a walk result of kSignalEndProcess
// ends the process with kSignalExitCode. Otherwise 0.
uint32_t SignalHandlerFunction(uint32_t exceptionNumber);
// Walks the list with kSignalUser and value under the list's lock; the
// walk's result.
uint32_t RaiseUserSignal(uint32_t value);
