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

// The list of the object's "Links" property, found by name (the member may
// lie in a side block, so it has no fixed offset); null when its class has
// no such list. The list to change makes the member's side block.
TwValueList* GetItemLinks(TwObject& object);
const TwValueList* GetItemLinks(const TwObject& object);
