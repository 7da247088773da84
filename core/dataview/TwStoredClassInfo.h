// The definition of one class version as the format manager keeps it: the
// class's name, version and properties. Its Uid is "ClassName:Version".
#pragma once

#include <cstdint>

#include "core/dataview/TwStoredPropertyInfo.h"
#include "core/values/TwContainerObject.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"
#include "core/values/TwStructList.h"

struct TwStoredClassInfo : TwStruct<TwStoredClassInfo, TwContainerObject> {
    static constexpr const char16_t* kClassName = u"TwStoredClassInfo";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwStoredClassInfo> Properties();

    // The property "Properties" (the struct's Properties() is its schema
    // rows): the class's properties in handle order.
    TwStructList<TwStoredPropertyInfo> PropertyList;
    uint32_t Version = 0;
    binding::UString ClassName;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwStoredClassInfoClass() { return TwStoredClassInfo::Class(); }
