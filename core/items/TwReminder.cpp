/*
 * Maps a reminder's members to named properties, and moves whole reminder lists into and out of
 * generic value holders. Both list functions compare element types before touching their target.
 */
#include "core/items/TwReminder.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwSequenceType.h"

TwStructTable<TwReminder> TwReminder::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwReminder::Type>(u"Type", &GetUInt16Type),
        TwStructMember<&TwReminder::Offset>(u"Offset", &GetDurationType),
        TwStructMember<&TwReminder::Action>(u"Action", &GetUStringType),
    };
    return kProperties;
}

void InsertReminderList(TwValueHolder& holder, const TwValueList& list) {
    TwNamedObject* element = GetTwReminderClass();
    if (list.GetElementType() != element) return;
    holder.SetValue(&list, GetSequenceType(element));
}

bool ExtractReminderList(const TwValueHolder& holder, TwValueList& out) {
    TwNamedObject* element = GetTwReminderClass();
    if (out.GetElementType() != element) return false;
    TwNamedObject* type = GetSequenceType(element);
    // Types are compared by pointer, so the holder must carry the very sequence type that
    // GetSequenceType returns for TwReminder.
    if (holder.GetType() != type) return false;
    type->Assign(holder.GetValue(), &out);
    return true;
}
