// The identity part of every object kept in a container.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

struct TwContainerObject : TwStruct<TwContainerObject> {
    static constexpr const char16_t* kClassName = u"TwContainerObject";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwContainerObject> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the built-in type table

    binding::UString Uid;
    tools::DateTime LastModified = tools::DateTime::Now();
    int32_t objectNumber = -1;  // not a property: the object's stream in its container
    uint8_t objectLocked = 0;   // not a property
    uint8_t removed = 0;        // not a property
};

// The initialised class descriptor.
inline TwObjectClass* GetTwContainerObjectClass() { return TwContainerObject::Class(); }
