/*
 * Describes the fields of TwSyncMetaInfo by name, member and type getter; the uint8_t member
 * Archived is listed as a Bool, not as a number.
 */
#include "core/items/TwSyncMetaInfo.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwSyncMetaInfo> TwSyncMetaInfo::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwSyncMetaInfo::RecState>(u"RecState", &GetUInt16Type),
        TwStructMember<&TwSyncMetaInfo::RecId>(u"RecId", &GetUInt32Type),
        TwStructMember<&TwSyncMetaInfo::Uid>(u"Uid", &GetUStringType),
        TwStructMember<&TwSyncMetaInfo::Archived>(u"Archived", &GetBoolType),
    };
    return kProperties;
}
