#include "core/items/TwProtocolEvent.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwProtocolEvent::Method>(u"Method", &GetUInt16Type),
};

}  // namespace

TwStructTable<TwProtocolEvent> TwProtocolEvent::Properties() { return kProperties; }
