// Small struct classes for the object tests: an owner held inline in an item
// (for dotted paths), lists of owners and texts, an optional, properties of
// every flag, and two derived levels for versions and redefined names.
#pragma once

#include <array>
#include <span>
#include <string>

#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwOptionalMember.h"

#include "core/values/TwStructClass.h"
#include "core/values/TwValueType.h"
#include "values_test_support.h"

namespace object_test {

inline binding::UString U(const char16_t* text) { return binding::UString(text); }

inline TwObjectClass* Initialized(TwObjectClass* cls) {
    cls->EnsureInitialized();
    return cls;
}

using binding::Narrow;

struct TestOwner : TwObject {
    static constexpr const char16_t* kClassName = u"TestOwner";
    static constexpr uint32_t kClassVersion = 3;
    static constexpr const char16_t* kTitleProperty = u"Name";
    using ParentStruct = void;
    static TwObjectClass* StaticDescriptor() {
        static TwStructClass<TestOwner> cls;
        return &cls;
    }
    static std::span<const TwStructProperty<TestOwner>> Properties();
    TwObjectClass* GetClass() const override { return Initialized(StaticDescriptor()); }

    binding::UString ResourceUid;
    binding::UString Name;
};

inline std::span<const TwStructProperty<TestOwner>> TestOwner::Properties() {
    static constexpr std::array rows{
        TwStructMember<&TestOwner::ResourceUid>(u"ResourceUid", &GetUStringType),
        TwStructMember<&TestOwner::Name>(u"Name", &GetUStringType),
    };
    return rows;
}

// Handles: 0 Uid, 1 Priority, 2 Owner, 3 Tags, 4 Participants, 5 Note,
// 6 Secret (protected), 7 Hidden, 8 Password (both), 9 Private (per user),
// 10 Scratch (not stored).
struct TestItem : TwObject {
    static constexpr const char16_t* kClassName = u"TestItem";
    static constexpr uint32_t kClassVersion = 6;
    using ParentStruct = void;
    static TwObjectClass* StaticDescriptor() {
        TestOwner::StaticDescriptor();  // made first, so it outlives this class
        static TwStructClass<TestItem> cls;
        return &cls;
    }
    static std::span<const TwStructProperty<TestItem>> Properties();
    TwObjectClass* GetClass() const override { return Initialized(StaticDescriptor()); }

    binding::UString Uid;
    uint16_t Priority = 0;
    TestOwner Owner;
    TwValueList Tags{GetUStringType()};
    TwStructList<TestOwner> Participants;
    TwOptionalMember<binding::UString, GetUStringType> Note;
    binding::UString Secret;
    binding::UString Hidden;
    binding::UString Password;
    binding::UString Private;
    binding::UString Scratch;
};

inline TwNamedObject* UStringList() { return GetSequenceType(GetUStringType()); }
inline TwNamedObject* OptionalUString() { return GetOptionalType(GetUStringType()); }

inline std::span<const TwStructProperty<TestItem>> TestItem::Properties() {
    static constexpr std::array rows{
        TwStructMember<&TestItem::Uid>(u"Uid", &GetUStringType),
        TwStructMember<&TestItem::Priority>(u"Priority", &GetUInt16Type),
        TwStructMember<&TestItem::Owner>(u"Owner", &TwStructType<TestOwner>),
        TwStructMember<&TestItem::Tags>(u"Tags", &UStringList),
        TwStructMember<&TestItem::Participants>(u"Participants", &TwStructSequenceType<TestOwner>),
        TwStructMember<&TestItem::Note>(u"Note", &OptionalUString),
        TwStructMember<&TestItem::Secret>(u"Secret", &GetUStringType, TwPropertyFlags::kProtected),
        TwStructMember<&TestItem::Hidden>(u"Hidden", &GetUStringType, TwPropertyFlags::kHidden),
        TwStructMember<&TestItem::Password>(u"Password", &GetUStringType,
                                            TwPropertyFlags::kProtected | TwPropertyFlags::kHidden),
        TwStructMember<&TestItem::Private>(u"Private", &GetUStringType, TwPropertyFlags::kPerUser),
        TwStructMember<&TestItem::Scratch>(u"Scratch", &GetUStringType, TwPropertyFlags::kNotStored),
    };
    return rows;
}

// Own version 1 under TestItem (6): 7. Defines Uid again (handle 11).
struct TestEvent : TestItem {
    static constexpr const char16_t* kClassName = u"TestEvent";
    static constexpr uint32_t kClassVersion = 1;
    using ParentStruct = TestItem;
    static TwObjectClass* StaticDescriptor() {
        TestItem::StaticDescriptor();
        static TwStructClass<TestEvent> cls;
        return &cls;
    }
    static std::span<const TwStructProperty<TestEvent>> Properties();
    TwObjectClass* GetClass() const override { return Initialized(StaticDescriptor()); }

    binding::UString EventUid;
    int32_t Count = 0;
};

inline std::span<const TwStructProperty<TestEvent>> TestEvent::Properties() {
    static constexpr std::array rows{
        TwStructMember<&TestEvent::EventUid>(u"Uid", &GetUStringType),
        TwStructMember<&TestEvent::Count>(u"Count", &GetInt32Type),
    };
    return rows;
}

// Own version 199809301 under TestEvent (7): 199809308.
struct TestMeeting : TestEvent {
    static constexpr const char16_t* kClassName = u"TestMeeting";
    static constexpr uint32_t kClassVersion = 199809301;
    using ParentStruct = TestEvent;
    static TwObjectClass* StaticDescriptor() {
        TestEvent::StaticDescriptor();
        static TwStructClass<TestMeeting> cls;
        return &cls;
    }
    static std::span<const TwStructProperty<TestMeeting>> Properties();
    TwObjectClass* GetClass() const override { return Initialized(StaticDescriptor()); }

    binding::UString Room;
};

inline std::span<const TwStructProperty<TestMeeting>> TestMeeting::Properties() {
    static constexpr std::array rows{
        TwStructMember<&TestMeeting::Room>(u"Room", &GetUStringType),
    };
    return rows;
}

inline TwObjectClass* ItemClass() { return Initialized(TestItem::StaticDescriptor()); }
inline TwObjectClass* EventClass() { return Initialized(TestEvent::StaticDescriptor()); }
inline TwObjectClass* MeetingClass() { return Initialized(TestMeeting::StaticDescriptor()); }
inline TwObjectClass* OwnerClass() { return Initialized(TestOwner::StaticDescriptor()); }

}  // namespace object_test
