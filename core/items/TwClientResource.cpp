/*
 * Adds one property of its own, the 16-bit access mode, to the TwResource base.
 */
#include "core/items/TwClientResource.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwClientResource> TwClientResource::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwClientResource::AccessMode>(u"AccessMode", &GetUInt16Type),
    };
    return kProperties;
}
