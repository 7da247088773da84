/*
 * Describes one time-zone period by its properties and finds when it last began, from its first
 * recurrence rule or, without one, from StartDate.
 */
#include "core/items/TwTimeZoneInfo.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

namespace {

// In handle order, which puts Offset before StartRecurrencies.
}  // namespace

TwStructTable<TwTimeZoneInfo> TwTimeZoneInfo::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwTimeZoneInfo::StartDate>(u"StartDate", &GetDateTimeType),
        TwStructMember<&TwTimeZoneInfo::Offset>(u"Offset", &GetDurationType),
        TwStructMember<&TwTimeZoneInfo::StartRecurrencies>(u"StartRecurrencies", &TwStructSequenceType<TwRecurrency>),
    };
    return kProperties;
}

// Rules after the first are not consulted. Without a rule, out receives StartDate even when the
// result is false, so test the result before using out.
bool TwTimeZoneInfo::GetStartBefore(const tools::DateTime& local, tools::DateTime& out) const {
    const TwRecurrency* rule = StartRecurrencies.Count() > 0 ? StartRecurrencies.At(0) : nullptr;
    if (rule == nullptr) {
        out = StartDate;
        return StartDate <= local;
    }
    return rule->GetPreviousOccurrence(StartDate, local, out, true);
}
