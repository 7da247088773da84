// The stored classes in their registration order. Each is made, registered
// and initialised while the library loads, as first use of a class must not
// race with other use of it; a class is made after the classes its
// properties hold values of, so it is destroyed before them.
#include "core/items/TwStoredClasses.h"

#include <array>

#include "core/items/TwAccessRights.h"
#include "core/items/TwAttachment.h"
#include "core/items/TwClientResource.h"
#include "core/items/TwEvent.h"
#include "core/items/TwGroup.h"
#include "core/items/TwLink.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwPropertySetReference.h"
#include "core/items/TwProtocolEvent.h"
#include "core/items/TwProtocolTask.h"
#include "core/items/TwRecurrency.h"
#include "core/items/TwReference.h"
#include "core/items/TwReminder.h"
#include "core/items/TwResource.h"
#include "core/items/TwScheduleItem.h"
#include "core/items/TwSyncCategoryMapping.h"
#include "core/items/TwSyncHHCategory.h"
#include "core/items/TwSyncMetaInfo.h"
#include "core/items/TwSyncHandheldInfo.h"
#include "core/items/TwSyncPrefs.h"
#include "core/items/TwTask.h"
#include "core/items/TwTemplate.h"
#include "core/items/TwTimeModifier.h"
#include "core/items/TwTimeZone.h"
#include "core/items/TwTimeZoneInfo.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertyName.h"

namespace {

// The size must match the number of entries: a larger number would leave null pointers at the end,
// which the loop below would call. A new entry belongs after the classes its properties hold, as
// TwResource comes after TwAccessRights and TwTimeModifier.
constexpr std::array<TwObjectClass* (*)(), 25> kGetters{
    &GetTwPropertySetReferenceClass, &GetTwParticipantClass,        &GetTwRecurrencyClass,
    &GetTwTimeModifierClass,         &GetTwTimeZoneInfoClass,       &GetTwAttachmentClass,
    &GetTwLinkClass,                 &GetTwReminderClass,           &GetTwReferenceClass,
    &GetTwAccessRightsClass,         &GetTwResourceClass,           &GetTwClientResourceClass,
    &GetTwGroupClass,                &GetTwTimeZoneClass,           &GetTwTemplateClass,
    &GetTwScheduleItemClass,         &GetTwEventClass,              &GetTwProtocolEventClass,
    &GetTwTaskClass,                 &GetTwProtocolTaskClass,       &GetTwSyncCategoryMappingClass,
    &GetTwSyncHHCategoryClass,       &GetTwSyncMetaInfoClass,       &GetTwSyncPrefsClass,
    &GetTwSyncHandheldInfoClass,
};

// The lambda runs for its calls alone, during dynamic initialisation; kGetters is constexpr and so
// is already in place.
[[maybe_unused]] const bool g_storedClassesReady = [] {
    for (auto getter : kGetters) getter();
    return true;
}();

}  // namespace

// The span views the static array, so it stays valid and copies nothing.
std::span<TwObjectClass* (*const)()> GetTwStoredClassGetters() { return kGetters; }

void GetSharedPropertyNames(const TwObject& object, TwValueList& list) {
    // The cast below relies on this check. A list of another type is left untouched, and a
    // matching one is not cleared, so names are appended to what it holds.
    if (list.GetElementType() != GetTwPropertyNameClass()) return;
    const TwObjectClass* cls = object.GetClass();
    // Counts from the end with h one above the index, because an unsigned h would never fall below
    // zero. With three properties the indices are 2, 1, 0; with none the loop is skipped.
    for (uint16_t h = cls->GetPropertyCount(); h > 0; --h) {
        const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(h - 1);
        if ((d.GetFlags() & TwPropertyFlags::kPerUser) != 0) continue;
        auto* entry = static_cast<TwPropertyName*>(list.InsertDefault(list.Count()));
        if (entry == nullptr) return;  // the list is full
        entry->handle = static_cast<int16_t>(d.GetHandle());
        entry->PropertyName = d.GetName();
    }
}
