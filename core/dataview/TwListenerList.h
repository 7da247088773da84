// The listeners of one container. Adding, removing and notifying may happen
// on several threads at once: a notice runs over a copy of the list taken
// when it starts, with the list's lock released during every call, so a
// listener may add or remove listeners (itself included) from inside a
// notice. Before each call the listener is checked to be still registered:
// one removed meanwhile is not called afterwards, and Remove returns only
// once calls to that listener running on other threads have finished (so
// its owner may delete it then). A Remove made from inside a notice does not
// wait. Call Remove without holding a lock that a listener's notice takes.
//
// A listener that HearsLater is told after the notice returns: the notice
// copies the object and the lists once, and a thread of the list's own (made
// when needed, gone after a second without work) tells each such listener
// in the order the notices came, at a lower priority than the process's
// other threads. A listener removed meanwhile hears nothing more; Remove
// waits for a call to it that is running there.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/dataview/TwContainerListener.h"
#include "core/values/TwObject.h"
#include "platform/tools/pointer_array.h"

class TwListenerList {
public:
    // How far the thread that tells listeners later gives way.
    static constexpr int kLaterNiceSteps = 10;

    TwListenerList() = default;
    TwListenerList(const TwListenerList&) = delete;
    TwListenerList& operator=(const TwListenerList&) = delete;
    // Notices not yet told are dropped: every listener is gone by then.
    ~TwListenerList();

    // Appends; a listener added twice is called twice. False when null or
    // when the list is full.
    bool Add(TwContainerListener* listener);
    // Removes every occurrence, then waits for its calls on other threads.
    void Remove(TwContainerListener* listener);
    uint16_t Count() const;

    // Each runs from the last registered to the first, so the most recent
    // listener hears first. An exception from a listener ends the notice and
    // reaches the caller.
    void NotifyChanged(TwObject* object, const TwPropertyValueList& previous, const TwPropertyValueList& changed);
    void NotifyInserted(TwObject* object);
    void NotifyRemoved(TwObject* object);

    // True once every notice made before has been told to the listeners
    // that hear later; false when limit passed first.
    bool WaitTold(std::chrono::milliseconds limit);

private:
    struct Call {
        TwContainerListener* listener;
        std::thread::id thread;
    };
    enum class Kind { kChanged, kInserted, kRemoved };
    // A notice for the listeners that hear later, with its own copies.
    struct Later {
        Kind kind;
        TwObject::Ptr object;
        TwPropertyValueList previous, changed;
        std::vector<TwContainerListener*> listeners;  // in calling order
    };

    void Notify(Kind kind, TwObject* object, const TwPropertyValueList* previous, const TwPropertyValueList* changed);
    // Calls each of listeners that is still registered.
    void CallEach(const std::vector<TwContainerListener*>& listeners, Kind kind, TwObject* object,
                  const TwPropertyValueList* previous, const TwPropertyValueList* changed);
    void RunLater();
    // Registers the call when the listener is still in the list; the caller
    // holds lock_.
    bool BeginCall(TwContainerListener* listener);
    void EndCall(TwContainerListener* listener);

    mutable std::mutex lock_;
    std::condition_variable callEnded_;                   // signalled under lock_
    tools::PointerArray<TwContainerListener> listeners_{0, 5};  // guarded by lock_; not owned
    // How often each listener is in listeners_: a notice asks for each
    // listener whether it is still registered, which a scan of thousands of
    // live queries would make quadratic.
    std::unordered_map<const TwContainerListener*, uint32_t> registered_;  // guarded by lock_
    std::vector<Call> calls_;                             // guarded by lock_: calls in progress
    std::deque<Later> later_;                             // guarded by lock_
    std::condition_variable laterChanged_;                // signalled under lock_
    bool telling_ = false;                                // guarded by lock_: a Later is being told
    bool laterRunning_ = false;                           // guarded by lock_: laterThread_ works
    bool stop_ = false;                                   // guarded by lock_
    std::thread laterThread_;                             // started and joined under lock_
};
