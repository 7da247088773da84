#include "core/items/TwClientResource.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwClientResource::AccessMode>(u"AccessMode", &GetUInt16Type),
};

}  // namespace

TwStructTable<TwClientResource> TwClientResource::Properties() { return kProperties; }
