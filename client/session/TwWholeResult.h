// The items of one query on one container, read whole whatever their count.
// A one-shot query answers in one value list (65,535 items at most); a live
// query's first result comes in several lists and ends with the entry that
// says it is complete. Load opens a live query, takes every list of that
// first result, and releases the query once the completion entry arrived:
// what it holds is the result at that moment, as a one-shot answer would be.
// Items are objects of the caller's item class, addressed by 32-bit index.
//
// Threads: Load runs on the caller's thread and waits there. The lists
// arrive on any thread and are only queued; the caller's thread turns each
// into items as it comes, so no more than the lists not yet taken are held
// beside the items. A reset entry (the connection was made again and the
// query reopened) voids what was read; the new first result follows.
//
// Waits: a result that stops coming for the silence limit (a minute by
// default; tests set less) ends the load with RbSystemException that names
// how many items had come. No wait on the server is unbounded.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwObject.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwSortInfx.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

class TwObjectClass;

class TwWholeResult {
public:
    using UString = binding::UString;

    // The most items a result may hold: positions are 32-bit and signed.
    static constexpr uint32_t kMaxCount = 0x7FFFFFFF;

    // Reads the result whole. itemClass is borrowed and must outlive the
    // result. The data view's exceptions pass through; createQuery without a
    // handle, a silent server and more than kMaxCount items raise
    // RbSystemException with the reason.
    TwWholeResult(const binding::Reference<XRemoteScheduleDataView>& dataView, const UString& path, const UString& uid,
                  const TwPropertySetQuery& filter, const TwPropertyNameList& names, TwObjectClass* itemClass);
    ~TwWholeResult();
    TwWholeResult(const TwWholeResult&) = delete;
    TwWholeResult& operator=(const TwWholeResult&) = delete;

    uint32_t GetCount() const { return static_cast<uint32_t>(items_.size()); }
    // Null past the end.
    const TwObject* GetItem(uint32_t index) const { return index < items_.size() ? items_[index].get() : nullptr; }
    // The item's Uid; empty past the end.
    UString GetKey(uint32_t index) const { return index < keys_.size() ? keys_[index] : UString(); }
    // The index of the item with that Uid, or -1.
    int32_t Find(const UString& uid) const;
    // Orders the items by the keys the item class has (stable: ties keep
    // the order they came in). One row per item, whatever a key's value.
    void Sort(const TwSortInfxList& keys);

    // How long a load waits for the next list before it gives up.
    static void SetSilenceLimit(std::chrono::milliseconds limit);
    static std::chrono::milliseconds GetSilenceLimit();

private:
    class Inbox;
    class Listener;

    // Applies one entry; true for the completion entry.
    bool Apply(TwPropertySetUpdate& record);
    void Clear();
    // Drops the places of removed items.
    void Compact();

    TwObjectClass* itemClass_;
    std::vector<TwObject::Ptr> items_;  // null where an item was removed before Compact
    std::vector<UString> keys_;         // keys_[i] is the Uid of items_[i]
    std::unordered_map<UString, uint32_t, binding::UStringHash> byUid_;
};
