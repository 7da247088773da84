#include "core/items/TwProtocolEvent.h"

#include <array>

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwProtocolEvent::Method>(u"Method", &GetUInt16Type),
};

}  // namespace

TwStructTable<TwProtocolEvent> TwProtocolEvent::Properties() { return kProperties; }
