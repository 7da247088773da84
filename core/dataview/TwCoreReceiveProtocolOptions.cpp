#include "core/dataview/TwCoreReceiveProtocolOptions.h"

#include <array>

#include "core/values/TwValueType.h"
#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwCoreReceiveProtocolOptions::Enable>(u"Enable", &GetBoolType),
};

}  // namespace

TwStructTable<TwCoreReceiveProtocolOptions> TwCoreReceiveProtocolOptions::Properties() { return kProperties; }
