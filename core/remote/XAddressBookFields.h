// A client's address-book field names, asked by the server's mapping.
#pragma once

#include <cstdint>

#include "platform/binding/reference.h"
#include "platform/binding/sequence.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"

class XAddressBookFields : public virtual binding::XInterface {
public:
    // The address book's location and its field and column names, one
    // column per field. The stub answers the three outs in its result: a
    // sequence of anys {location, fields, columns}.
    virtual void getFields(binding::UString& location, binding::Sequence& fields, binding::Sequence& columns) = 0;
};

// The key of the interface's id, built once; the same on every call.
binding::InterfaceKey GetRikXAddressBookFields();
// "kelvarn.schedule.XAddressBookFields", registered by name at load
// (RegisterScheduleRoxTypes).
const binding::TypeDescription* GetXAddressBookFieldsRoxType();

// out is cleared, then becomes the object's interface when the object is not
// null and offers it.
void QueryXAddressBookFields(binding::Reference<XAddressBookFields>& out, binding::XInterface* object);
