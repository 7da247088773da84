/*
 * Turns a resource number into text or raw bytes through the manager captured at construction. A
 * missing manager, an unsuitable type or an absent record gives an empty result, not an error.
 */
#include "core/values/TwResId.h"

#include "core/values/TwLibraryServices.h"

// The manager is read once, so an id made before there is one stays empty even if one is created
// later.
TwResId::TwResId(uint16_t resourceNumber)
    : number(resourceNumber), manager(GetResourceManager()) {}

tools::String TwResId::LoadString() const {
    if (manager == nullptr) return {};
    if (type != kTypeNotGiven && type != tools::kResourceTypeString) return {};
    return manager->LoadString(number);
}

binding::UString TwResId::LoadUString() const {
    return binding::Wide(LoadString().view());
}

std::span<const uint8_t> TwResId::FindBody(uint16_t ownType) const {
    if (manager == nullptr) return {};
    return manager->Find(type == kTypeNotGiven ? ownType : type, number).value_or(std::span<const uint8_t>{});
}
