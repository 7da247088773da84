/*
 * Lists AccessMode as the one property this struct declares itself, typed as a 16-bit number.
 */
#include "client/itemforms/TwClientEvent.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwClientEvent> TwClientEvent::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwClientEvent::AccessMode>(u"AccessMode", &GetUInt16Type),
    };
    return kProperties;
}
