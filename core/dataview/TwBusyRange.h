// A span of busy time as a free/busy query returns it: the uid of the item
// (or of the first item of a merged span), start, end and how the time is
// taken. Not stored; it only travels as query results. The predicates order
// ranges by start and, for equal starts, longer first.
#pragma once

#include <cstdint>
#include <vector>

#include "core/dataview/TwDateRange.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

struct TwBusyRange : TwStruct<TwBusyRange>, TwDateRange {
    static constexpr const char16_t* kClassName = u"TwBusyRange";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwBusyRange> Properties();

    binding::UString Uid;
    tools::DateTime StartDate = tools::DateTime::Now();
    tools::DateTime EndDate = StartDate;
    uint16_t BusyType = 3;  // busy

    const tools::DateTime& GetStart() const override { return StartDate; }
    const tools::DateTime& GetEnd() const override { return EndDate; }

    // 1 when p starts later (or, at the same start, ends earlier), -1 in the
    // opposite case, 0 for the same extent.
    static int Compare(const TwDateRange& p, const TwDateRange& q);
    static bool SortsAfter(const TwDateRange& a, const TwDateRange& b) { return Compare(a, b) > 0; }
    static bool SortsBefore(const TwDateRange& a, const TwDateRange& b) { return Compare(a, b) < 0; }
    // Shares time; touching ranges and ranges starting together do not.
    static bool Overlaps(const TwDateRange& a, const TwDateRange& b);
    // Shares time or touches: the test for merging.
    static bool OverlapsOrTouches(const TwDateRange& a, const TwDateRange& b);
    static bool IsInside(const TwDateRange& r, const tools::DateTime& t) { return r.GetStart() < t && t < r.GetEnd(); }
    static bool IsWithin(const TwDateRange& r, const tools::DateTime& t) {
        return r.GetStart() <= t && t <= r.GetEnd();
    }
    static bool ContainsStrictly(const TwDateRange& r, const TwDateRange& o) {
        return IsInside(r, o.GetStart()) && IsInside(r, o.GetEnd());
    }
    static bool Contains(const TwDateRange& r, const TwDateRange& o) {
        return IsWithin(r, o.GetStart()) && IsWithin(r, o.GetEnd());
    }
    static bool SameExtent(const TwDateRange& a, const TwDateRange& b) {
        return a.GetStart() == b.GetStart() && a.GetEnd() == b.GetEnd();
    }
    // Inserts range before the first entry that sorts after it, so equal
    // ranges keep their order of insertion. Not owned.
    static void InsertSorted(std::vector<const TwBusyRange*>& list, const TwBusyRange* range);
};

// The initialised class descriptor.
inline TwObjectClass* GetTwBusyRangeClass() { return TwBusyRange::Class(); }
