#include "core/items/TwSyncCategoryMapping.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

namespace {

// In handle order: Category comes first although Uid is declared first.
}  // namespace

TwStructTable<TwSyncCategoryMapping> TwSyncCategoryMapping::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwSyncCategoryMapping::Category>(u"Category", &GetUStringType),
        TwStructMember<&TwSyncCategoryMapping::Uid>(u"Uid", &GetUInt16Type),
    };
    return kProperties;
}
