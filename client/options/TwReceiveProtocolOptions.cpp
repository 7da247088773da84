/*
 * Describes the receive options as a list of strings and a switch, and gets their class object
 * from the option class registry.
 */
#include "client/options/TwReceiveProtocolOptions.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwSequenceType.h"

namespace {

// Supplies the element type to the sequence getter, since a table entry takes a function without
// arguments.
TwNamedObject* UStringSequence() { return GetSequenceType(GetUStringType()); }

}  // namespace

TwStructTable<TwReceiveProtocolOptions> TwReceiveProtocolOptions::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwReceiveProtocolOptions::Intrays>(u"Intrays", &UStringSequence),
        TwStructMember<&TwReceiveProtocolOptions::Enable>(u"Enable", &GetBoolType),
    };
    return kProperties;
}

TwObjectClass* TwReceiveProtocolOptions::StaticDescriptor() {
    return GetRegisteredOptionClass<TwReceiveProtocolOptions>();
}
