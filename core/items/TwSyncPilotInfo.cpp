#include "core/items/TwSyncPilotInfo.h"

#include <array>

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwSyncPilotInfo::HHTodoCategories>(u"HHTodoCategories", &TwStructSequenceType<TwSyncHHCategory>),
};

}  // namespace

TwStructTable<TwSyncPilotInfo> TwSyncPilotInfo::Properties() { return kProperties; }
