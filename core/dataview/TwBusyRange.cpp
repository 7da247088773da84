/*
 * Gives a busy span its property table, its sort order and the tests for spans that meet.
 * InsertSorted relies on Compare and expects a list already in that order.
 */
#include "core/dataview/TwBusyRange.h"

#include <algorithm>
#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwBusyRange> TwBusyRange::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwBusyRange::Uid>(u"Uid", &GetUStringType),
        TwStructMember<&TwBusyRange::StartDate>(u"StartDate", &GetDateTimeType),
        TwStructMember<&TwBusyRange::EndDate>(u"EndDate", &GetDateTimeType),
        TwStructMember<&TwBusyRange::BusyType>(u"BusyType", &GetUInt16Type),
    };
    return kProperties;
}

int TwBusyRange::Compare(const TwDateRange& p, const TwDateRange& q) {
    if (p.GetStart() != q.GetStart()) return p.GetStart() > q.GetStart() ? 1 : -1;
    // For 9-12 against 9-10 the result is -1, so the longer span comes first.
    if (p.GetEnd() != q.GetEnd()) return p.GetEnd() > q.GetEnd() ? -1 : 1;
    return 0;
}

bool TwBusyRange::Overlaps(const TwDateRange& a, const TwDateRange& b) {
    return (b.GetStart() < a.GetStart() && a.GetStart() < b.GetEnd()) ||
           (a.GetStart() < b.GetStart() && b.GetStart() < a.GetEnd());
}

bool TwBusyRange::OverlapsOrTouches(const TwDateRange& a, const TwDateRange& b) {
    // The bounds are inclusive: 9-10 and 10-11 pass here but fail Overlaps.
    return (b.GetStart() <= a.GetStart() && a.GetStart() <= b.GetEnd()) ||
           (a.GetStart() <= b.GetStart() && b.GetStart() <= a.GetEnd());
}

void TwBusyRange::InsertSorted(std::vector<const TwBusyRange*>& list, const TwBusyRange* range) {
    // Entries equal to range are skipped; if none sorts after it, find_if returns the end and
    // range is appended.
    auto at = std::find_if(list.begin(), list.end(),
                           [&](const TwBusyRange* element) { return SortsAfter(*element, *range); });
    list.insert(at, range);
}
