// The part of an environment that is no property: its listeners, and its
// entry in the process-wide list of live environments. An environment holds
// one as a member, so the entry lives exactly as long as the environment.
// A copy starts with no listeners and an entry of its own; assigning one
// list to another changes neither, so every listener list belongs to one
// environment and is freed once, by it.
//
// A listener may add or remove listeners, and make or destroy environments,
// while it is being told: every walk goes over a snapshot, skips a listener
// removed since and stops at an environment destroyed since. Liveness is
// checked against the live list by address and serial number, so a walk
// never touches a freed object, even when a new environment reuses the
// address. Listeners are added, removed and told on the GUI thread; only
// the live list is locked, as environments may come and go elsewhere.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TwEnvironmentListener;

class TwEnvironmentListenerList {
public:
    TwEnvironmentListenerList();
    TwEnvironmentListenerList(const TwEnvironmentListenerList&);
    TwEnvironmentListenerList& operator=(const TwEnvironmentListenerList&) { return *this; }
    ~TwEnvironmentListenerList();

    // Appends listener unless it is in the list already; the list is made
    // on first use.
    void Add(TwEnvironmentListener* listener);
    // Removes every entry of listener.
    void Remove(TwEnvironmentListener* listener);
    bool Contains(const TwEnvironmentListener* listener) const;
    size_t Count() const { return listeners_ ? listeners_->size() : 0; }

    // EnvironmentChanged, respectively EnvironmentChanging, of each listener,
    // last to first.
    void NotifyChanged();
    void NotifyChanging();
    // The same over every live environment, last made first.
    static void NotifyAllChanged();
    static void NotifyAllChanging();

    // Live environments; made while the option classes register, so that it
    // outlives every environment, the classes' default records included.
    static void CreateLiveList();
    static size_t LiveCount();

private:
    void Notify(void (TwEnvironmentListener::*call)());
    static void NotifyAll(void (TwEnvironmentListener::*call)());
    void Enter();

    std::unique_ptr<std::vector<TwEnvironmentListener*>> listeners_;  // absent until the first Add
    uint64_t serial_ = 0;  // this entry's number in the live list
};
