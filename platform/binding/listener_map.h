// Listeners kept under a name (a property name; the empty name stands for
// "all"). Lists keep the order listeners were added in; Find hands out a copy,
// so a listener may add or remove listeners while the list is walked.
#pragma once

#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

#include <map>
#include <mutex>
#include <vector>

namespace binding {

class ListenerMap {
public:
    using List = std::vector<Reference<XInterface>>;

    // A listener added twice is told twice; null is ignored.
    void Add(const UString& name, const Reference<XInterface>& listener);
    // Removes the first registration of listener under name; false when none.
    bool Remove(const UString& name, const Reference<XInterface>& listener);
    // The listeners under name, in the order they were added.
    List Find(const UString& name) const;
    // The names that have at least one listener, in string order.
    std::vector<UString> Names() const;
    void Clear();
    bool IsEmpty() const;

private:
    mutable std::mutex mutex_;
    std::map<UString, List> lists_;  // guarded by mutex_; no empty lists
};

}  // namespace binding
