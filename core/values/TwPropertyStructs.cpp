// The nine struct classes' property tables and getters. The descriptors
// themselves live in the built-in type table (they register in the library's
// load order); every one of them is initialised while the library loads, so
// no two threads can race to first use.
#include "core/values/TwPropertyStructs.h"

#include <array>

#include "core/values/TwOptionalType.h"

namespace {

// The tables store the address of a getter without arguments, so a type built from another type
// needs a small function of its own. The type is then looked up when the getter is called, not
// when the constant table is made.
TwNamedObject* UStringSequence() { return GetSequenceType(GetUStringType()); }
// Marks text members that may be absent, as opposed to present but empty.
TwNamedObject* OptionalUString() { return GetOptionalType(GetUStringType()); }

// Runs on every call of the class getters below, so EnsureInitialized has to tolerate repeated
// calls.
TwObjectClass* Initialized(TwObjectClass* cls) {
    cls->EnsureInitialized();
    return cls;
}

// Own properties in handle order; a parent's come first on their own.
constexpr std::array kPropertyNameProperties{
    TwStructMember<&TwPropertyName::PropertyName>(u"PropertyName", &GetUStringType),
};
// The any type lets one entry class carry values of different types, such as the text, flag and
// number that the Append helpers store.
constexpr std::array kPropertyValueProperties{
    TwStructMember<&TwPropertyValue::Value>(u"Value", &GetAnyType),
};
// PropertyName comes from the parent's table, so the full order is PropertyName, Operator, Value.
constexpr std::array kPropertyQueryProperties{
    TwStructMember<&TwPropertyQuery::Operator>(u"Operator", &GetUInt16Type),
    TwStructMember<&TwPropertyQuery::Value>(u"Value", &GetAnyType),
};
// Type is a number here, unlike the Type of TwPropertyInfx, which is text.
constexpr std::array kPropertySetQueryProperties{
    TwStructMember<&TwPropertySetQuery::Type>(u"Type", &GetUInt16Type),
    TwStructMember<&TwPropertySetQuery::Query>(u"Query", &TwStructSequenceType<TwPropertyQuery>),
};
// Row order is handle order: a row added before Type would shift Type's handle, so the order must
// not change casually.
constexpr std::array kPropertySetUpdateProperties{
    TwStructMember<&TwPropertySetUpdate::Uid>(u"Uid", &GetUStringType),
    TwStructMember<&TwPropertySetUpdate::Values>(u"Values", &TwStructSequenceType<TwPropertyValue>),
    TwStructMember<&TwPropertySetUpdate::Type>(u"Type", &GetUInt16Type),
};
// Default is of the any type because its actual type varies with the property described.
constexpr std::array kPropertyInfxProperties{
    TwStructMember<&TwPropertyInfx::PropertyName>(u"PropertyName", &GetUStringType),
    TwStructMember<&TwPropertyInfx::Type>(u"Type", &GetUStringType),
    TwStructMember<&TwPropertyInfx::Flags>(u"Flags", &GetUInt16Type),
    TwStructMember<&TwPropertyInfx::Default>(u"Default", &GetAnyType),
};
// One sort key: a property and its direction. TwCursorDescriptor uses the same struct for both
// Sorting and Grouping.
constexpr std::array kSortInfxProperties{
    TwStructMember<&TwSortInfx::PropertyName>(u"PropertyName", &GetUStringType),
    TwStructMember<&TwSortInfx::Ascending>(u"Ascending", &GetBoolType),
};
// ContainerType is plain text, while ContainerName and ContainerUid are optional. Filter holds
// TwPropertyQuery terms directly, without the TwPropertySetQuery wrapper, and PropertyNames is a
// sequence of plain strings, not of TwPropertyName structs.
constexpr std::array kCursorDescriptorProperties{
    TwStructMember<&TwCursorDescriptor::ContainerType>(u"ContainerType", &GetUStringType),
    TwStructMember<&TwCursorDescriptor::ContainerName>(u"ContainerName", &OptionalUString),
    TwStructMember<&TwCursorDescriptor::ContainerUid>(u"ContainerUid", &OptionalUString),
    TwStructMember<&TwCursorDescriptor::Sorting>(u"Sorting", &TwStructSequenceType<TwSortInfx>),
    TwStructMember<&TwCursorDescriptor::Grouping>(u"Grouping", &TwStructSequenceType<TwSortInfx>),
    TwStructMember<&TwCursorDescriptor::Filter>(u"Filter", &TwStructSequenceType<TwPropertyQuery>),
    TwStructMember<&TwCursorDescriptor::PropertyNames>(u"PropertyNames", &UStringSequence),
    TwStructMember<&TwCursorDescriptor::Flags>(u"Flags", &GetUInt16Type),
};
constexpr std::array kContainerObjectProperties{
    TwStructMember<&TwContainerObject::Uid>(u"Uid", &GetUStringType),
    TwStructMember<&TwContainerObject::LastModified>(u"LastModified", &GetDateTimeType),
};

}  // namespace

