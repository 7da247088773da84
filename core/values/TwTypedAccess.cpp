#include "core/values/TwTypedAccess.h"

#include "core/items/TwItemParts.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwValueType.h"

namespace {

template <class T>
void InsertAs(TwValueHolder& holder, TwNamedObject* type, const T& value) {
    holder.SetValue(&value, type);
}

template <class T>
bool ExtractAs(const TwValueHolder& holder, TwNamedObject* type, T& out) {
    if (holder.GetType() != type) return false;
    type->Assign(holder.GetValue(), &out);
    return true;
}

// Holds a copy of list as []element when its elements are of that type.
void InsertListOf(TwValueHolder& holder, const TwValueList& list, TwNamedObject* element) {
    if (list.GetElementType() != element) return;
    holder.SetValue(&list, GetSequenceType(element));
}

uint32_t MemberOffset(const TwObjectClass* cls, const char16_t* name) {
    if (cls == nullptr) return 0;
    const TwPropertyDescriptor* d = cls->GetPropertyDescriptor(cls->FindProperty(binding::UString(name)));
    return d != nullptr ? d->GetMemberOffset() : 0;
}

}  // namespace

void InsertBool(TwValueHolder& holder, bool value) {
    const uint8_t byte = value ? 1 : 0;  // the stored form is one byte
    InsertAs(holder, GetBoolType(), byte);
}

bool ExtractBool(const TwValueHolder& holder, bool& out) {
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

void InsertParticipant(TwValueHolder& holder, const TwParticipant& value) {
    InsertAs(holder, GetTwParticipantClass(), value);
}

void InsertParticipantList(TwValueHolder& holder, const TwValueList& list) {
    InsertListOf(holder, list, GetTwParticipantClass());
}

void InsertRecurrencyList(TwValueHolder& holder, const TwValueList& list) {
    InsertListOf(holder, list, GetTwRecurrencyClass());
}

void InsertReminderList(TwValueHolder& holder, const TwValueList& list) {
    InsertListOf(holder, list, GetTwReminderClass());
}

bool ExtractReminderList(const TwValueHolder& holder, TwValueList& out) {
    TwNamedObject* element = GetTwReminderClass();
    if (out.GetElementType() != element) return false;
    return ExtractAs(holder, GetSequenceType(element), out);
}

uint32_t GetParticipantsMemberOffset(const TwObjectClass* cls) { return MemberOffset(cls, u"Participants"); }
uint32_t GetLinksMemberOffset(const TwObjectClass* cls) { return MemberOffset(cls, u"Links"); }
