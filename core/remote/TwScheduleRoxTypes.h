// The remote struct types of the scheduling service: the property structs
// and the typed value "kelvarn.schedule.TwAny" as the remote binding sees
// them, member by member in wire order, with their in-memory values being the
// core's own structs and holders. Registered by name at load; lists of the
// structs cross as sequences of them (TwRoxStructSeq.h).
#pragma once

#include "platform/binding/type_description.h"

// The in-memory value of each is the struct named in the comment. Members:
//   TwAny (TwValueHolder):        0 Type (string, the type's name), 1 Value
//                                 (bytes: the value's stream form)
//   TwPropertyName:               0 PropertyName
//   TwPropertyValue:              0 PropertyName, 1 Value (TwAny)
//   TwPropertyQuery:              0 PropertyName, 1 Operator, 2 Value (TwAny)
//   TwPropertySetQuery:           0 Type, 1 Query ([]TwPropertyQuery)
//   TwPropertySetUpdate:          0 Uid, 1 Type, 2 Values ([]TwPropertyValue)
//   TwPropertyInfo (TwPropertyInfx): 0 PropertyName, 1 Type, 2 Default (TwAny), 3 Flags
// A property handle never crosses: a received name has handle -1.
const binding::TypeDescription* GetTwAnyRoxType();
const binding::TypeDescription* GetTwPropertyNameRoxType();
const binding::TypeDescription* GetTwPropertyValueRoxType();
const binding::TypeDescription* GetTwPropertySetUpdateRoxType();
const binding::TypeDescription* GetTwPropertyInfoRoxType();
const binding::TypeDescription* GetTwPropertyQueryRoxType();
const binding::TypeDescription* GetTwPropertySetQueryRoxType();

// The sequence types of the structs: the binding's own sequence type of each
// struct type, so a sequence made here and one read from the wire are of the
// very same type.
const binding::TypeDescription* GetPropertyNameSeqRoxType();
const binding::TypeDescription* GetPropertyInfxSeqRoxType();
const binding::TypeDescription* GetPropertyQuerySeqRoxType();
const binding::TypeDescription* GetPropertyValueSeqRoxType();
const binding::TypeDescription* GetPropertySetUpdateSeqRoxType();