// These functions return views, not copies. The arrays have static storage, so a span stays valid
// after the call, and being constexpr they are ready before any dynamic initialisation, including
// the one at the end that sets up the classes.
std::span<const TwStructProperty<TwPropertyName>> TwPropertyName::Properties() { return kPropertyNameProperties; }
std::span<const TwStructProperty<TwPropertyValue>> TwPropertyValue::Properties() { return kPropertyValueProperties; }
std::span<const TwStructProperty<TwPropertyQuery>> TwPropertyQuery::Properties() { return kPropertyQueryProperties; }
std::span<const TwStructProperty<TwPropertySetQuery>> TwPropertySetQuery::Properties() {
    return kPropertySetQueryProperties;
}
std::span<const TwStructProperty<TwPropertySetUpdate>> TwPropertySetUpdate::Properties() {
    return kPropertySetUpdateProperties;
}
std::span<const TwStructProperty<TwPropertyInfx>> TwPropertyInfx::Properties() { return kPropertyInfxProperties; }
std::span<const TwStructProperty<TwSortInfx>> TwSortInfx::Properties() { return kSortInfxProperties; }
std::span<const TwStructProperty<TwCursorDescriptor>> TwCursorDescriptor::Properties() {
    return kCursorDescriptorProperties;
}
std::span<const TwStructProperty<TwContainerObject>> TwContainerObject::Properties() {
    return kContainerObjectProperties;
}

// StaticDescriptor hands out the descriptor as it is, perhaps not yet initialised; these getters
// initialise it first, so code that needs a usable class should come through here.
TwObjectClass* GetTwPropertyNameClass() { return Initialized(TwPropertyName::StaticDescriptor()); }
TwObjectClass* GetTwPropertyValueClass() { return Initialized(TwPropertyValue::StaticDescriptor()); }
TwObjectClass* GetTwPropertyQueryClass() { return Initialized(TwPropertyQuery::StaticDescriptor()); }
TwObjectClass* GetTwPropertySetQueryClass() { return Initialized(TwPropertySetQuery::StaticDescriptor()); }
TwObjectClass* GetTwPropertySetUpdateClass() { return Initialized(TwPropertySetUpdate::StaticDescriptor()); }
TwObjectClass* GetTwPropertyInfxClass() { return Initialized(TwPropertyInfx::StaticDescriptor()); }
TwObjectClass* GetTwSortInfxClass() { return Initialized(TwSortInfx::StaticDescriptor()); }
TwObjectClass* GetTwCursorDescriptorClass() { return Initialized(TwCursorDescriptor::StaticDescriptor()); }
TwObjectClass* GetTwContainerObjectClass() { return Initialized(TwContainerObject::StaticDescriptor()); }

// Each struct has to name its own class: with its parent's answer, a TwPropertyQuery would pass
// for a TwPropertyName and its Operator and Value would go unseen.
TwObjectClass* TwPropertyName::GetClass() const { return GetTwPropertyNameClass(); }
TwObjectClass* TwPropertyValue::GetClass() const { return GetTwPropertyValueClass(); }
TwObjectClass* TwPropertyQuery::GetClass() const { return GetTwPropertyQueryClass(); }
TwObjectClass* TwPropertySetQuery::GetClass() const { return GetTwPropertySetQueryClass(); }
TwObjectClass* TwPropertySetUpdate::GetClass() const { return GetTwPropertySetUpdateClass(); }
TwObjectClass* TwPropertyInfx::GetClass() const { return GetTwPropertyInfxClass(); }
TwObjectClass* TwSortInfx::GetClass() const { return GetTwSortInfxClass(); }
TwObjectClass* TwCursorDescriptor::GetClass() const { return GetTwCursorDescriptorClass(); }
TwObjectClass* TwContainerObject::GetClass() const { return GetTwContainerObjectClass(); }

namespace {

// In the load order of the built-in table.
constexpr std::array kStructClassGetters{
    &GetTwPropertyNameClass,     &GetTwPropertyInfxClass,    &GetTwPropertyQueryClass,
    &GetTwPropertySetQueryClass, &GetTwPropertyValueClass,   &GetTwPropertySetUpdateClass,
    &GetTwContainerObjectClass,  &GetTwSortInfxClass,        &GetTwCursorDescriptorClass,
};

// Defined for its side effect: the initialiser runs while the library loads and calls each getter
// once, and the flag itself is not read. The order puts a class after those it builds on, such as
// TwPropertyQuery after TwPropertyName, TwPropertySetUpdate after TwPropertyValue and
// TwCursorDescriptor after TwSortInfx. A new struct class needs an entry in the list, or its
// initialisation waits for the first use, where threads could meet.
[[maybe_unused]] const bool g_structClassesReady = [] {
    for (auto getter : kStructClassGetters) getter();
    return true;
}();

}  // namespace
