#include "core/items/TwReference.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwReference::Type>(u"Type", &GetUStringType),
    TwStructMember<&TwReference::Name>(u"Name", &GetUStringType),
    TwStructMember<&TwReference::URL>(u"URL", &GetUStringType),
};

}  // namespace

TwStructTable<TwReference> TwReference::Properties() { return kProperties; }
