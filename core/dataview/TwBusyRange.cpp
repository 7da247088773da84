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

int TwBusyRange::Compare(const TwBusyRange& p, const TwBusyRange& q) {
    if (p.StartDate != q.StartDate) return p.StartDate > q.StartDate ? 1 : -1;
    if (p.EndDate != q.EndDate) return p.EndDate > q.EndDate ? -1 : 1;
    return 0;
}

bool TwBusyRange::Overlaps(const TwBusyRange& a, const TwBusyRange& b) {
    return (b.StartDate < a.StartDate && a.StartDate < b.EndDate) ||
           (a.StartDate < b.StartDate && b.StartDate < a.EndDate);
}

bool TwBusyRange::OverlapsOrTouches(const TwBusyRange& a, const TwBusyRange& b) {
    return (b.StartDate <= a.StartDate && a.StartDate <= b.EndDate) ||
           (a.StartDate <= b.StartDate && b.StartDate <= a.EndDate);
}

void TwBusyRange::InsertSorted(std::vector<const TwBusyRange*>& list, const TwBusyRange* range) {
    auto at = std::find_if(list.begin(), list.end(),
                           [&](const TwBusyRange* element) { return SortsAfter(*element, *range); });
    list.insert(at, range);
}
