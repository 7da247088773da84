// A span of busy time as a free/busy query returns it: the uid of the item
// (or of the first item of a merged span), start, end and how the time is
// taken. Not stored; it only travels as query results. The predicates order
// ranges by start and, for equal starts, longer first.
#pragma once

#include <cstdint>
#include <vector>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

struct TwBusyRange : TwStruct<TwBusyRange> {
    static constexpr const char16_t* kClassName = u"TwBusyRange";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwBusyRange> Properties();

    binding::UString Uid;
    tools::DateTime StartDate = tools::DateTime::Now();
    tools::DateTime EndDate = StartDate;
    uint16_t BusyType = 3;  // busy

    // 1 when p starts later (or, at the same start, ends earlier), -1 in the
    // opposite case, 0 for the same extent.
    static int Compare(const TwBusyRange& p, const TwBusyRange& q);
    static bool SortsAfter(const TwBusyRange& a, const TwBusyRange& b) { return Compare(a, b) > 0; }
    static bool SortsBefore(const TwBusyRange& a, const TwBusyRange& b) { return Compare(a, b) < 0; }
    // Shares time; touching ranges and ranges starting together do not.
    static bool Overlaps(const TwBusyRange& a, const TwBusyRange& b);
    // Shares time or touches: the test for merging.
    static bool OverlapsOrTouches(const TwBusyRange& a, const TwBusyRange& b);
    static bool IsInside(const TwBusyRange& r, const tools::DateTime& t) { return r.StartDate < t && t < r.EndDate; }
    static bool IsWithin(const TwBusyRange& r, const tools::DateTime& t) { return r.StartDate <= t && t <= r.EndDate; }
    static bool ContainsStrictly(const TwBusyRange& r, const TwBusyRange& o) {
        return IsInside(r, o.StartDate) && IsInside(r, o.EndDate);
    }
    static bool Contains(const TwBusyRange& r, const TwBusyRange& o) {
        return IsWithin(r, o.StartDate) && IsWithin(r, o.EndDate);
    }
    static bool SameExtent(const TwBusyRange& a, const TwBusyRange& b) {
        return a.StartDate == b.StartDate && a.EndDate == b.EndDate;
    }
    // Inserts range before the first entry that sorts after it, so equal
    // ranges keep their order of insertion. Not owned.
    static void InsertSorted(std::vector<const TwBusyRange*>& list, const TwBusyRange* range);
};

// The initialised class descriptor.
inline TwObjectClass* GetTwBusyRangeClass() { return TwBusyRange::Class(); }
