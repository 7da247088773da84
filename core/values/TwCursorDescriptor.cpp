/*
 * Describes a cursor request to the type system: the table pairs each member with its property
 * name and a function that yields its type.
 */
#include "core/values/TwCursorDescriptor.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwSequenceType.h"

namespace {

// A plain function without arguments, so the table can hold its address; the derived type is asked
// for only when the function is called.
TwNamedObject* OptionalUString() { return GetOptionalType(GetUStringType()); }
TwNamedObject* UStringSequence() { return GetSequenceType(GetUStringType()); }

}  // namespace

TwStructTable<TwCursorDescriptor> TwCursorDescriptor::Properties() {
    // Can be constexpr because the entries hold getter addresses, not descriptors, which exist
    // only at run time.
    static constexpr std::array kProperties{
        TwStructMember<&TwCursorDescriptor::ContainerType>(u"ContainerType", &GetUStringType),
        TwStructMember<&TwCursorDescriptor::ContainerName>(u"ContainerName", &OptionalUString),
        TwStructMember<&TwCursorDescriptor::ContainerUid>(u"ContainerUid", &OptionalUString),
        TwStructMember<&TwCursorDescriptor::Sorting>(u"Sorting", &TwStructSequenceType<TwSortInfx>),
        TwStructMember<&TwCursorDescriptor::Grouping>(u"Grouping", &TwStructSequenceType<TwSortInfx>),
        TwStructMember<&TwCursorDescriptor::Filter>(u"Filter", &TwStructSequenceType<TwPropertyQuery>),
        TwStructMember<&TwCursorDescriptor::PropertyNames>(u"PropertyNames", &UStringSequence),
        TwStructMember<&TwCursorDescriptor::Flags>(u"Flags", &GetUInt16Type),
    };
    return kProperties;
}

// Hands out the descriptor without initialising it; GetTwCursorDescriptorClass gives the
// initialised one.
TwObjectClass* TwCursorDescriptor::StaticDescriptor() { return GetBuiltinCursorDescriptorClass(); }
