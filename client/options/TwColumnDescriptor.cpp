/*
 * Lists a described column's fields as named properties and takes the class descriptor from the UI
 * descriptor registry, not the option class registry. Each entry points at its member, so the
 * table's order need not follow the record's.
 */
#include "client/options/TwColumnDescriptor.h"

#include <array>

#include "client/options/RegisterUiDescriptorClasses.h"
#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwColumnDescriptor> TwColumnDescriptor::Properties() {
    using S = TwColumnDescriptor;
    static constexpr std::array kProperties{
        TwStructMember<&S::Fixed>(u"Fixed", &GetBoolType),
        TwStructMember<&S::Width>(u"Width", &GetUInt32Type),
        TwStructMember<&S::PropertyName>(u"PropertyName", &GetUStringType),
        TwStructMember<&S::Header>(u"Header", &GetUStringType),
        TwStructMember<&S::ShowAsText>(u"ShowAsText", &GetBoolType),
    };
    return kProperties;
}

TwObjectClass* TwColumnDescriptor::StaticDescriptor() { return GetRegisteredUiDescriptorClass<TwColumnDescriptor>(); }
