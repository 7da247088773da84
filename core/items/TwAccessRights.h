// Rights a calendar's owner grants: whether the user may invite the owner,
// and the view level (1 most to 3 least) for each access level of items.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "platform/binding/ustring.h"

struct TwAccessRights : TwStruct<TwAccessRights> {
    static constexpr const char16_t* kClassName = u"TwAccessRights";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwAccessRights> Properties();

    uint8_t MayInvite = 1;  // "BOOL"
    uint16_t ViewPrivate = 3;
    uint16_t ViewConfidential = 2;
    uint16_t ViewPublic = 1;
    binding::UString ResourceUid;  // in UserRights: the user the entry is for
};

using TwAccessRightsList = TwStructList<TwAccessRights>;

// The initialised class descriptor.
inline TwObjectClass* GetTwAccessRightsClass() { return TwAccessRights::Class(); }
