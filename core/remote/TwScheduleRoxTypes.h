// The remote struct types of the scheduling service: the property structs
// and the typed value "kelvarn.schedule.TwAny" as the remote binding sees
// them, member by member in wire order, with their in-memory values being the
// core's own structs and holders; and the service's two exceptions. Each
// getter returns the same description every time; RegisterScheduleRoxTypes
// registers them by name at load. Lists of the structs cross as sequences of
// them (TwRoxStructSeq.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/remote/TwPropertySetUpdateBlock.h"
#include "core/values/TwPropertyInfx.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertyQuery.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwPropertyValue.h"
#include "platform/binding/any.h"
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

// An update list in one run of bytes (TwPropertySetUpdateBlock, its
// in-memory value), the form in which update lists cross.
const binding::TypeDescription* GetTwPropertySetUpdateBlockRoxType();
// The bytes of a list, and back. Little-endian in the stream form of the
// current format version: the count (16 bits) and the texts of a table of
// the property and type names; the entry count (32 bits); per entry its Uid,
// Type and value count (16 bits); per value the table indexes (16 bits) of
// its PropertyName and of its type's name, the byte count (32 bits) of the
// value's stream form, and that form. Reading
// appends to list, or is false (list unchanged) for bytes that do not hold
// such a list, counts beyond what is left or more entries than a list
// takes, or an index past the table. A value whose type is unknown here, or
// whose bytes do not read, becomes void, as in the member-by-member form.
[[nodiscard]] bool WritePropertySetUpdateBlock(const TwPropertySetUpdateList& list, std::vector<uint8_t>& out);
[[nodiscard]] bool ReadPropertySetUpdateBlock(const uint8_t* data, size_t n, TwPropertySetUpdateList& list);

// The exceptions: an exception carries its message and no member of its
// own (members read as the void any, writes are ignored).
const binding::TypeDescription* GetAccessDeniedExceptionRoxType();
const binding::TypeDescription* GetContainerNotExistsExceptionRoxType();

// The sequence types of the structs: the binding's own sequence type of each
// struct type, so a sequence made here and one read from the wire are of the
// very same type.
const binding::TypeDescription* GetPropertyNameSeqRoxType();
const binding::TypeDescription* GetPropertyInfxSeqRoxType();
const binding::TypeDescription* GetPropertyQuerySeqRoxType();
const binding::TypeDescription* GetPropertyValueSeqRoxType();
const binding::TypeDescription* GetPropertySetUpdateSeqRoxType();

// A struct list as an any holding the sequence of its remote struct, and
// back: ListFromAny appends the elements, or is false (list unchanged) when
// the any holds anything else or more than a list takes. An update list goes
// as its block (TwPropertySetUpdateBlock) and is read from either form.
void ListToAny(binding::Any& out, const TwPropertyNameList& list);
void ListToAny(binding::Any& out, const TwPropertyValueList& list);
void ListToAny(binding::Any& out, const TwPropertyQueryList& list);
void ListToAny(binding::Any& out, const TwPropertySetUpdateList& list);
// The same, taking list (left empty): the block holds it until it goes.
void ListToAny(binding::Any& out, TwPropertySetUpdateList&& list);
void ListToAny(binding::Any& out, const TwPropertyInfxList& list);
[[nodiscard]] bool ListFromAny(const binding::Any& in, TwPropertyNameList& list);
[[nodiscard]] bool ListFromAny(const binding::Any& in, TwPropertyValueList& list);
[[nodiscard]] bool ListFromAny(const binding::Any& in, TwPropertyQueryList& list);
[[nodiscard]] bool ListFromAny(const binding::Any& in, TwPropertySetUpdateList& list);
[[nodiscard]] bool ListFromAny(const binding::Any& in, TwPropertyInfxList& list);

// The marshallers of the struct lists, by the names of their sequences; a
// name another registrant holds is reported and left to it. Part of
// RegisterScheduleRoxTypes and UnregisterScheduleRoxTypes.
void RegisterStructListMarshallers();
void UnregisterStructListMarshallers() noexcept;
