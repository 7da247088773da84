// The name interfaces of the scripting services: a name lookup answers for
// the display names of a table what property each stands for, and a name
// translation the other way round. The lookup has the binding's fixed key
// kXNameLookup; its first two operations are those of the element-access
// interface it extends.
#pragma once

#include "platform/binding/any.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/reference.h"
#include "platform/binding/sequence.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"

namespace objmodel {

// Operations in slot order; the stub numbers them from 0 in this order. A
// name nobody has is answered, not raised.
class XNameLookup : public virtual binding::XInterface {
public:
    // The type of the names (the binding's string).
    virtual const binding::TypeDescription* getEntryType() = 0;
    virtual bool hasEntries() = 0;
    // An any holding what name stands for, or the text "Not found".
    virtual binding::Any lookup(const binding::UString& name) = 0;
    // Every name, in table order (a sequence of strings).
    virtual binding::Sequence getNames() = 0;
    virtual bool contains(const binding::UString& name) = 0;
};

class XPropertyNameTranslation : public virtual binding::XInterface {
public:
    // The display name of a property, or "Not found".
    virtual void getDisplayName(binding::UString& out, const binding::UString& propertyName) = 0;
};

// The translation's key, assigned once; the same on every call.
binding::InterfaceKey PropertyNameTranslationKey();

// The interface types, registered by name at load. Their stubs refuse
// missing or mistyped arguments (IllegalArgumentException) and targets
// without the interface (RbSystemException).
const binding::TypeDescription* XNameLookupType();
const binding::TypeDescription* XPropertyNameTranslationType();

}  // namespace objmodel
