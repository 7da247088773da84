// The one table of stored class descriptors. Its members are made in the
// order of registration and destroyed in reverse, so a class outlives every
// class whose properties hold its values. The basic types are made before it
// (and so outlive it); every class is initialised while the library loads,
// as first use of a class must not race with other use of it.
#include "core/items/TwStoredClasses.h"

#include <array>

#include "core/values/TwPropertyStructs.h"
#include "core/values/TwValueType.h"

namespace {

struct TwStoredClassTable {
    TwStructClass<TwPropertySetReference> propertySetReference;
    TwStructClass<TwParticipant> participant;
    TwStructClass<TwRecurrency> recurrency;
    TwStructClass<TwTimeModifier> timeModifier;
    TwStructClass<TwTimeZoneInfo> timeZoneInfo;
    TwStructClass<TwAttachment> attachment;
    TwStructClass<TwLink> link;
    TwStructClass<TwReminder> reminder;
    TwStructClass<TwReference> reference;
    TwStructClass<TwAccessRights> accessRights;
    TwStructClass<TwResource> resource;
    TwStructClass<TwClientResource> clientResource;
    TwStructClass<TwGroup> group;
    TwStructClass<TwTimeZone> timeZone;
    TwStructClass<TwTemplate> templateClass;
    TwStructClass<TwScheduleItem> scheduleItem;
    TwStructClass<TwEvent> event;
    TwStructClass<TwProtocolEvent> protocolEvent;
    TwStructClass<TwTask> task;
    TwStructClass<TwProtocolTask> protocolTask;
    TwStructClass<TwSyncCategoryMapping> syncCategoryMapping;
    TwStructClass<TwSyncHHCategory> syncHHCategory;
    TwStructClass<TwSyncMetaInfo> syncMetaInfo;
    TwStructClass<TwSyncPrefs> syncPrefs;
    TwStructClass<TwSyncPilotInfo> syncPilotInfo;
};

TwStoredClassTable& Table() {
    GetVoidType();  // the built-in table first, so it is destroyed after ours
    static TwStoredClassTable table;
    return table;
}

template <class S>
TwObjectClass* Initialized() {
    TwObjectClass* cls = S::StaticDescriptor();
    cls->EnsureInitialized();
    return cls;
}

}  // namespace

TwObjectClass* TwPropertySetReference::StaticDescriptor() { return &Table().propertySetReference; }
TwObjectClass* TwParticipant::StaticDescriptor() { return &Table().participant; }
TwObjectClass* TwRecurrency::StaticDescriptor() { return &Table().recurrency; }
TwObjectClass* TwTimeModifier::StaticDescriptor() { return &Table().timeModifier; }
TwObjectClass* TwTimeZoneInfo::StaticDescriptor() { return &Table().timeZoneInfo; }
TwObjectClass* TwAttachment::StaticDescriptor() { return &Table().attachment; }
TwObjectClass* TwLink::StaticDescriptor() { return &Table().link; }
TwObjectClass* TwReminder::StaticDescriptor() { return &Table().reminder; }
TwObjectClass* TwReference::StaticDescriptor() { return &Table().reference; }
TwObjectClass* TwAccessRights::StaticDescriptor() { return &Table().accessRights; }
TwObjectClass* TwResource::StaticDescriptor() { return &Table().resource; }
TwObjectClass* TwClientResource::StaticDescriptor() { return &Table().clientResource; }
TwObjectClass* TwGroup::StaticDescriptor() { return &Table().group; }
TwObjectClass* TwTimeZone::StaticDescriptor() { return &Table().timeZone; }
TwObjectClass* TwTemplate::StaticDescriptor() { return &Table().templateClass; }
TwObjectClass* TwScheduleItem::StaticDescriptor() { return &Table().scheduleItem; }
TwObjectClass* TwEvent::StaticDescriptor() { return &Table().event; }
TwObjectClass* TwProtocolEvent::StaticDescriptor() { return &Table().protocolEvent; }
TwObjectClass* TwTask::StaticDescriptor() { return &Table().task; }
TwObjectClass* TwProtocolTask::StaticDescriptor() { return &Table().protocolTask; }
TwObjectClass* TwSyncCategoryMapping::StaticDescriptor() { return &Table().syncCategoryMapping; }
TwObjectClass* TwSyncHHCategory::StaticDescriptor() { return &Table().syncHHCategory; }
TwObjectClass* TwSyncMetaInfo::StaticDescriptor() { return &Table().syncMetaInfo; }
TwObjectClass* TwSyncPrefs::StaticDescriptor() { return &Table().syncPrefs; }
TwObjectClass* TwSyncPilotInfo::StaticDescriptor() { return &Table().syncPilotInfo; }

