#include "client/options/TwViewStateDescriptor.h"

#include <array>

#include "client/options/RegisterUiDescriptorClasses.h"
#include "core/values/TwSequenceType.h"

namespace {

TwNamedObject* UStringSequence() { return GetSequenceType(GetUStringType()); }

}  // namespace

TwStructTable<TwViewStateDescriptor> TwViewStateDescriptor::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwViewStateDescriptor::SelectedUids>(u"SelectedUids", &UStringSequence),
        TwStructMember<&TwViewStateDescriptor::Container>(u"Container", &GetUStringType),
    };
    return kProperties;
}

TwObjectClass* TwViewStateDescriptor::StaticDescriptor() {
    return GetRegisteredUiDescriptorClass<TwViewStateDescriptor>();
}
