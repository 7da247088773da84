// Operations on lists of TwPropertyValue and TwPropertyName entries (both keep
// handle and name in the same place, so the name operations serve both).
// Look-ups search from the last entry to the first and stop at the first hit.
// A list whose elements are not such entries is left alone.
#pragma once

#include <cstdint>

#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertyValue.h"

namespace binding {
class Sequence;
}

// Every entry's handle becomes -1.
void ResetPropertyValueHandles(TwValueList& list);
// Entries still at -1 get the class's handle of their name (-1 when the
// class lacks it); resolved entries keep theirs.
void ResolvePropertyValueHandles(const TwObjectClass* cls, TwValueList& list);
void ResolvePropertyNameHandles(const TwObjectClass* cls, TwValueList& list);

// The Value of the last entry with that handle or name; null when none.
TwValueHolder* FindPropertyValueByHandle(const TwValueList& list, uint16_t handle);
TwValueHolder* FindPropertyValueByName(const TwValueList& list, const binding::UString& name);
bool ListContainsName(const TwValueList& list, const binding::UString& name);
// Removes the last entry with that name (one at most).
void RemovePropertyValueByName(TwValueList& list, const binding::UString& name);
// Appends {name, a holder sharing value} with its handle unresolved.
void AppendPropertyValue(TwValueList& list, const binding::UString& name, const TwValueHolder& value);
// Appends {name, a copy of text as "UString"}, of flag as "BOOL", of number
// as "UINT16".
void AppendUStringValue(TwValueList& list, const binding::UString& name, const binding::UString& text);
void AppendBoolValue(TwValueList& list, const binding::UString& name, bool flag);
void AppendUInt16Value(TwValueList& list, const binding::UString& name, uint16_t number);

// -1, 0 or 1 by the binding's string order of the names.
int32_t ComparePropertyNames(const TwPropertyName& a, const TwPropertyName& b);
// Sorts the entries by name in place (not stable).
void SortByPropertyName(TwValueList& list);

// One remote property-value record per entry of a TwPropertyValue list, in
// list order: name, handle -1, the value's remote type and attributes, and
// the value by value. With a class given, entries naming one of its
// protected or hidden properties are left out.
void PropertyValuesToRox(const TwValueList& values, binding::Sequence& out, const TwObjectClass* filter = nullptr);
