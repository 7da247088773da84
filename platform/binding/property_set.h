// The binding's property interfaces and the records that cross them: a
// property description, a property value, a change event, a name/value pair;
// the accessor (single properties and change listeners), the catalogue (the
// descriptions) and the batch (all values at once, the multi-property set).
#pragma once

#include "platform/binding/any.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"

#include <cstdint>

namespace binding {

// Records cross the wire with `type` as the type's name; a name that is not
// registered reads back as a null type.
struct Property {
    UString name;
    int32_t handle = -1;
    const TypeDescription* type = nullptr;
    uint16_t attributes = 0;
};

struct PropertyValue {
    UString name;
    int32_t handle = -1;
    const TypeDescription* type = nullptr;
    uint16_t attributes = 0;
    Any value;
    int32_t state = 0;
};

struct PropertyChangeEvent {
    Reference<XInterface> source;
    UString propertyName;
    bool further = false;
    int32_t propertyHandle = -1;
    Any oldValue;
    Any newValue;
};

struct NamedValue {
    UString name;
    Any value;
};

class XPropertyChangeListener : public XEventListener {
public:
    virtual void propertyChange(const PropertyChangeEvent& event) = 0;
};

class XVetoableChangeListener : public XEventListener {
public:
    // Throws PropertyVetoException to refuse the change.
    virtual void vetoableChange(const PropertyChangeEvent& event) = 0;
};

class XPropertyCatalog : public virtual XInterface {
public:
    // A sequence of Property.
    virtual Sequence GetProperties() = 0;
    // UnknownPropertyException for an unknown name.
    virtual Property GetPropertyByName(const UString& name) = 0;
    virtual bool HasPropertyByName(const UString& name) = 0;
};

class XPropertyAccessor : public virtual XInterface {
public:
    virtual Reference<XPropertyCatalog> GetInfo() = 0;
    virtual void SetPropertyValue(const UString& name, const Any& value) = 0;
    virtual Any GetPropertyValue(const UString& name) = 0;
    // The empty name stands for every property.
    virtual void AddChangeListener(const UString& name, const Reference<XPropertyChangeListener>& listener) = 0;
    virtual void RemoveChangeListener(const UString& name, const Reference<XPropertyChangeListener>& listener) = 0;
    virtual void AddVetoListener(const UString& name, const Reference<XVetoableChangeListener>& listener) = 0;
    virtual void RemoveVetoListener(const UString& name, const Reference<XVetoableChangeListener>& listener) = 0;
};

// The multi-property set.
class XPropertyBatch : public virtual XInterface {
public:
    // A sequence of PropertyValue.
    virtual Sequence GetValues() = 0;
    virtual void SetValues(const Sequence& values) = 0;
};

const TypeDescription* PropertyType();
const TypeDescription* PropertyValueType();
const TypeDescription* PropertyChangeEventType();
const TypeDescription* NamedValueType();
// The property-set interface.
const TypeDescription* XPropertyAccessorType();
const TypeDescription* XPropertyCatalogType();
const TypeDescription* XPropertyBatchType();
const TypeDescription* XPropertyChangeListenerType();
const TypeDescription* XVetoableChangeListenerType();

}  // namespace binding
