// The uid interfaces of the configured lists macros reach: an entry by its
// uid, and the uid of the default entry. Each is known by one id.
#pragma once

#include "platform/binding/any.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/reference.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"

namespace objmodel {

class XUidLookup : public virtual binding::XInterface {
public:
    // The entry whose uid is uid; the void any when none is.
    virtual binding::Any lookupByUid(const binding::UString& uid) = 0;
};

class XDefaultUid : public virtual binding::XInterface {
public:
    virtual void getDefaultUid(binding::UString& out) = 0;
};

binding::InterfaceKey UidLookupKey();
binding::InterfaceKey DefaultUidKey();

// Registered by name at load; the stubs refuse missing or mistyped
// arguments and targets without the interface.
const binding::TypeDescription* XUidLookupType();
const binding::TypeDescription* XDefaultUidType();

}  // namespace objmodel