TwObjectClass* GetTwPropertySetReferenceClass() { return Initialized<TwPropertySetReference>(); }
TwObjectClass* GetTwParticipantClass() { return Initialized<TwParticipant>(); }
TwObjectClass* GetTwRecurrencyClass() { return Initialized<TwRecurrency>(); }
TwObjectClass* GetTwTimeModifierClass() { return Initialized<TwTimeModifier>(); }
TwObjectClass* GetTwTimeZoneInfoClass() { return Initialized<TwTimeZoneInfo>(); }
TwObjectClass* GetTwAttachmentClass() { return Initialized<TwAttachment>(); }
TwObjectClass* GetTwLinkClass() { return Initialized<TwLink>(); }
TwObjectClass* GetTwReminderClass() { return Initialized<TwReminder>(); }
TwObjectClass* GetTwReferenceClass() { return Initialized<TwReference>(); }
TwObjectClass* GetTwAccessRightsClass() { return Initialized<TwAccessRights>(); }
TwObjectClass* GetTwResourceClass() { return Initialized<TwResource>(); }
TwObjectClass* GetTwClientResourceClass() { return Initialized<TwClientResource>(); }
TwObjectClass* GetTwGroupClass() { return Initialized<TwGroup>(); }
TwObjectClass* GetTwTimeZoneClass() { return Initialized<TwTimeZone>(); }
TwObjectClass* GetTwTemplateClass() { return Initialized<TwTemplate>(); }
TwObjectClass* GetTwScheduleItemClass() { return Initialized<TwScheduleItem>(); }
TwObjectClass* GetTwEventClass() { return Initialized<TwEvent>(); }
TwObjectClass* GetTwProtocolEventClass() { return Initialized<TwProtocolEvent>(); }
TwObjectClass* GetTwTaskClass() { return Initialized<TwTask>(); }
TwObjectClass* GetTwProtocolTaskClass() { return Initialized<TwProtocolTask>(); }
TwObjectClass* GetTwSyncCategoryMappingClass() { return Initialized<TwSyncCategoryMapping>(); }
TwObjectClass* GetTwSyncHHCategoryClass() { return Initialized<TwSyncHHCategory>(); }
TwObjectClass* GetTwSyncMetaInfoClass() { return Initialized<TwSyncMetaInfo>(); }
TwObjectClass* GetTwSyncPrefsClass() { return Initialized<TwSyncPrefs>(); }
TwObjectClass* GetTwSyncPilotInfoClass() { return Initialized<TwSyncPilotInfo>(); }

