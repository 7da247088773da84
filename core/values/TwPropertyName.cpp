#include "core/values/TwPropertyName.h"

#include <array>

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwPropertyName::PropertyName>(u"PropertyName", &GetUStringType),
};

}  // namespace

TwStructTable<TwPropertyName> TwPropertyName::Properties() { return kProperties; }
