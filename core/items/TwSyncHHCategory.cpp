#include "core/items/TwSyncHHCategory.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwSyncHHCategory::Category>(u"Category", &GetUStringType),
    TwStructMember<&TwSyncHHCategory::Uid>(u"Uid", &GetUInt16Type),
    TwStructMember<&TwSyncHHCategory::HHUid>(u"HHUid", &GetUInt16Type),
};

}  // namespace

TwStructTable<TwSyncHHCategory> TwSyncHHCategory::Properties() { return kProperties; }
