// A named link from a schedule item to a URL, and where an item class keeps
// its links.
#pragma once

#include <cstdint>

#include "core/values/TwObjectClass.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "platform/binding/ustring.h"

struct TwLink : TwStruct<TwLink> {
    static constexpr const char16_t* kClassName = u"TwLink";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<TwLink> Properties();

    binding::UString Name;
    binding::UString URL;
};

using TwLinkList = TwStructList<TwLink>;

// The initialised class descriptor.
inline TwObjectClass* GetTwLinkClass() { return TwLink::Class(); }

// Offset of the member holding the class's "Links" property; 0 when the
// class has no such property.
uint32_t GetLinksMemberOffset(const TwObjectClass* cls);
