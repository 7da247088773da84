#include "client/options/TwEnvironmentListenerList.h"

#include <algorithm>
#include <mutex>

#include "client/options/TwEnvironmentListener.h"

namespace {

struct LiveEntry {
    TwEnvironmentListenerList* list;
    uint64_t serial;
};

// Environments are told on the GUI thread, but a record may be made or
// destroyed on another (a configuration read or copied elsewhere), so the
// list itself is locked; no listener is called under the lock.
struct LiveList {
    std::mutex mutex;
    std::vector<LiveEntry> entries;  // in order of construction; guarded by mutex
    uint64_t nextSerial = 1;         // guarded by mutex
};

LiveList& Live() {
    static LiveList live;
    return live;
}

bool IsLive(const LiveEntry& entry) {
    LiveList& live = Live();
    const std::lock_guard lock(live.mutex);
    const std::vector<LiveEntry>& entries = live.entries;
    return std::any_of(entries.begin(), entries.end(), [&](const LiveEntry& e) {
        return e.list == entry.list && e.serial == entry.serial;
    });
}

}  // namespace

TwEnvironmentListenerList::TwEnvironmentListenerList() { Enter(); }

TwEnvironmentListenerList::TwEnvironmentListenerList(const TwEnvironmentListenerList&) { Enter(); }

TwEnvironmentListenerList::~TwEnvironmentListenerList() {
    LiveList& live = Live();
    const std::lock_guard lock(live.mutex);
    std::vector<LiveEntry>& entries = live.entries;
    const auto it = std::find_if(entries.begin(), entries.end(), [this](const LiveEntry& e) { return e.list == this; });
    if (it != entries.end()) entries.erase(it);
}

void TwEnvironmentListenerList::Enter() {
    LiveList& live = Live();
    const std::lock_guard lock(live.mutex);
    serial_ = live.nextSerial++;
    live.entries.push_back({this, serial_});
}

void TwEnvironmentListenerList::Add(TwEnvironmentListener* listener) {
    if (!listeners_) listeners_ = std::make_unique<std::vector<TwEnvironmentListener*>>();
    if (!Contains(listener)) listeners_->push_back(listener);
}

void TwEnvironmentListenerList::Remove(TwEnvironmentListener* listener) {
    if (!listeners_) return;
    std::erase(*listeners_, listener);
}

bool TwEnvironmentListenerList::Contains(const TwEnvironmentListener* listener) const {
    return listeners_ && std::find(listeners_->begin(), listeners_->end(), listener) != listeners_->end();
}

void TwEnvironmentListenerList::NotifyChanged() { Notify(&TwEnvironmentListener::EnvironmentChanged); }

void TwEnvironmentListenerList::NotifyChanging() { Notify(&TwEnvironmentListener::EnvironmentChanging); }

void TwEnvironmentListenerList::NotifyAllChanged() { NotifyAll(&TwEnvironmentListener::EnvironmentChanged); }

void TwEnvironmentListenerList::NotifyAllChanging() { NotifyAll(&TwEnvironmentListener::EnvironmentChanging); }

void TwEnvironmentListenerList::Notify(void (TwEnvironmentListener::*call)()) {
    if (!listeners_) return;
    const LiveEntry self{this, serial_};
    const std::vector<TwEnvironmentListener*> snapshot = *listeners_;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        // A call may have destroyed this environment: nothing of it is read
        // before the live list says it is still there.
        if (!IsLive(self)) return;
        if (Contains(*it)) ((*it)->*call)();
    }
}

void TwEnvironmentListenerList::NotifyAll(void (TwEnvironmentListener::*call)()) {
    std::vector<LiveEntry> snapshot;
    {
        LiveList& live = Live();
        const std::lock_guard lock(live.mutex);
        snapshot = live.entries;
    }
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        if (IsLive(*it)) it->list->Notify(call);
    }
}

void TwEnvironmentListenerList::CreateLiveList() { Live(); }

size_t TwEnvironmentListenerList::LiveCount() {
    LiveList& live = Live();
    const std::lock_guard lock(live.mutex);
    return live.entries.size();
}
