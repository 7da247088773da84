// Conversion between UTC and a zone's local time. Period beginnings are local
// times on that period's own clock, so each period is asked about the local
// time it would itself show. Each look-up is one previous-occurrence search,
// which jumps to the period of the date-time, so a conversion costs the same
// for any date.
#include "core/items/TwTimeZone.h"

#include <array>
#include <limits>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwDuration.h"

using tools::DateTime;

namespace {

// Beginnings must be later than this to count (0000-01-01 00:00), so a period
// without rules whose StartDate is still the default never wins.
constexpr DateTime kBeforeAnyPeriodStart{tools::Date(101), tools::Time(0)};

// The period in force: the latest beginning wins, and of equal beginnings the
// one later in the list (the list is walked backwards, and only a strictly
// later beginning replaces the best). `localOf` gives the local time a
// period's clock shows. False when no period has begun.
template <class LocalOf>
bool FindOffset(const TwTimeZone& zone, LocalOf&& localOf, TwDuration& offset) {
    DateTime best = kBeforeAnyPeriodStart;
    bool found = false;
    for (uint16_t i = zone.TimeZoneInfos.Count(); i > 0; --i) {
        const TwTimeZoneInfo* info = zone.TimeZoneInfos.At(i - 1);
        if (info == nullptr) continue;
        DateTime begin;
        if (info->GetStartBefore(localOf(*info), begin) && begin > best) {
            best = begin;
            offset = info->Offset;
            found = true;
        }
    }
    return found;
}

}  // namespace

TwStructTable<TwTimeZone> TwTimeZone::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwTimeZone::Description>(u"Description", &GetUStringType),
        TwStructMember<&TwTimeZone::TimeZoneInfos>(u"TimeZoneInfos", &TwStructSequenceType<TwTimeZoneInfo>),
    };
    return kProperties;
}

void TwTimeZone::ToUtc(DateTime& dateTime) const {
    TwDuration offset;
    const DateTime local = dateTime;
    if (!FindOffset(*this, [&local](const TwTimeZoneInfo&) { return local; }, offset)) return;
    // The most negative offset has no 32-bit negation; the nearest one serves.
    const int32_t back = offset == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max()
                                                                       : -offset.GetSeconds();
    dateTime = AddDurationToDateTime(dateTime, back);
}

void TwTimeZone::ToLocalTime(DateTime& dateTime) const {
    TwDuration offset;
    const DateTime utc = dateTime;
    if (!FindOffset(*this, [&utc](const TwTimeZoneInfo& info) { return AddDurationToDateTime(utc, info.Offset); },
                    offset)) {
        return;
    }
    dateTime = AddDurationToDateTime(dateTime, offset);
}
