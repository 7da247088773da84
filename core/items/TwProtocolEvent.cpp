/*
 * Describes Method, the one property this class lists itself on top of TwEvent.
 */
#include "core/items/TwProtocolEvent.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwProtocolEvent> TwProtocolEvent::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwProtocolEvent::Method>(u"Method", &GetUInt16Type),
    };
    return kProperties;
}