TwObjectClass* TwPropertySetReference::GetClass() const { return GetTwPropertySetReferenceClass(); }
TwObjectClass* TwParticipant::GetClass() const { return GetTwParticipantClass(); }
TwObjectClass* TwRecurrency::GetClass() const { return GetTwRecurrencyClass(); }
TwObjectClass* TwTimeModifier::GetClass() const { return GetTwTimeModifierClass(); }
TwObjectClass* TwTimeZoneInfo::GetClass() const { return GetTwTimeZoneInfoClass(); }
TwObjectClass* TwAttachment::GetClass() const { return GetTwAttachmentClass(); }
TwObjectClass* TwLink::GetClass() const { return GetTwLinkClass(); }
TwObjectClass* TwReminder::GetClass() const { return GetTwReminderClass(); }
TwObjectClass* TwReference::GetClass() const { return GetTwReferenceClass(); }
TwObjectClass* TwAccessRights::GetClass() const { return GetTwAccessRightsClass(); }
TwObjectClass* TwResource::GetClass() const { return GetTwResourceClass(); }
TwObjectClass* TwClientResource::GetClass() const { return GetTwClientResourceClass(); }
TwObjectClass* TwGroup::GetClass() const { return GetTwGroupClass(); }
TwObjectClass* TwTimeZone::GetClass() const { return GetTwTimeZoneClass(); }
TwObjectClass* TwTemplate::GetClass() const { return GetTwTemplateClass(); }
TwObjectClass* TwScheduleItem::GetClass() const { return GetTwScheduleItemClass(); }
TwObjectClass* TwEvent::GetClass() const { return GetTwEventClass(); }
TwObjectClass* TwProtocolEvent::GetClass() const { return GetTwProtocolEventClass(); }
TwObjectClass* TwTask::GetClass() const { return GetTwTaskClass(); }
TwObjectClass* TwProtocolTask::GetClass() const { return GetTwProtocolTaskClass(); }
TwObjectClass* TwSyncCategoryMapping::GetClass() const { return GetTwSyncCategoryMappingClass(); }
TwObjectClass* TwSyncHHCategory::GetClass() const { return GetTwSyncHHCategoryClass(); }
TwObjectClass* TwSyncMetaInfo::GetClass() const { return GetTwSyncMetaInfoClass(); }
TwObjectClass* TwSyncPrefs::GetClass() const { return GetTwSyncPrefsClass(); }
TwObjectClass* TwSyncPilotInfo::GetClass() const { return GetTwSyncPilotInfoClass(); }

namespace {

constexpr std::array<TwObjectClass* (*)(), 25> kGetters{
    &GetTwPropertySetReferenceClass, &GetTwParticipantClass,        &GetTwRecurrencyClass,
    &GetTwTimeModifierClass,         &GetTwTimeZoneInfoClass,       &GetTwAttachmentClass,
    &GetTwLinkClass,                 &GetTwReminderClass,           &GetTwReferenceClass,
    &GetTwAccessRightsClass,         &GetTwResourceClass,           &GetTwClientResourceClass,
    &GetTwGroupClass,                &GetTwTimeZoneClass,           &GetTwTemplateClass,
    &GetTwScheduleItemClass,         &GetTwEventClass,              &GetTwProtocolEventClass,
    &GetTwTaskClass,                 &GetTwProtocolTaskClass,       &GetTwSyncCategoryMappingClass,
    &GetTwSyncHHCategoryClass,       &GetTwSyncMetaInfoClass,       &GetTwSyncPrefsClass,
    &GetTwSyncPilotInfoClass,
};

[[maybe_unused]] const bool g_storedClassesReady = [] {
    for (auto getter : kGetters) getter();
    return true;
}();

}  // namespace

std::span<TwObjectClass* (*const)()> GetTwStoredClassGetters() { return kGetters; }

void GetSharedPropertyNames(const TwObject& object, TwValueList& list) {
    if (list.GetElementType() != GetTwPropertyNameClass()) return;
    const TwObjectClass* cls = object.GetClass();
    for (uint16_t h = cls->GetPropertyCount(); h > 0; --h) {
        const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(h - 1);
        if ((d.GetFlags() & TwPropertyFlags::kPerUser) != 0) continue;
        auto* entry = static_cast<TwPropertyName*>(list.InsertDefault(list.Count()));
        if (entry == nullptr) return;  // the list is full
        entry->handle = static_cast<int16_t>(d.GetHandle());
        entry->PropertyName = d.GetName();
    }
}
