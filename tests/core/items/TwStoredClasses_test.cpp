// The 25 stored classes: built while the library loads, their stored
// versions, parents, schemas (names in handle order, key types, flags), the
// defaults of new objects, copies, and the shared property names.
#include "core/items/TwStoredClasses.h"
#include "core/values/TwPropertyName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "core/items/TwAccessRights.h"
#include "core/items/TwClientResource.h"
#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwProtocolEvent.h"
#include "core/items/TwProtocolTask.h"
#include "core/items/TwRecurrency.h"
#include "core/items/TwReminder.h"
#include "core/items/TwResource.h"
#include "core/items/TwScheduleItem.h"
#include "core/items/TwSyncCategoryMapping.h"
#include "core/items/TwSyncMetaInfo.h"
#include "core/items/TwSyncHandheldInfo.h"
#include "core/items/TwSyncPrefs.h"
#include "core/items/TwTask.h"
#include "core/items/TwTemplate.h"
#include "core/items/TwTimeModifier.h"
#include "core/items/TwTimeZone.h"
#include "core/items/TwTimeZoneInfo.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwTypeRegistry.h"
#include "core/values/TwValueHolder.h"
#include "items_test_support.h"

using namespace items_test;

namespace {

// These lists are chained because a derived class takes over its parent's properties first and
// keeps their handles. The kItem list has 17 names, handles 0 to 16, so BusyType, the first name
// added by kEvent, has handle 17. A name inserted into a parent's list would shift the handles of
// all classes below it.
const std::string kContainer = "Uid LastModified";
const std::string kItem = kContainer +
                          " Type TimeZoneUid AccessLevel OwnerVersion Owner Title Description Priority Archived"
                          " Participants Attachments Links RelatedObjects Categories References";
const std::string kEvent = kItem + " BusyType Recurrencies StartDate EndDate DayEvent Reminders Location";
// StartDate comes out at handle 19 here as it does in kEvent, though its type differs: an optional
// date here, a DateTime there.
const std::string kTask = kItem + " TaskState CompletionPercentage StartDate DueDate CompletionDate CloseDate";
// Password is the sixth name and so has handle 5, a number the flags test below uses directly.
const std::string kResource = kContainer +
                              " Type Name EMail Password Login DefaultRights UserRights Categories TimeModifiers"
                              " Designates IsAdministrator IsSuperAdministrator MayRemoveForeignItems"
                              " IsScheduleableResource DefaultAlarmOn DefaultReminderDistance DefaultAccessLevel"
                              " ReadAccess";
const std::string kMetaInfo = "RecState RecId Uid Archived";

// One row of the expected schema. The position of a row matters too, since the getters are
// compared with the table index by index.
struct ClassCase {
    const char16_t* name;
    // The version includes those of the parents: TwClientResource has 199809304, one more than
    // TwResource, while TwProtocolEvent adds nothing to TwEvent's 199809307. Raising a parent's
    // version therefore changes the rows of its descendants.
    uint32_t storedVersion;
    const char16_t* parent;  // null: none
    // Counts inherited properties as well: TwEvent has 24, of which 17 come from TwScheduleItem.
    uint16_t count;
    // Names are separated by single blanks. A name may occur twice, as Uid does in TwTemplate,
    // which inherits one and adds another.
    std::string names;  // in handle order
};

// In registration order.
const ClassCase kClasses[] = {
    {u"TwPropertySetReference", 0, nullptr, 4, "URL Uid Container UserUid"},
    {u"TwParticipant", 3, nullptr, 8, "UpdateCalendar Type Address Notes Name Role State ResourceUid"},
    {u"TwRecurrency", 199805051, nullptr, 11,
     "Type Frequency OnlyWeekDays WeekDays ByWeekDay EndDate Exceptions DayOfMonth Month WeekDay WeekNumber"},
    {u"TwTimeModifier", 0, nullptr, 4, "Type WeekDay StartTime EndTime"},
    {u"TwTimeZoneInfo", 1, nullptr, 3, "StartDate Offset StartRecurrencies"},
    {u"TwAttachment", 0, nullptr, 3, "MimeType Name ContentUid"},
    {u"TwLink", 1, nullptr, 2, "Name URL"},
    {u"TwReminder", 199804211, nullptr, 3, "Type Offset Action"},
    {u"TwReference", 1, nullptr, 3, "Type Name URL"},
    {u"TwAccessRights", 0, nullptr, 5, "MayInvite ViewPrivate ViewConfidential ViewPublic ResourceUid"},
    {u"TwResource", 199809303, u"TwContainerObject", 20, kResource},
    {u"TwClientResource", 199809304, u"TwResource", 21, kResource + " AccessMode"},
    {u"TwGroup", 0, u"TwContainerObject", 3, kContainer + " Name"},
    {u"TwTimeZone", 0, u"TwContainerObject", 4, kContainer + " Description TimeZoneInfos"},
    {u"TwTemplate", 0, u"TwContainerObject", 5, kContainer + " Name ContainerType Uid"},
    {u"TwScheduleItem", 6, u"TwContainerObject", 17, kItem},
    {u"TwEvent", 199809307, u"TwScheduleItem", 24, kEvent},
    {u"TwProtocolEvent", 199809307, u"TwEvent", 25, kEvent + " Method"},
    {u"TwTask", 199805047, u"TwScheduleItem", 23, kTask},
    {u"TwProtocolTask", 199805047, u"TwTask", 24, kTask + " Method"},
    {u"TwSyncCategoryMapping", 0, nullptr, 2, "Category Uid"},
    {u"TwSyncHHCategory", 0, nullptr, 3, "Category Uid HHUid"},
    {u"TwSyncMetaInfo", 0, nullptr, 4, kMetaInfo},
    {u"TwSyncPrefs", 199805271, u"TwSyncMetaInfo", 12,
     kMetaInfo + " SyncEvents SyncTasks SyncAddressBook DontSyncPrivate ServerPathUid CalendarUid SyncAction"
                 " TodoCategoryMap"},
    {u"TwSyncPilotInfo", 0, nullptr, 1, "HHTodoCategories"},
};

// First in the file: no getter has been called here yet, and every class
// already has its full schema and summed version from the library's load.
TEST(TwStoredClassesTest, EveryClassIsBuiltWhileTheLibraryLoads) {
    for (const ClassCase& c : kClasses) {
        // Classes are looked up by name in the registry and not through their getters, since a
        // getter that built its class on the first call would hide a class missing after the load.
        TwNamedObject* found = FindNamedObject(U(c.name));
        ASSERT_NE(found, nullptr) << Narrow(U(c.name));
        // The registry also holds types that are no classes, so the kind has to be asserted before
        // the cast below.
        ASSERT_EQ(found->GetKind(), TwNamedObject::kKindObjectClass);
        const auto* cls = static_cast<TwObjectClass*>(found);
        EXPECT_EQ(cls->GetPropertyCount(), c.count) << Narrow(U(c.name));
        EXPECT_EQ(cls->GetVersion(), c.storedVersion) << Narrow(U(c.name));
    }
}

TEST(TwStoredClassesTest, GettersFollowTheRegistrationTable) {
    const auto getters = GetTwStoredClassGetters();
    // Asserted, not just expected, because the loop uses the getters' index to read kClasses and
    // must not run past its end.
    ASSERT_EQ(getters.size(), std::size(kClasses));
    std::set<TwObjectClass*> distinct;
    for (size_t i = 0; i < getters.size(); ++i) {
        const ClassCase& c = kClasses[i];
        const std::string where = Narrow(U(c.name));
        TwObjectClass* cls = getters[i]();
        // A second call must return the same object, because classes are compared by address
        // throughout these tests.
        EXPECT_EQ(cls, getters[i]()) << where;
        EXPECT_EQ(cls, GetTypeByName(U(c.name))) << where;
        // Collecting the addresses shows whether two getters share one class; the set would then
        // end up smaller than the table.
        distinct.insert(cls);
        EXPECT_EQ(cls->GetVersion(), c.storedVersion) << where;
        EXPECT_EQ(cls->GetPropertyCount(), c.count) << where;
        // The stored count equals the full count, so none of these classes has a property that is
        // left out of storage.
        EXPECT_EQ(cls->GetStoredCount(), c.count) << where;
        EXPECT_EQ(SchemaNames(cls), c.names) << where;
        if (c.parent == nullptr) {
            EXPECT_EQ(cls->GetParent(), nullptr) << where;
        } else {
            // The parent is asserted before its name is read, so a missing parent fails the test
            // and does not crash it.
            ASSERT_NE(cls->GetParent(), nullptr) << where;
            EXPECT_EQ(cls->GetParent()->GetName(), U(c.parent)) << where;
        }
        // Every instance reports its class through the same getter.
        DefaultInstance instance(cls);
        // This ties the virtual GetClass of an instance to the getter. A derived class that failed
        // to override it would report its parent here.
        EXPECT_EQ(instance.Object().GetClass(), cls) << where;
    }
    EXPECT_EQ(distinct.size(), std::size(kClasses));
}

// Pins single handles and type names that the name lists above cannot show. In a type name, a
// leading "[]" marks a sequence and a leading "?" an optional value.
TEST(TwStoredClassesTest, KeyPropertiesHaveTheirHandlesAndTypes) {
    struct Case {
        TwObjectClass* (*cls)();
        const char16_t* property;
        // Inherited properties keep the parent's number, so Uid is 0 in TwEvent too, while Method
        // gets 24 in TwProtocolEvent and 23 in TwProtocolTask, right after the last handle of the
        // parent.
        uint16_t handle;  // kTwNoProperty: the class lacks it
        // Null goes with kTwNoProperty, where there is no descriptor to ask for a type.
        const char16_t* type;
    };
    const Case cases[] = {
        {GetTwEventClass, u"Uid", 0, u"UString"},
        {GetTwEventClass, u"LastModified", 1, u"DateTime"},
        {GetTwScheduleItemClass, u"OwnerVersion", 5, u"UINT32"},
        {GetTwScheduleItemClass, u"Owner", 6, u"TwParticipant"},
        {GetTwScheduleItemClass, u"Archived", 10, u"BOOL"},
        {GetTwScheduleItemClass, u"Participants", 11, u"[]TwParticipant"},
        {GetTwScheduleItemClass, u"Attachments", 12, u"[]TwAttachment"},
        {GetTwScheduleItemClass, u"Links", 13, u"[]TwLink"},
        {GetTwScheduleItemClass, u"RelatedObjects", 14, u"[]TwPropertySetReference"},
        {GetTwScheduleItemClass, u"Categories", 15, u"TwSplitUString"},
        {GetTwScheduleItemClass, u"References", 16, u"[]TwReference"},
        {GetTwEventClass, u"BusyType", 17, u"UINT16"},
        {GetTwEventClass, u"Recurrencies", 18, u"[]TwRecurrency"},
        {GetTwEventClass, u"StartDate", 19, u"DateTime"},
        {GetTwEventClass, u"Reminders", 22, u"[]TwReminder"},
        {GetTwEventClass, u"Method", kTwNoProperty, nullptr},
        {GetTwTaskClass, u"StartDate", 19, u"?Date"},
        {GetTwTaskClass, u"CloseDate", 22, u"?Date"},
        {GetTwProtocolEventClass, u"Method", 24, u"UINT16"},
        {GetTwProtocolTaskClass, u"Method", 23, u"UINT16"},
        {GetTwParticipantClass, u"Name", 4, u"UString"},
        {GetTwParticipantClass, u"ResourceUid", 7, u"?UString"},
        {GetTwRecurrencyClass, u"WeekDays", 3, u"[]UINT16"},
        {GetTwRecurrencyClass, u"EndDate", 5, u"?Date"},
        {GetTwRecurrencyClass, u"Exceptions", 6, u"[]Date"},
        {GetTwReminderClass, u"Offset", 1, u"TwDuration"},
        {GetTwTimeZoneInfoClass, u"Offset", 1, u"TwDuration"},
        {GetTwTimeZoneInfoClass, u"StartRecurrencies", 2, u"[]TwRecurrency"},
        {GetTwTimeZoneClass, u"TimeZoneInfos", 3, u"[]TwTimeZoneInfo"},
        {GetTwTimeModifierClass, u"StartTime", 2, u"Time"},
        {GetTwResourceClass, u"DefaultRights", 7, u"TwAccessRights"},
        {GetTwResourceClass, u"UserRights", 8, u"[]TwAccessRights"},
        {GetTwResourceClass, u"Categories", 9, u"[]UString"},
        {GetTwResourceClass, u"TimeModifiers", 10, u"[]TwTimeModifier"},
        {GetTwClientResourceClass, u"AccessMode", 20, u"UINT16"},
        {GetTwTemplateClass, u"Uid", 4, u"UString"},  // the later of two, found from the end
        {GetTwSyncPrefsClass, u"SyncEvents", 4, u"BOOL"},
        {GetTwSyncPrefsClass, u"TodoCategoryMap", 11, u"[]TwSyncCategoryMapping"},
        {GetTwSyncHandheldInfoClass, u"HHTodoCategories", 0, u"[]TwSyncHHCategory"},
        {GetTwSyncCategoryMappingClass, u"Category", 0, u"UString"},
        {GetTwSyncMetaInfoClass, u"RecId", 1, u"UINT32"},
    };
    for (const Case& c : cases) {
        const TwObjectClass* cls = c.cls();
        const std::string where = Narrow(cls->GetName()) + "." + Narrow(U(c.property));
        // Asserted, so that the descriptor below is fetched with a handle that the class has just
        // confirmed.
        ASSERT_EQ(cls->FindProperty(U(c.property)), c.handle) << where;
        if (c.type != nullptr) {
            EXPECT_EQ(cls->GetPropertyDescriptor(c.handle)->GetType()->GetName(), U(c.type)) << where;
        }
    }
}

TEST(TwStoredClassesTest, OnlyThePasswordAndThePerUserPropertiesCarryFlags) {
    constexpr uint32_t kPassword = TwPropertyFlags::kProtected | TwPropertyFlags::kHidden;
    for (auto getter : GetTwStoredClassGetters()) {
        const TwObjectClass* cls = getter();
        // The tests by ancestry include the class itself, and inherited handles do not move. One
        // rule for TwResource thus covers TwClientResource, and one for TwScheduleItem covers
        // events, tasks and their protocol forms.
        const bool isResource = cls->IsDerivedFrom(GetTwResourceClass());
        const bool isItem = cls->IsDerivedFrom(GetTwScheduleItemClass());
        const bool isEvent = cls->IsDerivedFrom(GetTwEventClass());
        for (uint16_t h = 0; h < cls->GetPropertyCount(); ++h) {
            const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(h);
            // Starting from zero makes the test work both ways: a missing flag fails, and so does
            // an extra flag on any other property of the stored classes.
            uint32_t expected = 0;
            if (isResource && h == 5) expected = kPassword;
            if (isItem && h == 4) expected = TwPropertyFlags::kPerUser;
            // Tasks have handle 22 as well, but there it is CloseDate, so this rule has to ask for
            // events and not for items in general.
            if (isEvent && h == 22) expected = TwPropertyFlags::kPerUser;
            EXPECT_EQ(d.GetFlags(), expected) << Narrow(cls->GetName()) << "." << Narrow(d.GetName());
        }
    }
    // The loop works with bare handles. These three lines tie the numbers to their names, so a
    // shifted schema cannot move the flags to another property unnoticed.
    EXPECT_EQ(GetTwResourceClass()->GetPropertyDescriptor(5)->GetName(), U(u"Password"));
    EXPECT_EQ(GetTwEventClass()->GetPropertyDescriptor(4)->GetName(), U(u"AccessLevel"));
    EXPECT_EQ(GetTwEventClass()->GetPropertyDescriptor(22)->GetName(), U(u"Reminders"));
}

TEST(TwStoredClassesTest, OnlyTheParticipantHasATitle) {
    for (auto getter : GetTwStoredClassGetters()) {
        const TwObjectClass* cls = getter();
        // Handle 4 is the participant's Name, and every other stored class must report that it has
        // no title.
        const uint16_t expected = cls == GetTwParticipantClass() ? 4 : kTwNoProperty;
        EXPECT_EQ(cls->GetTitleProperty(), expected) << Narrow(cls->GetName());
    }
    // So a list of participants turns into a list of their names.
    TwValueList titles(GetAnyType());
    const TwParticipant p = Participant(u"Ann", nullptr);
    // The target list has elements of type any, and the class adds the title in place of the whole
    // participant. That is why the element below is read as a value holder with a string in it.
    GetTwParticipantClass()->AppendToList(titles, &p, 0);
    ASSERT_EQ(titles.Count(), 1);
    binding::UString name;
    EXPECT_TRUE(ExtractUString(*static_cast<const TwValueHolder*>(titles.GetObject(0)), name));
    EXPECT_EQ(name, U(u"Ann"));
}

// Every property of every new object: the value the tables give it, and
// otherwise the empty value of its type.
TEST(TwStoredClassesTest, NewObjectsHoldTheTabledDefaults) {
    struct Default {
        // A row is matched by ancestry, so the AccessLevel of 2 tabled for TwScheduleItem is also
        // expected of TwEvent and TwProtocolTask without rows of their own.
        TwObjectClass* (*cls)();  // and every class derived from it
        const char16_t* property;
        uint32_t value;  // of a BOOL, UINT16 or UINT32 property
    };
    const Default defaults[] = {
        {GetTwParticipantClass, u"Role", 1},
        {GetTwParticipantClass, u"State", 1},
        {GetTwRecurrencyClass, u"Type", 1},
        {GetTwRecurrencyClass, u"Frequency", 1},
        {GetTwRecurrencyClass, u"DayOfMonth", 1},
        {GetTwRecurrencyClass, u"Month", 1},
        {GetTwRecurrencyClass, u"WeekDay", 1},
        {GetTwRecurrencyClass, u"WeekNumber", 1},
        {GetTwTimeModifierClass, u"WeekDay", 1},
        {GetTwReminderClass, u"Type", 1},
        {GetTwAccessRightsClass, u"MayInvite", 1},
        {GetTwAccessRightsClass, u"ViewPrivate", 3},
        {GetTwAccessRightsClass, u"ViewConfidential", 2},
        {GetTwAccessRightsClass, u"ViewPublic", 1},
        {GetTwResourceClass, u"MayRemoveForeignItems", 1},
        {GetTwResourceClass, u"IsScheduleableResource", 1},
        {GetTwResourceClass, u"DefaultAccessLevel", 3},
        {GetTwResourceClass, u"ReadAccess", 1},
        {GetTwScheduleItemClass, u"AccessLevel", 2},
        {GetTwScheduleItemClass, u"Priority", 1},
        {GetTwEventClass, u"BusyType", 3},
        {GetTwTaskClass, u"TaskState", 1},
        {GetTwProtocolEventClass, u"Method", 1},
        {GetTwProtocolTaskClass, u"Method", 1},
        {GetTwSyncPrefsClass, u"SyncEvents", 1},
        {GetTwSyncPrefsClass, u"SyncTasks", 1},
        {GetTwSyncPrefsClass, u"SyncAddressBook", 1},
        {GetTwSyncPrefsClass, u"SyncAction", 1},
    };
    // Running over all getters, and not just over the table, also checks the properties without a
    // row: a new default that is not tabled fails as a nonzero value.
    for (auto getter : GetTwStoredClassGetters()) {
        TwObjectClass* cls = getter();
        const DefaultInstance instance(cls);
        for (uint16_t h = 0; h < cls->GetPropertyCount(); ++h) {
            const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(h);
            const std::string where = Narrow(cls->GetName()) + "." + Narrow(d.GetName());
            // MemberOf gives the bare address of the member inside the instance. The type from the
            // descriptor decides which cast is valid, so the branches below compare types before
            // they read.
            const void* member = d.MemberOf(instance.Object());
            const TwNamedObject* type = d.GetType();
            const binding::UString typeName = type->GetName();

            uint32_t expected = 0;
            // Without a matching row the expected value stays 0. For TwReminder, Type is found
            // with 1, while Action has no row and has to be 0. If several rows matched, the last
            // would count.
            for (const Default& row : defaults) {
                if (cls->IsDerivedFrom(row.cls()) && d.GetName() == U(row.property)) expected = row.value;
            }
            if (type == GetBoolType()) {
                // A BOOL member is read as one byte; reading it wider would take in its
                // neighbours.
                EXPECT_EQ(*static_cast<const uint8_t*>(member), expected) << where;
            } else if (type == GetUInt16Type()) {
                EXPECT_EQ(*static_cast<const uint16_t*>(member), expected) << where;
            } else {
                // The tabled value is compared only in the two branches above. For other types a
                // row would have no effect, so its presence is reported as an error in the table.
                EXPECT_EQ(expected, 0u) << where << ": a tabled default on a property of another type";
            }
            // Both types are read here as 32 bits, and a duration of zero has all of them clear,
            // so the unsigned read is enough.
            if (type == GetUInt32Type() || type == GetDurationType()) {
                EXPECT_EQ(*static_cast<const uint32_t*>(member), 0u) << where;
            } else if (type == GetUStringType() || type == GetSplitUStringType()) {
                EXPECT_TRUE(static_cast<const binding::UString*>(member)->IsEmpty()) << where;
            } else if (type == GetDateTimeType() && d.GetName() != U(u"LastModified")) {
                EXPECT_EQ(*static_cast<const tools::DateTime*>(member), tools::DateTime()) << where;
            } else if (type->GetKind() == TwNamedObject::kKindSequence) {
                EXPECT_EQ(static_cast<const TwValueList*>(member)->Count(), 0) << where;
            } else if (type->GetKind() == TwNamedObject::kKindOptional) {
                // An optional that is not set has no pointee. Null therefore means absent, which
                // is different from a present but empty value.
                EXPECT_EQ(static_cast<const TwOptionalType*>(type)->GetPointee(member), nullptr) << where;
            } else if (type->GetKind() == TwNamedObject::kKindObjectClass) {
                // An embedded object, such as an item's Owner or a resource's DefaultRights, must
                // equal a fresh instance of its own class. Its single defaults are checked when
                // the outer loop reaches that class.
                const DefaultInstance fresh(static_cast<const TwObjectClass*>(type));
                EXPECT_TRUE(type->Equals(member, fresh.Value())) << where;
            }
        }
    }
}

TEST(TwStoredClassesTest, SharedPropertyNamesLeaveOutThePerUserOnes) {
    struct Case {
        TwObjectClass* (*cls)();
        // Handles of the per-user properties, which must not appear among the shared names: 4 is
        // AccessLevel in items and 22 is Reminders in events.
        std::vector<int16_t> left;  // handles missing below the top
    };
    const Case cases[] = {
        {GetTwEventClass, {22, 4}},
        {GetTwProtocolEventClass, {22, 4}},
        {GetTwTaskClass, {4}},
        {GetTwParticipantClass, {}},
        {GetTwResourceClass, {}},
    };
    for (const Case& c : cases) {
        TwObjectClass* cls = c.cls();
        const DefaultInstance object(cls);
        TwPropertyNameList names;
        names.Append()->PropertyName = U(u"kept");  // appended to, never cleared
        GetSharedPropertyNames(object.Object(), names);
        const std::string where = Narrow(cls->GetName());
        // The one kept entry comes on top. An event gives 1 + 24 - 2 = 23 entries.
        ASSERT_EQ(names.Count(), 1 + cls->GetPropertyCount() - c.left.size()) << where;
        EXPECT_EQ(names.At(0)->PropertyName, U(u"kept"));
        uint16_t index = 1;
        // The names are added from the highest handle down, so a TwEvent starts with 23, goes on
        // with 21 and leaves out 4 later. The counter is signed because the loop ends when it
        // falls to -1; an unsigned one would wrap round and never end.
        for (int16_t h = static_cast<int16_t>(cls->GetPropertyCount() - 1); h >= 0; --h) {
            // A skipped handle must not advance the index, since the list has no gap in its place.
            if (std::find(c.left.begin(), c.left.end(), h) != c.left.end()) continue;
            const TwPropertyName& entry = *names.At(index++);
            EXPECT_EQ(entry.handle, h) << where;
            EXPECT_EQ(entry.PropertyName, cls->GetPropertyDescriptor(static_cast<uint16_t>(h))->GetName()) << where;
        }
    }
    // An event and a task come to the same number in different ways: 24 less two, and 23 less one.
    EXPECT_EQ(GetTwEventClass()->GetPropertyCount() - 2, 22);
    EXPECT_EQ(GetTwTaskClass()->GetPropertyCount() - 1, 22);

    // A list of another element type stays as it was.
    TwEvent event;
    TwValueList texts(GetUStringType());
    // The function has no result to report a refusal with, so the unchanged count is the only sign
    // of it.
    GetSharedPropertyNames(event, texts);
    EXPECT_EQ(texts.Count(), 0);
}

// The copy must own its lists, their elements and the optional text inside the owner. The test
// changes all three in the source afterwards; any storage still shared would show the change in
// the copy.
TEST(TwStoredClassesTest, CopiesOfItemsOwnTheirListsAndOwner) {
    TwEvent event;
    event.Title = U(u"Review");
    event.Owner.ResourceUid.Set(U(u"cal/ann"));
    event.Participants.Append(Participant(u"Bob", u"cal/bob"));
    event.Recurrencies.Append()->Frequency = 2;

    const TwObject::Ptr copy = event.Clone();
    auto& clone = static_cast<TwEvent&>(*copy);
    // Equality is checked before the source is changed, as the two are meant to differ from then
    // on.
    EXPECT_TRUE(clone.Equals(event));
    event.Owner.ResourceUid.Set(U(u"cal/changed"));
    event.Participants.At(0)->Name = U(u"Changed");
    event.Recurrencies.Append();
    // Get returns null for an optional that is not set, so this is asserted before the pointer is
    // followed.
    ASSERT_NE(clone.Owner.ResourceUid.Get(), nullptr);
    EXPECT_EQ(*clone.Owner.ResourceUid.Get(), U(u"cal/ann"));
    EXPECT_EQ(clone.Participants.At(0)->Name, U(u"Bob"));
    // The source has two recurrencies by now, so a count of 1 shows that the copy has a list of
    // its own.
    EXPECT_EQ(clone.Recurrencies.Count(), 1);
    EXPECT_EQ(clone.Recurrencies.At(0)->Frequency, 2);

    // A task's copy keeps which of its dates are present.
    TwTask task;
    task.DueDate.Set(tools::Date(20240315));
    task.CloseDate.Set(tools::Date(20240320));
    TwTask target;
    // The target starts with a date that the source lacks. Assign has to remove it, because an
    // absent value is copied like any other; skipping it would leave a mixture of both tasks.
    target.StartDate.Set(tools::Date(20240101));
    // The source comes first and the target second. Both are untyped pointers, so the compiler
    // would not notice if they were swapped.
    GetTwTaskClass()->Assign(&task, &target);
    EXPECT_FALSE(target.StartDate.IsSet());
    ASSERT_TRUE(target.DueDate.IsSet());
    EXPECT_EQ(*target.DueDate.Get(), tools::Date(20240315));
    EXPECT_FALSE(target.CompletionDate.IsSet());
    EXPECT_TRUE(target.CloseDate.IsSet());
}

// Copying by name joins two different classes. Title and Participants have the same types in both
// and are taken over, but StartDate is a DateTime in the event and an optional date in the task,
// so the task keeps its own.
TEST(TwStoredClassesTest, AnEventCopiedByNameIntoATaskKeepsTheTasksStartDate) {
    TwEvent event;
    event.Title = U(u"Plan");
    event.StartDate = tools::DateTime(tools::Date(20240102), tools::Time(9, 0));
    event.Participants.Append(Participant(u"Bob", u"cal/bob"));
    TwTask task;
    // This date differs from the event's, so the check at the end can tell a kept value from a
    // converted one: 1 May stays and 2 January must not appear.
    task.StartDate.Set(tools::Date(20240501));
    task.AssignByName(event);
    EXPECT_EQ(task.Title, U(u"Plan"));
    ASSERT_EQ(task.Participants.Count(), 1);
    EXPECT_EQ(task.Participants.At(0)->Name, U(u"Bob"));
    ASSERT_TRUE(task.StartDate.IsSet());
    EXPECT_EQ(*task.StartDate.Get(), tools::Date(20240501));
}

// A template has two properties named Uid: handle 0, inherited from the container object, is its
// identity, and handle 4 is its own and stored in TemplateUid. Looking up by name finds the later
// one, so setting Uid by name leaves the identity alone.
TEST(TwStoredClassesTest, ATemplatesUidByNameIsNotItsIdentity) {
    TwTemplate tmpl;
    tmpl.Uid = U(u"identity");
    TwValueHolder value;
    InsertUString(value, U(u"second"));
    tmpl.SetPropertyValue(tmpl.GetClass()->FindProperty(U(u"Uid")), value);
    EXPECT_EQ(tmpl.TemplateUid, U(u"second"));
    EXPECT_EQ(tmpl.Uid, U(u"identity"));
    TwValueHolder identity;
    // The identity is still reachable through the property interface, but by handle 0 and not by
    // name.
    ASSERT_TRUE(tmpl.GetPropertyValue(0, identity));
    binding::UString text;
    ASSERT_TRUE(ExtractUString(identity, text));
    EXPECT_EQ(text, U(u"identity"));
}

TEST(TwStoredClassesTest, TheOwnerIsReachedByPath) {
    TwEvent event;
    TwValueHolder name;
    InsertUString(name, U(u"Ann"));
    // The path goes through the embedded Owner object by name, and the write has to reach the
    // event's own member; changing a temporary copy of the owner would leave Name empty.
    event.SetPropertyValueByPath(U(u"Owner.Name"), name);
    EXPECT_EQ(event.Owner.Name, U(u"Ann"));
    TwValueHolder role;
    // The role was never set here, so the value read is the default of a new participant, which
    // the defaults test above expects to be 1.
    event.GetPropertyValueByPath(U(u"Owner.Role"), role);
    uint16_t code = 0;
    ASSERT_TRUE(ExtractUInt16(role, code));
    EXPECT_EQ(code, TwParticipantRole::kResponsible);
}

}  // namespace
