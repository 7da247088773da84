// The object-list interface: a list of objects passed by reference, each
// element handed out as an any of the binding's XPropertyAccessor type. Its
// type is the remote type of such a list: an any of it holds a reference to
// the list's wrapper, never the elements themselves.
#pragma once

#include "platform/binding/any.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/reference.h"
#include "platform/binding/type_description.h"

#include <cstdint>

namespace objmodel {

// Operations in slot order; the stub numbers them from 0 in this order.
// Indexes out of range throw IndexOutOfBoundsException.
class XPropertySetList : public virtual binding::XInterface {
public:
    // The type of the element interface.
    virtual const binding::TypeDescription* GetElementClass() = 0;
    virtual bool HasElements() = 0;
    virtual int32_t GetCount() = 0;
    virtual binding::Any GetAt(int32_t index) = 0;
    // Inserts a new default element at index (the count appends) and returns it.
    virtual binding::Any InsertNewAt(int32_t index) = 0;
    virtual void RemoveAt(int32_t index) = 0;
    virtual void RemoveAll() = 0;
};

const binding::InterfaceId& PropertySetListId();
binding::InterfaceKey PropertySetListKey();

// The interface type, registered by name at load. Its stub gives the element
// class as the type's name, and refuses arguments and targets as the
// cursor's stub does.
const binding::TypeDescription* XPropertySetListType();

}  // namespace objmodel
