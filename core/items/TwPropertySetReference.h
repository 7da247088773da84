// A reference to one stored object, by its uid and the server, container and
// user through which it is reached; items list their related objects so.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "platform/binding/ustring.h"

struct TwPropertySetReference : TwStruct<TwPropertySetReference> {
    static constexpr const char16_t* kClassName = u"TwPropertySetReference";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwPropertySetReference> Properties();

    binding::UString Uid;        // the referenced object
    binding::UString URL;        // the server or calendar holding it
    binding::UString Container;  // its container
    binding::UString UserUid;    // the user through whom it is reached
};

using TwPropertySetReferenceList = TwStructList<TwPropertySetReference>;

// The initialised class descriptor.
inline TwObjectClass* GetTwPropertySetReferenceClass() { return TwPropertySetReference::Class(); }
