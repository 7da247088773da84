/*
 * Holds the entries in a deque and, beside it, an index from uid to entry address. Append and
 * ReuseEmpty change both together, so Find needs only the index.
 */
#include "core/dataview/TwUserContainerList.h"

#include "core/dataview/TwStoredContainer.h"

TwUserContainerList::TwUserContainerList() = default;
TwUserContainerList::~TwUserContainerList() = default;

TwUserContainerEntry* TwUserContainerList::Find(const binding::UString& uid) {
    const auto it = index_.find(uid);
    return it != index_.end() ? it->second : nullptr;
}

// The caller must know that uid is absent: for a duplicate, the index would keep pointing to the
// older entry.
TwUserContainerEntry& TwUserContainerList::Append(const binding::UString& uid) {
    TwUserContainerEntry& entry = entries_.emplace_back(TwUserContainerEntry{uid, nullptr});
    index_.emplace(uid, &entry);
    return entry;
}

TwUserContainerEntry* TwUserContainerList::ReuseEmpty(const binding::UString& uid) {
    for (size_t tried = 0; tried < entries_.size(); ++tried) {
        if (reuseCursor_ >= entries_.size()) reuseCursor_ = 0;
        TwUserContainerEntry& entry = entries_[reuseCursor_];
        if (!entry.container) {
            // The old uid must leave the index before it is overwritten, or it would still lead to
            // this entry.
            index_.erase(entry.uid);
            entry.uid = uid;
            index_.emplace(uid, &entry);
            // The cursor stays here, so until this entry gets a container the next call returns it
            // again.
            return &entry;
        }
        ++reuseCursor_;
    }
    return nullptr;
}

void TwUserContainerList::clear() {
    index_.clear();
    entries_.clear();
    reuseCursor_ = 0;
}
