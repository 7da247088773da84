#include "client/options/TwReceiveProtocolOptions.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwSequenceType.h"

namespace {

TwNamedObject* UStringSequence() { return GetSequenceType(GetUStringType()); }

constexpr std::array kProperties{
    TwStructMember<&TwReceiveProtocolOptions::Intrays>(u"Intrays", &UStringSequence),
    TwStructMember<&TwReceiveProtocolOptions::Enable>(u"Enable", &GetBoolType),
};

}  // namespace

TwStructTable<TwReceiveProtocolOptions> TwReceiveProtocolOptions::Properties() { return kProperties; }

TwObjectClass* TwReceiveProtocolOptions::StaticDescriptor() {
    return GetRegisteredOptionClass<TwReceiveProtocolOptions>();
}
