/*
 * Each insert or extract pairs one C++ type with one built-in descriptor and goes through a shared
 * template. Values travel as untyped pointers, so the compiler cannot check that pairing: a wrong
 * descriptor here would misread memory. Lists take their own path, because their type is derived
 * from the element type.
 */
#include "core/values/TwTypedAccess.h"

#include "core/values/TwSequenceType.h"
#include "core/values/TwValueType.h"

namespace {

template <class T>
void InsertAs(TwValueHolder& holder, TwNamedObject* type, const T& value) {
    holder.SetValue(&value, type);
}

template <class T>
bool ExtractAs(const TwValueHolder& holder, TwNamedObject* type, T& out) {
    // Descriptors are compared by address, so a held split string is refused by ExtractUString
    // although both use the same C++ type.
    if (holder.GetType() != type) return false;
    type->Assign(holder.GetValue(), &out);
    return true;
}

// Holds a copy of list as []element when its elements are of that type.
void InsertListOf(TwValueHolder& holder, const TwValueList& list, TwNamedObject* element) {
    // Checked before the sequence type is asked for, so a refused list never causes one to be
    // made.
    if (list.GetElementType() != element) return;
    holder.SetValue(&list, GetSequenceType(element));
}

}  // namespace

void InsertBool(TwValueHolder& holder, bool value) {
    const uint8_t byte = value ? 1 : 0;  // the stored form is one byte
    InsertAs(holder, GetBoolType(), byte);
}

bool ExtractBool(const TwValueHolder& holder, bool& out) {
    // The held value is one byte, so it is copied into a byte first and not straight into the
    // bool; any nonzero byte then reads as true.
    uint8_t byte = 0;
    if (!ExtractAs(holder, GetBoolType(), byte)) return false;
    out = byte != 0;
    return true;
}

void InsertUInt16(TwValueHolder& holder, uint16_t value) { InsertAs(holder, GetUInt16Type(), value); }
bool ExtractUInt16(const TwValueHolder& holder, uint16_t& out) { return ExtractAs(holder, GetUInt16Type(), out); }

void InsertUInt32(TwValueHolder& holder, uint32_t value) { InsertAs(holder, GetUInt32Type(), value); }

void InsertDate(TwValueHolder& holder, tools::Date value) { InsertAs(holder, GetDateType(), value); }
bool ExtractDate(const TwValueHolder& holder, tools::Date& out) { return ExtractAs(holder, GetDateType(), out); }

void InsertDateTime(TwValueHolder& holder, const tools::DateTime& value) {
    InsertAs(holder, GetDateTimeType(), value);
}
bool ExtractDateTime(const TwValueHolder& holder, tools::DateTime& out) {
    return ExtractAs(holder, GetDateTimeType(), out);
}

void InsertString(TwValueHolder& holder, const tools::String& value) { InsertAs(holder, GetStringType(), value); }

void InsertUString(TwValueHolder& holder, const binding::UString& value) {
    InsertAs(holder, GetUStringType(), value);
}
bool ExtractUString(const TwValueHolder& holder, binding::UString& out) {
    return ExtractAs(holder, GetUStringType(), out);
}

bool ExtractSplitUString(const TwValueHolder& holder, binding::UString& out) {
    return ExtractAs(holder, GetSplitUStringType(), out);
}

void InsertUStringList(TwValueHolder& holder, const TwValueList& list) {
    InsertListOf(holder, list, GetUStringType());
}
