/*
 * Lists the stored properties of one rights entry: an invite flag, three view levels and a user's
 * uid.
 */
#include "core/items/TwAccessRights.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwAccessRights> TwAccessRights::Properties() {
    // Each row's type getter must fit its member's width: the one-byte flag goes with BOOL, the
    // levels with UINT16.
    static constexpr std::array kProperties{
        TwStructMember<&TwAccessRights::MayInvite>(u"MayInvite", &GetBoolType),
        TwStructMember<&TwAccessRights::ViewPrivate>(u"ViewPrivate", &GetUInt16Type),
        TwStructMember<&TwAccessRights::ViewConfidential>(u"ViewConfidential", &GetUInt16Type),
        TwStructMember<&TwAccessRights::ViewPublic>(u"ViewPublic", &GetUInt16Type),
        TwStructMember<&TwAccessRights::ResourceUid>(u"ResourceUid", &GetUStringType),
    };
    return kProperties;
}
