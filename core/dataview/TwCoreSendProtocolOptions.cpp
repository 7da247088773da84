/*
 * Publishes the three sending options as named properties, each paired with the type that
 * describes its member.
 */
#include "core/dataview/TwCoreSendProtocolOptions.h"

#include <array>

#include "core/values/TwValueType.h"
#include "core/values/TwBuiltinTypes.h"

// Type and member must agree: both retry members are uint16_t, Enable is a uint8_t flag.
TwStructTable<TwCoreSendProtocolOptions> TwCoreSendProtocolOptions::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwCoreSendProtocolOptions::Enable>(u"Enable", &GetBoolType),
        TwStructMember<&TwCoreSendProtocolOptions::RetryTimeout>(u"RetryTimeout", &GetUInt16Type),
        TwStructMember<&TwCoreSendProtocolOptions::NumberOfRetries>(u"NumberOfRetries", &GetUInt16Type),
    };
    return kProperties;
}
