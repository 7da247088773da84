/*
 * Lists the properties of TwTimeModifier by name, member and type getter, with Type and WeekDay as
 * 16-bit numbers and the two ends as times.
 */
#include "core/items/TwTimeModifier.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwTimeModifier> TwTimeModifier::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwTimeModifier::Type>(u"Type", &GetUInt16Type),
        TwStructMember<&TwTimeModifier::WeekDay>(u"WeekDay", &GetUInt16Type),
        TwStructMember<&TwTimeModifier::StartTime>(u"StartTime", &GetTimeType),
        TwStructMember<&TwTimeModifier::EndTime>(u"EndTime", &GetTimeType),
    };
    return kProperties;
}
