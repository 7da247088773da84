// The time index of a stored calendar: for every event the stretch of stored
// time it can occupy, from its first start to its last end (a series through
// the last day its rule allows, or for ever), so that a query over a window
// visits only the events that can meet it, not the whole calendar. Events
// whose times cannot be placed (no valid date, an unreadable rule end) and
// objects that are no events stay on a short list that every window visits.
//
// Times are keys: hundredths of a second since 0001-01-01 00:00 on the item's
// own wall clock, as stored; the caller widens a window by what its zone
// conversions can move a time. An extent holds every time the layers compare
// for its item, so a window's candidates are never fewer than the items that
// meet it (more are harmless: the layers test each candidate in full).
//
// Entries are known by id, the holder's position of the object; Collect
// hands ids out ascending. Each entry sits in one of a few length classes,
// each sorted by first start, so a window reads only entries that start at
// most one class length before it. A class is kept in chunks of a few
// hundred entries: an insert or removal moves a chunk's tail, never the
// whole index.
//
// Threads: none of its own; the holder serialises every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/dataview/TwTimeSpan.h"
#include "platform/tools/date_time.h"

class TwObject;

class TwTimeIndex {
public:
    static constexpr int64_t kHundredthsPerSecond = 100;

    // The key of a time; none for one that cannot be placed (an invalid date
    // or time, or a year outside 2..9998, near which conversions clamp).
    static std::optional<int64_t> KeyOf(const tools::DateTime& time);
    // The extent of an object; none when it must always be visited.
    static std::optional<TwTimeSpan> ExtentOf(const TwObject& object);

    // Forgets everything, then places ids 0..n-1 at extentOf(id).
    template <class ExtentOfId>
    void Assign(uint32_t n, ExtentOfId&& extentOf) {
        Clear();
        where_.assign(n, kAbsent);
        from_.assign(n, 0);
        // Every class's entries in one array of the exact size.
        std::vector<Entry> entries;
        entries.reserve(n);
        for (uint32_t id = 0; id < n; ++id) {
            const std::optional<TwTimeSpan> extent = extentOf(id);
            if (!extent) {
                always_.push_back(id);
                where_[id] = kAlways;
            } else {
                entries.push_back(Entry{extent->from, extent->to, id});
                where_[id] = ClassOf(*extent);
                from_[id] = extent->from;
            }
        }
        BuildAll(entries);
        count_ = n;
    }
    // Places id (new or known) at extent.
    void Set(uint32_t id, const std::optional<TwTimeSpan>& extent);
    // Forgets id.
    void Erase(uint32_t id);
    void Clear();

    // Replaces ids with the ids, ascending, of the entries whose extent
    // meets span and of those always visited.
    void Collect(const TwTimeSpan& span, std::vector<uint32_t>& ids) const;

    // Known ids (placed or always visited).
    size_t Count() const { return count_; }

private:
    struct Entry {
        int64_t from;
        int64_t to;
        uint32_t id;
    };
    using Chunk = std::vector<Entry>;
    // One length class: its entries by (from, id), in chunks.
    struct Bucket {
        std::vector<Chunk> chunks;
    };
    static constexpr size_t kClassCount = 15;
    static constexpr uint8_t kAbsent = 0xFF;
    static constexpr uint8_t kAlways = 0xFE;

    static uint8_t ClassOf(const TwTimeSpan& extent);
    static bool Before(const Entry& a, const Entry& b) { return a.from < b.from || (a.from == b.from && a.id < b.id); }
    // The chunk that holds or would hold e.
    static size_t ChunkOf(const Bucket& bucket, const Entry& e);
    static void Insert(Bucket& bucket, const Entry& e);
    static void Remove(Bucket& bucket, const Entry& e);
    // Every bucket from entries of any class (where_ tells each one's),
    // sorted here; entries is left empty.
    void BuildAll(std::vector<Entry>& entries);
    // Appends the ids of entries with from in [first, last] and to >= at.
    static void Visit(const Bucket& bucket, int64_t first, int64_t last, int64_t at, std::vector<uint32_t>& ids);

    void Place(uint32_t id, const std::optional<TwTimeSpan>& extent);
    void Unplace(uint32_t id);

    Bucket buckets_[kClassCount];
    std::vector<uint32_t> always_;  // ascending
    // By id: where the entry is (a class, kAlways or kAbsent) and its start.
    std::vector<uint8_t> where_;
    std::vector<int64_t> from_;
    size_t count_ = 0;
};
