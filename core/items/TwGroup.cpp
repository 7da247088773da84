#include "core/items/TwGroup.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwGroup::Name>(u"Name", &GetUStringType),
};

}  // namespace

TwStructTable<TwGroup> TwGroup::Properties() { return kProperties; }
