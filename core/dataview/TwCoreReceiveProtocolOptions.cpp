/*
 * Ties the member Enable to its property name and BOOL type, so it can be handled through the
 * class descriptor.
 */
#include "core/dataview/TwCoreReceiveProtocolOptions.h"

#include <array>

#include "core/values/TwValueType.h"
#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwCoreReceiveProtocolOptions> TwCoreReceiveProtocolOptions::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwCoreReceiveProtocolOptions::Enable>(u"Enable", &GetBoolType),
    };
    return kProperties;
}
