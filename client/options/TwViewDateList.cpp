/*
 * Publishes the view dates as one named property, a sequence of TwViewDateObject structs, with the
 * descriptor held by the option class registry.
 */
#include "client/options/TwViewDateList.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwViewDateList> TwViewDateList::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwViewDateList::Dates>(u"Dates", &TwStructSequenceType<TwViewDateObject>),
    };
    return kProperties;
}

TwObjectClass* TwViewDateList::StaticDescriptor() { return GetRegisteredOptionClass<TwViewDateList>(); }
