/*
 * Adds one property of its own, the name, to the TwContainerObject base.
 */
#include "core/items/TwGroup.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwGroup> TwGroup::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwGroup::Name>(u"Name", &GetUStringType),
    };
    return kProperties;
}
