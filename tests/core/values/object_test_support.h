// Small struct classes for the object tests: an owner held inline in an item
// (for dotted paths), lists of owners and texts, an optional, properties of
// every flag, two derived levels for versions and redefined names, and a
// small class with a not-stored property for the byte forms. Helpers build
// and read lists of property values.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwOptionalMember.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "values_test_support.h"

namespace object_test {

inline binding::UString U(const char16_t* text) { return binding::UString(text); }

// Gives the same pointer back, so a class can be initialized inside an expression. It must not be
// null.
inline TwObjectClass* Initialized(TwObjectClass* cls) {
    cls->EnsureInitialized();
    return cls;
}

using binding::Narrow;

struct TestOwner : TwStruct<TestOwner> {
    static constexpr const char16_t* kClassName = u"TestOwner";
    static constexpr uint32_t kClassVersion = 3;
    static constexpr const char16_t* kTitleProperty = u"Name";
    static TwStructTable<TestOwner> Properties();

    binding::UString ResourceUid;
    binding::UString Name;
};

// The order of the rows sets the handles: ResourceUid is 0 and Name is 1. The array is static so
// that it outlives the call that returns a table over it.
inline TwStructTable<TestOwner> TestOwner::Properties() {
    static constexpr std::array rows{
        TwStructMember<&TestOwner::ResourceUid>(u"ResourceUid", &GetUStringType),
        TwStructMember<&TestOwner::Name>(u"Name", &GetUStringType),
    };
    return rows;
}

// Handles: 0 Uid, 1 Priority, 2 Owner, 3 Tags, 4 Participants, 5 Note,
// 6 Secret (protected), 7 Hidden, 8 Password (both), 9 Private (per user),
// 10 Scratch (not stored).
struct TestItem : TwStruct<TestItem> {
    static constexpr const char16_t* kClassName = u"TestItem";
    static constexpr uint32_t kClassVersion = 6;
    static TwStructTable<TestItem> Properties();

