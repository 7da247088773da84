// The schedule server's list of one container kind per user (events, tasks):
// one entry per uid asked for, its container null until opened. Entries are
// appended and never move, so a slot's address stays valid; an index by uid
// keeps look-ups of unknown uids from walking the whole list. The server
// uses the list under its lock.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <unordered_map>

#include "platform/binding/ustring.h"

class TwStoredContainer;

// One user's container of one kind; the container is null until opened.
struct TwUserContainerEntry {
    binding::UString uid;
    std::unique_ptr<TwStoredContainer> container;
};

class TwUserContainerList {
public:
    using Entries = std::deque<TwUserContainerEntry>;

    TwUserContainerList();
    ~TwUserContainerList();
    TwUserContainerList(const TwUserContainerList&) = delete;
    TwUserContainerList& operator=(const TwUserContainerList&) = delete;

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const TwUserContainerEntry& front() const { return entries_.front(); }
    const TwUserContainerEntry& back() const { return entries_.back(); }
    Entries::iterator begin() { return entries_.begin(); }
    Entries::iterator end() { return entries_.end(); }
    Entries::reverse_iterator rbegin() { return entries_.rbegin(); }
    Entries::reverse_iterator rend() { return entries_.rend(); }

    // The entry of uid, or null.
    TwUserContainerEntry* Find(const binding::UString& uid);
    TwUserContainerEntry& Append(const binding::UString& uid);
    // An entry without a container, given to uid now; null when every entry
    // holds a container.
    TwUserContainerEntry* ReuseEmpty(const binding::UString& uid);
    void clear();

private:
    Entries entries_;
    std::unordered_map<binding::UString, TwUserContainerEntry*, binding::UStringHash> index_;
    // Where the search for an entry without a container goes on: a container
    // never leaves its entry, so the full entries passed need not be seen again
    // until the search wraps round.
    size_t reuseCursor_ = 0;
};
