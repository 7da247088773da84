/*
 * Gives TwSyncHandheldInfo a table of one property, the to-do categories, typed as a sequence of
 * TwSyncHHCategory structures.
 */
#include "core/items/TwSyncHandheldInfo.h"

#include <array>

TwStructTable<TwSyncHandheldInfo> TwSyncHandheldInfo::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwSyncHandheldInfo::HHTodoCategories>(u"HHTodoCategories",
                                                           &TwStructSequenceType<TwSyncHHCategory>),
    };
    return kProperties;
}
