/*
 * Exposes the column list as a single property, a sequence of column descriptors, and gets the
 * class object from the UI descriptor registry.
 */
#include "client/options/TwStyleDescriptor.h"

#include <array>

#include "client/options/RegisterUiDescriptorClasses.h"

TwStructTable<TwStyleDescriptor> TwStyleDescriptor::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwStyleDescriptor::Columns>(u"Columns", &TwStructSequenceType<TwColumnDescriptor>),
    };
    return kProperties;
}

TwObjectClass* TwStyleDescriptor::StaticDescriptor() { return GetRegisteredUiDescriptorClass<TwStyleDescriptor>(); }
