/*
 * Gives TwSyncPilotInfo a table of one property, HHTodoCategories, whose type is a sequence of
 * TwSyncHHCategory structures.
 */
#include "core/items/TwSyncPilotInfo.h"

#include <array>

TwStructTable<TwSyncPilotInfo> TwSyncPilotInfo::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwSyncPilotInfo::HHTodoCategories>(u"HHTodoCategories",
                                                           &TwStructSequenceType<TwSyncHHCategory>),
    };
    return kProperties;
}
