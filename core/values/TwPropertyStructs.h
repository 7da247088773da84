// The property-set structs: nine small registered classes in which the rest of
// the system talks about properties (a name with its handle, a named value, a
// filter term, a filter, a result entry, a property description, a sort key,
// a cursor description, and the identity part of every stored object). Code
// uses them as plain structs and through the generic property access alike.
#pragma once

#include <cstdint>
#include <span>

#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwOptionalMember.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "core/values/TwValueType.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

struct TwPropertyName;
struct TwPropertyValue;
struct TwPropertyQuery;
struct TwPropertyInfx;
struct TwPropertySetUpdate;
struct TwSortInfx;

using TwPropertyNameList = TwStructList<TwPropertyName>;
using TwPropertyValueList = TwStructList<TwPropertyValue>;
using TwPropertyQueryList = TwStructList<TwPropertyQuery>;
using TwPropertyInfxList = TwStructList<TwPropertyInfx>;
using TwPropertySetUpdateList = TwStructList<TwPropertySetUpdate>;
using TwSortInfxList = TwStructList<TwSortInfx>;

// A property named by text, with its handle once resolved against a class.
struct TwPropertyName : TwObject {
    static constexpr const char16_t* kClassName = u"TwPropertyName";
    static constexpr uint32_t kClassVersion = 0;
    using ParentStruct = void;
    static TwObjectClass* StaticDescriptor();
    static std::span<const TwStructProperty<TwPropertyName>> Properties();
    TwObjectClass* GetClass() const override;

    int16_t handle = -1;  // not a property; -1 until resolved
    binding::UString PropertyName;
};

// A named value.
struct TwPropertyValue : TwPropertyName {
    static constexpr const char16_t* kClassName = u"TwPropertyValue";
    static constexpr uint32_t kClassVersion = 0;
    using ParentStruct = TwPropertyName;
    static TwObjectClass* StaticDescriptor();
    static std::span<const TwStructProperty<TwPropertyValue>> Properties();
    TwObjectClass* GetClass() const override;

    TwValueHolder Value;
};

// One filter term: the property, an operator word (TwMatchOp) and an operand.
struct TwPropertyQuery : TwPropertyName {
    static constexpr const char16_t* kClassName = u"TwPropertyQuery";
    static constexpr uint32_t kClassVersion = 0;
    using ParentStruct = TwPropertyName;
    static TwObjectClass* StaticDescriptor();
    static std::span<const TwStructProperty<TwPropertyQuery>> Properties();
    TwObjectClass* GetClass() const override;

    uint16_t Operator = 0;
    TwValueHolder Value;
};

// A filter made of terms; Type says how they combine.
struct TwPropertySetQuery : TwObject {
    static constexpr const char16_t* kClassName = u"TwPropertySetQuery";
    static constexpr uint32_t kClassVersion = 0;
    using ParentStruct = void;
    static TwObjectClass* StaticDescriptor();
    static std::span<const TwStructProperty<TwPropertySetQuery>> Properties();
    TwObjectClass* GetClass() const override;

    uint16_t Type = 2;
    TwPropertyQueryList Query;
};

// One entry of a query result: an object and what happened to it (Type: 1
// removed, 2 added, 3 changed, 4 end of the initial result, 5 reset).
struct TwPropertySetUpdate : TwObject {
    static constexpr const char16_t* kClassName = u"TwPropertySetUpdate";
    static constexpr uint32_t kClassVersion = 0;
    using ParentStruct = void;
    static TwObjectClass* StaticDescriptor();
    static std::span<const TwStructProperty<TwPropertySetUpdate>> Properties();
    TwObjectClass* GetClass() const override;

    binding::UString Uid;
    TwPropertyValueList Values;
    uint16_t Type = 0;
};

// The description of one property of a class.
struct TwPropertyInfx : TwObject {
    static constexpr const char16_t* kClassName = u"TwPropertyInfx";
    static constexpr uint32_t kClassVersion = 0;
    using ParentStruct = void;
    static TwObjectClass* StaticDescriptor();
    static std::span<const TwStructProperty<TwPropertyInfx>> Properties();
    TwObjectClass* GetClass() const override;

    binding::UString PropertyName;
    binding::UString Type;  // the name of the property's type
    uint16_t Flags = 0;
    TwValueHolder Default;
};

// One sort or grouping key.
struct TwSortInfx : TwObject {
    static constexpr const char16_t* kClassName = u"TwSortInfx";
    static constexpr uint32_t kClassVersion = 0;
    using ParentStruct = void;
    static TwObjectClass* StaticDescriptor();
    static std::span<const TwStructProperty<TwSortInfx>> Properties();
    TwObjectClass* GetClass() const override;

    binding::UString PropertyName;
    uint8_t Ascending = 1;  // "BOOL"
};

using TwOptionalUString = TwOptionalMember<binding::UString, GetUStringType>;

// A cursor over one container, as the client asks for it.
struct TwCursorDescriptor : TwObject {
    static constexpr const char16_t* kClassName = u"TwCursorDescriptor";
    static constexpr uint32_t kClassVersion = 1;
    using ParentStruct = void;
    static TwObjectClass* StaticDescriptor();
    static std::span<const TwStructProperty<TwCursorDescriptor>> Properties();
    TwObjectClass* GetClass() const override;

    binding::UString ContainerType;
    TwOptionalUString ContainerName;
    TwOptionalUString ContainerUid;
    TwSortInfxList Sorting;
    TwSortInfxList Grouping;
    TwPropertyQueryList Filter;
    TwValueList PropertyNames{GetUStringType()};  // []UString
    uint16_t Flags = 2;
};

// The identity part of every object kept in a container.
struct TwContainerObject : TwObject {
    static constexpr const char16_t* kClassName = u"TwContainerObject";
    static constexpr uint32_t kClassVersion = 0;
    using ParentStruct = void;
    static TwObjectClass* StaticDescriptor();
    static std::span<const TwStructProperty<TwContainerObject>> Properties();
    TwObjectClass* GetClass() const override;

    binding::UString Uid;
    tools::DateTime LastModified = tools::DateTime::Now();
    int32_t objectNumber = -1;  // not a property: the object's stream in its container
    uint8_t objectLocked = 0;   // not a property
    uint8_t removed = 0;        // not a property
};

// The initialised class descriptors.
TwObjectClass* GetTwPropertyNameClass();
TwObjectClass* GetTwPropertyValueClass();
TwObjectClass* GetTwPropertyQueryClass();
TwObjectClass* GetTwPropertySetQueryClass();
TwObjectClass* GetTwPropertySetUpdateClass();
TwObjectClass* GetTwPropertyInfxClass();
TwObjectClass* GetTwSortInfxClass();
TwObjectClass* GetTwCursorDescriptorClass();
TwObjectClass* GetTwContainerObjectClass();
