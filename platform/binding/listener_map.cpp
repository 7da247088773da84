/*
 * Stores listener references in one list per name, with every access under a single mutex. Callers
 * work on copies from Find, and references taken out of the map are released only once the mutex
 * is free.
 */
#include "platform/binding/listener_map.h"

#include <algorithm>

namespace binding {

void ListenerMap::Add(const UString& name, const Reference<XInterface>& listener) {
    if (!listener) return;
    std::lock_guard lock(mutex_);
    lists_[name].push_back(listener);
}

bool ListenerMap::Remove(const UString& name, const Reference<XInterface>& listener) {
    List dropped;  // released after the lock: a release may run arbitrary code
    {
        std::lock_guard lock(mutex_);
        auto it = lists_.find(name);
        if (it == lists_.end()) return false;
        auto pos = std::find(it->second.begin(), it->second.end(), listener);
        if (pos == it->second.end()) return false;
        dropped.push_back(std::move(*pos));
        it->second.erase(pos);
        // Keeps the rule that no list is empty, on which IsEmpty and Names depend.
        if (it->second.empty()) lists_.erase(it);
    }
    return true;
}

ListenerMap::List ListenerMap::Find(const UString& name) const {
    std::lock_guard lock(mutex_);
    auto it = lists_.find(name);
    return it == lists_.end() ? List() : it->second;
}

std::vector<UString> ListenerMap::Names() const {
    std::lock_guard lock(mutex_);
    std::vector<UString> names;
    names.reserve(lists_.size());
    for (const auto& entry : lists_) names.push_back(entry.first);
    return names;
}

void ListenerMap::Clear() {
    // Declared outside the locked block, so the listeners are released after unlocking; a
    // destructor that calls back into this map would otherwise block on mutex_.
    std::map<UString, List> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(lists_);
    }
}

bool ListenerMap::IsEmpty() const {
    std::lock_guard lock(mutex_);
    return lists_.empty();
}

}  // namespace binding
