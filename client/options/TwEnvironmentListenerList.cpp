#include "client/options/TwEnvironmentListenerList.h"

#include <algorithm>

#include "client/options/TwEnvironmentListener.h"

namespace {

struct LiveEntry {
    TwEnvironmentListenerList* list;
    uint64_t serial;
};

struct LiveList {
    std::vector<LiveEntry> entries;  // in order of construction
    uint64_t nextSerial = 1;
};

LiveList& Live() {
    static LiveList live;
    return live;
}

bool IsLive(const LiveEntry& entry) {
    const std::vector<LiveEntry>& entries = Live().entries;
    return std::any_of(entries.begin(), entries.end(), [&](const LiveEntry& e) {
        return e.list == entry.list && e.serial == entry.serial;
    });
}

}  // namespace

TwEnvironmentListenerList::TwEnvironmentListenerList() { Enter(); }

TwEnvironmentListenerList::TwEnvironmentListenerList(const TwEnvironmentListenerList&) { Enter(); }

TwEnvironmentListenerList::~TwEnvironmentListenerList() {
    std::vector<LiveEntry>& entries = Live().entries;
    const auto it = std::find_if(entries.begin(), entries.end(), [this](const LiveEntry& e) { return e.list == this; });
    if (it != entries.end()) entries.erase(it);
}

void TwEnvironmentListenerList::Enter() {
    LiveList& live = Live();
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
    const std::vector<LiveEntry> snapshot = Live().entries;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        if (IsLive(*it)) it->list->Notify(call);
    }
}

void TwEnvironmentListenerList::CreateLiveList() { Live(); }

size_t TwEnvironmentListenerList::LiveCount() { return Live().entries.size(); }
