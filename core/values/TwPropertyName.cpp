#include "core/values/TwPropertyName.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwPropertyName::PropertyName>(u"PropertyName", &GetUStringType),
};

}  // namespace

TwStructTable<TwPropertyName> TwPropertyName::Properties() { return kProperties; }

TwObjectClass* TwPropertyName::StaticDescriptor() { return GetBuiltinPropertyNameClass(); }