    binding::UString Uid;
    // Set here because a plain integer member would otherwise start with an indeterminate value.
    uint16_t Priority = 0;
    TestOwner Owner;
    // A value list needs its element type when it is constructed, and this must agree with the
    // type the Tags row gives.
    TwValueList Tags{GetUStringType()};
    TwStructList<TestOwner> Participants;
    TwOptionalMember<binding::UString, GetUStringType> Note;
    binding::UString Secret;
    binding::UString Hidden;
    binding::UString Password;
    binding::UString Private;
    binding::UString Scratch;
};

// The rows take the address of a function without arguments, and these two wrap the calls that
// need one. The type is then looked up when the function is called, which lets the row arrays be
// constexpr.
inline TwNamedObject* UStringList() { return GetSequenceType(GetUStringType()); }
inline TwNamedObject* OptionalUString() { return GetOptionalType(GetUStringType()); }

// Keep the rows in the order of the handles listed above the struct. A row put in the middle moves
// the handles after it, and a row added at the end still moves those of the derived classes, as
// TestEvent starts at 11.
inline TwStructTable<TestItem> TestItem::Properties() {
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
struct TestEvent : TwStruct<TestEvent, TestItem> {
    static constexpr const char16_t* kClassName = u"TestEvent";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<TestEvent> Properties();

    // The member has its own name but is registered as "Uid", so an event has two separate texts
    // under one property name: the inherited one at handle 0 and this one at 11.
    binding::UString EventUid;
    int32_t Count = 0;
};

// These rows come after the eleven of TestItem, so Uid gets handle 11 and Count gets 12.
inline TwStructTable<TestEvent> TestEvent::Properties() {
    static constexpr std::array rows{
        TwStructMember<&TestEvent::EventUid>(u"Uid", &GetUStringType),
        TwStructMember<&TestEvent::Count>(u"Count", &GetInt32Type),
    };
    return rows;
}

// Own version 199809301 under TestEvent (7): 199809308.
struct TestMeeting : TwStruct<TestMeeting, TestEvent> {
    static constexpr const char16_t* kClassName = u"TestMeeting";
    // The version of a class adds up along its bases: 199809301 + 1 + 6 = 199809308. A change to
    // the version of TestItem or TestEvent therefore changes this total too.
    static constexpr uint32_t kClassVersion = 199809301;
    static TwStructTable<TestMeeting> Properties();

    binding::UString Room;
};

// The single row follows the thirteen inherited ones, so Room has handle 13.
inline TwStructTable<TestMeeting> TestMeeting::Properties() {
    static constexpr std::array rows{
        TwStructMember<&TestMeeting::Room>(u"Room", &GetUStringType),
    };
    return rows;
}

// Version 7, three stored properties and a not-stored one at the end.
struct TestSmall : TwStruct<TestSmall> {
    // Differs from the name of the struct, so a lookup by class name has to use this text.
    static constexpr const char16_t* kClassName = u"TestStreamSmall";
    static constexpr uint32_t kClassVersion = 7;
    // The rows may name members declared further down, because the body of a member function is
    // compiled as if the class were complete. Scratch stays last so that the stored properties
    // have the handles 0 to 2 without a gap.
    static TwStructTable<TestSmall> Properties() {
        static constexpr std::array rows{
            TwStructMember<&TestSmall::A>(u"A", &GetUInt16Type),
            TwStructMember<&TestSmall::B>(u"B", &GetInt32Type),
            TwStructMember<&TestSmall::C>(u"C", &GetUStringType),
            TwStructMember<&TestSmall::Scratch>(u"Scratch", &GetUStringType, TwPropertyFlags::kNotStored),
        };
        return rows;
    }

    uint16_t A = 0;
    int32_t B = 0;
    binding::UString C;
    binding::UString Scratch;
};

// The values are chosen to show in the bytes. The two halves of 0x0102 differ, so the stream's
// low-byte-first order gives 02 01, and -2 gives FE FF FF FF. Scratch is not empty, so it would be
// noticed if it were written.
inline TestSmall SmallSample() {
    TestSmall s;
    s.A = 0x0102;
    s.B = -2;
    s.C = U(u"hi");
    s.Scratch = U(u"not stored");
    return s;
}

inline TwObjectClass* ItemClass() { return TestItem::Class(); }
inline TwObjectClass* EventClass() { return TestEvent::Class(); }
inline TwObjectClass* MeetingClass() { return TestMeeting::Class(); }
inline TwObjectClass* OwnerClass() { return TestOwner::Class(); }

// A holder that gives no UString yields a marker text instead of an empty string, so it cannot
// pass for an empty value and a failed comparison shows what happened.
inline std::string Text(const TwValueHolder& h) {
    binding::UString s;
    return ExtractUString(h, s) ? Narrow(s) : std::string("<not a UString>");
}

// A TwPropertyValue list of (name, value) entries resolved against cls.
inline TwPropertyValueList Values(const TwObjectClass* cls,
                                  std::initializer_list<std::pair<const char16_t*, TwValueHolder>> entries) {
    // Entries are appended as given, so their order is kept and a name listed twice appears twice.
    TwPropertyValueList list;
    for (const auto& [name, value] : entries) AppendPropertyValue(list, U(name), value);
    // Runs once the list is complete, so one call covers all entries. With a null cls this step is
    // left out, which gives a list whose names have not been resolved against a class.
    if (cls != nullptr) ResolvePropertyValueHandles(cls, list);
    return list;
}

// The elements must be TwPropertyName structs, since each is read as one without a check here. The
// names keep the order of the list, and an empty list gives an empty vector.
inline std::vector<std::string> Names(const TwValueList& list) {
    std::vector<std::string> out;
    for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(Narrow(TwStructAt<TwPropertyName>(list, i)->PropertyName));
    return out;
}

}  // namespace object_test
