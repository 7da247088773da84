#include "client/options/TwStyleDescriptor.h"

#include <array>

#include "client/options/RegisterUiDescriptorClasses.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwStyleDescriptor::Columns>(u"Columns", &TwStructSequenceType<TwColumnDescriptor>),
};

}  // namespace

TwStructTable<TwStyleDescriptor> TwStyleDescriptor::Properties() { return kProperties; }

TwObjectClass* TwStyleDescriptor::StaticDescriptor() { return GetRegisteredUiDescriptorClass<TwStyleDescriptor>(); }
