/*
 * Supplies the type descriptions of the property records and property interfaces, one function
 * each. A description is a local static, built on the first call even if several threads arrive at
 * once, and later calls return the same pointer. Records are described by a name and a table of
 * member accessors, interfaces by a name and an interface key.
 */
#include "platform/binding/property_set.h"

#include "platform/binding/immortal.h"
#include "platform/binding/record_type.h"

namespace binding {

namespace {

// The length is repeated as the template argument in PropertyType, so adding a member means
// changing both. ReadMembers refuses a member count other than its own, so both ends of a
// connection need the same set.
constexpr std::array<MemberAccess<Property>, 4> kPropertyMembers{
    Member<&Property::name>(), Member<&Property::handle>(), Member<&Property::type>(),
    Member<&Property::attributes>()};

constexpr std::array<MemberAccess<PropertyValue>, 6> kPropertyValueMembers{
    Member<&PropertyValue::name>(),       Member<&PropertyValue::handle>(), Member<&PropertyValue::type>(),
    Member<&PropertyValue::attributes>(), Member<&PropertyValue::value>(),  Member<&PropertyValue::state>()};

// Kept in the order of the struct's fields, which makes a missing member easy to spot.
constexpr std::array<MemberAccess<PropertyChangeEvent>, 6> kChangeEventMembers{
    Member<&PropertyChangeEvent::source>(),         Member<&PropertyChangeEvent::propertyName>(),
    Member<&PropertyChangeEvent::further>(),        Member<&PropertyChangeEvent::propertyHandle>(),
    Member<&PropertyChangeEvent::oldValue>(),       Member<&PropertyChangeEvent::newValue>()};

constexpr std::array<MemberAccess<NamedValue>, 2> kNamedValueMembers{Member<&NamedValue::name>(),
                                                                     Member<&NamedValue::value>()};

using InterfaceType = detail::Immortal<const InterfaceTypeDescription>;

}  // namespace

// The name matters beyond this process: WriteAny sends a type's name ahead of the value, and the
// reader looks the type up by it.
const TypeDescription* PropertyType() {
    static detail::Immortal<const RecordTypeDescription<Property, 4>> type(u"kelvarn.rox.Property", kPropertyMembers);
    return type.get();
}

const TypeDescription* PropertyValueType() {
    static detail::Immortal<const RecordTypeDescription<PropertyValue, 6>> type(u"kelvarn.rox.PropertyValue",
                                                                                kPropertyValueMembers);
    return type.get();
}

const TypeDescription* PropertyChangeEventType() {
    static detail::Immortal<const RecordTypeDescription<PropertyChangeEvent, 6>> type(
        u"kelvarn.rox.PropertyChangeEvent", kChangeEventMembers);
    return type.get();
}

const TypeDescription* NamedValueType() {
    static detail::Immortal<const RecordTypeDescription<NamedValue, 2>> type(u"kelvarn.rox.NamedValue",
                                                                             kNamedValueMembers);
    return type.get();
}

// Name and key must belong to the same interface. The compiler accepts any pairing, so a function
// copied from this one needs both changed.
const TypeDescription* XPropertyAccessorType() {
    static InterfaceType type(u"kelvarn.rox.XPropertyAccessor", keys::kXPropertyAccessor);
    return type.get();
}

const TypeDescription* XPropertyCatalogType() {
    static InterfaceType type(u"kelvarn.rox.XPropertyCatalog", keys::kXPropertyCatalog);
    return type.get();
}

const TypeDescription* XPropertyBatchType() {
    static InterfaceType type(u"kelvarn.rox.XPropertyBatch", keys::kXPropertyBatch);
    return type.get();
}

const TypeDescription* XPropertyChangeListenerType() {
    static InterfaceType type(u"kelvarn.rox.XPropertyChangeListener", keys::kXPropertyChangeListener);
    return type.get();
}

const TypeDescription* XVetoableChangeListenerType() {
    static InterfaceType type(u"kelvarn.rox.XVetoableChangeListener", keys::kXVetoableChangeListener);
    return type.get();
}

}  // namespace binding
