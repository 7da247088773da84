/*
 * Lists the properties of TwSyncHHCategory in a static array, pairing a stored name with a member
 * and the getter of its type.
 */
#include "core/items/TwSyncHHCategory.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwSyncHHCategory> TwSyncHHCategory::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwSyncHHCategory::Category>(u"Category", &GetUStringType),
        TwStructMember<&TwSyncHHCategory::Uid>(u"Uid", &GetUInt16Type),
        TwStructMember<&TwSyncHHCategory::HHUid>(u"HHUid", &GetUInt16Type),
    };
    return kProperties;
}
